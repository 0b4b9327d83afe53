/*
 * The TFieldDesc accessors read and write straight into the 768-byte file image at the fixed
 * offsets of its layout. Integers go through little-endian helpers and texts through short-string
 * slots. SlotOf maps each text kind to an offset and a capacity, so Text, SetText and
 * TextLengthValid share one table, and the named text getters and setters forward to them. The
 * static_asserts tie slot capacities to the offsets that follow, so a layout change that makes a
 * slot overlap its neighbour fails to compile.
 */
#include "engine/support/field_desc.h"

#include <cstring>

#include "engine/support/little_endian.h"
#include "engine/support/short_string_slot.h"

namespace molvex {

namespace {

// Where a short-string slot starts (its length byte) and how many text bytes may follow.
struct TextSlot {
  std::size_t at;
  std::size_t capacity;
};

TextSlot SlotOf(TFieldDescText which) {
  switch (which) {
    case TFieldDescText::Name:
      return {TFieldDesc::kNameAt, kFieldNameMax};
    case TFieldDescText::Description:
      return {TFieldDesc::kDescriptionAt, kFieldDescriptionMax};
    case TFieldDescText::MinValue:
      return {TFieldDesc::kMinValueAt, kFieldValueTextMax};
    case TFieldDescText::MaxValue:
      return {TFieldDesc::kMaxValueAt, kFieldValueTextMax};
    case TFieldDescText::DefaultValue:
      return {TFieldDesc::kDefaultValueAt, kFieldValueTextMax};
    case TFieldDescText::QualifiedName:
      return {TFieldDesc::kQualifiedNameAt, kQualifiedNameMax};
    case TFieldDescText::DatabaseName:
      return {TFieldDesc::kDatabaseNameAt, kQualifiedNameMax};
  }
  // Reached only for a value outside the named cases; falling back to the name slot keeps the
  // offset inside the descriptor.
  return {TFieldDesc::kNameAt, kFieldNameMax};
}

// A slot is one length byte plus its capacity; for example, the database name gives 359 + 1 + 100
// = 460, where the reserved bytes begin.
static_assert(TFieldDesc::kDatabaseNameAt + 1 + kQualifiedNameMax == TFieldDesc::kReservedAt);
static_assert(TFieldDesc::kQualifiedNameAt + 1 + kQualifiedNameMax == TFieldDesc::kSourceNumberAt);
// 196 + 1 + 50 = 247: the default value ends where the calculated flag begins.
static_assert(TFieldDesc::kDefaultValueAt + 1 + kFieldValueTextMax == TFieldDesc::kCalculatedAt);
static_assert(TFieldDesc::kDescriptionAt + 1 + kFieldDescriptionMax == TFieldDesc::kTypeAt);

}  // namespace

// src must hold at least kFieldDescSize bytes. The image is taken as it is, so a bad length byte
// shows up only through TextLengthValid.
void TFieldDesc::Load(const std::uint8_t* src) { std::memcpy(bytes_.data(), src, kFieldDescSize); }

void TFieldDesc::Store(std::uint8_t* dst) const { std::memcpy(dst, bytes_.data(), kFieldDescSize); }

// The field number and the field offset are unsigned 16-bit little-endian values.
std::uint16_t TFieldDesc::FieldNumber() const { return GetLE16(&bytes_[kNumberAt]); }
void TFieldDesc::SetFieldNumber(std::uint16_t n) { PutLE16(&bytes_[kNumberAt], n); }

std::string_view TFieldDesc::Text(TFieldDescText which) const {
  TextSlot s = SlotOf(which);
  return GetShortSlot(&bytes_[s.at], s.capacity);
}

void TFieldDesc::SetText(TFieldDescText which, std::string_view text) {
  TextSlot s = SlotOf(which);
  SetShortSlot(&bytes_[s.at], s.capacity, text);
}

bool TFieldDesc::TextLengthValid(TFieldDescText which) const {
  TextSlot s = SlotOf(which);
  return ShortSlotLengthValid(&bytes_[s.at], s.capacity);
}

std::string_view TFieldDesc::FieldName() const { return Text(TFieldDescText::Name); }
void TFieldDesc::SetFieldName(std::string_view name) { SetText(TFieldDescText::Name, name); }
std::string_view TFieldDesc::Description() const { return Text(TFieldDescText::Description); }
void TFieldDesc::SetDescription(std::string_view t) { SetText(TFieldDescText::Description, t); }
std::string_view TFieldDesc::MinValue() const { return Text(TFieldDescText::MinValue); }
void TFieldDesc::SetMinValue(std::string_view t) { SetText(TFieldDescText::MinValue, t); }
std::string_view TFieldDesc::MaxValue() const { return Text(TFieldDescText::MaxValue); }
void TFieldDesc::SetMaxValue(std::string_view t) { SetText(TFieldDescText::MaxValue, t); }
std::string_view TFieldDesc::DefaultValue() const { return Text(TFieldDescText::DefaultValue); }
void TFieldDesc::SetDefaultValue(std::string_view t) { SetText(TFieldDescText::DefaultValue, t); }
std::string_view TFieldDesc::QualifiedName() const { return Text(TFieldDescText::QualifiedName); }
void TFieldDesc::SetQualifiedName(std::string_view t) { SetText(TFieldDescText::QualifiedName, t); }
std::string_view TFieldDesc::DatabaseName() const { return Text(TFieldDescText::DatabaseName); }
void TFieldDesc::SetDatabaseName(std::string_view t) { SetText(TFieldDescText::DatabaseName, t); }

std::uint16_t TFieldDesc::FieldOffset() const { return GetLE16(&bytes_[kOffsetAt]); }
void TFieldDesc::SetFieldOffset(std::uint16_t offset) { PutLE16(&bytes_[kOffsetAt], offset); }

// The four bytes at 248 fill the space up to the hidden flag at 252.
std::uint32_t TFieldDesc::ExpressionSlot() const { return GetLE32(&bytes_[kExpressionAt]); }
void TFieldDesc::SetExpressionSlot(std::uint32_t v) { PutLE32(&bytes_[kExpressionAt], v); }

// Unlike the other 16-bit fields, this one is read signed, so a negative source field number keeps
// its sign.
std::int16_t TFieldDesc::SourceFieldNumber() const { return GetLEInt16(&bytes_[kSourceNumberAt]); }
void TFieldDesc::SetSourceFieldNumber(std::int16_t n) { PutLEInt16(&bytes_[kSourceNumberAt], n); }

std::uint16_t TFieldDesc::Position() const { return GetLE16(&bytes_[kPositionAt]); }
void TFieldDesc::SetPosition(std::uint16_t n) { PutLE16(&bytes_[kPositionAt], n); }

std::uint32_t TFieldDesc::StoredSize() const {
  // Auto-increment and calculated fields take no record bytes. Any other field takes its null byte
  // plus its physical size: for example, a physical size of 4 gives 5. Because the physical size
  // is one byte, the result is at most 256.
  if (IsAutoInc() || Calculated()) return 0;
  return static_cast<std::uint32_t>(PhysicalSize()) + 1;
}

}  // namespace molvex
