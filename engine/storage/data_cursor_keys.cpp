// TDataCursor: keys of the current index — building them from records,
// comparing them in the index's order, and filling their tails for partial
// searches and range limits.
//
// Key of an ordinary index (KeySize bytes):
//
//   per key field, in key order:
//     null byte (1)              1 = has a value, 0 = null
//     field key (FieldKeySize)   FieldToKey of the stored value
//   record id (4)                non-unique indexes only, IntegerToKey
//
// "Sys Deleted" (5 bytes): the record's status byte, then its id
// (IntegerToKey). "Sys Text" (68 bytes): 3 bytes, a 61-byte word, 4 bytes.
//
// Order: a table of language 0 compares keys bytewise (descending fields
// are stored inverted), the whole result negated for a descending index.
// Under a collation every part compares by itself: text with the
// collation, every other part bytewise, each result negated when the index
// or the field is descending.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/storage/data_cursor.h"
#include "engine/storage/index_page.h"
#include "engine/storage/key_maintenance.h"
#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// Text-key compares a cursor makes before it asks for its collator's ASCII
// tables: building them takes some 100,000 ICU compares, once per process.
constexpr std::uint32_t kAsciiOrderAfter = 20000;

// "Sys Text" key: a 3-byte prefix, the word, a 4-byte tail.
constexpr std::uint16_t kWordAt = 3;
constexpr std::uint16_t kWordSize = 61;
constexpr std::uint16_t kWordTailAt = kWordAt + kWordSize;  // 64

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

int Bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return n == 0 ? 0 : Sign(std::memcmp(a, b, n));
}

std::string_view Text(const std::uint8_t* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

}  // namespace

void TDataCursor::BuildDeletedKey(const std::uint8_t* record, std::uint8_t* key) {
  key[0] = record[0];
  IntegerToKey(GetRecordId(record), key + 1);
}

void TDataCursor::BuildKey(const std::uint8_t* record, std::uint8_t* key) const {
  std::memset(key, 0, KeySize);
  if (IndexNumber == kSysDeletedSlot) {
    BuildDeletedKey(record, key);
    return;
  }
  // Word keys come from the text index's own word walk.
  if (IndexNumber == kSysTextSlot || IndexNumber == kNoIndex) return;
  std::size_t at = 0;
  for (std::size_t i = 0; i < KeyFields.size(); ++i) {
    const TFieldDesc& field = KeyFields[i];
    const std::size_t partSize = FieldKeySize(field) + 1;
    // LoadIndexInfo admits no description whose parts exceed KeySize, but a
    // damaged header may still disagree with the fields.
    if (at + partSize > KeySize) break;
    const std::uint8_t* value = record + field.FieldOffset();
    // An auto-increment field is the record id (bytes 5-8): it has no null
    // byte of its own and is never null.
    const bool autoInc = field.IsAutoInc();
    key[at] = autoInc || value[0] != 0 ? 1 : 0;
    // A field's own direction goes into the bytes only when the index as a
    // whole is ascending; a descending index reverses the compare instead.
    const bool descending = !KeyDescending && KeyFieldDescending[i];
    FieldToKey(field, autoInc ? value : value + 1, key + at, KeyCaseInsensitive, descending, LanguageId, SortId);
    at += partSize;
  }
  if (!KeyUnique && at + 4 <= KeySize) IntegerToKey(GetRecordId(record), key + at);
}

int TDataCursor::CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t length) const {
  if (IndexNumber == kSysTextSlot) {
    int c = Bytes(a, b, std::min<std::size_t>(length, kWordAt));
    if (c != 0 || length <= kWordAt) return c;
    const std::size_t word = std::min<std::size_t>(length - kWordAt, kWordSize);
    c = LocaleCompareKeyText(LanguageId, SortId, Text(a + kWordAt, word), Text(b + kWordAt, word), word,
                             KeyCaseInsensitive);
    if (c != 0 || length <= kWordTailAt) return Sign(c);
    return Bytes(a + kWordTailAt, b + kWordTailAt, length - kWordTailAt);
  }
  if (IndexNumber == kSysDeletedSlot) return Bytes(a, b, length);
  if (LanguageId == 0) {
    const int c = Bytes(a, b, length);
    return KeyDescending ? -c : c;
  }
  if (KeyPartsValid && KeyPartsIndex == IndexNumber && KeyPartsLanguage == LanguageId && KeyPartsSort == SortId) {
    if (KeyBytewise != 0) return KeyBytewise * Bytes(a, b, length);
    std::size_t at = 0;
    for (std::size_t i = 0; i < KeyPartCount && at < length; ++i) {
      const TKeyPart& part = KeyParts[i];
      const std::size_t left = length - at;
      int c = 0;
      if (part.Text) {
        c = Sign(int(a[at]) - int(b[at]));
        if (c == 0 && left > 1) {
          const std::size_t n = std::min<std::size_t>(part.Size, left - 1);
          if (KeyCollator == nullptr) {
            KeyCollator = KeyTextCollator(LanguageId, SortId, KeyCaseInsensitive);
            KeyAscii = nullptr;
            KeyAsciiAsked = false;
          }
          if (!KeyAsciiAsked && ++KeyTextCompares > kAsciiOrderAfter) {
            KeyAscii = KeyTextAsciiOrder(LanguageId, SortId, KeyCaseInsensitive);
            KeyAsciiAsked = true;
          }
          c = Sign(CompareKeyTextWith(KeyCollator, KeyAscii, LanguageId, SortId, Text(a + at + 1, n),
                                      Text(b + at + 1, n), n));
        }
      } else {
        c = Bytes(a + at, b + at, std::min<std::size_t>(part.Size + 1u, left));
      }
      if (c != 0) return part.Reversed ? -c : c;
      at += part.Size + 1u;
    }
    if (at >= length) return 0;
    const int c = Bytes(a + at, b + at, length - at);
    return KeyDescending ? -c : c;
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < KeyFields.size() && at < length; ++i) {
    const TFieldDesc& field = KeyFields[i];
    const std::size_t keySize = FieldKeySize(field);
    const std::size_t left = length - at;
    int c = 0;
    if (field.DataType() == dtString) {
      c = Sign(int(a[at]) - int(b[at]));
      if (c == 0 && left > 1) {
        const std::size_t n = std::min(keySize, left - 1);
        c = Sign(LocaleCompareKeyText(LanguageId, SortId, Text(a + at + 1, n), Text(b + at + 1, n), n,
                                      KeyCaseInsensitive));
      }
    } else {
      c = Bytes(a + at, b + at, std::min(keySize + 1, left));
    }
    if (c != 0) return (KeyDescending || KeyFieldDescending[i]) ? -c : c;
    at += keySize + 1;
  }
  if (at >= length) return 0;
  const int c = Bytes(a + at, b + at, length - at);
  return KeyDescending ? -c : c;
}

const std::uint8_t* TDataCursor::CurrentKey() const {
  if (CurrentLeaf == 0 || CurrentEntry < 1 || CurrentKeyCopy.empty()) return nullptr;
  return CurrentKeyCopy.data();
}

// --- Fills ---------------------------------------------------------------------
//
// A part's lowest value is 0x00 bytes, its highest 0xFF bytes, except text
// under a collation: the empty remainder, or U+FFFF repeated with the
// bytes left over zero (a UTF-8 sequence is never cut). A null byte takes
// 0x00 and 0xFF like any other byte.

namespace {

enum class TFill { Low, High };

void FillBytes(std::uint8_t* from, std::uint8_t* to, TFill fill) {
  if (to > from) std::memset(from, fill == TFill::Low ? 0x00 : 0xFF, std::size_t(to - from));
}

}  // namespace

// Fills key[from, KeySize) part by part; choose gives the fill of part i
// (KeyFields.size() for the record id).
template <typename Choose>
static void FillParts(const TDataCursor& c, std::uint8_t* key, std::uint16_t from, Choose choose) {
  const std::size_t size = c.KeySize;
  if (from >= size) return;
  const bool collated = c.LanguageId != 0 && c.IndexNumber != kSysDeletedSlot;
  if (c.IndexNumber == kSysTextSlot) {
    const TFill word = choose(std::size_t{0});
    FillBytes(key + from, key + std::max<std::size_t>(from, kWordAt), word);
    if (from < kWordTailAt) {
      const std::size_t start = std::max<std::size_t>(from, kWordAt);
      char* text = reinterpret_cast<char*>(key + start);
      if (word == TFill::Low || !collated) {
        FillBytes(key + start, key + kWordTailAt, word);
      } else {
        FillCollationHigh(c.LanguageId, text, kWordTailAt - start);
      }
    }
    FillBytes(key + std::max<std::size_t>(from, kWordTailAt), key + size, word);
    return;
  }
  if (!collated || c.IndexNumber == kNoIndex) {
    FillBytes(key + from, key + size, choose(std::size_t{0}));
    return;
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < c.KeyFields.size() && at < size; ++i) {
    const TFieldDesc& field = c.KeyFields[i];
    const std::size_t end = std::min(size, at + FieldKeySize(field) + 1);
    if (end > from) {
      const TFill fill = choose(i);
      std::size_t start = std::max<std::size_t>(from, at);
      if (start == at) key[start++] = fill == TFill::Low ? 0x00 : 0xFF;  // null byte
      if (field.DataType() == dtString && fill == TFill::High) {
        FillCollationHigh(c.LanguageId, reinterpret_cast<char*>(key + start), end - start);
      } else {
        FillBytes(key + start, key + end, field.DataType() == dtString ? TFill::Low : fill);
      }
    }
    at = end;
  }
  if (at < size) FillBytes(key + std::max<std::size_t>(from, at), key + size, choose(c.KeyFields.size()));
}

void TDataCursor::FillKeyLow(std::uint8_t* key, std::uint16_t from) const {
  FillParts(*this, key, from, [](std::size_t) { return TFill::Low; });
}

void TDataCursor::FillKeyHigh(std::uint8_t* key, std::uint16_t from) const {
  FillParts(*this, key, from, [](std::size_t) { return TFill::High; });
}

// In language 0 a descending field's bytes are stored inverted, so only the
// index's direction turns the byte order round; under a collation a
// descending field reverses its own part's compare.
void TDataCursor::FillKeyFirst(std::uint8_t* key, std::uint16_t from) const {
  const bool collated = LanguageId != 0;
  FillParts(*this, key, from, [this, collated](std::size_t i) {
    bool reversed = KeyDescending;
    if (collated && i < KeyFields.size() && IndexNumber != kSysTextSlot) reversed = reversed || KeyFieldDescending[i];
    return reversed ? TFill::High : TFill::Low;
  });
}

void TDataCursor::FillKeyLast(std::uint8_t* key, std::uint16_t from) const {
  const bool collated = LanguageId != 0;
  FillParts(*this, key, from, [this, collated](std::size_t i) {
    bool reversed = KeyDescending;
    if (collated && i < KeyFields.size() && IndexNumber != kSysTextSlot) reversed = reversed || KeyFieldDescending[i];
    return reversed ? TFill::Low : TFill::High;
  });
}

void TDataCursor::LowestKey(std::uint8_t* key) const { FillKeyLow(key, 0); }

void TDataCursor::HighestKey(std::uint8_t* key) const {
  FillKeyHigh(key, 0);
  if (IndexNumber == kSysTextSlot || IndexNumber == kSysDeletedSlot) return;
  // Every part has a value in the highest key.
  std::size_t at = 0;
  for (const TFieldDesc& field : KeyFields) {
    if (at >= KeySize) break;
    key[at] = 1;
    at += FieldKeySize(field) + 1;
  }
}

}  // namespace molvex
