/*
 * Keeps one owner per instance name with a non-blocking exclusive flock on a lock file in a
 * private runtime folder, plus a socket beside it. locate checks the folder and sets folder_,
 * which LockPath and SocketPath build on. tryAcquire calls locate, opens and locks the lock file,
 * clears any leftover socket and starts the listener, and calls release on any later failure.
 * IsHeldElsewhere tests the lock with a throwaway guard and gives it back.
 */
#include "platform/sys/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/client_socket.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/private_folder.h"

namespace lumora::sys {

namespace {

// Rejects names that would leave the folder or cut a C path short: empty, ".", "..", or holding
// "/" or a NUL byte.
bool IsPlainComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string Reason(int error) {
  // EACCES is what OpenLockFile and CheckPrivateDirectory give for wrong ownership or mode, so it
  // gets this explanation instead of strerror's text.
  if (error == EACCES) return "it must be a folder of this user with no access for others (mode 0700)";
  return std::strerror(error);
}

// Opens (making when missing) the lock file of path, mode 0600, never
// through a symbolic link.
int OpenLockFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  // fstat checks the very file that was opened; a non-regular file or one of another user is
  // refused, and a wrong mode is set to 0600. errno is restored after close so the caller's
  // Reason(errno) sees the cause.
  if (::fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) error = EACCES;
  else if ((st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0) error = errno;
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

InstanceGuard::InstanceGuard(std::string name, std::string runtimeDir)
    : name_(std::move(name)), requestedFolder_(std::move(runtimeDir)) {}

InstanceGuard::~InstanceGuard() { release(); }

bool InstanceGuard::locate() {
  if (!IsPlainComponent(name_)) {
    error_ = "The instance name \"" + name_ + "\" is not a plain file name.";
    return false;
  }
  std::string dir = requestedFolder_;
  int error = 0;
  if (dir.empty()) {
    error = MakePrivateTempDirectory(dir);
  } else {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    error = CheckPrivateDirectory(dir);
    dir += "/";
  }
  if (error != 0) {
    error_ = "Cannot use the folder \"" + dir + "\" for the single-instance check: " + Reason(error) + ".";
    folder_.clear();
    return false;
  }
  folder_ = dir;
  if (SocketPath().size() > net::kMaxLocalSocketPath) {
    error_ = "The single-instance socket path \"" + SocketPath() + "\" is too long.";
    return false;
  }
  return true;
}

InstanceGuard::TResult InstanceGuard::tryAcquire() {
  if (held()) return TResult::kAcquired;
  error_.clear();
  if (!locate()) return TResult::kFailed;
  const int fd = OpenLockFile(LockPath());
  if (fd < 0) {
    error_ = "Cannot open the lock file \"" + LockPath() + "\": " + Reason(errno) + ".";
    return TResult::kFailed;
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, answered as kRunning instead of
  // waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return TResult::kRunning;
    error_ = "Cannot lock \"" + LockPath() + "\": " + Reason(error) + ".";
    return TResult::kFailed;
  }
  lockFd_ = fd;
  // Invariant 1: we hold the lock, so a socket file here is a dead
  // owner's.
  const std::string socketPath = SocketPath();
  if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT) {
    error_ = "Cannot remove the stale socket \"" + socketPath + "\": " + Reason(errno) + ".";
    // release also unlocks, so a failed start leaves the name free for the next try.
    release();
    return TResult::kFailed;
  }
  if (!listener_.Listen(socketPath, 0600)) {
    error_ = "Cannot listen on \"" + socketPath + "\": " + Reason(net::SocketErrorNumber()) + ".";
    release();
    return TResult::kFailed;
  }
  return TResult::kAcquired;
}

void InstanceGuard::release() {
  // Invariant 3: the socket goes before the lock.
  listener_.Close(true);
  if (lockFd_ >= 0) {
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
  }
  lockFd_ = -1;
}

bool InstanceGuard::IsHeldElsewhere(const std::string& name, const std::string& runtimeDir) {
  InstanceGuard probe(name, runtimeDir);
  if (!probe.locate()) return false;
  const int fd = OpenLockFile(probe.LockPath());
  if (fd < 0) return false;
  // Only EWOULDBLOCK counts as taken; any other flock error reads as not held.
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // gives back a lock we may have taken
  return taken;
}

}  // namespace lumora::sys
