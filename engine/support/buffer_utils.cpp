/*
 * TByteBuffer solely owns a calloc/realloc block, freed by the destructor, by Free and by a move
 * assignment; a move hands the block over and leaves the source nil. SizeBuffer is the only place
 * that grows it, in granularity steps that never shrink, keeping the old bytes and zeroing the new
 * ones. The remaining functions are stateless helpers: byte comparison, the wrapping id counter,
 * negation, and minimum, maximum and comparers built on one sign test.
 */
#include "engine/support/buffer_utils.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/support/engine_error.h"

namespace molvex {

TByteBuffer::~TByteBuffer() { std::free(data_); }

TByteBuffer::TByteBuffer(TByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& other) noexcept {
  if (this != &other) {
    // Freeing first and then swapping with the emptied buffer leaves other nil, so its destructor
    // never frees the block a second time.
    Free();
    Swap(other);
  }
  return *this;
}

void TByteBuffer::Free() {
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

void TByteBuffer::Swap(TByteBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(capacity_, other.capacity_);
}

void SizeBuffer(std::int64_t size, std::uint32_t granularity, TByteBuffer& buffer) {
  if (size <= 0) {
    buffer.Free();
    return;
  }
  const std::uint64_t step = granularity == 0 ? 1 : granularity;
  const std::uint64_t wanted = static_cast<std::uint64_t>(size);
  // No object may be larger than PTRDIFF_MAX bytes; checking before the
  // rounding also keeps the rounding from wrapping around.
  constexpr std::uint64_t kLargest = std::numeric_limits<std::ptrdiff_t>::max();
  if (wanted > kLargest - step) RaiseEngineError(MOLVEX_OSENOMEM);
  // Example: a size of 100 with granularity 64 gives (100 + 63) / 64 * 64 = 128 bytes; a buffer
  // that already holds 128 or more is kept as it is.
  const std::size_t rounded = static_cast<std::size_t>((wanted + step - 1) / step * step);
  if (buffer.capacity_ >= rounded) return;

  // A nil buffer gets a zeroed block at once. An existing one is resized, which keeps its bytes,
  // and only the tail past the old capacity is zeroed next.
  void* grown = buffer.data_ == nullptr ? std::calloc(rounded, 1) : std::realloc(buffer.data_, rounded);
  if (grown == nullptr) RaiseEngineError(MOLVEX_OSENOMEM);  // the old buffer is still valid
  auto* bytes = static_cast<std::uint8_t*>(grown);
  if (buffer.data_ != nullptr) std::memset(bytes + buffer.capacity_, 0, rounded - buffer.capacity_);
  buffer.data_ = bytes;
  buffer.capacity_ = rounded;
}

int CompareBuffers(const void* a, const void* b, std::uint16_t length, bool descending) {
  // The nil checks come before the length check, so two nil pointers give 1 even for length 0.
  if (a == nullptr) return 1;
  if (b == nullptr) return -1;
  if (length == 0) return 0;
  const int c = std::memcmp(a, b, length);  // memcmp compares as unsigned char
  // memcmp may return any magnitude, so its sign is taken before the descending flip.
  const int sign = c < 0 ? -1 : (c > 0 ? 1 : 0);
  return descending ? -sign : sign;
}

void ZeroBytes(void* buffer, std::uint8_t count) {
  if (count != 0) std::memset(buffer, 0, count);
}

std::int32_t NextIdValue(std::int32_t value) {
  // Only the maximum wraps; every other value, negative ones included, just goes up by one.
  return value == std::numeric_limits<std::int32_t>::max() ? 1 : value + 1;
}

std::int32_t NegateInteger(std::int32_t value) {
  // Negating in unsigned arithmetic wraps modulo 2^32 instead of overflowing: 5 becomes
  // 0xFFFFFFFB, read back as -5, and -2,147,483,648 becomes 0x80000000, read back unchanged.
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
}

namespace {

template <typename T>
T Larger(T a, T b) {
  return a > b ? a : b;
}

template <typename T>
T Smaller(T a, T b) {
  return a < b ? a : b;
}

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::int32_t MaxInteger(std::int32_t a, std::int32_t b) { return Larger(a, b); }
std::int32_t MinInteger(std::int32_t a, std::int32_t b) { return Smaller(a, b); }
std::int64_t MaxInt64(std::int64_t a, std::int64_t b) { return Larger(a, b); }
std::int64_t MinInt64(std::int64_t a, std::int64_t b) { return Smaller(a, b); }
std::uint16_t MaxWord(std::uint16_t a, std::uint16_t b) { return Larger(a, b); }
std::uint16_t MinWord(std::uint16_t a, std::uint16_t b) { return Smaller(a, b); }
std::int16_t MaxSmallInt(std::int16_t a, std::int16_t b) { return Larger(a, b); }
std::int16_t MinSmallInt(std::int16_t a, std::int16_t b) { return Smaller(a, b); }
std::int64_t MaxCurrency(std::int64_t a, std::int64_t b) { return Larger(a, b); }
std::int64_t MinCurrency(std::int64_t a, std::int64_t b) { return Smaller(a, b); }
long double MaxFloat(long double a, long double b) { return Larger(a, b); }
long double MinFloat(long double a, long double b) { return Smaller(a, b); }
std::uint8_t MaxByte(std::uint8_t a, std::uint8_t b) { return Larger(a, b); }

int CompareRecordNumbers(std::int64_t cachedNumber, std::int64_t wantedNumber) {
  return Sign(cachedNumber, wantedNumber);
}
int ComparePageNumbers(std::int64_t cachedNumber, std::int64_t wantedNumber) {
  return Sign(cachedNumber, wantedNumber);
}
int CompareBlockNumbers(std::int64_t cachedNumber, std::int64_t wantedNumber) {
  return Sign(cachedNumber, wantedNumber);
}
int CompareIntegers(std::int32_t a, std::int32_t b) { return Sign(a, b); }
int ComparePagesByNumber(std::int64_t pageNumberA, std::int64_t pageNumberB) {
  return Sign(pageNumberA, pageNumberB);
}

}  // namespace molvex
