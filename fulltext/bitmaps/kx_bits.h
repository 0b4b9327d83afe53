#pragma once
// TkxBits: the engine's holder of one record bitmap, over TgnBits.
//
// Sizing: on entering make or update the set holds
// min(highest index - lowest index + 1, SegmentSize) bits, on entering
// search highest - lowest + 1 (the text link gives both).

#include <cstddef>
#include <cstdint>

#include "fulltext/bitmaps/bit_set.h"
#include "fulltext/kx_base.h"

namespace lumora::fulltext {

class TkxBits : public TkxBaseBits {
 public:
  explicit TkxBits(TComponent* AOwner = nullptr);

  TgnBits& Set() { return set_; }
  const TgnBits& Set() const { return set_; }
  // Bits 0..bitCount - 1 (none for 0 or less).
  void SetSize(std::int64_t bitCount);

  std::int32_t PlainSize() const;
  int PlainRecordSize() const override { return PlainSize(); }
  int StoredRecordSize() const override;
  const std::uint8_t* StoredForm(const std::uint8_t* record, std::uint8_t* buffer) override;
  void StateEntered(TkxEngine& engine, TEngineState state) override;
  void Reset() override;

  // Writes the set as a stored record into out (StoredRecordSize bytes).
  std::int32_t Store(std::uint8_t* out) const;
  // Loads a stored record into the set.
  void Load(const std::uint8_t* record, std::size_t available);

  // Sets or clears one bit in a word's plain record of PlainSize bytes.
  // When old is given (the word's previous record) it is brought in first:
  // a stored record is decoded, a plain one of another size copied with the
  // rest cleared. The plain record's count field ends up as the new count.
  void ChangeBit(std::uint8_t* plain, const std::uint8_t* old, std::size_t oldAvailable, std::int32_t bit,
                 bool value);
  // Starts a plain record of PlainSize bytes for an empty set.
  void InitPlain(std::uint8_t* plain) const;

 private:
  TgnBits set_;
};

}  // namespace lumora::fulltext
