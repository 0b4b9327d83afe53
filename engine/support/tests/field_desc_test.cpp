/*
 * Checks the fixed byte layout of TFieldDesc. Each setter writes at a fixed offset, and texts are
 * stored as a length byte followed by a slot of fixed capacity. Load is checked to give back an
 * equal descriptor. Length bytes that are too large are reported and clamped when the text is
 * read. Texts longer than their slot are cut only where a UTF-8 sequence starts. StoredSize is
 * checked for the auto-increment and calculated cases.
 */
#include "engine/support/field_desc.h"

#include <gtest/gtest.h>

#include "engine/support/little_endian.h"

namespace molvex {
namespace {

TEST(FieldDesc, EveryFieldLiesAtItsOffset) {
  TFieldDesc d;
  d.SetFieldNumber(0x0102);
  d.SetFieldName("Title");
  d.SetDescription("the title");
  d.SetDataType(dtString);
  d.SetSubType(stMemo);
  d.SetFieldSize(10);
  d.SetDecimals(2);
  d.SetPhysicalSize(11);
  d.SetPhysicalDecimals(2);
  d.SetFieldOffset(0x0309);
  d.SetRequired(true);
  d.SetCharCase(ccUpper);
  d.SetMinValue("a");
  d.SetMaxValue("zz");
  d.SetDefaultValue("mmm");
  d.SetCalculated(true);
  d.SetExpressionSlot(0xA1B2C3D4);
  d.SetHidden(true);
  d.SetDescending(true);
  d.SetQualifiedName("refs.Title");
  d.SetSourceFieldNumber(-2);
  d.SetPosition(7);
  d.SetDatabaseName("Main");

  // Offsets as traced from the expectations below. The two-byte field number is at 0, the name
  // length at 2 and the name in a 30-byte slot, so the description length sits at 3 + 30 = 33. The
  // description's 50 bytes end at 83, so the type is at 84. The three 50-byte value texts have
  // their lengths at 94, 145 and 196. The qualified name length is at 254 with a 100-byte slot,
  // and the database name length at 359 with text ending at 459.
  const std::uint8_t* b = d.Data();
  EXPECT_EQ(GetLE16(b + 0), 0x0102);
  EXPECT_EQ(b[2], 5);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(b + 3), 5), "Title");
  EXPECT_EQ(b[33], 9);
  EXPECT_EQ(b[84], dtString);
  EXPECT_EQ(b[85], stMemo);
  EXPECT_EQ(b[86], 10);
  EXPECT_EQ(b[87], 2);
  EXPECT_EQ(b[88], 11);
  EXPECT_EQ(b[89], 2);
  EXPECT_EQ(GetLE16(b + 90), 0x0309);
  EXPECT_EQ(b[92], 1);
  EXPECT_EQ(b[93], 2);
  EXPECT_EQ(b[94], 1);
  EXPECT_EQ(b[95], 'a');
  EXPECT_EQ(b[145], 2);
  EXPECT_EQ(b[196], 3);
  EXPECT_EQ(b[247], 1);
  EXPECT_EQ(GetLE32(b + 248), 0xA1B2C3D4u);
  EXPECT_EQ(b[252], 1);
  EXPECT_EQ(b[253], 1);
  EXPECT_EQ(b[254], 10);
  EXPECT_EQ(GetLEInt16(b + 355), -2);
  EXPECT_EQ(GetLE16(b + 357), 7);
  EXPECT_EQ(b[359], 4);
  // Every byte after the database name slot, up to kFieldDescSize, must stay zero.
  for (std::size_t i = 460; i < kFieldDescSize; ++i) ASSERT_EQ(b[i], 0) << i;

  TFieldDesc copy;
  // Load takes the raw bytes. Equality and the text getters then show that nothing outside the
  // byte image carries state.
  copy.Load(d.Data());
  EXPECT_EQ(copy, d);
  EXPECT_EQ(copy.QualifiedName(), "refs.Title");
  EXPECT_EQ(copy.DatabaseName(), "Main");
}

// For each text slot, a length byte equal to the capacity is valid and one more is flagged. A
// length of 255 still reads only capacity bytes. For example, the name accepts 30, rejects 31, and
// gives 30 characters for 255.
TEST(FieldDesc, DamagedLengthBytesAreReportedAndNeverReadPastTheSlot) {
  struct Case {
    TFieldDescText which;
    std::size_t at;
    std::size_t capacity;
  };
  const Case cases[] = {
      {TFieldDescText::Name, TFieldDesc::kNameAt, 30},
      {TFieldDescText::Description, TFieldDesc::kDescriptionAt, 50},
      {TFieldDescText::MinValue, TFieldDesc::kMinValueAt, 50},
      {TFieldDescText::MaxValue, TFieldDesc::kMaxValueAt, 50},
      {TFieldDescText::DefaultValue, TFieldDesc::kDefaultValueAt, 50},
      {TFieldDescText::QualifiedName, TFieldDesc::kQualifiedNameAt, 100},
      {TFieldDescText::DatabaseName, TFieldDesc::kDatabaseNameAt, 100},
  };
  for (const Case& c : cases) {
    TFieldDesc d;
    d.Data()[c.at] = static_cast<std::uint8_t>(c.capacity);
    EXPECT_TRUE(d.TextLengthValid(c.which)) << c.at;
    d.Data()[c.at] = static_cast<std::uint8_t>(c.capacity + 1);
    EXPECT_FALSE(d.TextLengthValid(c.which)) << c.at;
    d.Data()[c.at] = 255;
    EXPECT_EQ(d.Text(c.which).size(), c.capacity) << c.at;
  }
}

// Twenty-nine 'a' bytes fill bytes 0 to 28 of the 30-byte name slot. A two-byte sequence would
// need bytes 29 and 30, so it is dropped whole rather than split, leaving 29 bytes.
TEST(FieldDesc, TextsAreCutAtSequenceStarts) {
  TFieldDesc d;
  std::string name(29, 'a');
  name += "\xC3\xA9";  // é would end at byte 31
  d.SetFieldName(name);
  EXPECT_EQ(d.FieldName(), std::string(29, 'a'));
  EXPECT_EQ(d.Data()[TFieldDesc::kNameAt + 30], 0);  // rest of the slot zeroed
}

// StoredSize is one byte more than the physical size for a plain integer (4 gives 5). It is 0 when
// the subtype is stAutoInc or the field is calculated.
TEST(FieldDesc, StoredSizes) {
  TFieldDesc autoInc;
  autoInc.SetDataType(dtInteger);
  autoInc.SetSubType(stAutoInc);
  autoInc.SetPhysicalSize(4);
  EXPECT_TRUE(autoInc.IsAutoInc());
  EXPECT_EQ(autoInc.StoredSize(), 0u);
  autoInc.SetSubType(stNone);
  EXPECT_EQ(autoInc.StoredSize(), 5u);
  autoInc.SetCalculated(true);
  EXPECT_EQ(autoInc.StoredSize(), 0u);
}

}  // namespace
}  // namespace molvex
