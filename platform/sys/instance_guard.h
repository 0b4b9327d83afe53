#pragma once
// One running instance per user and program name, in place of the named
// shared-memory block: the first process to take the lock owns the name
// and listens on its socket; a later one finds the lock taken and hands
// its arguments over through the socket (hand_over.h).
//
// Files, in the runtime folder (by default the per-user private folder of
// MakePrivateTempDirectory: $XDG_RUNTIME_DIR/lumora, else /tmp/lumora-<uid>,
// mode 0700, owner and mode checked):
//   <name>.lock  flock(LOCK_EX|LOCK_NB) by the owner, mode 0600; never
//                removed, so two starts always lock the same file
//   <name>.sock  the owner's listening socket, mode 0600
//
// Invariants:
//  1. Only the process that holds the lock touches the socket file: it
//     removes a stale one (left by an owner that died) and binds its own,
//     so two starts can never both listen.
//  2. The kernel drops the lock when the owner dies, however it dies, so a
//     crashed owner never blocks the next start and nothing waits.
//  3. On release the socket goes first, then the lock: a new owner never
//     finds its fresh socket removed by the old one.
//
// The desktop program's name is its GUID string, the web server's
// "Lumonet" (kDesktopInstanceName, kWebServerInstanceName).

#include <string>

#include "platform/net/local_socket.h"

namespace lumora::sys {

inline constexpr const char* kDesktopInstanceName = "{EE91AFF3-E651-48D7-B5BC-1773060F23B5}";
inline constexpr const char* kWebServerInstanceName = "Lumonet";

class InstanceGuard {
 public:
  enum class TResult { kAcquired, kRunning, kFailed };

  // name: a plain file-name component. runtimeDir: the folder to use, which
  // must already be private (tests); empty for the per-user private folder.
  explicit InstanceGuard(std::string name, std::string runtimeDir = {});
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // kAcquired: this process owns the name and listens on the socket.
  // kRunning: another process owns it (send to SocketPath). kFailed: the
  // folder is unsafe or a file cannot be made; Error() says which.
  // Calling it again while held answers kAcquired.
  TResult tryAcquire();
  bool held() const { return lockFd_ >= 0; }
  // Finds and checks the runtime folder without taking anything, so that
  // LockPath and SocketPath are known (a sender's side). False with Error.
  bool locate();
  // Gives the name up (socket first, then lock). The destructor does it.
  void release();

  const std::string& Error() const { return error_; }
  // The runtime folder in use (with its trailing "/"); empty before the
  // first tryAcquire or when it could not be found.
  const std::string& RuntimeFolder() const { return folder_; }
  std::string LockPath() const { return folder_ + name_ + ".lock"; }
  std::string SocketPath() const { return folder_ + name_ + ".sock"; }
  // The owner's listener (for HandOverReceiver and an event loop).
  net::TLocalListener& Listener() { return listener_; }

  // Whether another process owns name now, without becoming its owner:
  // the lock is tried and given back at once.
  static bool IsHeldElsewhere(const std::string& name, const std::string& runtimeDir = {});

 private:
  std::string name_;
  std::string requestedFolder_;
  std::string folder_;
  std::string error_;
  int lockFd_ = -1;
  net::TLocalListener listener_;
};

}  // namespace lumora::sys
