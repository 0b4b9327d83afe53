/*
 * Decides at start-up whether this process is the first instance, by trying to take the desktop
 * program's name through an InstanceGuard. When another instance already holds the name, the first
 * argument chooses between exiting, running fully, or handing the arguments over. SameDatabaseFile
 * compares the folded text first and only then asks the file system. RunSingleInstance calls the
 * pure DecideInstance only after the guard reports another instance running, and it builds a
 * HandOverSender only for kHandOverAndExit.
 */
#include "app/core/mainframe/single_instance.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/core/mainframe/url_params.h"

namespace lumora::core {

namespace {

// Lowercases each byte and turns "\" into "/", so "C:\Data\A.lsl" and "c:/data/a.lsl" fold to the
// same text; the unsigned char cast keeps tolower's argument in range for bytes above 127.
std::string Folded(const std::string& path) {
  std::string out = path;
  for (char& c : out) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool SameDatabaseFile(const std::string& a, const std::string& b) {
  // An empty path never matches, even against another empty one, so an empty or unread dbReOpen
  // can never produce kExitOpen.
  if (a.empty() || b.empty()) return false;
  if (Folded(a) == Folded(b)) return true;
  std::error_code ec;
  // The error_code overload does not throw; a missing file or a failed lookup leaves ec set and
  // the result false.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

InstanceDecision DecideInstance(bool firstInstance, const std::vector<std::string>& args,
                                const std::string& dbReOpen) {
  if (firstInstance) return InstanceDecision::kFirst;
  const std::string first = UrlParamStr(args, 1);
  if (IsDatabaseArgument(first))
    return SameDatabaseFile(first, dbReOpen) ? InstanceDecision::kExitOpen : InstanceDecision::kRunFull;
  return args.empty() ? InstanceDecision::kExit : InstanceDecision::kHandOverAndExit;
}

SingleInstanceOutcome RunSingleInstance(const std::vector<std::string>& args,
                                        const std::function<std::string()>& readDbReOpen,
                                        SingleInstanceOptions options) {
  SingleInstanceOutcome out;
  auto guard = std::make_unique<sys::InstanceGuard>(sys::kDesktopInstanceName, options.RuntimeDir);
  switch (guard->tryAcquire()) {
    case sys::InstanceGuard::TResult::kAcquired:
      out.Decision = InstanceDecision::kFirst;
      out.Guard = std::move(guard);
      return out;
    // A guard that could not be made still counts as a first instance, but it holds no guard; the
    // error text is kept for the caller to report.
    case sys::InstanceGuard::TResult::kFailed:
      out.Decision = InstanceDecision::kFirst;
      out.GuardError = guard->Error();
      return out;
    case sys::InstanceGuard::TResult::kRunning:
      break;
  }
  // readDbReOpen is asked only here, after another instance is known to be running; a null
  // function gives "", which SameDatabaseFile never matches.
  out.Decision = DecideInstance(false, args, readDbReOpen ? readDbReOpen() : std::string());
  if (out.Decision == InstanceDecision::kHandOverAndExit) {
    sys::HandOverSender sender(guard->SocketPath(), options.HandOver);
    out.HandOver = sender.send(args);
  }
  return out;
}

}  // namespace lumora::core
