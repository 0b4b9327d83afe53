// The cursor's field table: value reads and writes by field number follow
// every change of the field view (open, computed fields placed, views
// installed again, clones, a restructured table), agree byte for byte with
// the reads and writes through the descriptors, and a field that does not
// lie inside the record still raises at the call that uses it.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/table_restructure.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/little_endian.h"
#include "testing/raised_code.h"

namespace molvex {
namespace {

using lumora::testing::LayOutFields;
using lumora::testing::MakeField;
using lumora::testing::RaisedCode;
using lumora::testing::TCursorBench;

// An auto-increment id, a string with upper case, an integer, a boolean, a
// memo and a small string: one field of each way a value is stored.
TTableCreateParams MixedTableParams() {
  TTableCreateParams params;
  params.Fields = {MakeField(0, "Id", dtInteger, 0, stAutoInc), MakeField(0, "Name", dtString, 12),
                   MakeField(0, "Count", dtInteger),              MakeField(0, "Flag", dtBoolean),
                   MakeField(0, "Memo", dtBlob, 0, stMemo),       MakeField(0, "Code", dtString, 4)};
  params.Fields[1].SetCharCase(ccUpper);
  LayOutFields(params.Fields);
  return params;
}

// A value for field n of the view, by its type (nil for every third, so
// nulls are written too).
std::vector<std::uint8_t> ValueFor(const TFieldDesc& field, int round) {
  std::vector<std::uint8_t> value(256, 0);
  if ((round + field.FieldNumber()) % 3 == 0 && !field.IsAutoInc()) return {};
  switch (field.DataType()) {
    case dtString: {
      const std::string text = "  text " + std::to_string(round) + " of field " + std::string(field.FieldName());
      std::memcpy(value.data(), text.data(), std::min<std::size_t>(text.size(), 255));
      break;
    }
    case dtBlob: PutLEInt32(value.data(), round % 2 ? -(round + 1) : round + 40); break;
    case dtBoolean: PutLE16(value.data(), static_cast<std::uint16_t>(round)); break;
    default: PutLEInt32(value.data(), 1000 * round + field.FieldNumber()); break;
  }
  return value;
}

// Writes every field of the view by number and through its descriptor into
// two records, then reads each back both ways: the bytes, the values and
// the null flags must agree. Computed fields are written only when forced.
void ExpectTableAgreesWithDescriptors(TDataCursor& cursor, int round) {
  std::vector<std::uint8_t> byNumber(cursor.RecordSize, 0);
  std::vector<std::uint8_t> byDescriptor(cursor.RecordSize, 0);
  for (std::uint16_t n = 1; n <= cursor.FieldCount; ++n) {
    const TFieldDesc desc = cursor.FieldDesc(n);
    const std::vector<std::uint8_t> value = ValueFor(desc, round);
    const void* in = value.empty() ? nullptr : value.data();
    for (const bool force : {false, true}) {
      cursor.SetFieldValue(n, byNumber.data(), in, force, round % 4 == 1);
      cursor.WriteFieldValue(desc, byDescriptor.data(), in, force, round % 4 == 1);
    }
  }
  ASSERT_EQ(byNumber, byDescriptor) << "round " << round;
  for (std::uint16_t n = 1; n <= cursor.FieldCount; ++n) {
    std::array<std::uint8_t, 256> a{};
    std::array<std::uint8_t, 256> b{};
    bool nullA = false;
    bool nullB = true;
    cursor.GetFieldValue(n, byNumber.data(), a.data(), nullA);
    cursor.ReadFieldValue(cursor.FieldDesc(n), byNumber.data(), b.data(), nullB);
    EXPECT_EQ(a, b) << "field " << n << " round " << round;
    EXPECT_EQ(nullA, nullB) << "field " << n << " round " << round;
  }
}

TEST(DataCursorFieldTable, ReadsAndWritesFollowEveryChangeOfTheView) {
  TCursorBench bench;
  bench.Session.SetPrivateDirectory(bench.Dir.path().string());
  bench.CreateTable("mixed", MixedTableParams());
  auto cursor = bench.OpenCursor("mixed");
  const std::uint16_t tableRecordSize = cursor->RecordSize;
  ExpectTableAgreesWithDescriptors(*cursor, 1);

  // A view in another order with two computed fields after the record:
  // the stored fields move to other numbers, the computed ones get places.
  TFieldDesc upper = MakeField(3, "Shout", dtString, 5);
  upper.SetCalculated(true);
  TFieldDesc twice = MakeField(5, "Twice", dtInteger);
  twice.SetCalculated(true);
  TExpToken* name = NewExpressionNode();
  name->Kind = nkColumn;
  name->FieldNumber = 2;
  name->DataType = dtString;
  name->ValueSize = 13;
  const std::vector<TFieldDesc> view = {cursor->FieldDesc(6), cursor->FieldDesc(2), upper, cursor->FieldDesc(3),
                                        twice, cursor->FieldDesc(1)};
  const std::vector<const TExpToken*> trees = {nullptr, nullptr, name, nullptr, nullptr, nullptr};
  cursor->SetFieldDescriptors(view, trees);
  // Each computed field takes its null byte and its physical size.
  const auto viewRecordSize =
      static_cast<std::uint16_t>(tableRecordSize + upper.PhysicalSize() + 1 + twice.PhysicalSize() + 1);
  EXPECT_EQ(cursor->RecordSize, viewRecordSize);
  ExpectTableAgreesWithDescriptors(*cursor, 2);
  ExpectTableAgreesWithDescriptors(*cursor, 3);

  // Field 2 of the view is Name: its write computes Shout (field 3).
  std::vector<std::uint8_t> record(cursor->RecordSize, 0);
  cursor->SetFieldValue(2, record.data(), "moby dick");
  std::array<char, 8> shout{};
  bool isNull = true;
  cursor->GetFieldValue(3, record.data(), shout.data(), isNull);
  EXPECT_FALSE(isNull);
  EXPECT_STREQ(shout.data(), "MOBY ");
  // A computed field ignores an unforced write.
  cursor->SetFieldValue(3, record.data(), "xy");
  cursor->GetFieldValue(3, record.data(), shout.data(), isNull);
  EXPECT_STREQ(shout.data(), "MOBY ");

  // The same view again does not grow the record; the names qualified
  // again keep the places.
  cursor->SetFieldDescriptors(std::vector<TFieldDesc>(cursor->FieldDescs), trees);
  EXPECT_EQ(cursor->RecordSize, viewRecordSize);
  cursor->QualifyFieldNames();
  ExpectTableAgreesWithDescriptors(*cursor, 4);

  // A clone takes the view and reads through a table of its own.
  auto clone = cursor->Clone();
  ASSERT_EQ(clone->FieldCount, 6);
  ExpectTableAgreesWithDescriptors(*clone, 5);
  clone->Close(false);

  // A smaller view: numbers past it are unknown again.
  cursor->SetFieldDescriptors(std::vector<TFieldDesc>{view[1]});
  ExpectTableAgreesWithDescriptors(*cursor, 6);
  EXPECT_EQ(RaisedCode([&] { cursor->GetFieldValue(2, record.data(), nullptr, isNull); }), MOLVEX_OUTOFRANGE);
  EXPECT_EQ(RaisedCode([&] { cursor->SetFieldValue(2, record.data(), nullptr); }), MOLVEX_OUTOFRANGE);

  // Restructure mode finds fields by number, not by position.
  cursor->RestructureMode = true;
  std::vector<TFieldDesc> renumbered = {cursor->FieldDesc(1)};
  renumbered[0].SetFieldNumber(7);
  cursor->SetFieldDescriptors(renumbered);
  std::vector<std::uint8_t> codes(cursor->RecordSize, 0);
  cursor->SetFieldValue(7, codes.data(), "XQ");
  std::array<char, 16> text{};
  cursor->GetFieldValue(7, codes.data(), text.data(), isNull);
  EXPECT_STREQ(text.data(), "XQ");
  EXPECT_EQ(RaisedCode([&] { cursor->GetFieldValue(1, codes.data(), nullptr, isNull); }), MOLVEX_OUTOFRANGE);
  cursor->RestructureMode = false;
  cursor->Close(false);
  FreeExpressionTree(name);

  // A restructured table: a field in front and a wider string move every
  // offset; a reopened cursor reads and writes at the new places.
  std::vector<std::uint8_t> stored;
  {
    auto writer = bench.OpenCursor("mixed");
    stored.assign(writer->RecordSize, 0);
    writer->InitRecord(stored.data());
    writer->SetFieldValue(2, stored.data(), "kept name");
    const std::int32_t count = 42;
    writer->SetFieldValue(3, stored.data(), &count);
    writer->AppendRecord(stored.data(), false);
  }
  TRestructureDefinition definition;
  {
    auto reader = bench.OpenCursor("mixed");
    definition.Fields = {MakeField(7, "Extra", dtLargeInt)};
    for (std::uint16_t n = 1; n <= reader->FieldCount; ++n) definition.Fields.push_back(reader->FieldDesc(n));
    definition.Fields[2].SetFieldSize(30);
    definition.LanguageId = reader->LanguageId;
  }
  auto restructurer = bench.NewCursor("mixed");
  restructurer->SetExclusive(true);
  restructurer->RestructureTable(definition);
  auto reopened = bench.OpenCursor("mixed");
  ASSERT_EQ(reopened->FieldCount, 7);
  EXPECT_NE(reopened->FieldDesc(3).FieldOffset(), view[1].FieldOffset());
  record.assign(reopened->RecordSize, 0);
  ASSERT_EQ(reopened->GetNextRecord(record.data()), 0);
  std::array<char, 32> kept{};
  reopened->GetFieldValue(3, record.data(), kept.data(), isNull);
  EXPECT_STREQ(kept.data(), "KEPT NAME");
  std::int32_t count = 0;
  reopened->GetFieldValue(4, record.data(), &count, isNull);
  EXPECT_EQ(count, 42);
  reopened->GetFieldValue(1, record.data(), nullptr, isNull);
  EXPECT_TRUE(isNull);
  ExpectTableAgreesWithDescriptors(*reopened, 7);
}

TEST(DataCursorFieldTable, AFieldOutsideTheRecordRaisesAtItsCall) {
  TCursorBench bench;
  bench.CreateTable("mixed", MixedTableParams());
  auto cursor = bench.OpenCursor("mixed");
  const auto size = cursor->RecordSize;
  const TFieldDesc count = cursor->FieldDesc(3);
  // Each passes the view's own check (which counts a null byte and the
  // physical size, and leaves the auto-increment field alone) but not the
  // place a value read or write needs.
  struct TCase {
    const char* What;
    TFieldDesc Field;
    std::uint16_t Offset;
  };
  TFieldDesc autoInc = MakeField(1, "Late", dtInteger, 0, stAutoInc);
  TFieldDesc blob = MakeField(1, "Short", dtBlob, 0, stMemo);
  blob.SetPhysicalSize(0);
  TFieldDesc flag = MakeField(1, "Half", dtBoolean);
  flag.SetPhysicalSize(1);
  const TCase cases[] = {
      {"an auto-increment id past the end", autoInc, static_cast<std::uint16_t>(size - 2)},
      {"a BLOB reference without room", blob, static_cast<std::uint16_t>(size - 1)},
      {"a boolean without its two bytes", flag, static_cast<std::uint16_t>(size - 2)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TFieldDesc field = c.Field;
    field.SetFieldOffset(c.Offset);
    const std::vector<TFieldDesc> view = {count, field};
    cursor->SetFieldDescriptors(view);
    std::vector<std::uint8_t> record(cursor->RecordSize, 0);
    std::array<std::uint8_t, 8> value{};
    bool isNull = false;
    std::string named;
    EXPECT_EQ(RaisedCode([&] { cursor->GetFieldValue(2, record.data(), value.data(), isNull); }, &named),
              MOLVEX_INVALIDFLDTYPE);
    EXPECT_EQ(named, field.FieldName());
    named.clear();
    EXPECT_EQ(RaisedCode([&] { cursor->SetFieldValue(2, record.data(), value.data()); }, &named),
              MOLVEX_INVALIDFLDTYPE);
    EXPECT_EQ(named, field.FieldName());
    EXPECT_EQ(RaisedCode([&] { cursor->GetFieldValue(2, record.data(), nullptr, isNull); }), MOLVEX_INVALIDFLDTYPE);
    EXPECT_EQ(record, std::vector<std::uint8_t>(cursor->RecordSize, 0)) << "nothing written";
    // The field that fits beside it is served as before.
    const std::int32_t five = 5;
    cursor->SetFieldValue(1, record.data(), &five);
    std::int32_t back = 0;
    cursor->GetFieldValue(1, record.data(), &back, isNull);
    EXPECT_EQ(back, 5);
  }
}

}  // namespace
}  // namespace molvex
