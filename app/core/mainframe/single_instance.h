#pragma once
// The single-instance decision of start-up, before anything else runs.
//
// The first process to take the desktop program's name (InstanceGuard on
// kDesktopInstanceName) is the first instance and goes on. A later one
// decides on its first argument, read through UrlParamStr:
//  1. a database argument equal, without regard to case, to the database
//     the running instance opened last (the registry value "dbReOpen"):
//     exit at once, nothing handed over;
//  2. any other database argument: go on as a full instance that opens
//     that database itself; nothing handed over;
//  3. anything else: the raw command-line arguments, when there are any,
//     are handed over to the running instance (HandOverSender: 11
//     attempts, 1,000 ms apart, the message sent once when found); then,
//     with or without arguments, exit.
// A guard that cannot be made at all (unsafe runtime folder) leaves the
// program running as a first instance without hand-over: refusing to start
// would be worse than two windows.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/hand_over.h"
#include "platform/sys/instance_guard.h"

namespace lumora::core {

enum class InstanceDecision {
  kFirst,            // this process owns the name
  kExitOpen,         // rule 1: the database is open in the running instance
  kRunFull,          // rule 2
  kHandOverAndExit,  // rule 3 with arguments
  kExit,             // rule 3 without arguments
};

// The pure decision; dbReOpen: the registry value as read.
InstanceDecision DecideInstance(bool firstInstance, const std::vector<std::string>& args,
                                const std::string& dbReOpen);
// Two database paths name the same file: equal without regard to case and
// with "\" read as "/", or the same file on disk.
bool SameDatabaseFile(const std::string& a, const std::string& b);

struct SingleInstanceOptions {
  std::string RuntimeDir;         // empty: the per-user private folder
  sys::HandOverOptions HandOver;  // attempts, pause and sleep (tests inject)
};

struct SingleInstanceOutcome {
  InstanceDecision Decision = InstanceDecision::kFirst;
  // Held by the first instance for the whole run; its listener receives
  // the later starts' arguments. Null for every other decision, and when
  // the guard could not be made (GuardError says why).
  std::unique_ptr<sys::InstanceGuard> Guard;
  std::string GuardError;
  // For kHandOverAndExit.
  sys::HandOverResult HandOver = sys::HandOverResult::kNotFound;
  bool GoOn() const { return Decision == InstanceDecision::kFirst || Decision == InstanceDecision::kRunFull; }
};

// Takes the guard and decides; readDbReOpen is asked only by a later
// instance. A second instance that goes on (kRunFull) holds no guard.
SingleInstanceOutcome RunSingleInstance(const std::vector<std::string>& args,
                                        const std::function<std::string()>& readDbReOpen,
                                        SingleInstanceOptions options = {});

}  // namespace lumora::core
