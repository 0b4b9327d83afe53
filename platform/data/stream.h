#pragma once
// Byte streams: TStream is the interface (read, write and seek by a 64-bit
// position), TMemoryStream a stream over a growing block of memory. The
// engine's BLOB stream derives from TStream.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/object.h"

namespace lumora {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A stream that could not read, write or seek as asked: "Stream read
// error", "Stream write error", "Invalid stream position".
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStream : public TObject {
 public:
  ~TStream() override;

  // Reads or writes up to count bytes; the result is the number moved.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Moves to offset from the origin; the result is the new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // The default measures the stream by seeking to its end and back.
  virtual std::int64_t Size();
  // The default raises EStreamError: a stream that can change its size says so.
  virtual void SetSize(std::int64_t size);

  // Read and Write that raise EStreamError unless all count bytes move.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source's position (count 0: all of source from
  // its start); the result is the number copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  // A position past the new end moves back to it.
  void SetSize(std::int64_t size) override;

  void Clear();
  std::uint8_t* Memory() { return data_.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
  std::int64_t position_ = 0;
};

}  // namespace lumora
