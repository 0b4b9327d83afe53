#pragma once
// TgnBits: the set of records that contain a word, one bit per record.
//
// Max is the highest bit number; the array has (Max + 8) div 8 bytes and
// bit n is bit (n mod 8) of byte (n div 8), least significant first. Count
// is the number of set bits. An empty set has Max -1 and no bytes.
//
// The set may work in place on the bit array of a plain cache record
// (Attach): then its bytes are the record's, no copy is made, and the
// record's count field is kept equal to Count. Before any size change the
// set returns to its own array.

#include <cstdint>
#include <vector>

namespace lumora::fulltext {

class TgnBits {
 public:
  explicit TgnBits(std::int32_t max = -1);
  // A copy has its own array (also of an attached set).
  TgnBits(const TgnBits& other);
  TgnBits& operator=(const TgnBits& other);
  TgnBits(TgnBits&& other) noexcept;
  TgnBits& operator=(TgnBits&& other) noexcept;

  std::int32_t Max() const { return max_; }
  // Resizes to bits 0..max (kept bits stay, new ones are clear); returns to
  // the own array first. A max below -1 raises the container error.
  void SetMax(std::int32_t max);
  std::int32_t ByteCount() const { return ByteCountFor(max_); }
  static std::int32_t ByteCountFor(std::int32_t max) { return max < 0 ? 0 : static_cast<std::int32_t>((static_cast<std::int64_t>(max) + 8) / 8); }

  std::int32_t Count() const { return count_; }
  // Trusts a count given with the bits (a stored record's).
  void SetCountValue(std::int32_t count);
  // Counts the bits again.
  void Recount();

  bool Bit(std::int32_t n) const;
  // Sets or clears bit n; n outside 0..Max raises the container error.
  void SetBit(std::int32_t n, bool value);
  void Clear();

  // The first and last set bit, -1 when there is none.
  std::int32_t FirstSet() const;
  std::int32_t LastSet() const;
  // The first set bit above n, and the last below n; -1 when there is none.
  std::int32_t NextSet(std::int32_t n) const;
  std::int32_t PriorSet(std::int32_t n) const;

  // Every bit set; every bit flipped.
  void SetAll();
  void Invert();
  // Combines with other bit by bit; bits of other past Max are left out,
  // bits past other's Max count as clear.
  void AndWith(const TgnBits& other);
  void OrWith(const TgnBits& other);

  std::uint8_t* Data() { return data_; }
  const std::uint8_t* Data() const { return data_; }

  // Works on ByteCount() bytes at bytes (a plain record's bit array) whose
  // count is countField's (a little-endian 32-bit field, kept up to date).
  void Attach(std::uint8_t* bytes, std::uint8_t* countField);
  void Detach();
  bool Attached() const { return countField_ != nullptr; }

 private:
  void StoreCount();

  std::int32_t max_ = -1;
  std::int32_t count_ = 0;
  std::int32_t ownCount_ = 0;  // the own array's count while attached
  std::vector<std::uint8_t> own_;
  std::uint8_t* data_ = nullptr;
  std::uint8_t* countField_ = nullptr;
};

}  // namespace lumora::fulltext
