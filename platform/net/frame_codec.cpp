/*
 * Implements the four-byte little-endian length prefix. EncodeFrame builds a whole frame,
 * TFrameReader rebuilds one from bytes split in any way, and ReadFrame drives a reader from a
 * connection socket. The reader moves from NeedMore to Complete or TooLarge and stays there until
 * Reset. Expecting tells ReadFrame how many bytes to ask for, so the socket is never read past the
 * current frame.
 */
#include "platform/net/frame_codec.h"

#include <algorithm>

namespace lumora::net {

std::string EncodeFrame(std::string_view payload) {
  std::string frame(kFrameHeaderBytes, '\0');
  const auto n = static_cast<std::uint32_t>(payload.size());
  // Low byte first: a 300-byte payload (0x12C) gets the header bytes 2C 01 00 00.
  for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) frame[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  frame.append(payload);
  return frame;
}

void TFrameReader::Reset() {
  state_ = TState::NeedMore;
  headerGot_ = 0;
  haveLength_ = false;
  length_ = 0;
  payload_.clear();
}

TFrameReader::TState TFrameReader::Feed(const std::uint8_t* data, std::size_t size, std::size_t& used) {
  used = 0;
  if (state_ != TState::NeedMore) return state_;
  while (headerGot_ < kFrameHeaderBytes && used < size) header_[headerGot_++] = data[used++];
  if (headerGot_ < kFrameHeaderBytes) return state_;
  // The length is decoded once, so later calls only add payload bytes.
  if (!haveLength_) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) n |= static_cast<std::uint32_t>(header_[i]) << (8 * i);
    // The cap is checked before reserve, so an oversized length never allocates.
    if (n > maxPayload_) return state_ = TState::TooLarge;
    haveLength_ = true;
    length_ = n;
    payload_.reserve(length_);
  }
  // The take is bounded by the bytes still missing, so bytes of a following frame stay unused for
  // the caller.
  const std::size_t take = std::min(size - used, length_ - payload_.size());
  payload_.append(reinterpret_cast<const char*>(data) + used, take);
  used += take;
  // A zero-length payload completes on the same call that finishes the header.
  if (payload_.size() == length_) state_ = TState::Complete;
  return state_;
}

std::size_t TFrameReader::Expecting() const {
  if (state_ != TState::NeedMore) return 0;
  if (headerGot_ < kFrameHeaderBytes) return kFrameHeaderBytes - headerGot_;
  return length_ - payload_.size();
}

bool WriteFrame(TConnectionSocket& socket, std::string_view payload, TDeadline deadline) {
  const std::string frame = EncodeFrame(payload);
  // The whole frame goes in one string, so a single SendAll carries header and payload together.
  return socket.SendAll(frame.data(), frame.size(), deadline);
}

TFrameResult ReadFrame(TConnectionSocket& socket, std::size_t maxPayload, TDeadline deadline,
                       std::string& payload) {
  TFrameReader reader(maxPayload);
  std::uint8_t buffer[8192];
  for (;;) {
    // Never read past the frame: what follows belongs to the next message.
    std::size_t got = 0;
    // Expecting is never 0 here, because the loop returns as soon as the reader completes or
    // refuses. A 10000-byte payload is read as 4 header bytes, then 8192 bytes, then 1808 bytes.
    const TReadResult r = socket.Receive(buffer, std::min(reader.Expecting(), sizeof buffer), deadline, got);
    if (r == TReadResult::Closed) return TFrameResult::Closed;
    if (r == TReadResult::Timeout) return TFrameResult::Timeout;
    if (r == TReadResult::Failed) return TFrameResult::Failed;
    std::size_t used = 0;
    const auto state = reader.Feed(buffer, got, used);
    if (state == TFrameReader::TState::TooLarge) return TFrameResult::TooLarge;
    if (state == TFrameReader::TState::Complete) {
      // The payload is copied out because the reader is destroyed on return.
      payload = reader.Payload();
      return TFrameResult::Ok;
    }
  }
}

}  // namespace lumora::net
