#pragma once
// The server side of the socket layer: one listening IPv4 TCP socket whose
// accept can be woken from another thread, and the accepted connection with
// deadline-bound reads and sends.
//
// Like the client side, nothing here raises: failures come back as results
// with the errno in the per-thread SocketErrorNumber slot.
//
// Every descriptor is made close-on-exec, so a program the server starts
// never inherits a connection or the listening port. The listener sets
// SO_REUSEADDR so that a restart does not wait for old connections in
// TIME_WAIT; on Linux that still refuses a second listener on the same port.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::net {

using TDeadline = std::chrono::steady_clock::time_point;

class TListenSocket {
 public:
  TListenSocket();
  ~TListenSocket();
  TListenSocket(const TListenSocket&) = delete;
  TListenSocket& operator=(const TListenSocket&) = delete;

  // Binds address (a numeric IPv4 address; "0.0.0.0" for every interface)
  // and port (0: the system picks one) and listens. False on failure, and
  // the socket stays closed.
  bool Listen(std::string_view address, std::uint16_t port, int backlog = 128);
  bool IsListening() const { return fd_ >= 0; }
  // The bound port (useful after Listen with 0).
  std::uint16_t Port() const { return port_; }
  void Close();

  enum class TAcceptResult { Accepted, Woken, Timeout, Failed };
  // Waits up to timeoutMs (-1: no limit) for a connection and accepts it:
  // its descriptor (close-on-exec, blocking) goes to fd and the peer's
  // numeric address to peerAddress. Returns Woken when Wake was called
  // (the wake-up is used up) and Failed when not listening or on an error
  // other than a connection that went away before it was accepted.
  TAcceptResult Accept(int& fd, std::string& peerAddress, int timeoutMs = -1);
  // Makes a waiting or the next Accept return Woken. Safe from any thread.
  void Wake();

 private:
  int fd_ = -1;
  int wakeFd_ = -1;  // an eventfd
  std::uint16_t port_ = 0;
};

// Outcome of a deadline-bound read.
enum class TReadResult { Data, Closed, Timeout, Failed };

// An accepted connection. Every wait ends at the deadline it is given.
class TConnectionSocket {
 public:
  explicit TConnectionSocket(int fd) : fd_(fd) {}
  ~TConnectionSocket();
  TConnectionSocket(const TConnectionSocket&) = delete;
  TConnectionSocket& operator=(const TConnectionSocket&) = delete;

  int Handle() const { return fd_; }
  // Reads what has arrived, at most length bytes, waiting until deadline
  // for the first byte. got holds the count for Data.
  TReadResult Receive(void* data, std::size_t length, TDeadline deadline, std::size_t& got);
  // Sends every byte or fails; false on an error, a peer that has gone
  // (no SIGPIPE is raised) or the deadline. With more, the bytes may wait
  // for the next send (MSG_MORE), so that a head and the file after it
  // leave together instead of the file waiting for the head's
  // acknowledgement.
  bool SendAll(const void* data, std::size_t length, TDeadline deadline, bool more = false);
  // Sends count bytes of the open file file from offset (sendfile, falling
  // back to reads of 8,192 bytes). False as SendAll; sent counts the bytes
  // that went out.
  bool SendFile(int file, std::uint64_t offset, std::uint64_t count, TDeadline deadline,
                std::uint64_t& sent);
  // Ends the sending side (the peer reads its end of data).
  void ShutdownWrite();
  // Ends both sides; a thread waiting on this connection wakes up. Safe
  // from another thread while the descriptor stays open.
  void ShutdownBoth();
  // Reads and drops input until the peer closes or the deadline passes,
  // so that a client still sending sees the answer and not a reset.
  void Drain(TDeadline deadline);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace lumora::net
