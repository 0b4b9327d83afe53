#pragma once
// TMolvexSessionList: the process-wide registry of the session components,
// with the bit set of auto-session numbers and the process-wide session
// lock.
//
// Life cycle: the list and the session "Default" (without owner, inactive)
// are made on the first call of Sessions() or DefaultSession(). The first
// activation of the default session also arranges that every session is
// deactivated when the process exits, before the engine's own state goes.
// The list frees only the default session it made; sessions made by the
// application belong to their owners (or to the scope that holds them).
//
// Locks, in this order (never the reverse):
//  1. the session lock (SessionLock): re-entrant for its thread; held for
//     every activation and deactivation, every property change of an active
//     session, every password change, OpenDatabase and every database open
//     (TMolvexSession::LockSession). It guards the engine's current session
//     (SetDefaultEngineSession), each session's engine session and nesting
//     count, and the auto-session numbers;
//  2. the list lock: guards the list itself for each look-up, addition and
//     removal, and is never held while anything else is called;
//  3. the engine's own locks (file list, files, error record).

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/support/engine_lock.h"
#include "engine/support/thread_annotations.h"

namespace molvex {

class TMolvexSession;

class TMolvexSessionList {
 public:
  TMolvexSessionList();
  ~TMolvexSessionList();
  TMolvexSessionList(const TMolvexSessionList&) = delete;
  TMolvexSessionList& operator=(const TMolvexSessionList&) = delete;

  // The session whose SessionName equals name, case ignored (simple case
  // mapping); an empty name gives the default session; none: nil.
  TMolvexSession* FindSession(std::string_view name);
  // As FindSession; a missing one raises "Session name %s is not valid.".
  TMolvexSession& GetSession(std::string_view name);

  int Count();
  TMolvexSession* Item(int index);
  // The sessions in creation order (a copy taken under the list lock).
  std::vector<TMolvexSession*> Snapshot();

  TEngineLock& SessionLock() { return sessionLock_; }

  // The lowest free auto-session number, marked in use; and its release.
  // The caller holds the session lock.
  int TakeAutoSessionNumber() LUMORA_REQUIRES(sessionLock_);
  void ReleaseAutoSessionNumber(int number) LUMORA_REQUIRES(sessionLock_);

  // Deactivates the default session, and with it every other one (tests
  // and the process exit).
  void DeactivateAll();

 private:
  friend class TMolvexSession;
  friend TMolvexSessionList& Sessions();
  // Called by the session's constructor and destructor. The first session
  // added to an empty list becomes the default session.
  bool Add(TMolvexSession* session);
  void Remove(TMolvexSession* session);

  TEngineLock sessionLock_;
  std::vector<bool> autoNumbers_ LUMORA_GUARDED_BY(sessionLock_);
  TEngineLock listLock_ LUMORA_ACQUIRED_AFTER(sessionLock_);
  std::vector<TMolvexSession*> list_ LUMORA_GUARDED_BY(listLock_);
  TMolvexSession* default_ = nullptr;
};

// The list, made on first use.
TMolvexSessionList& Sessions();
// The session named "Default", made on first use with the list.
TMolvexSession& DefaultSession();

// Registers, once per process, the exit handler that deactivates every
// session (called when the default session starts the engine).
void EnsureSessionExitHandler();

}  // namespace molvex
