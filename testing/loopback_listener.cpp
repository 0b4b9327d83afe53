/*
 * Test-side TCP helpers on 127.0.0.1. The listener binds to port 0 and reads back the port the
 * system chose. Every accept, read and write first waits in poll with a timeout, so none of them
 * blocks past it. The sockets they create are close-on-exec.
 */
#include "testing/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace lumora::testing {

namespace {

// Returns true only when poll reports the descriptor ready in time; a timeout or an error gives
// false. After EINTR it waits the full timeout again.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

}  // namespace

LoopbackListener::LoopbackListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, and getsockname below reads which one. Parallel
  // tests therefore never contend for a fixed port.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The socket is closed before throwing because no destructor runs for a constructor that
    // throws.
    Close();
    throw std::runtime_error("loopback listener failed");
  }
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { Close(); }

void LoopbackListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int LoopbackListener::Accept(int timeoutMs) {
  if (fd_ < 0 || !WaitFor(fd_, POLLIN, timeoutMs)) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

bool ReadExactly(int fd, void* data, std::size_t length, int timeoutMs) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < length) {
    // The timeout applies to each wait, not to the whole read, so a peer sending a byte at a time
    // keeps the read alive.
    if (!WaitFor(fd, POLLIN, timeoutMs)) return false;
    const ssize_t n = ::recv(fd, bytes + done, length - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, std::size_t length, int timeoutMs) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < length) {
    if (!WaitFor(fd, POLLOUT, timeoutMs)) return false;
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE in the test process. The
    // send fails instead, and WriteAll returns false.
    const ssize_t n = ::send(fd, bytes + done, length - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void CloseWithReset(int fd) {
  // Linger on with a zero time makes close drop unsent data and send a TCP reset instead of a
  // normal FIN.
  linger option{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  ::close(fd);
}

}  // namespace lumora::testing
