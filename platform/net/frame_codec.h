#pragma once
// Length-prefixed frames over a stream socket: the form every message of
// the local-socket layer takes (the single-instance hand-over now, the
// conversation layer later).
//
//   offset  size  meaning
//   0       4     payload length n, unsigned, little-endian
//   4       n     payload
//
// The reader takes a cap per use: a length above it is refused before any
// payload byte is read or stored, so a peer can never make us allocate
// more than the use allows. TFrameReader works on bytes as they come, so
// the socket reader and the fuzz test share it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/listen_socket.h"

namespace lumora::net {

inline constexpr std::size_t kFrameHeaderBytes = 4;

// The four header bytes and the payload.
std::string EncodeFrame(std::string_view payload);

class TFrameReader {
 public:
  enum class TState { NeedMore, Complete, TooLarge };

  explicit TFrameReader(std::size_t maxPayload) : maxPayload_(maxPayload) {}

  // Takes bytes from data, at most up to the end of the current frame;
  // used counts those taken. Complete once a whole frame has arrived
  // (Payload holds it; bytes after it are left to the caller), TooLarge as
  // soon as the header names more than the cap. A reader that answered
  // Complete or TooLarge takes nothing more until Reset.
  TState Feed(const std::uint8_t* data, std::size_t size, std::size_t& used);
  TState State() const { return state_; }
  // The bytes still missing from the frame as far as is known: the rest
  // of the header, then the rest of the payload; 0 once it has ended.
  std::size_t Expecting() const;
  const std::string& Payload() const { return payload_; }
  void Reset();

 private:
  std::size_t maxPayload_;
  TState state_ = TState::NeedMore;
  std::uint8_t header_[kFrameHeaderBytes] = {};
  std::size_t headerGot_ = 0;
  bool haveLength_ = false;
  std::size_t length_ = 0;
  std::string payload_;
};

enum class TFrameResult { Ok, Closed, Timeout, TooLarge, Failed };

// Sends one frame; false on an error or at the deadline.
bool WriteFrame(TConnectionSocket& socket, std::string_view payload, TDeadline deadline);
// Reads exactly one frame of at most maxPayload bytes. Closed when the
// peer closed before a whole frame came (a truncated frame too).
TFrameResult ReadFrame(TConnectionSocket& socket, std::size_t maxPayload, TDeadline deadline,
                       std::string& payload);

}  // namespace lumora::net
