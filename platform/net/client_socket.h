#pragma once
// A thin blocking TCP client over POSIX sockets: name and service look-up,
// connect, waits for data with a timeout, and sends and receives of one
// chunk each.
//
// The layer never raises. Every call reports failure by its result and
// leaves the failing call's errno in a per-thread slot (SocketErrorNumber);
// the engine copies that slot into its own error record when it reports
// the failure as an engine error. Name look-up failures that have no errno
// leave getaddrinfo's own (negative) EAI_* code there instead.
//
// The calls are virtual so that tests can count the reads, make the Nth
// send fail, or serve bytes from memory without a peer.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumora::net {

// The last socket error of the calling thread; 0 before the first failure.
int SocketErrorNumber();
void SetSocketErrorNumber(int error);

// The TCP port of a service name from the services database, or -1 when
// the name is unknown.
int ServicePort(std::string_view service);

enum class TWaitResult { Ready, Timeout, Failed };

class TClientSocket {
 public:
  TClientSocket() = default;
  virtual ~TClientSocket();
  TClientSocket(const TClientSocket&) = delete;
  TClientSocket& operator=(const TClientSocket&) = delete;

  // Resolves host (a host name or a numeric address) and connects to the
  // service, or to port when service is empty, trying each address the
  // look-up gives in turn. The connect blocks. False on any failure: an
  // empty host, an unknown service, a port outside 1-65535, a failed
  // look-up or no address that accepts.
  virtual bool Open(std::string_view host, std::string_view service, std::int32_t port);
  bool IsOpen() const { return fd_ >= 0; }
  virtual void Close();

  // Waits up to timeoutMs milliseconds until a Receive would not block
  // (data, the peer's close or an error are all "ready").
  virtual TWaitResult WaitReadable(int timeoutMs);
  // Writes at most length bytes once the socket takes data, waiting up to
  // timeoutMs for room. The bytes written; 0 when the wait timed out; -1
  // on an error (a peer that has gone included: no SIGPIPE is raised).
  virtual std::ptrdiff_t Send(const void* data, std::size_t length, int timeoutMs);
  // Reads at most length bytes. The bytes read; 0 when the peer closed;
  // -1 on an error.
  virtual std::ptrdiff_t Receive(void* data, std::size_t length);

 private:
  int fd_ = -1;
};

}  // namespace lumora::net
