#pragma once
// Growable heap buffers and the small numeric helpers the storage core
// leans on: buffer comparison, the counter that wraps to 1, negation,
// minimum and maximum of two values, and the number comparers of the caches.
//
// Buffers grow in steps and never shrink until they are freed: record, page,
// block, bitmap and message buffers are reused, and a shrink followed by a
// regrowth would only move the same bytes around.

#include <cstddef>
#include <cstdint>

namespace molvex {

// An owned, zero-initialised heap buffer whose capacity only SizeBuffer
// changes. A buffer without memory is "nil" (Data() == nullptr, capacity 0).
class TByteBuffer {
 public:
  TByteBuffer() = default;
  ~TByteBuffer();
  TByteBuffer(TByteBuffer&& other) noexcept;
  TByteBuffer& operator=(TByteBuffer&& other) noexcept;
  TByteBuffer(const TByteBuffer&) = delete;
  TByteBuffer& operator=(const TByteBuffer&) = delete;

  std::uint8_t* Data() { return data_; }
  const std::uint8_t* Data() const { return data_; }
  std::size_t Capacity() const { return capacity_; }
  bool IsNil() const { return data_ == nullptr; }

  // Frees the memory; the buffer becomes nil.
  void Free();
  void Swap(TByteBuffer& other) noexcept;

 private:
  friend void SizeBuffer(std::int64_t size, std::uint32_t granularity, TByteBuffer& buffer);
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// Grows buffer to hold size bytes, rounded up to a multiple of granularity
// (0 counts as 1). A buffer that already holds that many bytes is left
// alone; on growth the old bytes are kept and the new ones are zero. A size
// of 0 or less frees the buffer. Raises 11016 when memory runs out.
void SizeBuffer(std::int64_t size, std::uint32_t granularity, TByteBuffer& buffer);

// Compares length bytes of a and b as unsigned values: -1, 0 or 1, the sign
// reversed when descending. A nil a compares greater (1) and a nil b smaller
// (-1), whatever the other holds; length 0 gives 0.
int CompareBuffers(const void* a, const void* b, std::uint16_t length, bool descending);

// Zeroes count bytes (0 zeroes nothing).
void ZeroBytes(void* buffer, std::uint8_t count);

// The next value of a counter that the engine hands out: 2,147,483,647 is
// followed by 1, never by a negative number or 0.
std::int32_t NextIdValue(std::int32_t value);

// Minus the value. The most negative value has no positive partner and
// comes back unchanged (two's complement), without signed overflow.
std::int32_t NegateInteger(std::int32_t value);

// Minimum and maximum of two values (the second one when they are equal or
// do not compare, as with a NaN).
std::int32_t MaxInteger(std::int32_t a, std::int32_t b);
std::int32_t MinInteger(std::int32_t a, std::int32_t b);
std::int64_t MaxInt64(std::int64_t a, std::int64_t b);
std::int64_t MinInt64(std::int64_t a, std::int64_t b);
std::uint16_t MaxWord(std::uint16_t a, std::uint16_t b);
std::uint16_t MinWord(std::uint16_t a, std::uint16_t b);
std::int16_t MaxSmallInt(std::int16_t a, std::int16_t b);
std::int16_t MinSmallInt(std::int16_t a, std::int16_t b);
// Currency values: value x 10,000 as a signed 64-bit integer.
std::int64_t MaxCurrency(std::int64_t a, std::int64_t b);
std::int64_t MinCurrency(std::int64_t a, std::int64_t b);
long double MaxFloat(long double a, long double b);
long double MinFloat(long double a, long double b);
std::uint8_t MaxByte(std::uint8_t a, std::uint8_t b);

// Number comparers of the caches and sorts: -1, 0 or 1. The three cache
// probes compare a cached item's number with a wanted one and answer -1
// when the cached number is below it. Page and block numbers are unsigned
// 32-bit and record numbers signed; 64-bit operands take both unchanged.
int CompareRecordNumbers(std::int64_t cachedNumber, std::int64_t wantedNumber);
int ComparePageNumbers(std::int64_t cachedNumber, std::int64_t wantedNumber);
int CompareBlockNumbers(std::int64_t cachedNumber, std::int64_t wantedNumber);
int CompareIntegers(std::int32_t a, std::int32_t b);
// Two cached pages by page number, ascending (pages are written in file
// order).
int ComparePagesByNumber(std::int64_t pageNumberA, std::int64_t pageNumberB);

}  // namespace molvex
