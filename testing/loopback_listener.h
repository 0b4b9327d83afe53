#pragma once
// A listening TCP socket on 127.0.0.1 with a port the system picks, for
// tests of network clients. It never listens on any other address. Every
// wait is bounded, so a test whose client misbehaves fails instead of
// hanging.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora::testing {

// How long the helpers below wait for a peer before they give up.
inline constexpr int kLoopbackWaitMs = 5000;

class LoopbackListener {
 public:
  LoopbackListener();  // binds and listens; throws std::runtime_error on failure
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Accepts the next connection: its descriptor, or -1 when none came in
  // time.
  int Accept(int timeoutMs = kLoopbackWaitMs);
  // Stops listening: later connects are refused.
  void Close();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Bounded blocking I/O on a connected descriptor. ReadExactly gives false
// when the peer closed or nothing came in time; WriteAll false on errors.
bool ReadExactly(int fd, void* data, std::size_t length, int timeoutMs = kLoopbackWaitMs);
bool WriteAll(int fd, const void* data, std::size_t length, int timeoutMs = kLoopbackWaitMs);
// Closes with a reset instead of an orderly end, as a crashed peer would.
void CloseWithReset(int fd);

}  // namespace lumora::testing
