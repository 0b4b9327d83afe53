/*
 * Implements the Unix-domain listener, the client's connect and the peer-credential check.
 * MakeAddress checks a path and copies it into a sockaddr_un for both Listen and ConnectLocal. The
 * listening socket is non-blocking: TryAccept takes one connection or reports EAGAIN, and Accept
 * alternates TryAccept and poll until its time-out. path_ is kept so that Close can remove the
 * socket file that Listen created.
 */
#include "platform/net/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/net/client_socket.h"

namespace lumora::net {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The zeroed address keeps the byte after a 107-character path as its terminator. An embedded
  // zero would cut the path short, so it is refused with ENAMETOOLONG like an overlong path.
  if (path.empty() || path.size() > kMaxLocalSocketPath || path.find('\0') != std::string::npos) {
    SetSocketErrorNumber(path.empty() ? EINVAL : ENAMETOOLONG);
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

// Passes false, so destroying a listener leaves its socket file in place; Close with the default
// removes it.
TLocalListener::~TLocalListener() { Close(false); }

bool TLocalListener::Listen(const std::string& path, mode_t mode, int backlog) {
  Close(false);
  sockaddr_un address;
  if (!MakeAddress(path, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    SetSocketErrorNumber(errno);
    return false;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    SetSocketErrorNumber(errno);
    ::close(fd);
    return false;
  }
  // bind made the file by the umask; the mode we want is set before any
  // peer can connect, since nobody can while we do not listen yet.
  if (::chmod(path.c_str(), mode) != 0 || ::listen(fd, backlog) != 0) {
    // The file that bind made is removed again, so a failed Listen leaves no socket file behind.
    SetSocketErrorNumber(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

int TLocalListener::TryAccept() {
  if (fd_ < 0) {
    SetSocketErrorNumber(EBADF);
    return -1;
  }
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // EWOULDBLOCK is folded into EAGAIN so that callers test one value for an empty queue.
    SetSocketErrorNumber(errno == EWOULDBLOCK ? EAGAIN : errno);
    return -1;
  }
}

int TLocalListener::Accept(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int fd = TryAccept();
    // Anything but EAGAIN ends the wait, including EBADF when not listening. Accept(20) with no
    // client polls for about 20 ms, TryAccept again finds nothing, and the expired deadline gives
    // ETIMEDOUT.
    if (fd >= 0 || SocketErrorNumber() != EAGAIN) return fd;
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        SetSocketErrorNumber(ETIMEDOUT);
        return -1;
      }
      wait = static_cast<int>(left);
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, wait) < 0 && errno != EINTR) {
      SetSocketErrorNumber(errno);
      return -1;
    }
  }
}

void TLocalListener::Close(bool unlinkPath) {
  if (fd_ >= 0) {
    ::close(fd_);
    // Removal happens only while a descriptor is open, and path_ is then cleared, so a second
    // Close cannot unlink a file at that path.
    if (unlinkPath) ::unlink(path_.c_str());
  }
  fd_ = -1;
  path_.clear();
}

int ConnectLocal(const std::string& path, int timeoutMs) {
  sockaddr_un address;
  if (!MakeAddress(path, address)) return -1;
  // A negative timeoutMs allows a single attempt.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    // Each attempt uses a fresh non-blocking socket, and the descriptor that is returned stays
    // non-blocking.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      SetSocketErrorNumber(errno);
      return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // Connected; reads and writes wait through TConnectionSocket.
      return fd;
    }
    const int error = errno;
    ::close(fd);
    // A Unix-domain connect never completes later: EAGAIN means the
    // listener's queue is full, so try again until the time is up.
    if (error != EAGAIN && error != EINTR) {
      SetSocketErrorNumber(error);
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      SetSocketErrorNumber(ETIMEDOUT);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool PeerUserId(int fd, uid_t& uid) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // Fails unless the kernel filled a whole ucred.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    SetSocketErrorNumber(errno);
    return false;
  }
  uid = credentials.uid;
  return true;
}

}  // namespace lumora::net
