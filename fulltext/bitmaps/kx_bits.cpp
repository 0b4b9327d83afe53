/*
 * Adapts a TgnBits set to the engine's bitmap holder: it sizes the set on state changes, stores
 * and loads it through the stored-record codec, and edits one bit of a word's plain cache record
 * in place. ChangeBit brings the previous record into the plain buffer and attaches the set to it,
 * so the record's count field follows the change. It detaches on every exit, errors included.
 */
#include "fulltext/bitmaps/kx_bits.h"

#include <algorithm>
#include <cstring>

#include "engine/support/little_endian.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/kx_engine.h"

namespace lumora::fulltext {

TkxBits::TkxBits(TComponent* AOwner) : TkxBaseBits(AOwner) {}

void TkxBits::SetSize(std::int64_t bitCount) {
  // Clamping keeps bitCount - 1 in 32 bits; 0 or less gives Max -1, an empty set. Example: 1000
  // bits give Max 999 and 125 bytes.
  bitCount = std::clamp<std::int64_t>(bitCount, 0, 2147483647);
  set_.SetMax(static_cast<std::int32_t>(bitCount - 1));
}

std::int32_t TkxBits::PlainSize() const { return fulltext::PlainRecordSize(set_.ByteCount()); }

int TkxBits::StoredRecordSize() const { return StoredRecordCapacity(set_.ByteCount()); }

void TkxBits::StateEntered(TkxEngine& engine, TEngineState state) {
  TkxTextLink* link = engine.TextLink();
  if (link == nullptr) return;
  // Computed in 64 bits so a wide index range cannot overflow; states other than make, update and
  // search leave the size unchanged.
  const std::int64_t span = static_cast<std::int64_t>(link->HighestIndex()) - link->LowestIndex() + 1;
  if (state == esMake || state == esUpdate)
    SetSize(std::min<std::int64_t>(span, engine.SegmentSize()));
  else if (state == esSearch)
    SetSize(span);
}

void TkxBits::Reset() { set_.SetMax(-1); }

std::int32_t TkxBits::Store(std::uint8_t* out) const { return EncodeBits(set_, out); }

void TkxBits::Load(const std::uint8_t* record, std::size_t available) { DecodeBits(record, available, set_); }

const std::uint8_t* TkxBits::StoredForm(const std::uint8_t* record, std::uint8_t* buffer) {
  if (IsStoredRecord(record)) return record;
  // Encode the plain record's bits through a set of the record's own size.
  const std::int32_t bytes = std::max(0, RecordLength(record) - kPlainHeaderSize);
  TgnBits view(bytes * 8 - 1);
  std::memcpy(view.Data(), record + kPlainBits, static_cast<std::size_t>(bytes));
  // Bits are counted from the array, not read from the record's count field; buffer must hold
  // StoredRecordCapacity of the record's own byte count.
  view.Recount();
  EncodeBits(view, buffer);
  // EncodeBits writes stamp 0, so the plain record's stamp is copied over.
  SetRecordStamp(buffer, RecordStamp(record));
  return buffer;
}

void TkxBits::InitPlain(std::uint8_t* plain) const {
  std::memset(plain, 0, static_cast<std::size_t>(PlainSize()));
  molvex::PutLE32(plain + kRecordLength, static_cast<std::uint32_t>(PlainSize()));
}

void TkxBits::ChangeBit(std::uint8_t* plain, const std::uint8_t* old, std::size_t oldAvailable, std::int32_t bit,
                        bool value) {
  if (old != nullptr) {
    if (IsStoredRecord(old)) {
      InitPlain(plain);
      set_.Attach(plain + kPlainBits, plain + kRecordCount);
      try {
        // Decodes straight into the attached plain array; a stored record whose last bit lies past
        // this set's Max raises.
        DecodeBits(old, oldAvailable, set_);
      } catch (...) {
        // Detaching keeps the set from pointing into the caller's buffer after the error.
        set_.Detach();
        throw;
      }
    } else {
      InitPlain(plain);
      // Both lengths are capped by oldAvailable, so a length field larger than the bytes given
      // never reads past them.
      const std::size_t oldBytes =
          std::min<std::size_t>(oldAvailable, static_cast<std::size_t>(std::max(0, RecordLength(old)))) -
          std::min<std::size_t>(oldAvailable, kPlainHeaderSize);
      std::memcpy(plain + kPlainBits, old + kPlainBits,
                  std::min<std::size_t>(oldBytes, static_cast<std::size_t>(set_.ByteCount())));
      set_.Attach(plain + kPlainBits, plain + kRecordCount);
      // The copied bits need not match the old count, so they are counted again into the record's
      // field.
      set_.Recount();
    }
  } else {
    // Without an old record plain is used as it stands, its count field included.
    set_.Attach(plain + kPlainBits, plain + kRecordCount);
  }
  try {
    set_.SetBit(bit, value);
  } catch (...) {
    set_.Detach();
    throw;
  }
  set_.Detach();
}

}  // namespace lumora::fulltext
