/*
 * Decodes the typed values of a server reply, one per call, in the order the server wrote them.
 * Each reader takes the next value's bytes from Next, which one subclass gets from the
 * connection's reply and the other from a length-prefixed buffer with a shared position. Numbers
 * are built from however many bytes arrived, up to the type's size. A value that is too long
 * raises through RaiseDamaged with the subclass's ServerName.
 */
#include "engine/storage/remote_reply_values.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/remote_connection.h"
#include "engine/support/engine_error.h"

namespace molvex {

void TReplyValues::RaiseDamaged() const { RaiseEngineError(MOLVEX_UNCOMPRESS, ServerName()); }

std::uint32_t TReplyValues::Read(void* target, std::size_t capacity) {
  const std::span<const std::uint8_t> bytes = Next();
  if (bytes.size() > capacity) RaiseDamaged();
  auto* out = static_cast<std::uint8_t*>(target);
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  // Zero-fills the tail so a short value leaves no stale bytes: 3 bytes read into capacity 8 fill
  // bytes 0-2 and zero bytes 3-7.
  std::fill(out + bytes.size(), out + capacity, std::uint8_t{0});
  return static_cast<std::uint32_t>(bytes.size());
}

std::uint64_t TReplyValues::Number(std::size_t size) {
  const std::span<const std::uint8_t> bytes = Next();
  if (bytes.size() > size) RaiseDamaged();
  std::uint64_t value = 0;
  // Little-endian: bytes 0x34 0x12 give 0x1234, and an empty value gives 0.
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return value;
}

bool TReplyValues::Bool() { return Number(1) != 0; }
std::uint8_t TReplyValues::Byte() { return static_cast<std::uint8_t>(Number(1)); }
std::uint16_t TReplyValues::Word() { return static_cast<std::uint16_t>(Number(2)); }
// Goes through uint32 so the sign bit of a 4-byte value survives: 0xFFFFFFFF becomes -1.
std::int32_t TReplyValues::Int32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Number(4))); }
std::int64_t TReplyValues::Int64() { return static_cast<std::int64_t>(Number(8)); }

double TReplyValues::Double() {
  const std::uint64_t bits = Number(8);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string TReplyValues::Text(std::size_t maxLength) {
  const std::span<const std::uint8_t> bytes = Next();
  if (bytes.size() > maxLength) RaiseDamaged();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::span<const std::uint8_t> TConnectionReplyValues::Next() { return connection_.ReadReplyBytes(); }

std::size_t TConnectionReplyValues::Remaining() const { return connection_.Reply().Remaining(); }

std::string_view TConnectionReplyValues::ServerName() const { return connection_.GetServerName(); }

std::span<const std::uint8_t> TBufferReplyValues::Next() {
  if (Remaining() < 4) RaiseDamaged();
  const std::uint8_t* p = bytes_.data() + position_;
  const std::uint32_t length = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  // Subtracting 4 from Remaining, which is at least 4 here, instead of adding 4 to length keeps
  // the check from wrapping for a length near 2^32.
  if (length > Remaining() - 4) RaiseDamaged();
  position_ += 4 + length;
  // position_ refers to the caller's variable, so the next reader of the same buffer starts after
  // this value.
  return bytes_.subspan(position_ - length, length);
}

std::size_t TBufferReplyValues::Remaining() const {
  return position_ >= bytes_.size() ? 0 : bytes_.size() - position_;
}

}  // namespace molvex
