#pragma once
// TMolvexSession: the component that owns one engine session (TDataSession)
// while it is active: its settings, its table passwords, local or remote
// work, and the database components opened in it.
//
// States and their transitions:
//  1. inactive: no engine session; every property may be set;
//  2. active (SetActive(true), Open, LockSession on an inactive session, or
//     EndLoading after a recorded Active true): the engine session exists.
//     The default session starts the engine (InitializeEngine) and takes
//     its default engine session; any other session first activates the
//     default one and then makes an engine session of its own
//     (CreateEngineSession). The settings go over in a fixed order; a
//     failure there deactivates again and passes on;
//  3. inactive again (SetActive(false), Close, destruction): the engine
//     session made current, the databases handled last first (temporary
//     ones freed, others closed), a remote session logged out, then the
//     engine stopped (default session) or the own engine session freed and
//     the default's made current again.
// Deactivating the default session first deactivates every other active
// session, the last created first: a session left active would otherwise
// hold an engine session that the engine's shut-down has freed.
//
// All of that runs under the process-wide session lock (see
// molvex_session_list.h for the lock order). LockSession and UnlockSession
// nest: the lock is entered at every level (it is re-entrant for its
// thread, so a second thread waits until the first has left every level),
// and the first level makes this session's engine session the engine's
// current session.
//
// Passwords and the remote password are never logged, traced or shown.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/session_settings.h"
#include "platform/data/component.h"

namespace lumora {
class TStrings;
}

namespace molvex {

class TDataSession;
class TMolvexDatabase;
class TMolvexSession;

enum TSessionType : std::uint8_t { stLocal, stRemote };
enum TRemoteType : std::uint8_t { rtLAN, rtInternet };

using TMolvexPasswordEvent = std::function<void(lumora::TObject* Sender, bool& Continue)>;
using TLoginEvent = std::function<void(lumora::TObject* Sender, std::string& UserName,
                                       std::string& Password, bool& Continue)>;
using TTraceEvent = std::function<void(lumora::TObject* Sender, const std::string& TraceMessage)>;

class TMolvexSession : public lumora::TComponent {
 public:
  // Raises "This auto-session already exists." when the owner holds a
  // session with AutoSessionName set. The first session made in the
  // process becomes the default session.
  explicit TMolvexSession(lumora::TComponent* AOwner = nullptr);
  ~TMolvexSession() override;

  // Only Sessions() uses it: the session "Default", without owner, made
  // with the list.
  struct TDefaultSessionTag {};
  explicit TMolvexSession(TDefaultSessionTag);

  // --- Published properties, in their order -----------------------------------
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  bool Active() const { return engineSession_ != nullptr; }
  void SetActive(bool value);
  bool AutoSessionName() const { return autoSessionName_; }
  void SetAutoSessionName(bool value);
  bool ForceBufferFlush() const { return forceBufferFlush_; }
  void SetForceBufferFlush(bool value);
  bool KeepConnections() const { return keepConnections_; }
  void SetKeepConnections(bool value) { keepConnections_ = value; }
  std::uint8_t LockRetryCount() const { return lockRetryCount_; }
  void SetLockRetryCount(std::uint8_t value);
  std::uint16_t LockWaitTime() const { return lockWaitTime_; }
  void SetLockWaitTime(std::uint16_t value);
  TLockProtocol LockProtocol() const { return lockProtocol_; }
  void SetLockProtocol(TLockProtocol value);
  const std::string& PrivateDir() const { return privateDir_; }
  void SetPrivateDir(const std::string& value);
  // Above 100 is ignored.
  std::uint16_t ProgressSteps() const { return progressSteps_; }
  void SetProgressSteps(std::uint16_t value);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  bool StrictChangeDetection() const { return strictChangeDetection_; }
  void SetStrictChangeDetection(bool value);
  TMolvexPasswordEvent OnPassword;
  lumora::TNotifyEvent OnStartup;
  TSessionType SessionType() const { return sessionType_; }
  void SetSessionType(TSessionType value);
  TRemoteType RemoteType() const { return remoteType_; }
  void SetRemoteType(TRemoteType value);
  const std::string& RemoteHost() const { return remoteHost_; }
  void SetRemoteHost(const std::string& value);
  const std::string& RemoteAddress() const { return remoteAddress_; }
  void SetRemoteAddress(const std::string& value);
  std::int32_t RemotePort() const { return remotePort_; }
  void SetRemotePort(std::int32_t value);
  const std::string& RemoteService() const { return remoteService_; }
  void SetRemoteService(const std::string& value);
  bool RemoteTrace() const { return remoteTrace_; }
  void SetRemoteTrace(bool value);
  const std::string& RemoteUser() const { return remoteUser_; }
  void SetRemoteUser(const std::string& value);
  // Never logged or shown.
  const std::string& RemotePassword() const { return remotePassword_; }
  void SetRemotePassword(const std::string& value);
  TLoginEvent OnRemoteLogin;
  TTraceEvent OnRemoteTrace;

  // Renames the session too while AutoSessionName is set.
  void SetName(const std::string& name) override;

  // --- Operations ----------------------------------------------------------------
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool IsDefault() const { return isDefault_; }
  // The engine session while active, else nil.
  TDataSession* EngineSession() const { return engineSession_; }

  // The database component for name, opened, its use count raised by one.
  // A name no component of the session holds gets a temporary database
  // owned by the session (a directory, or "Memory" for the in-memory
  // store); it is freed again when opening it fails.
  TMolvexDatabase* OpenDatabase(const std::string& name, lumora::TComponent* owner = nullptr);
  // Lowers the use count; at 0 a database without KeepConnection is freed
  // (temporary) or closed.
  void CloseDatabase(TMolvexDatabase* database);
  // The first database whose DatabaseName equals name (case ignored); one
  // with an empty name counts only when it is temporary.
  TMolvexDatabase* FindDatabase(std::string_view name) const;
  // First a database of owner with HandleShared and that name, then as
  // above.
  TMolvexDatabase* FindDatabase(std::string_view name, lumora::TComponent* owner) const;
  // The DatabaseNames that are not paths, sorted, replacing the list.
  void GetDatabaseNames(lumora::TStrings& list) const;
  // The tables of a database (opened and closed again through
  // OpenDatabase and CloseDatabase), replacing the list.
  void GetTableNames(const std::string& databaseName, lumora::TStrings& list);
  int DatabaseCount() const { return static_cast<int>(databases_.size()); }
  TMolvexDatabase* Databases(int index) const { return databases_.at(index); }

  // Table passwords (at most 255 bytes each), under the session lock; an
  // inactive session activates itself.
  void AddPassword(const std::string& password);
  void RemovePassword(const std::string& password);
  void RemoveAllPasswords();
  // The engine's password request: OnPassword when assigned (Continue
  // starts false), else the password dialog (session_prompts.h); false
  // without either. True makes the engine look for the password again.
  bool GetPassword();
  // The login request of a remote session: OnRemoteLogin (Continue starts
  // true), else the login prompt; false without either. The answers are
  // cut to 255 bytes.
  bool RemoteLogin(std::string& userName, std::string& password);

  // Nesting session lock (see above); always paired, the unlock in a
  // finally step.
  void LockSession();
  void UnlockSession();
  int LockCount() const { return lockCount_; }

  // The session's auto-session number (-1 without one).
  int AutoSessionNumber() const { return autoSessionNumber_; }

  // The session of owner's components with AutoSessionName set, or nil.
  static TMolvexSession* AutoSessionOf(const lumora::TComponent* owner);

 protected:
  void Loaded() override;
  void Notification(lumora::TComponent* AComponent, lumora::TOperation Operation) override;

 private:
  friend class TMolvexDatabase;
  friend class TMolvexSessionList;

  static lumora::TComponent* CheckOwner(lumora::TComponent* owner);
  void StartSession();
  void StopSession();
  void ApplySettings();
  void StartRemote();
  void CheckInactive() const;
  // Runs change under the session lock and hands the settings over when
  // active.
  void ChangeSetting(const std::function<void()>& change);
  void RenameAuto();
  void AddDatabase(TMolvexDatabase* database);
  void RemoveDatabase(TMolvexDatabase* database);

  TDataSession* engineSession_ = nullptr;
  std::vector<TMolvexDatabase*> databases_;
  bool streamedActive_ = false;
  bool isDefault_ = false;
  bool autoRenaming_ = false;
  int autoSessionNumber_ = -1;
  int lockCount_ = 0;

  bool autoSessionName_ = false;
  bool forceBufferFlush_ = false;
  bool keepConnections_ = true;
  std::uint8_t lockRetryCount_ = 15;
  std::uint16_t lockWaitTime_ = 100;
  TLockProtocol lockProtocol_ = lpPessimistic;
  std::string privateDir_;
  std::uint16_t progressSteps_ = 20;
  std::string sessionName_;
  bool strictChangeDetection_ = false;
  TSessionType sessionType_ = stLocal;
  TRemoteType remoteType_ = rtLAN;
  std::string remoteHost_;
  std::string remoteAddress_ = "127.0.0.1";
  std::int32_t remotePort_ = 12005;
  std::string remoteService_;
  bool remoteTrace_ = false;
  std::string remoteUser_;
  std::string remotePassword_;

  // The five cache limits handed to the engine session unchanged.
  std::uint32_t recordBufferMemory_ = 16384;
  std::uint32_t maxRecordBuffers_ = 8192;
  std::uint32_t indexBufferMemory_ = 16384;
  std::uint32_t blobBufferMemory_ = 32768;
  std::uint32_t maxBlobBuffers_ = 8192;
};

// Holds a session's lock for a scope.
class TSessionLockGuard {
 public:
  explicit TSessionLockGuard(TMolvexSession& session) : session_(session) { session_.LockSession(); }
  ~TSessionLockGuard() { session_.UnlockSession(); }
  TSessionLockGuard(const TSessionLockGuard&) = delete;
  TSessionLockGuard& operator=(const TSessionLockGuard&) = delete;

 private:
  TMolvexSession& session_;
};

}  // namespace molvex
