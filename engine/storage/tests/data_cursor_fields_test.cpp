/*
 * Tests how TDataCursor stores, reads, defaults and checks field values in a raw record buffer,
 * and how it reports descriptors, indexes and visible record runs. Each test builds a table
 * through TCursorBench, opens a cursor on it and works on a byte vector of RecordSize bytes,
 * reading fields back through the helpers below. Tests that involve CURRENT_DATE or CURRENT_TIME
 * replace the cursor parser's Clock, so dates and times are fixed and the number of clock reads
 * can be counted.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/support/convert_error.h"
#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"
#include "testing/raised_code.h"

namespace molvex {
namespace {

using lumora::testing::CursorTableParams;
using lumora::testing::LayOutFields;
using lumora::testing::MakeField;
using lumora::testing::RaisedCode;
using lumora::testing::TCursorBench;

// One field of every kind. Field numbers as the enum says.
enum Kind : std::uint16_t { Id = 1, Name, Short, Born, At, Stamp, Flag, Small, Count, Ratio, Price, Word, Big, Memo, Raw };

// Builds a table with one field per data type, in Kind order, so Kind values double as field
// numbers. Name is forced to upper case and Price keeps two decimal places, both logically and
// physically. LayOutFields runs last so that it sees every size and setting made above.
TTableCreateParams KindsTableParams() {
  TTableCreateParams params;
  params.Fields = {
      MakeField(0, "Id", dtInteger, 0, stAutoInc), MakeField(0, "Name", dtString, 10),
      MakeField(0, "Short", dtString, 3),          MakeField(0, "Born", dtDate),
      MakeField(0, "At", dtTime),                  MakeField(0, "Stamp", dtTimestamp),
      MakeField(0, "Flag", dtBoolean),             MakeField(0, "Small", dtSmallInt),
      MakeField(0, "Count", dtInteger),            MakeField(0, "Ratio", dtFloat),
      MakeField(0, "Price", dtBCD),                MakeField(0, "Word", dtWord),
      MakeField(0, "Big", dtLargeInt),             MakeField(0, "Memo", dtBlob, 0, stMemo),
      MakeField(0, "Raw", dtBytes, 4),
  };
  // Fields are numbered from 1 and the vector from 0, hence the Kind - 1 index.
  params.Fields[Name - 1].SetCharCase(ccUpper);
  params.Fields[Price - 1].SetDecimals(2);
  params.Fields[Price - 1].SetPhysicalDecimals(2);
  LayOutFields(params.Fields);
  return params;
}

// Skips the one byte at FieldOffset, which holds the field's null flag, and points at the value
// bytes that follow it.
const std::uint8_t* ValueAt(const TDataCursor& cursor, const std::vector<std::uint8_t>& record, std::uint16_t n) {
  return record.data() + cursor.FieldDesc(n).FieldOffset() + 1;
}

// Reads up to the first zero byte, so it depends on the zero fill after the text that
// TextsAreCutTrimmedAndCased checks.
std::string TextAt(const TDataCursor& cursor, const std::vector<std::uint8_t>& record, std::uint16_t n) {
  return reinterpret_cast<const char*>(ValueAt(cursor, record, n));
}

// Passes nullptr as the destination, so only the null flag is asked for and no value is copied.
bool NullAt(const TDataCursor& cursor, const std::vector<std::uint8_t>& record, std::uint16_t n) {
  bool isNull = false;
  cursor.GetFieldValue(n, record.data(), nullptr, isNull);
  return isNull;
}

// A given text loses its trailing spaces, is upper-cased for Name, and is cut to the field's size
// without splitting a multi-byte UTF-8 character. A result with no bytes left reads as null.
TEST(DataCursorFields, TextsAreCutTrimmedAndCased) {
  TCursorBench bench;
  bench.CreateTable("kinds", KindsTableParams());
  auto cursor = bench.OpenCursor("kinds");
  const struct {
    std::uint16_t field;
    const char* given;
    const char* stored;  // empty: null
  } cases[] = {
      {Name, "abc  ", "ABC"},
      {Name, "", ""},
      {Name, "   ", ""},
      {Name, "a b ", "A B"},
      {Name, "m\xC3\xBCller", "M\xC3\x9CLLER"},  // upper case keeps the byte length
      {Short, "abc", "abc"},
      {Short, "ab\xC3\xBC", "ab"},  // the third byte would split a character
      {Short, "ab  x", "ab"},       // cut to its size, then trimmed
      {Short, "\xC3\xBC" "abc", "\xC3\xBC" "a"},
  };
  for (const auto& c : cases) {
    // Stale bytes of an earlier value must not survive behind the text.
    std::vector<std::uint8_t> record(cursor->RecordSize, 0xAA);
    // Each case starts from a record filled with 0xAA, so any byte the write does not reach stays
    // visible.
    cursor->SetFieldValue(c.field, record.data(), c.given);
    const std::string expected = c.stored;
    // An empty expected text means null: both "" and "   " leave nothing after trimming.
    EXPECT_EQ(NullAt(*cursor, record, c.field), expected.empty()) << c.given;
    EXPECT_EQ(TextAt(*cursor, record, c.field), expected) << c.given;
    // PhysicalSize bounds the value bytes. From the end of the text up to this size, every byte
    // must be zero, and the byte after it must still be 0xAA.
    const std::uint8_t size = cursor->FieldDesc(c.field).PhysicalSize();
    const std::uint8_t* data = ValueAt(*cursor, record, c.field);
    // For example, "abc  " becomes "ABC" in Name, so bytes 3 up to the physical size must be zero.
    for (std::size_t i = expected.size(); i < size; ++i) EXPECT_EQ(data[i], 0) << c.given << " byte " << i;
    // Whatever follows the field is left alone.
    EXPECT_EQ(data[size], 0xAA) << c.given;
  }
}

TEST(DataCursorFields, RecordIdNullsBooleansAndBlobReferences) {
  TCursorBench bench;
  bench.CreateTable("kinds", KindsTableParams());
  auto cursor = bench.OpenCursor("kinds");
  std::vector<std::uint8_t> record(cursor->RecordSize, 0);

  // The auto-increment field is the record id, never null; nil keeps it.
  EXPECT_FALSE(NullAt(*cursor, record, Id));
  std::array<std::uint8_t, 4> id{};
  PutLEInt32(id.data(), 77);
  // The Id value is passed as 4 little-endian bytes. GetRecordId is static and reads the id
  // straight from the record buffer.
  cursor->SetFieldValue(Id, record.data(), id.data());
  EXPECT_EQ(TDataCursor::GetRecordId(record.data()), 77);
  // A nil write to the auto-increment field keeps the stored id, 77, instead of nulling it.
  cursor->SetFieldValue(Id, record.data(), nullptr);
  EXPECT_EQ(TDataCursor::GetRecordId(record.data()), 77);
  std::array<std::uint8_t, 4> read{};
  bool isNull = true;
  // GetPhysicalFieldValue reads through the stored descriptor and reports the id as a value, not
  // null.
  cursor->GetPhysicalFieldValue(Id, record.data(), read.data(), isNull);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(GetLEInt32(read.data()), 77);

  // A number, then nil: null byte 0 and its bytes zeroed.
  std::array<std::uint8_t, 4> count{};
  PutLEInt32(count.data(), -5);
  cursor->SetFieldValue(Count, record.data(), count.data());
  EXPECT_FALSE(NullAt(*cursor, record, Count));
  EXPECT_EQ(GetLEInt32(ValueAt(*cursor, record, Count)), -5);
  cursor->SetFieldValue(Count, record.data(), nullptr);
  EXPECT_TRUE(NullAt(*cursor, record, Count));
  EXPECT_EQ(GetLEInt32(ValueAt(*cursor, record, Count)), 0);

  // Booleans are stored as 0 or 1.
  std::array<std::uint8_t, 2> flag{};
  // Any nonzero input, here 7, is stored as 1.
  PutLE16(flag.data(), 7);
  cursor->SetFieldValue(Flag, record.data(), flag.data());
  EXPECT_EQ(GetLE16(ValueAt(*cursor, record, Flag)), 1);

  // BLOB references: a block number is a value unless 0; a handle unless
  // its buffer is empty. The BLOB id behind the reference stays.
  const TFieldDesc& memo = cursor->FieldDesc(Memo);
  // The BLOB id is stored apart from the reference. The loop checks that writing references never
  // changes it.
  TDataCursor::SetBlobId(memo, record.data(), 31);
  const struct {
    std::int32_t reference;
    bool emptyBlob;
    bool null;
  } blobs[] = {{12, false, false}, {0, false, true}, {-3, false, false}, {-3, true, true}, {12, true, false}};
  // The null result depends on the reference and on emptyBlob. 0 is null. A negative reference
  // (-3) is null only when emptyBlob is set. A positive one (12) stays a value even with emptyBlob
  // set. In every case the reference bytes read back unchanged.
  for (const auto& b : blobs) {
    std::array<std::uint8_t, 4> reference{};
    PutLEInt32(reference.data(), b.reference);
    cursor->SetFieldValue(Memo, record.data(), reference.data(), false, b.emptyBlob);
    std::array<std::uint8_t, 4> back{};
    cursor->GetFieldValue(Memo, record.data(), back.data(), isNull);
    EXPECT_EQ(isNull, b.null) << b.reference << " " << b.emptyBlob;
    EXPECT_EQ(GetLEInt32(back.data()), b.reference);
  }
  EXPECT_EQ(TDataCursor::GetBlobId(memo, record.data()), 31);
  // Nil zeroes the reference bytes and sets null, but the BLOB id 31 survives.
  cursor->SetFieldValue(Memo, record.data(), nullptr);
  EXPECT_TRUE(NullAt(*cursor, record, Memo));
  EXPECT_EQ(GetLEInt32(ValueAt(*cursor, record, Memo)), 0);
  EXPECT_EQ(TDataCursor::GetBlobId(memo, record.data()), 31);

  // Field numbers outside the view, and a descriptor outside the record.
  std::string field;
  // RaisedCode returns the raised engine code and puts the error's field detail into field. Field
  // 0 is out of range and is named "0".
  EXPECT_EQ(RaisedCode([&] { cursor->GetFieldValue(0, record.data(), nullptr, isNull); }, &field), MOLVEX_OUTOFRANGE);
  EXPECT_EQ(field, "0");
  // Raw is the last field, so Raw + 1 is one past the view.
  EXPECT_EQ(RaisedCode([&] { cursor->SetFieldValue(Raw + 1, record.data(), nullptr); }, &field), MOLVEX_OUTOFRANGE);
  EXPECT_EQ(RaisedCode([&] { cursor->GetPhysicalFieldValue(Raw + 1, record.data(), nullptr, isNull); }),
            MOLVEX_OUTOFRANGE);
  // A copy of Raw's descriptor is moved to 2 bytes before the record's end, so its value would
  // overrun the buffer. Both the read and the write raise INVALIDFLDTYPE and name the field "Raw".
  TFieldDesc outside = cursor->FieldDesc(Raw);
  outside.SetFieldOffset(static_cast<std::uint16_t>(cursor->RecordSize - 2));
  EXPECT_EQ(RaisedCode([&] { cursor->ReadFieldValue(outside, record.data(), nullptr, isNull); }, &field),
            MOLVEX_INVALIDFLDTYPE);
  EXPECT_EQ(field, "Raw");
  EXPECT_EQ(RaisedCode([&] { cursor->WriteFieldValue(outside, record.data(), nullptr, false, false); }),
            MOLVEX_INVALIDFLDTYPE);
}

TEST(DataCursorFields, StoredChangesRecomputeComputedFields) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams());
  auto cursor = bench.OpenCursor("refs");
  // Copy is a computed 5-byte string placed as field 4 of the view, after the three stored fields.
  TFieldDesc copy = MakeField(4, "Copy", dtString, 5);
  copy.SetCalculated(true);
  const std::vector<TFieldDesc> view = {cursor->FieldDesc(1), cursor->FieldDesc(2), cursor->FieldDesc(3), copy};
  // The expression is a bare column reference to field 2, so Copy mirrors that field cut to Copy's
  // size.
  TExpToken* title = NewExpressionNode();
  title->Kind = nkColumn;
  title->FieldNumber = 2;
  title->DataType = dtString;
  title->ValueSize = 21;
  const std::vector<const TExpToken*> trees = {nullptr, nullptr, nullptr, title};
  // The trees run parallel to the view. nullptr marks the stored fields, which have no expression.
  cursor->SetFieldDescriptors(view, trees);
  std::vector<std::uint8_t> record(cursor->RecordSize, 0);

  // Writing field 2 recomputes Copy at once: "Moby Dick" is cut to its first 5 bytes, "Moby ".
  cursor->SetFieldValue(2, record.data(), "Moby Dick");
  EXPECT_EQ(TextAt(*cursor, record, 4), "Moby ");
  // A computed field is written only when forced.
  cursor->SetFieldValue(4, record.data(), "xy");
  EXPECT_EQ(TextAt(*cursor, record, 4), "Moby ");
  // The fourth argument forces the write, so the computed field takes "xy" directly.
  cursor->SetFieldValue(4, record.data(), "xy", true);
  EXPECT_EQ(TextAt(*cursor, record, 4), "xy");

  // The cursor is closed before title is freed, because title is the tree the cursor was handed
  // for Copy.
  cursor->Close(false);
  FreeExpressionTree(title);
}

// Every type with a default; the clock is the cursor parser's.
TTableCreateParams DefaultsTableParams() {
  // Starts from the kinds table and gives each of its 15 fields the default at the same position.
  // An empty string means no default (Id, Short). Memo and Raw get "x", which InitRecord ignores.
  TTableCreateParams params = KindsTableParams();
  const char* defaults[] = {"", "abc ", "", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "true", "-7", "42",
                            "2.5", "12.345", "65535", "9000000000", "x", "x"};
  // Relies on defaults having exactly one entry per field of KindsTableParams.
  for (std::size_t i = 0; i < params.Fields.size(); ++i) params.Fields[i].SetDefaultValue(defaults[i]);
  // The other two keywords of a timestamp, and a literal date.
  params.Fields.push_back(MakeField(0, "Midnight", dtTimestamp));
  params.Fields.back().SetDefaultValue("current_date");
  params.Fields.push_back(MakeField(0, "Clock", dtTimestamp));
  params.Fields.back().SetDefaultValue("CURRENT_TIME");
  params.Fields.push_back(MakeField(0, "Leap", dtDate));
  params.Fields.back().SetDefaultValue("2004-02-29");
  LayOutFields(params.Fields);
  return params;
}

TEST(DataCursorFields, InitRecordStoresTheDefaultsOfEveryType) {
  TCursorBench bench;
  bench.CreateTable("defaults", DefaultsTableParams());
  auto cursor = bench.OpenCursor("defaults");
  std::int32_t today = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2023, 5, 17, today));
  // Clock time in milliseconds since midnight: 12:34:56.789 gives ((754 * 60) + 56) * 1000 + 789 =
  // 45296789.
  const std::int32_t now = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;
  int readings = 0;
  // Counts how often the parser reads the clock, so the test can show that all date and time
  // defaults share one reading.
  cursor->Parser->Clock = [&] {
    ++readings;
    return TExpressionClockReading{today, now};
  };

  // The 0xAA fill proves that InitRecord rewrites every byte: byte 0 and the record id both come
  // out 0.
  std::vector<std::uint8_t> record(cursor->RecordSize, 0xAA);
  cursor->InitRecord(record.data());
  EXPECT_EQ(readings, 1);  // one now for the whole record
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(TDataCursor::GetRecordId(record.data()), 0);
  EXPECT_EQ(TextAt(*cursor, record, Name), "ABC");
  EXPECT_TRUE(NullAt(*cursor, record, Short));
  EXPECT_EQ(GetLEInt32(ValueAt(*cursor, record, Born)), today);
  EXPECT_EQ(GetLEInt32(ValueAt(*cursor, record, At)), now);
  EXPECT_EQ(GetLEDouble(ValueAt(*cursor, record, Stamp)), TimestampFromParts(today, now));
  EXPECT_EQ(GetLE16(ValueAt(*cursor, record, Flag)), 1);
  EXPECT_EQ(GetLEInt16(ValueAt(*cursor, record, Small)), -7);
  EXPECT_EQ(GetLEInt32(ValueAt(*cursor, record, Count)), 42);
  EXPECT_EQ(GetLEDouble(ValueAt(*cursor, record, Ratio)), 2.5);
  // The default "12.345" is kept to 2 places, giving 12.35. BCDToCurrency scales by 10000, so it
  // returns 123500.
  EXPECT_EQ(BCDToCurrency(static_cast<const void*>(ValueAt(*cursor, record, Price))), 123500);  // 2 places
  EXPECT_EQ(GetLE16(ValueAt(*cursor, record, Word)), 65535);
  EXPECT_EQ(static_cast<std::int64_t>(GetLE64(ValueAt(*cursor, record, Big))), 9000000000);
  EXPECT_TRUE(NullAt(*cursor, record, Memo));  // BLOB and bytes take no default
  EXPECT_TRUE(NullAt(*cursor, record, Raw));
  // On a timestamp, CURRENT_DATE gives today at time 0. CURRENT_TIME gives now on ZeroDateTimeDay.
  EXPECT_EQ(GetLEDouble(ValueAt(*cursor, record, Raw + 1)), TimestampFromParts(today, 0));
  EXPECT_EQ(GetLEDouble(ValueAt(*cursor, record, Raw + 2)), TimestampFromParts(ZeroDateTimeDay, now));
  std::int32_t leap = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2004, 2, 29, leap));
  EXPECT_EQ(GetLEInt32(ValueAt(*cursor, record, Raw + 3)), leap);
  // Every field except those without a default must come out non-null.
  for (std::uint16_t n = 1; n <= cursor->FieldCount; ++n) {
    if (n != Id && n != Short && n != Memo && n != Raw) {
      EXPECT_FALSE(NullAt(*cursor, record, n)) << n;
    }
  }

  // A default that does not read raises the conversion error.
  const struct {
    std::uint16_t field;
    const char* text;
  } bad[] = {{Count, "4x"}, {Small, "40000"}, {Word, "-1"}, {Born, "2004-02-30"}, {Flag, "maybe"}};
  // Each bad default is set alone through UpdateFieldDescriptor and then restored, so every case
  // fails only for its own text. "40000" exceeds a small int, "-1" is negative for a Word, and Feb
  // 30 is no date.
  for (const auto& b : bad) {
    TFieldDesc desc = cursor->FieldDesc(b.field);
    const std::string kept(desc.DefaultValue());
    desc.SetDefaultValue(b.text);
    cursor->UpdateFieldDescriptor(b.field, desc);
    EXPECT_THROW(cursor->InitRecord(record.data()), EConvertError) << b.text;
    desc.SetDefaultValue(kept);
    cursor->UpdateFieldDescriptor(b.field, desc);
  }
  // The restores took effect: the same record initializes without error again.
  EXPECT_NO_THROW(cursor->InitRecord(record.data()));

  // Without defaults the record is only cleared.
  bench.CreateTable("plain", KindsTableParams());
  auto plain = bench.OpenCursor("plain");
  std::vector<std::uint8_t> cleared(plain->RecordSize, 0xAA);
  // A table without defaults comes out all zero, including the null flags and the record id.
  plain->InitRecord(cleared.data());
  EXPECT_EQ(cleared, std::vector<std::uint8_t>(plain->RecordSize, 0));
}

// Checks on a German table: strings compare with its collation, with case.
TTableCreateParams CheckedTableParams() {
  // Limits: Code 10 to 20; Name required with a maximum of "m"; Score at least 10; Day from
  // 2000-01-01; Price at most 9.99; Stamp up to 2020-01-01 00:00; Memo required. Free has no
  // check.
  TTableCreateParams params;
  params.LanguageId = 0x0407;
  params.Fields = {
      MakeField(0, "Code", dtInteger),   MakeField(0, "Name", dtString, 10), MakeField(0, "Score", dtSmallInt),
      MakeField(0, "Day", dtDate),       MakeField(0, "Price", dtBCD),      MakeField(0, "Stamp", dtTimestamp),
      MakeField(0, "Memo", dtBlob, 0, stMemo), MakeField(0, "Free", dtInteger),
  };
  params.Fields[0].SetMinValue("10");
  params.Fields[0].SetMaxValue("20");
  params.Fields[1].SetRequired(true);
  params.Fields[1].SetMaxValue("m");
  params.Fields[2].SetMinValue("10");  // not required: a null counts as 0
  params.Fields[3].SetMinValue("2000-01-01");
  params.Fields[4].SetMaxValue("9.99");
  params.Fields[4].SetDecimals(2);
  params.Fields[4].SetPhysicalDecimals(2);
  params.Fields[5].SetMaxValue("2020-01-01 00:00");
  params.Fields[6].SetRequired(true);
  LayOutFields(params.Fields);
  return params;
}

TEST(DataCursorFields, CheckFieldValuesRaisesForTheFirstFailingField) {
  TCursorBench bench;
  bench.CreateTable("checked", CheckedTableParams());
  auto cursor = bench.OpenCursor("checked");
  ASSERT_TRUE(cursor->HasChecks);

  // A record that passes every check; each case changes it.
  using TChange = std::function<void(TDataCursor&, std::uint8_t*)>;
  // Each builder returns a closure that writes one field into a record, so a case can list its
  // changes as data.
  auto integer = [](std::uint16_t field, std::int32_t v) -> TChange {
    return [=](TDataCursor& c, std::uint8_t* r) {
      std::array<std::uint8_t, 4> value{};
      PutLEInt32(value.data(), v);
      c.SetFieldValue(field, r, value.data());
    };
  };
  auto text = [](const char* v) -> TChange {
    return [=](TDataCursor& c, std::uint8_t* r) { c.SetFieldValue(2, r, v); };
  };
  auto day = [](int y, int m, int d) -> TChange {
    return [=](TDataCursor& c, std::uint8_t* r) {
      std::array<std::uint8_t, 4> value{};
      std::int32_t n = 0;
      TryEncodeDayNumber(y, m, d, n);
      PutLEInt32(value.data(), n);
      c.SetFieldValue(4, r, value.data());
    };
  };
  // Currency values are scaled by 10000: 50000 is 5.00, 99900 is 9.99 and 100000 is 10.00.
  // CurrencyToBCD encodes them at 2 decimals into the 34-byte buffer.
  auto price = [](std::int64_t currency) -> TChange {
    return [=](TDataCursor& c, std::uint8_t* r) {
      std::array<std::uint8_t, 34> value{};
      CurrencyToBCD(2, value.data(), currency);
      c.SetFieldValue(5, r, value.data());
    };
  };
  // Writes January 1 of year y plus ms milliseconds. stamp(2020, 0) equals the limit and
  // stamp(2020, 1) is one millisecond past it.
  auto stamp = [](int y, int ms) -> TChange {
    return [=](TDataCursor& c, std::uint8_t* r) {
      std::array<std::uint8_t, 8> value{};
      std::int32_t n = 0;
      TryEncodeDayNumber(y, 1, 1, n);
      PutLEDouble(value.data(), TimestampFromParts(n, ms));
      c.SetFieldValue(6, r, value.data());
    };
  };
  auto null = [](std::uint16_t field) -> TChange {
    return [=](TDataCursor& c, std::uint8_t* r) { c.SetFieldValue(field, r, nullptr); };
  };
  auto small = [](std::int16_t v) -> TChange {
    return [=](TDataCursor& c, std::uint8_t* r) {
      std::array<std::uint8_t, 2> value{};
      PutLEInt16(value.data(), v);
      c.SetFieldValue(3, r, value.data());
    };
  };
  // Each value sits inside its limits. integer(7, 12) writes reference 12 into Memo, a block
  // number, so the required BLOB is not null. Score 10 sits exactly on its minimum.
  const TChange valid[] = {integer(1, 15), text("abc"), small(10), day(2001, 1, 1), price(50000),
                           stamp(2019, 0), integer(7, 12)};

  const struct {
    const char* what;
    std::vector<TChange> changes;
    std::uint16_t code;
    const char* field;
  } cases[] = {
      {"valid", {}, 0, ""},
      {"limits are inclusive", {integer(1, 10), price(99900), stamp(2020, 0), day(2000, 1, 1)}, 0, ""},
      {"below the minimum", {integer(1, 9)}, MOLVEX_MINVALERR, "Code"},
      {"above the maximum", {integer(1, 21)}, MOLVEX_MAXVALERR, "Code"},
      {"required and null", {null(2)}, MOLVEX_REQDERR, "Name"},
      {"empty text is null", {text("  ")}, MOLVEX_REQDERR, "Name"},
      {"collation, not bytes: Zebra after m", {text("Zebra")}, MOLVEX_MAXVALERR, "Name"},
      {"with case: M after m", {text("M")}, MOLVEX_MAXVALERR, "Name"},
      {"a with umlaut before m", {text("\xC3\xA4pfel")}, 0, ""},
      {"null compared as 0 against the minimum", {null(3)}, MOLVEX_MINVALERR, "Score"},
      {"date below", {day(1999, 12, 31)}, MOLVEX_MINVALERR, "Day"},
      {"BCD above", {price(100000)}, MOLVEX_MAXVALERR, "Price"},
      {"timestamp above", {stamp(2020, 1)}, MOLVEX_MAXVALERR, "Stamp"},
      {"required BLOB null", {null(7)}, MOLVEX_REQDERR, "Memo"},
      {"the first field decides", {null(7), integer(1, 9), null(2)}, MOLVEX_MINVALERR, "Code"},
  };
  // Each case starts from a zeroed record, applies the valid changes and then its own. A code of 0
  // means nothing was raised and no field was named.
  for (const auto& c : cases) {
    std::vector<std::uint8_t> record(cursor->RecordSize, 0);
    for (const TChange& change : valid) change(*cursor, record.data());
    for (const TChange& change : c.changes) change(*cursor, record.data());
    std::string field;
    EXPECT_EQ(RaisedCode([&] { cursor->CheckFieldValues(record.data()); }, &field), c.code) << c.what;
    EXPECT_EQ(field, c.field) << c.what;
  }

  // A limit that does not read raises the conversion error.
  TFieldDesc code = cursor->FieldDesc(1);
  // "ten" does not read as a number, so the check raises EConvertError rather than an engine code.
  code.SetMinValue("ten");
  cursor->UpdateFieldDescriptor(1, code);
  std::vector<std::uint8_t> record(cursor->RecordSize, 0);
  for (const TChange& change : valid) change(*cursor, record.data());
  EXPECT_THROW(cursor->CheckFieldValues(record.data()), EConvertError);
}

TEST(DataCursorFields, DateAndTimeLimitsReadTheClock) {
  TCursorBench bench;
  TTableCreateParams params;
  params.Fields = {MakeField(0, "Due", dtDate), MakeField(0, "Start", dtTime)};
  params.Fields[0].SetMaxValue("CURRENT_DATE");
  params.Fields[1].SetMinValue("current_time");
  LayOutFields(params.Fields);
  bench.CreateTable("due", params);
  auto cursor = bench.OpenCursor("due");
  // A fixed clock: day 700000 and 3600000 ms, one hour after midnight.
  cursor->Parser->Clock = [] { return TExpressionClockReading{700000, 3600000}; };

  std::vector<std::uint8_t> record(cursor->RecordSize, 0);
  std::array<std::uint8_t, 4> value{};
  PutLEInt32(value.data(), 700000);
  cursor->SetFieldValue(1, record.data(), value.data());
  PutLEInt32(value.data(), 3600000);
  cursor->SetFieldValue(2, record.data(), value.data());
  // Both values equal their limits and pass, since the limits are inclusive.
  EXPECT_EQ(RaisedCode([&] { cursor->CheckFieldValues(record.data()); }), 0);
  PutLEInt32(value.data(), 700001);
  cursor->SetFieldValue(1, record.data(), value.data());
  // One day past CURRENT_DATE exceeds Due's maximum.
  EXPECT_EQ(RaisedCode([&] { cursor->CheckFieldValues(record.data()); }), MOLVEX_MAXVALERR);
  PutLEInt32(value.data(), 700000);
  cursor->SetFieldValue(1, record.data(), value.data());
  // One millisecond before current_time falls below Start's minimum. The keyword is matched in
  // lower case too.
  PutLEInt32(value.data(), 3599999);
  cursor->SetFieldValue(2, record.data(), value.data());
  EXPECT_EQ(RaisedCode([&] { cursor->CheckFieldValues(record.data()); }), MOLVEX_MINVALERR);
}

// --- Accessors --------------------------------------------------------------------------

TEST(DataCursorFields, DescriptorLookups) {
  TCursorBench bench;
  // With true, CursorTableParams gives five fields (see IndexAndTableAccessors), so 0 and 6 lie on
  // either side of 1..5.
  bench.CreateTable("refs", CursorTableParams(true));
  auto cursor = bench.OpenCursor("refs");

  TFieldDesc out;
  cursor->GetFieldDescriptor(2, out);
  EXPECT_EQ(out.FieldName(), "Title");
  cursor->GetPhysicalFieldDescriptor(3, out);
  EXPECT_EQ(out.FieldName(), "Year");
  std::string field;
  for (std::uint16_t n : {0, 6}) {
    EXPECT_EQ(RaisedCode([&] { cursor->ReadFieldDescriptor(n, out); }, &field), MOLVEX_OUTOFRANGE) << n;
    EXPECT_EQ(field, std::to_string(n));
    EXPECT_EQ(RaisedCode([&] { cursor->GetPhysicalFieldDescriptor(n, out); }), MOLVEX_OUTOFRANGE) << n;
  }

  // By name, without regard to case.
  EXPECT_EQ(cursor->PhysicalFieldNumber("yEAR"), 3);
  // An unknown name yields field number 0 instead of raising.
  EXPECT_EQ(cursor->PhysicalFieldNumber("Missing"), 0);
  TFieldDesc found;
  cursor->FindPhysicalField("notes", found);
  EXPECT_EQ(found.FieldName(), "Notes");
  EXPECT_EQ(found.Position(), 4);
  // FindPhysicalField leaves the out parameter untouched when the name is missing, so the number
  // 99 survives.
  TFieldDesc untouched;
  untouched.SetFieldNumber(99);
  cursor->FindPhysicalField("Missing", untouched);
  EXPECT_EQ(untouched.FieldNumber(), 99);
  EXPECT_TRUE(cursor->FindField("TITLE", found));
  EXPECT_EQ(found.FieldName(), "Title");
  // FindField raises for a name that is not in the view at all, with the name as the detail.
  EXPECT_EQ(RaisedCode([&] { cursor->FindField("Missing", found); }, &field), MOLVEX_OUTOFRANGE);
  EXPECT_EQ(field, "Missing");
  // A computed field of a view has no source.
  TFieldDesc computed = MakeField(2, "Sum", dtInteger);
  computed.SetCalculated(true);
  const std::vector<TFieldDesc> view = {cursor->FieldDesc(3), computed};
  cursor->SetFieldDescriptors(view);
  EXPECT_FALSE(cursor->FindField("sum", found));
  EXPECT_TRUE(cursor->FindField("Year", found));
  EXPECT_EQ(found.FieldName(), "Year");

  // Restructure looks fields up by number, not by position.
  cursor->RestructureMode = true;
  // Renumbered to 7 in restructure mode, Year is found by 7. Number 1 fails, although Year is the
  // first entry.
  std::vector<TFieldDesc> renumbered = {view[0]};
  renumbered[0].SetFieldNumber(7);
  cursor->SetFieldDescriptors(renumbered);
  cursor->GetFieldDescriptor(7, out);
  EXPECT_EQ(out.FieldName(), "Year");
  EXPECT_EQ(RaisedCode([&] { cursor->GetFieldDescriptor(1, out); }), MOLVEX_OUTOFRANGE);
  cursor->RestructureMode = false;

  // Stored descriptors change through UpdateFieldDescriptor, own change
  // not counted as another session's.
  TFieldDesc year;
  // The update takes the new name and minimum but keeps the stored size of 2, not 99.
  cursor->GetPhysicalFieldDescriptor(3, year);
  year.SetFieldName("Published");
  year.SetMinValue("1450");
  year.SetPhysicalSize(99);  // sizes are not the update's business
  cursor->UpdateFieldDescriptor(3, year);
  cursor->GetPhysicalFieldDescriptor(3, out);
  EXPECT_EQ(out.FieldName(), "Published");
  EXPECT_EQ(out.MinValue(), "1450");
  EXPECT_EQ(out.PhysicalSize(), 2);
  // TableChanged stays false for the cursor's own update, while the data file header is marked
  // modified.
  EXPECT_FALSE(cursor->TableChanged());
  EXPECT_TRUE(cursor->Table->DataFile().HeaderModified());
}

TEST(DataCursorFields, IndexAndTableAccessors) {
  TCursorBench bench;
  // Three records, record 2 deleted.
  bench.CreateTable("refs", CursorTableParams(true), 3, {2});
  auto cursor = bench.OpenCursor("refs");

  TIndexDesc index;
  cursor->GetIndexDescriptor(1, index);
  EXPECT_EQ(index.Name(), "ByTitle");
  // kNoIndex yields an empty descriptor with no name and no fields.
  cursor->GetIndexDescriptor(kNoIndex, index);
  EXPECT_EQ(index.Name(), "");
  EXPECT_EQ(index.FieldCount(), 0);
  std::array<std::uint16_t, kMaxKeyFields> keys{};
  // Key field numbers are filled from the front, and a 0 ends the list: fields 2 and 4 here.
  cursor->GetIndexKeyInfo(kSysTextSlot, keys);
  EXPECT_EQ(keys[0], 2);
  EXPECT_EQ(keys[1], 4);
  EXPECT_EQ(keys[2], 0);
  EXPECT_FALSE(cursor->HasInternalPrimaryIndex());

  EXPECT_EQ(cursor->GetFieldCount(), 5);
  EXPECT_EQ(cursor->GetBlobFieldCount(), 2);
  EXPECT_EQ(cursor->GetRecordSize(), cursor->Table->DataFile().GetRecordSize());
  // The physical count includes deleted record 2. The active count leaves it out.
  EXPECT_EQ(cursor->GetPhysicalRecordCount(), 3);  // the deleted record counts
  EXPECT_EQ(cursor->GetActiveRecordCount(), 2);

  // The setters change exactly what the matching getters report.
  cursor->SetInternalPrimaryIndex(true);
  EXPECT_TRUE(cursor->HasInternalPrimaryIndex());
  cursor->SetIndexCount(0);
  EXPECT_EQ(cursor->GetIndexCount(), 0);
}

TEST(DataCursorFields, VisibleRunLengthInPhysicalOrder) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 8);
  auto cursor = bench.OpenCursor("refs");
  cursor->IndexNumber = kNoIndex;
  TRecordsBitmap& visible = *cursor->ViewBitmap;
  // Records 1 to 8 are all visible except 5.
  visible.SetRecordCount(8);
  for (int n : {1, 2, 3, 4, 6, 7, 8}) visible.SetBit(n);

  const struct {
    std::int32_t current;
    std::int32_t count;
    int direction;
    std::int32_t run;
  } cases[] = {
      {1, 10, 1, 4},   // stops before the gap at 5
      {2, 2, 1, 2},    // capped at count
      {6, 10, 1, 3},   // the bitmap's end
      {8, 10, 1, 1},
      {4, 10, -1, 4},  // down to record 1
      {7, 10, 0, 2},   // any other direction is backward
      {3, 0, 1, 0},
  };
  // Counts consecutive visible records from the current one, in the given direction, capped at
  // count. From 1 forward: 1, 2, 3, 4, then the gap at 5. From 6 forward: 6, 7, 8, then the bitmap
  // ends.
  for (const auto& c : cases) {
    cursor->CurrentRecordNumber = c.current;
    EXPECT_EQ(cursor->VisibleRunLength(c.count, c.direction), c.run) << c.current << " " << c.direction;
  }
  // Index order leaves the count to the index pages.
  cursor->IndexNumber = 1;
  cursor->CurrentRecordNumber = 1;
  EXPECT_EQ(cursor->VisibleRunLength(10, 1), 1);
}

}  // namespace
}  // namespace molvex
