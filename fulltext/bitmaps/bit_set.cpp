/*
 * A bit set for the full-text bitmaps, with bits 0 to Max and a kept count of set bits. Its bytes
 * are either its own buffer or an outside buffer given to Attach, together with a little-endian
 * count field. While it is attached, every change to the count is written to that field through
 * StoreCount. Detach goes back to the own buffer and its saved count. Bits past Max in the last
 * byte are kept at zero. The counting and search methods rely on that, and so does Invert's count.
 */
#include "fulltext/bitmaps/bit_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "engine/support/little_endian.h"
#include "fulltext/container_error.h"

namespace lumora::fulltext {

TgnBits::TgnBits(std::int32_t max) { SetMax(max); }

TgnBits::TgnBits(const TgnBits& other) { *this = other; }

TgnBits& TgnBits::operator=(const TgnBits& other) {
  if (this == &other) return *this;
  Detach();
  // The bytes are read from other's data_, so an attached source is copied into a buffer this set
  // owns.
  own_.assign(other.data_, other.data_ + other.ByteCount());
  data_ = own_.data();
  max_ = other.max_;
  count_ = other.count_;
  return *this;
}

TgnBits::TgnBits(TgnBits&& other) noexcept { *this = std::move(other); }

TgnBits& TgnBits::operator=(TgnBits&& other) noexcept {
  if (this == &other) return *this;
  Detach();
  if (other.Attached()) {
    // Outside bytes are not owned and cannot be moved, so they are copied. After the move, other
    // is an empty set with Max -1.
    own_.assign(other.data_, other.data_ + other.ByteCount());
  } else {
    own_ = std::move(other.own_);
  }
  data_ = own_.data();
  max_ = other.max_;
  count_ = other.count_;
  other.Detach();
  other.own_.clear();
  other.data_ = nullptr;
  other.max_ = -1;
  other.count_ = 0;
  return *this;
}

void TgnBits::SetMax(std::int32_t max) {
  if (max < -1) throw EContainerError(ceBadSize, "Invalid bit set size " + std::to_string(max));
  // Resizing always works on the own buffer. An attached set's outside bits are not carried over,
  // only the own bits are. Growth fills with zero bytes.
  Detach();
  const std::int32_t oldBytes = ByteCount();
  own_.resize(static_cast<std::size_t>(ByteCountFor(max)), 0);
  data_ = own_.data();
  max_ = max;
  // Bits past the new Max in the last byte, and bits that fell off, go.
  if (ByteCount() > 0 && (max_ + 1) % 8 != 0) own_.back() &= static_cast<std::uint8_t>((1u << ((max_ + 1) % 8)) - 1);
  if (ByteCount() < oldBytes || max_ >= 0) Recount();
  if (max_ < 0) count_ = 0;
}

void TgnBits::SetCountValue(std::int32_t count) {
  count_ = count;
  StoreCount();
}

void TgnBits::Recount() {
  // Eight bytes a count: a full count runs over the whole table's bits.
  const auto bytes = static_cast<std::size_t>(ByteCount());
  std::int64_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data_ + i, sizeof word);
    n += std::popcount(word);
  }
  for (; i < bytes; ++i) n += std::popcount(data_[i]);
  // The count is only right when the bits past Max are zero.
  count_ = static_cast<std::int32_t>(n);
  StoreCount();
}

bool TgnBits::Bit(std::int32_t n) const {
  // A read out of range gives false, while SetBit throws for the same index.
  if (n < 0 || n > max_) return false;
  return (data_[n >> 3] >> (n & 7)) & 1;
}

void TgnBits::SetBit(std::int32_t n, bool value) {
  if (n < 0 || n > max_) throw EContainerError(ceBadIndex, "Bit index out of range " + std::to_string(n));
  std::uint8_t& b = data_[n >> 3];
  const auto mask = static_cast<std::uint8_t>(1u << (n & 7));
  // Setting a bit to the value it already has changes nothing, so the count moves only on a real
  // change.
  if (((b & mask) != 0) == value) return;
  if (value) {
    b |= mask;
    ++count_;
  } else {
    b &= static_cast<std::uint8_t>(~mask);
    --count_;
  }
  StoreCount();
}

void TgnBits::Clear() {
  if (ByteCount() > 0) std::memset(data_, 0, static_cast<std::size_t>(ByteCount()));
  count_ = 0;
  StoreCount();
}

std::int32_t TgnBits::FirstSet() const {
  for (std::int32_t i = 0; i < ByteCount(); ++i)
    if (data_[i]) return i * 8 + std::countr_zero(data_[i]);
  return -1;
}

std::int32_t TgnBits::LastSet() const {
  for (std::int32_t i = ByteCount() - 1; i >= 0; --i)
    if (data_[i]) return i * 8 + 7 - std::countl_zero(data_[i]);
  return -1;
}

std::int32_t TgnBits::NextSet(std::int32_t n) const {
  if (n < -1) n = -1;
  // NextSet(-1) searches from bit 0. There is nothing after Max.
  if (n >= max_) return -1;
  std::int32_t i = n + 1;
  // The rest of the byte of bit n + 1, then whole bytes.
  const std::uint8_t first = static_cast<std::uint8_t>(data_[i >> 3] >> (i & 7));
  if (first) return i + std::countr_zero(first);
  for (std::int32_t b = (i >> 3) + 1; b < ByteCount(); ++b)
    if (data_[b]) return b * 8 + std::countr_zero(data_[b]);
  return -1;
}

std::int32_t TgnBits::PriorSet(std::int32_t n) const {
  if (n > max_ + 1) n = max_ + 1;
  if (n <= 0) return -1;
  std::int32_t i = n - 1;
  // The left shift drops the bits above i. For i = 10 (byte 1, bit 2) the shift is 5, so a set bit
  // 9 lands at bit 6, countl_zero gives 1, and the result is 9.
  const std::uint8_t last = static_cast<std::uint8_t>(data_[i >> 3] << (7 - (i & 7)));
  if (last) return i - std::countl_zero(last);
  for (std::int32_t b = (i >> 3) - 1; b >= 0; --b)
    if (data_[b]) return b * 8 + 7 - std::countl_zero(data_[b]);
  return -1;
}

void TgnBits::SetAll() {
  if (ByteCount() == 0) return;
  std::memset(data_, 0xFF, static_cast<std::size_t>(ByteCount()));
  if ((max_ + 1) % 8 != 0) data_[ByteCount() - 1] = static_cast<std::uint8_t>((1u << ((max_ + 1) % 8)) - 1);
  count_ = max_ + 1;
  StoreCount();
}

void TgnBits::Invert() {
  for (std::int32_t i = 0; i < ByteCount(); ++i) data_[i] = static_cast<std::uint8_t>(~data_[i]);
  if (ByteCount() > 0 && (max_ + 1) % 8 != 0) data_[ByteCount() - 1] &= static_cast<std::uint8_t>((1u << ((max_ + 1) % 8)) - 1);
  // Correct only while count_ matches the bits and no bits are set past Max.
  count_ = max_ + 1 - count_;
  StoreCount();
}

void TgnBits::AndWith(const TgnBits& other) {
  const std::int32_t shared = std::min(ByteCount(), other.ByteCount());
  for (std::int32_t i = 0; i < shared; ++i) data_[i] &= other.data_[i];
  // Bytes beyond other's end have no partner, and AND with nothing clears them.
  if (ByteCount() > shared) std::memset(data_ + shared, 0, static_cast<std::size_t>(ByteCount() - shared));
  // In other's last byte, the bits above other's Max are cleared, since other holds no such bits.
  if (other.max_ < max_ && other.ByteCount() > 0 && (other.max_ + 1) % 8 != 0)
    data_[other.ByteCount() - 1] &= static_cast<std::uint8_t>((1u << ((other.max_ + 1) % 8)) - 1);
  Recount();
}

void TgnBits::OrWith(const TgnBits& other) {
  const std::int32_t shared = std::min(ByteCount(), other.ByteCount());
  for (std::int32_t i = 0; i < shared; ++i) data_[i] |= other.data_[i];
  // Only the shared bytes take other's bits. The mask then drops those above this set's Max: with
  // Max 9 against 15, only bits 8 and 9 of byte 1 stay.
  if (ByteCount() > 0 && (max_ + 1) % 8 != 0) data_[ByteCount() - 1] &= static_cast<std::uint8_t>((1u << ((max_ + 1) % 8)) - 1);
  Recount();
}

void TgnBits::Attach(std::uint8_t* bytes, std::uint8_t* countField) {
  // Only the first Attach saves the own count, so attaching again does not overwrite it with an
  // outside count.
  if (countField_ == nullptr) ownCount_ = count_;
  data_ = bytes;
  countField_ = countField;
  count_ = molvex::GetLEInt32(countField);
}

void TgnBits::Detach() {
  if (countField_ == nullptr) return;
  countField_ = nullptr;
  data_ = own_.data();
  count_ = ownCount_;
}

void TgnBits::StoreCount() {
  if (countField_) molvex::PutLE32(countField_, static_cast<std::uint32_t>(count_));
}

}  // namespace lumora::fulltext
