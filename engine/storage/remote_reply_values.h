#pragma once
// TReplyValues: the values of a server reply, read in order, whether they
// come from the session's last reply (TConnectionReplyValues) or from a
// cursor's saved copy of one (record blocks read ahead). The readers of
// the table and cursor state take either.
//
// Every value comes from the peer: a value longer than the place it is
// read into, or missing, raises 15002 ("Error uncompressing data") with
// the server's name, and nothing is copied. Numbers may be shorter than
// their type (they are zero-extended), never longer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace molvex {

class TRemoteConnection;

class TReplyValues {
 public:
  virtual ~TReplyValues() = default;

  // The next value's bytes in place; 15002 when no whole value is left.
  virtual std::span<const std::uint8_t> Next() = 0;
  // Bytes not read yet.
  virtual std::size_t Remaining() const = 0;
  // The server's name for errors.
  virtual std::string_view ServerName() const = 0;

  // The next value into target (capacity bytes; the rest zero-filled): its
  // length. Longer than capacity raises 15002.
  std::uint32_t Read(void* target, std::size_t capacity);
  bool Bool();
  std::uint8_t Byte();
  std::uint16_t Word();
  std::int32_t Int32();
  std::int64_t Int64();
  double Double();
  // A text of at most maxLength bytes.
  std::string Text(std::size_t maxLength = 255);
  [[noreturn]] void RaiseDamaged() const;

 private:
  std::uint64_t Number(std::size_t size);
};

// The session's last reply, from its read position on.
class TConnectionReplyValues final : public TReplyValues {
 public:
  explicit TConnectionReplyValues(TRemoteConnection& connection) : connection_(connection) {}
  std::span<const std::uint8_t> Next() override;
  std::size_t Remaining() const override;
  std::string_view ServerName() const override;

 private:
  TRemoteConnection& connection_;
};

// Values laid out as in a message payload (4-byte length, bytes), read
// from position on: a cursor's saved reply, or any buffer.
class TBufferReplyValues final : public TReplyValues {
 public:
  TBufferReplyValues(std::span<const std::uint8_t> bytes, std::size_t& position, std::string_view serverName)
      : bytes_(bytes), position_(position), serverName_(serverName) {}
  std::span<const std::uint8_t> Next() override;
  std::size_t Remaining() const override;
  std::string_view ServerName() const override { return serverName_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t& position_;
  std::string serverName_;
};

}  // namespace molvex
