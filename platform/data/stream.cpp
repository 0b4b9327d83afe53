/*
 * Implements the shared stream helpers on top of the three virtual primitives Read, Write and
 * Seek, and a stream kept in a std::vector. ReadBuffer, WriteBuffer and CopyFrom turn short or
 * negative transfers into EStreamError. Size and SetPosition go only through Seek, so a descendant
 * that overrides just the primitives gets them too. TMemoryStream grows its vector on write and
 * lets the position sit past the end until a later write fills the gap.
 */
#include "platform/data/stream.h"

#include <algorithm>
#include <cstring>

namespace lumora {

namespace {

// Larger sizes are refused rather than attempted: a stream in memory of
// this size is a wrong argument, not a plan.
constexpr std::int64_t kMaxMemoryStreamSize = std::int64_t{1} << 40;

}  // namespace

TStream::~TStream() = default;

// Seeking to the end moves the position, so the saved position is restored with soBeginning before
// the size is returned.
std::int64_t TStream::Size() {
  std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
  std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream write error"); }

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A zero count succeeds without calling Read at all; only a negative count or a short read
  // raises.
  if (count < 0 || (count != 0 && Read(buffer, count) != count))
    throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count))
    throw EStreamError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // Copies in blocks of at most 61440 bytes, so copying 100000 bytes reads 61440 and then 38560.
  // If the source ends early, ReadBuffer raises and the blocks already written stay in this
  // stream.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::int64_t>(count, 61440)));
  std::int64_t left = count;
  while (left > 0) {
    auto n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
    source.ReadBuffer(block.data(), n);
    WriteBuffer(block.data(), n);
    left -= n;
  }
  return count;
}

TMemoryStream::~TMemoryStream() = default;

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // A position past the end, which Seek allows, reads nothing rather than failing.
  if (count <= 0 || position_ >= Size()) return 0;
  std::int64_t n = std::min(count, Size() - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  std::int64_t end = position_ + count;
  // Over the limit nothing is written and 0 is returned, which WriteBuffer then turns into an
  // error.
  if (end > kMaxMemoryStreamSize) return 0;
  // After a Seek past the end, the resize turns the bytes between the old end and position_ into
  // zeros.
  if (end > Size()) data_.resize(static_cast<std::size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                      : origin == TSeekOrigin::soCurrent ? position_
                                                         : Size();
  std::int64_t target = base + offset;
  if (target < 0 || target > kMaxMemoryStreamSize) throw EStreamError("Invalid stream position");
  position_ = target;
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0 || size > kMaxMemoryStreamSize) throw EStreamError("Stream write error");
  data_.resize(static_cast<std::size_t>(size));
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

}  // namespace lumora
