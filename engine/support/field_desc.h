#pragma once
// TFieldDesc: one field of a table, kept in its 768-byte file form.
//
// The data file stores one descriptor per field after its 127-byte header;
// cursors, key encoding, the record sort and the SQL engine hand copies of
// it around. Keeping the file bytes (rather than a decoded struct) makes a
// copy one memcpy, keeps reserved bytes as the file had them and lets the
// header checks see exactly what the file says, length bytes included.
//
// Layout (little-endian integers; "short string n" is a length byte and
// room for n bytes of UTF-8 text):
//
// | offset | size | field                                                  |
// |--------|------|--------------------------------------------------------|
// |   0    |  2   | field number, 1-based, equals the position             |
// |   2    |  31  | name, short string 30                                  |
// |  33    |  51  | description, short string 50                           |
// |  84    |  1   | data type (TEngineDataType)                            |
// |  85    |  1   | subtype (TEngineDataSubType); 29 on an integer: auto-inc   |
// |  86    |  1   | declared size: 1-250 for string, bytes, varbytes       |
// |  87    |  1   | declared decimals (BCD only)                           |
// |  88    |  1   | physical size: value bytes in the record               |
// |  89    |  1   | physical decimals                                      |
// |  90    |  2   | offset of the field's null byte in the record          |
// |  92    |  1   | required                                               |
// |  93    |  1   | character case: 0 as entered, 1 lower, 2 upper         |
// |  94    |  51  | minimum value as text, short string 50                 |
// | 145    |  51  | maximum value as text, short string 50                 |
// | 196    |  51  | default value as text, short string 50                 |
// | 247    |  1   | calculated (takes no room in the record)               |
// | 248    |  4   | expression slot of a calculated column (memory only)   |
// | 252    |  1   | hidden column                                          |
// | 253    |  1   | descending (sort keys)                                 |
// | 254    | 101  | qualified name "table.field", short string 100         |
// | 355    |  2   | source field number, signed                            |
// | 357    |  2   | position in its table, filled by lookups               |
// | 359    | 101  | database name, short string 100                        |
// | 460    | 308  | reserved, zero                                         |

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/support/data_types.h"

namespace molvex {

inline constexpr std::size_t kFieldDescSize = 768;

// Text capacities in bytes.
inline constexpr std::size_t kFieldNameMax = 30;
inline constexpr std::size_t kFieldDescriptionMax = 50;
inline constexpr std::size_t kFieldValueTextMax = 50;  // minimum, maximum, default
inline constexpr std::size_t kQualifiedNameMax = 100;  // qualified and database names

// Declared sizes allowed for string, bytes and varbytes fields.
inline constexpr std::uint8_t kMaxFieldSize = 250;

enum TFieldCharCase : std::uint8_t { ccAsEntered = 0, ccLower = 1, ccUpper = 2 };

// The short-string slots of a descriptor.
enum class TFieldDescText {
  Name,
  Description,
  MinValue,
  MaxValue,
  DefaultValue,
  QualifiedName,
  DatabaseName,
};

// True for the types whose declared size is their length (1, 9, 15).
inline bool TypeHasSize(std::uint8_t dataType) {
  return dataType == dtString || dataType == dtBytes || dataType == dtVarBytes;
}

class TFieldDesc {
 public:
  // Byte offsets of the layout above.
  enum Offset : std::size_t {
    kNumberAt = 0,
    kNameAt = 2,
    kDescriptionAt = 33,
    kTypeAt = 84,
    kSubTypeAt = 85,
    kSizeAt = 86,
    kDecimalsAt = 87,
    kPhysicalSizeAt = 88,
    kPhysicalDecimalsAt = 89,
    kOffsetAt = 90,
    kRequiredAt = 92,
    kCharCaseAt = 93,
    kMinValueAt = 94,
    kMaxValueAt = 145,
    kDefaultValueAt = 196,
    kCalculatedAt = 247,
    kExpressionAt = 248,
    kHiddenAt = 252,
    kDescendingAt = 253,
    kQualifiedNameAt = 254,
    kSourceNumberAt = 355,
    kPositionAt = 357,
    kDatabaseNameAt = 359,
    kReservedAt = 460,
  };

  TFieldDesc() : bytes_{} {}

  // The file form.
  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  void Load(const std::uint8_t* src);  // 768 bytes
  void Store(std::uint8_t* dst) const;  // 768 bytes
  void Clear() { bytes_.fill(0); }

  std::uint16_t FieldNumber() const;
  void SetFieldNumber(std::uint16_t n);
  std::string_view FieldName() const;
  void SetFieldName(std::string_view name);
  std::string_view Description() const;
  void SetDescription(std::string_view text);

  std::uint8_t DataType() const { return bytes_[kTypeAt]; }
  void SetDataType(std::uint8_t t) { bytes_[kTypeAt] = t; }
  std::uint8_t SubType() const { return bytes_[kSubTypeAt]; }
  void SetSubType(std::uint8_t t) { bytes_[kSubTypeAt] = t; }
  std::uint8_t FieldSize() const { return bytes_[kSizeAt]; }
  void SetFieldSize(std::uint8_t n) { bytes_[kSizeAt] = n; }
  std::uint8_t Decimals() const { return bytes_[kDecimalsAt]; }
  void SetDecimals(std::uint8_t n) { bytes_[kDecimalsAt] = n; }
  std::uint8_t PhysicalSize() const { return bytes_[kPhysicalSizeAt]; }
  void SetPhysicalSize(std::uint8_t n) { bytes_[kPhysicalSizeAt] = n; }
  std::uint8_t PhysicalDecimals() const { return bytes_[kPhysicalDecimalsAt]; }
  void SetPhysicalDecimals(std::uint8_t n) { bytes_[kPhysicalDecimalsAt] = n; }
  std::uint16_t FieldOffset() const;
  void SetFieldOffset(std::uint16_t offset);
  bool Required() const { return bytes_[kRequiredAt] != 0; }
  void SetRequired(bool on) { bytes_[kRequiredAt] = on ? 1 : 0; }
  std::uint8_t CharCase() const { return bytes_[kCharCaseAt]; }
  void SetCharCase(std::uint8_t c) { bytes_[kCharCaseAt] = c; }

  std::string_view MinValue() const;
  void SetMinValue(std::string_view text);
  std::string_view MaxValue() const;
  void SetMaxValue(std::string_view text);
  std::string_view DefaultValue() const;
  void SetDefaultValue(std::string_view text);

  bool Calculated() const { return bytes_[kCalculatedAt] != 0; }
  void SetCalculated(bool on) { bytes_[kCalculatedAt] = on ? 1 : 0; }
  // A 32-bit slot the SQL engine may use to find a calculated column's
  // expression; it means nothing in a file.
  std::uint32_t ExpressionSlot() const;
  void SetExpressionSlot(std::uint32_t v);
  bool Hidden() const { return bytes_[kHiddenAt] != 0; }
  void SetHidden(bool on) { bytes_[kHiddenAt] = on ? 1 : 0; }
  bool Descending() const { return bytes_[kDescendingAt] != 0; }
  void SetDescending(bool on) { bytes_[kDescendingAt] = on ? 1 : 0; }

  std::string_view QualifiedName() const;
  void SetQualifiedName(std::string_view text);
  std::int16_t SourceFieldNumber() const;
  void SetSourceFieldNumber(std::int16_t n);
  std::uint16_t Position() const;
  void SetPosition(std::uint16_t n);
  std::string_view DatabaseName() const;
  void SetDatabaseName(std::string_view text);

  // An integer field with subtype 29: its value is the record header's
  // unique id at offset 5 and it takes no room of its own.
  bool IsAutoInc() const { return DataType() == dtInteger && SubType() == stAutoInc; }
  // Bytes the field takes in a record: its null byte and physical size, or
  // nothing for auto-increment and calculated fields.
  std::uint32_t StoredSize() const;

  // Whether the length byte of a text slot lies within its capacity. The
  // getters above never read past the capacity either way.
  bool TextLengthValid(TFieldDescText which) const;
  std::string_view Text(TFieldDescText which) const;
  void SetText(TFieldDescText which, std::string_view text);

  friend bool operator==(const TFieldDesc& a, const TFieldDesc& b) { return a.bytes_ == b.bytes_; }

 private:
  std::array<std::uint8_t, kFieldDescSize> bytes_;
};

}  // namespace molvex
