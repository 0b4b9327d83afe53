/*
 * Implements the blocking TCP client on POSIX sockets, with one descriptor per object and one
 * error slot per thread. Every failure path writes errno, or an EAI_* or chosen errno value, into
 * tSocketError before returning its failure result, so a caller should read SocketErrorNumber
 * right after the failed call. Open must succeed first; the other calls fail with EBADF on a
 * closed socket. Waits go through PollFor, which keeps one deadline across signal restarts, and
 * connect, send and recv are retried when interrupted.
 */
#include "platform/net/client_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace lumora::net {

namespace {

// Per thread, so one thread's failure never overwrites the error another thread is about to read.
thread_local int tSocketError = 0;

void NoteErrno() { tSocketError = errno; }

// Polls one descriptor for events, restarting after signals with the time
// that is left. 1 ready, 0 timed out, -1 failed.
int PollFor(int fd, short events, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so each restart after EINTR polls only for the time left. A 500 ms
  // wait interrupted at 200 ms polls about 300 ms more. A negative timeout becomes an immediate
  // check, not an endless wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    pollfd p{fd, events, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int rc = ::poll(&p, 1, left.count() < 0 ? 0 : static_cast<int>(left.count()));
    if (rc > 0) return 1;
    if (rc == 0) return 0;
    if (errno != EINTR) {
      NoteErrno();
      return -1;
    }
  }
}

}  // namespace

int SocketErrorNumber() { return tSocketError; }
void SetSocketErrorNumber(int error) { tSocketError = error; }

int ServicePort(std::string_view service) {
  const std::string name(service);
  servent entry{};
  servent* found = nullptr;
  char scratch[1024];
  // The reentrant look-up writes into scratch rather than shared static storage. An empty name is
  // refused without a look-up.
  if (name.empty() || ::getservbyname_r(name.c_str(), "tcp", &entry, scratch, sizeof scratch, &found) != 0 ||
      found == nullptr) {
    return -1;
  }
  // s_port is in network byte order.
  return ntohs(static_cast<std::uint16_t>(found->s_port));
}

TClientSocket::~TClientSocket() { Close(); }

void TClientSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TClientSocket::Open(std::string_view host, std::string_view service, std::int32_t port) {
  // Reopening drops any earlier connection first.
  Close();
  if (!service.empty()) {
    // A named service overrides the port argument.
    port = ServicePort(service);
    if (port < 0) {
      tSocketError = EAI_SERVICE;
      return false;
    }
  }
  if (host.empty() || port < 1 || port > 65535) {
    tSocketError = EINVAL;
    return false;
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // The port is passed as decimal text, so no second service look-up happens.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string hostText(host);
  const std::string portText = std::to_string(port);
  const int rc = ::getaddrinfo(hostText.c_str(), portText.c_str(), &hints, &list);
  if (rc != 0) {
    // EAI_SYSTEM means the cause is in errno; other look-up failures keep their EAI_* code.
    tSocketError = rc == EAI_SYSTEM ? errno : rc;
    return false;
  }
  // The loop stops at the first address that connects. When none does, the slot holds the error
  // from the last attempt.
  for (addrinfo* a = list; a != nullptr && fd_ < 0; a = a->ai_next) {
    // SOCK_CLOEXEC keeps the descriptor from leaking into processes started by exec.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      NoteErrno();
      continue;
    }
    int rcConnect;
    do {
      rcConnect = ::connect(fd, a->ai_addr, a->ai_addrlen);
    } while (rcConnect != 0 && errno == EINTR);
    if (rcConnect != 0) {
      NoteErrno();
      ::close(fd);
      continue;
    }
    // Requests and replies are small messages answered one by one: without
    // this, the last piece of a message waits for the peer's delayed ack.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
  }
  ::freeaddrinfo(list);
  return fd_ >= 0;
}

TWaitResult TClientSocket::WaitReadable(int timeoutMs) {
  if (fd_ < 0) {
    tSocketError = EBADF;
    return TWaitResult::Failed;
  }
  const int rc = PollFor(fd_, POLLIN, timeoutMs);
  return rc > 0 ? TWaitResult::Ready : rc == 0 ? TWaitResult::Timeout : TWaitResult::Failed;
}

std::ptrdiff_t TClientSocket::Send(const void* data, std::size_t length, int timeoutMs) {
  if (fd_ < 0) {
    tSocketError = EBADF;
    return -1;
  }
  const int ready = PollFor(fd_, POLLOUT, timeoutMs);
  if (ready <= 0) {
    // A timeout returns 0 with ETIMEDOUT recorded; a poll failure returns -1 with poll's errno
    // already noted.
    if (ready == 0) tSocketError = ETIMEDOUT;
    return ready;
  }
  for (;;) {
    const ssize_t n = ::send(fd_, data, length, MSG_NOSIGNAL);
    // One send may write fewer than length bytes, and the caller must send the rest.
    if (n >= 0) return n;
    if (errno != EINTR) {
      NoteErrno();
      return -1;
    }
  }
}

std::ptrdiff_t TClientSocket::Receive(void* data, std::size_t length) {
  if (fd_ < 0) {
    tSocketError = EBADF;
    return -1;
  }
  for (;;) {
    // No wait here: recv blocks until data, the peer's close or an error, so call WaitReadable
    // first when a timeout matters.
    const ssize_t n = ::recv(fd_, data, length, 0);
    if (n >= 0) return n;
    if (errno != EINTR) {
      NoteErrno();
      return -1;
    }
  }
}

}  // namespace lumora::net
