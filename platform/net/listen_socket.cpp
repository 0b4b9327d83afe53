/*
 * Implements the IPv4 TCP listener and the accepted connection with poll, an eventfd and
 * non-blocking socket calls. TListenSocket holds two descriptors: the listening socket, which each
 * Listen replaces, and an eventfd made once and kept until destruction, which Wake bumps and
 * Accept polls beside the listener. TConnectionSocket makes each read and send non-blocking and,
 * when the kernel has no data or no room, waits in WaitUntil until the caller's deadline. Each
 * failure stores its errno with SetSocketErrorNumber before returning.
 */
#include "platform/net/listen_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/client_socket.h"

namespace lumora::net {

namespace {

void NoteListenErrno() { SetSocketErrorNumber(errno); }

// Milliseconds left until deadline for poll: 0 when it has passed.
int MillisecondsLeft(TDeadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  // Rounds up so that truncation never ends poll before the deadline: 2.7 ms left truncates to 2
  // and becomes 3. The cap keeps the value within int.
  return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left) + 1;
}

// Waits for events on fd until deadline. 1 ready, 0 deadline, -1 failed.
int WaitUntil(int fd, short events, TDeadline deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, MillisecondsLeft(deadline));
    if (rc > 0) return 1;
    if (rc == 0) {
      // A zero from poll that comes before the deadline is waited again, so 0 is returned only
      // once the clock has reached the deadline.
      if (std::chrono::steady_clock::now() >= deadline) return 0;
      continue;
    }
    if (errno != EINTR) {
      NoteListenErrno();
      return -1;
    }
  }
}

}  // namespace

TListenSocket::TListenSocket() = default;

TListenSocket::~TListenSocket() {
  Close();
  // The eventfd survives Close and each Listen, so only the destructor closes it.
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool TListenSocket::Listen(std::string_view address, std::uint16_t port, int backlog) {
  Close();
  if (wakeFd_ < 0) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
      NoteListenErrno();
      return false;
    }
  }
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  const std::string text(address);
  if (::inet_pton(AF_INET, text.c_str(), &socketAddress.sin_addr) != 1) {
    SetSocketErrorNumber(EINVAL);
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    NoteListenErrno();
    return false;
  }
  const int on = 1;
  socklen_t length = sizeof socketAddress;
  // Stops at the first failing step, records its errno and closes the socket. getsockname reads
  // back the bound address, so port 0 yields the port the system chose.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length) != 0) {
    NoteListenErrno();
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // Close leaves port_ alone, so Port still reports the last bound port after Close.
  port_ = ntohs(socketAddress.sin_port);
  return true;
}

void TListenSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TListenSocket::Wake() {
  if (wakeFd_ >= 0) {
    // Each write adds one to the eventfd counter, so several Wake calls made before Accept reads
    // it give a single Woken.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
}

TListenSocket::TAcceptResult TListenSocket::Accept(int& fd, std::string& peerAddress, int timeoutMs) {
  fd = -1;
  if (fd_ < 0) {
    SetSocketErrorNumber(EBADF);
    return TAcceptResult::Failed;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int rc = ::poll(p, 2, timeoutMs < 0 ? -1 : MillisecondsLeft(deadline));
    if (rc < 0) {
      if (errno == EINTR) continue;
      NoteListenErrno();
      return TAcceptResult::Failed;
    }
    // The wake descriptor is checked first, so a pending wake-up wins over a waiting connection.
    // The read resets the counter to zero.
    if (p[1].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
      return TAcceptResult::Woken;
    }
    if (rc == 0) {
      if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return TAcceptResult::Timeout;
      continue;
    }
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Only close-on-exec is requested, so the new descriptor blocks. TConnectionSocket still never
    // blocks on it because it passes MSG_DONTWAIT.
    const int accepted = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (accepted < 0) {
      // A connection reset before it was taken, or a signal: wait again.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EPROTO) continue;
      NoteListenErrno();
      return TAcceptResult::Failed;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    peerAddress = text;
    fd = accepted;
    return TAcceptResult::Accepted;
  }
}

TConnectionSocket::~TConnectionSocket() { Close(); }

void TConnectionSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

TReadResult TConnectionSocket::Receive(void* data, std::size_t length, TDeadline deadline, std::size_t& got) {
  got = 0;
  for (;;) {
    // Queued data is returned at once, even past the deadline; poll runs only when nothing has
    // arrived. One call returns one chunk, which may be shorter than length.
    const ssize_t n = ::recv(fd_, data, length, MSG_DONTWAIT);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return TReadResult::Data;
    }
    if (n == 0) return TReadResult::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      NoteListenErrno();
      return TReadResult::Failed;
    }
    const int ready = WaitUntil(fd_, POLLIN, deadline);
    if (ready == 0) return TReadResult::Timeout;
    if (ready < 0) return TReadResult::Failed;
  }
}

bool TConnectionSocket::SendAll(const void* data, std::size_t length, TDeadline deadline, bool more) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    // MSG_NOSIGNAL turns a write to a gone peer into EPIPE instead of SIGPIPE. MSG_DONTWAIT makes
    // a full buffer give EAGAIN, so the wait below honours the deadline.
    const ssize_t n = ::send(fd_, p, length, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
    if (n > 0) {
      p += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      NoteListenErrno();
      return false;
    }
    // A time-out records no errno; a poll failure does.
    if (WaitUntil(fd_, POLLOUT, deadline) != 1) return false;
  }
  return true;
}

bool TConnectionSocket::SendFile(int file, std::uint64_t offset, std::uint64_t count, TDeadline deadline,
                                 std::uint64_t& sent) {
  sent = 0;
  bool useSendfile = true;
  char chunk[8192];
  while (sent < count) {
    // Each call asks for at most 1 MiB. For example, count 3,000,000 goes out as 1,048,576,
    // 1,048,576 and 902,848 bytes when each call sends all it asks for.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count - sent, 1 << 20));
    if (useSendfile) {
      off_t position = static_cast<off_t>(offset + sent);
      const ssize_t n = ::sendfile(fd_, file, &position, want);
      if (n > 0) {
        sent += static_cast<std::uint64_t>(n);
        continue;
      }
      if (n == 0) return false;  // the file shrank under us
      if (errno == EINTR) continue;
      // These errors are taken to mean that sendfile cannot serve this file. useSendfile stays
      // false, and every remaining byte goes through pread and SendAll.
      if (errno == EINVAL || errno == ENOSYS) {
        useSendfile = false;
        continue;
      }
      if (errno != EAGAIN) {
        NoteListenErrno();
        return false;
      }
      if (WaitUntil(fd_, POLLOUT, deadline) != 1) return false;
      continue;
    }
    const ssize_t n = ::pread(file, chunk, std::min(want, sizeof chunk), static_cast<off_t>(offset + sent));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) NoteListenErrno();
      return false;
    }
    if (!SendAll(chunk, static_cast<std::size_t>(n), deadline)) return false;
    // sent grows only after SendAll has sent the whole chunk.
    sent += static_cast<std::uint64_t>(n);
  }
  return true;
}

void TConnectionSocket::ShutdownWrite() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TConnectionSocket::ShutdownBoth() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TConnectionSocket::Drain(TDeadline deadline) {
  char scratch[8192];
  std::size_t got = 0;
  // Ends at the first result other than Data: the peer's close, the deadline or an error.
  while (Receive(scratch, sizeof scratch, deadline, got) == TReadResult::Data) {
  }
}

}  // namespace lumora::net
