// Cursor navigation: keys, index selection, positioning, finds, ranges,
// counts and refresh, on tables filled by the cursor bench.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {
namespace data_cursor_navigation_test {

using namespace molvex;

constexpr std::uint16_t kGerman = 0x0407;

// Name (string 20, field 1), Number (integer, field 2).
struct TNameTable {
  std::vector<TFieldDesc> Fields;
  TTableCreateParams Params;
};

// An internal primary index and the secondary indexes given as (name,
// fields, unique, descending fields, no counts).
struct TIndexPlan {
  std::string Name;
  std::vector<std::uint16_t> Fields;
  bool Unique = false;
  std::vector<bool> Descending = {};
  bool NoCounts = false;
  bool DescendingIndex = false;
};

// Builds a table of Name then Number and one secondary index descriptor per plan. The key length
// starts at 4 for a record id unless the index is unique, and adds each field's key size plus one
// null byte. So ByName on field 1, non-unique, gives 4 + 21 + 1 = 26, and a unique index on fields
// 1 and 2 gives 22 + 5 = 27, as the tests assert.
TNameTable NameTable(std::uint16_t language, const std::vector<TIndexPlan>& indexes) {
  TNameTable t;
  // Field numbers are passed as 0; plans and FieldDesc calls refer to the fields by their 1-based
  // position in this list.
  t.Fields = {MakeField(0, "Name", dtString, 20), MakeField(0, "Number", dtInteger)};
  // Offsets are laid out before Params takes the fields, so the table and FieldKeySize below see
  // the same layout.
  LayOutFields(t.Fields);
  t.Params.LanguageId = language;
  t.Params.Fields = t.Fields;
  for (const TIndexPlan& plan : indexes) {
    TIndexDesc d;
    d.SetName(plan.Name);
    d.SetUnique(plan.Unique);
    // A unique index needs no record id to tell entries apart, so only non-unique keys reserve the
    // 4 trailing id bytes.
    std::uint32_t length = plan.Unique ? 0 : 4;
    for (std::size_t i = 0; i < plan.Fields.size(); ++i) {
      d.SetFieldNumber(static_cast<int>(i), plan.Fields[i]);
      // plan.Fields holds 1-based field numbers, hence the minus one; the extra byte is the null
      // byte that leads each part.
      length += FieldKeySize(t.Fields[plan.Fields[i] - 1]) + 1;
      // A Descending list shorter than Fields leaves the remaining parts with the descriptor's
      // default direction.
      if (i < plan.Descending.size()) d.SetFieldDescending(static_cast<int>(i), plan.Descending[i]);
    }
    d.SetFieldCount(static_cast<std::uint8_t>(plan.Fields.size()));
    d.SetKeyLength(static_cast<std::uint16_t>(length));
    d.SetNoCounts(plan.NoCounts);
    d.SetDescending(plan.DescendingIndex);
    t.Params.SecondaryIndexes.push_back(d);
  }
  return t;
}

// One record's values; Rows hands row n-1 to record n.
struct TRow {
  std::string Name;
  std::int32_t Number;
};

// Returns the filler that the bench calls once per record with a 1-based record number n, which
// must lie within rows. The lambda copies the fields and rows, so it stays usable after the
// caller's vectors go away.
TRecordFiller Rows(const TNameTable& t, const std::vector<TRow>& rows) {
  return [fields = t.Fields, rows](std::uint8_t* record, int n) {
    PutString(fields[0], record, rows[std::size_t(n - 1)].Name);
    PutInteger(fields[1], record, rows[std::size_t(n - 1)].Number);
  };
}

// Reads Name from the current record. The byte at the field offset is the null flag (zeroing it
// makes the field null, as the key test shows), so the text starts one byte later and is read up
// to its terminating zero.
std::string NameOf(TDataCursor& c) {
  const TFieldDesc& f = c.FieldDesc(1);
  return std::string(reinterpret_cast<const char*>(c.CurrentRecord->GetBuffer() + f.FieldOffset() + 1));
}

// Number sits after the same one-byte flag, as a little-endian 32-bit integer.
std::int32_t NumberOf(TDataCursor& c) {
  return GetLEInt32(c.CurrentRecord->GetBuffer() + c.FieldDesc(2).FieldOffset() + 1);
}

// A record buffer with the given values, for keys built from records.
std::vector<std::uint8_t> RecordOf(TDataCursor& c, std::string_view name, std::int32_t number = 0) {
  // Zero-filled, so everything not written below, including the record id area, starts as zero.
  std::vector<std::uint8_t> r(c.RecordSize + 16u, 0);
  PutString(c.FieldDesc(1), r.data(), name);
  PutInteger(c.FieldDesc(2), r.data(), number);
  return r;
}

// A move as the record API makes it: inside the navigation section, the
// record read afterwards.
void Step(TDataCursor& c, std::int32_t n) {
  // Syncing comes before the navigation section opens, so the move starts from the table's current
  // state; the read afterwards is told whether the step went backwards.
  c.SyncWithTable();
  TNavigationSection section(c);
  c.Move(n);
  c.ReadCurrentRecord(n < 0);
}

class NavigationTest : public ::testing::Test {
 protected:
  // A fresh bench per test; tests that loop over cases make their own bench per case so each table
  // is created anew.
  TCursorBench Bench;
};

// --- Keys -------------------------------------------------------------------------

TEST_F(NavigationTest, KeysCarryNullBytesFieldBytesAndTheRecordId) {
  // A single record "Ab" numbered 7, under a non-unique index on Name.
  TNameTable t = NameTable(0, {{"ByName", {1}, false}});
  Bench.CreateTable("k", t.Params, 1, Rows(t, {{"Ab", 7}}));
  auto c = Bench.OpenCursor("k");
  c->SetIndexName("byname");  // names match without case
  ASSERT_EQ(c->IndexNumber, 1);
  // 1 null byte, 21 bytes for the 20-character string with its zero, then the 4-byte record id.
  ASSERT_EQ(c->KeySize, 1 + 21 + 4);
  // Filled with 0xAA so any byte written past KeySize would show.
  std::vector<std::uint8_t> key(kKeyBufferSize, 0xAA);
  // Built from the record the cursor holds after opening, the only one in the table.
  c->BuildKey(c->CurrentRecord->GetBuffer(), key.data());
  // A present field gets null byte 1.
  EXPECT_EQ(key[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.data() + 1)), "Ab");
  // Record id 1 as IntegerToKey writes it: sign bit flipped, big-endian.
  EXPECT_EQ(key[22], 0x80);
  EXPECT_EQ(key[25], 0x01);
  EXPECT_EQ(key[26], 0xAA) << "nothing beyond KeySize";
  // A null field: null byte 0, sorting before every value.
  auto nullRecord = RecordOf(*c, "");
  // Zeroing the flag byte at the field offset makes the Name field null.
  nullRecord[c->FieldDesc(1).FieldOffset()] = 0;
  std::vector<std::uint8_t> nullKey(kKeyBufferSize, 0);
  c->BuildKey(nullRecord.data(), nullKey.data());
  EXPECT_EQ(nullKey[0], 0);
  EXPECT_LT(c->CompareKeys(nullKey.data(), key.data(), c->KeySize), 0);
}

// Each case creates a fresh table with a unique index on Name then Number. Both records carry
// number 5 and a unique key has no record id, so the result is decided by the name part alone.
// That is why two names that collate equal give exactly 0.
TEST_F(NavigationTest, CompareKeysFollowsLanguageAndDirection) {
  struct TCase {
    const char* name;
    std::uint16_t language;
    bool descendingField;
    const char* a;
    const char* b;
    int expected;  // CompareKeys(a, b) over the name part
  };
  // Bytewise, "Z" sorts before "a" because uppercase ASCII comes first; the collation reverses
  // that, and a descending field flips either result.
  const TCase cases[] = {
      {"bytes", 0, false, "Z", "a", -1},
      {"bytes, descending field", 0, true, "Z", "a", 1},
      {"collation", kGerman, false, "Z", "a", 1},
      {"collation ignores accents", kGerman, false, "Muller", "Müller", 0},
      {"collation, descending field", kGerman, true, "b", "a", -1},
      {"code points past a byte", 0, false, "\xC3\xBC", "z", 1},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.name);
    TCursorBench bench;
    TNameTable t = NameTable(k.language, {{"ByName", {1, 2}, true, {k.descendingField, false}}});
    bench.CreateTable("c", t.Params);
    auto c = bench.OpenCursor("c");
    c->SetIndexName("ByName");
    std::vector<std::uint8_t> a(kKeyBufferSize), b(kKeyBufferSize);
    c->BuildKey(RecordOf(*c, k.a, 5).data(), a.data());
    c->BuildKey(RecordOf(*c, k.b, 5).data(), b.data());
    // The expected value is compared exactly, so CompareKeys must return -1, 0 or 1, not just a
    // sign.
    EXPECT_EQ(c->CompareKeys(a.data(), b.data(), c->KeySize), k.expected);
  }
}

// The cursor compares keys from a table of the index's parts, as one run
// of bytes where every part compares bytewise in one direction; both give
// what the comparison from the field descriptors gives.
TEST_F(NavigationTest, CompareKeysFromThePartTableAgreesWithTheDescriptors) {
  struct TCase {
    const char* name;
    std::uint16_t language;
    std::vector<std::uint16_t> fields;
    std::vector<bool> descending;
    bool descendingIndex;
  };
  const TCase cases[] = {
      {"integer", kGerman, {2}, {false}, false},
      {"integer, descending field", kGerman, {2}, {true}, false},
      {"integer, descending index", kGerman, {2}, {false}, true},
      {"integer, both descending", kGerman, {2}, {true}, true},
      {"integer then text", kGerman, {2, 1}, {false, false}, false},
      {"text then descending integer", kGerman, {1, 2}, {false, true}, false},
      {"descending text then integer", kGerman, {1, 2}, {true, false}, true},
      {"bytes, descending field", 0, {2, 1}, {true, false}, false},
  };
  // Rows with shared numbers, names differing only in case or accent, and an empty name, so ties
  // fall through to later parts.
  const TRow rows[] = {{"b", 5}, {"a", 5}, {"B", -3}, {"Müller", 5}, {"Muller", 0}, {"", -3}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.name);
    TCursorBench bench;
    // A non-unique index, so every key ends in a record id.
    TNameTable t = NameTable(k.language, {{"Ix", k.fields, false, k.descending, false, k.descendingIndex}});
    bench.CreateTable("p", t.Params);
    auto c = bench.OpenCursor("p");
    c->SetIndexName("Ix");
    ASSERT_TRUE(c->KeyPartsValid);
    std::vector<std::vector<std::uint8_t>> keys;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      std::vector<std::uint8_t> record = RecordOf(*c, rows[i].Name, rows[i].Number);
      // Record ids alternate 1 and 2, so keys equal in every field still differ in their last
      // part.
      TDataCursor::SetRecordId(record.data(), std::int32_t(i % 2) + 1);
      keys.emplace_back(kKeyBufferSize, 0);
      c->BuildKey(record.data(), keys.back().data());
    }
    for (const auto& a : keys) {
      for (const auto& b : keys) {
        // Forcing KeyPartsValid on and off runs the part-table path and the descriptor path on the
        // same pair of keys.
        c->KeyPartsValid = true;
        const int fast = c->CompareKeys(a.data(), b.data(), c->KeySize);
        c->KeyPartsValid = false;
        const int slow = c->CompareKeys(a.data(), b.data(), c->KeySize);
        ASSERT_EQ(fast, slow);
        // A partial length, as searches on leading fields compare.
        c->KeyPartsValid = true;
        // Three bytes cover the first part's null byte and two of its value bytes, so the
        // part-table path must stop inside a part.
        const int fastPart = c->CompareKeys(a.data(), b.data(), 3);
        c->KeyPartsValid = false;
        ASSERT_EQ(fastPart, c->CompareKeys(a.data(), b.data(), 3));
      }
    }
    // The bytewise path is taken exactly where no part needs the collation
    // or a direction of its own.
    const bool text = k.language != 0 && std::find(k.fields.begin(), k.fields.end(), 1) != k.fields.end();
    // A descending field needs its own direction only when the whole index is ascending. For
    // example, "integer, both descending" is still bytewise, while "bytes, descending field" is
    // not.
    const bool ownDirection = !k.descendingIndex && std::find(k.descending.begin(), k.descending.end(), true) !=
                                                        k.descending.end();
    EXPECT_EQ(c->KeyBytewise != 0, !text && !ownDirection);
  }
}

TEST_F(NavigationTest, FillsOpenEveryPartInTheIndexOrder) {
  // Unique on Name then Number under the collation, so the key is 27 bytes with no record id.
  TNameTable t = NameTable(kGerman, {{"ByName", {1, 2}, true}});
  Bench.CreateTable("f", t.Params);
  auto c = Bench.OpenCursor("f");
  c->SetIndexName("ByName");
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);
  c->BuildKey(RecordOf(*c, "M", 3).data(), key.data());
  std::vector<std::uint8_t> high = key;
  // A string of 20 characters keeps 21 key bytes (its terminating zero).
  ASSERT_EQ(c->KeySize, 1 + 21 + 1 + 4);
  // Fills from byte 22, the Number part, leaving the null byte and the 21 name bytes before it as
  // built.
  c->FillKeyHigh(high.data(), 1 + 21);
  // The number part is 0xFF throughout; the text before it is untouched.
  EXPECT_EQ(high[22], 0xFF);
  EXPECT_EQ(high[26], 0xFF);
  EXPECT_EQ(high[1], 'M');
  std::vector<std::uint8_t> text = key;
  // Fills from byte 2, just after the null byte and "M", so only the rest of the name part
  // changes.
  c->FillKeyHigh(text.data(), 2);
  // After "M": U+FFFF six times (18 bytes), two zero bytes left over.
  EXPECT_EQ(std::vector<std::uint8_t>(text.begin() + 2, text.begin() + 5), (std::vector<std::uint8_t>{0xEF, 0xBF, 0xBF}));
  EXPECT_EQ(text[19], 0xBF);
  EXPECT_EQ(text[20], 0);
  EXPECT_EQ(text[21], 0);
  // Every "M..." key lies between the two fills.
  std::vector<std::uint8_t> low = key;
  // The low fill from the same offset bounds "M..." keys from below.
  c->FillKeyLow(low.data(), 2);
  std::vector<std::uint8_t> mid(kKeyBufferSize);
  c->BuildKey(RecordOf(*c, "Müller", -5).data(), mid.data());
  EXPECT_LT(c->CompareKeys(low.data(), mid.data(), c->KeySize), 0);
  // The high fill still sorts above "Müller" under the collation, so a range built this way takes
  // in accented names.
  EXPECT_GT(c->CompareKeys(text.data(), mid.data(), c->KeySize), 0);
  std::vector<std::uint8_t> lowest(kKeyBufferSize), highest(kKeyBufferSize);
  // LowestKey and HighestKey bound every key of the index, whatever its values.
  c->LowestKey(lowest.data());
  c->HighestKey(highest.data());
  EXPECT_LT(c->CompareKeys(lowest.data(), mid.data(), c->KeySize), 0);
  EXPECT_GT(c->CompareKeys(highest.data(), mid.data(), c->KeySize), 0);
}

// A collated text index filled and searched past the point where the
// cursors compare ASCII keys through tables instead of ICU: the index walks
// in ICU's order (checked by ICU itself) and every name is found, with
// names of plain ASCII, accented letters and combining marks mixed.
TEST_F(NavigationTest, ATextIndexFilledPastTheAsciiTablesKeepsTheCollatorsOrder) {
  // Swedish: "a" and a combining ring are "å", a letter after "z".
  constexpr std::uint16_t kSwedish = 0x041D;
  // Units mixed into names: plain ASCII in both cases, spaces and punctuation, digits, accented
  // and combining sequences.
  const char* const units[] = {"ka", "Lo", "mi", "N", "s\xC3\xA9", "b\xC3\xB6", " ", "-", "1",
                               "a\xCC\x8A", "l\xC2\xB7", "Ka", "lo", "z"};
  // A fixed seed keeps the 3000 names the same on each run.
  std::mt19937 random(7);
  std::vector<TRow> rows;
  for (int i = 1; i <= 3000; ++i) {
    std::string name;
    for (int k = 1 + int(random() % 4); k > 0; --k) name += units[random() % std::size(units)];
    // Names are cut to 20 bytes, the width of the Name field.
    rows.push_back({name.substr(0, 20), i});
  }
  TNameTable t = NameTable(kSwedish, {{"ByName", {1}, false}});
  Bench.CreateTable("t", t.Params, int(rows.size()), Rows(t, rows));
  auto c = Bench.OpenCursor("t");
  c->SetIndexName("ByName");
  std::vector<std::uint8_t> out(c->RecordSize);
  for (const TRow& row : rows) {
    // A whole-value find (partial length 0) must succeed for every inserted name.
    ASSERT_TRUE(c->Find(false, RecordOf(*c, row.Name).data(), out.data(), 0, false, 0)) << row.Name;
    // Duplicates exist, so the found record may be another row; it must still compare equal under
    // the collator with the key's case setting.
    EXPECT_EQ(LocaleCompareStrings(kSwedish, 0, NameOf(*c), row.Name, 0, c->KeyCaseInsensitive), 0) << row.Name;
  }
  EXPECT_NE(c->KeyAscii, nullptr) << "the finds compared through the tables";
  std::string prior;
  int seen = 0;
  c->SetToBegin();
  // Step keeps the read record in step with each move, so NameOf sees each record in index order.
  for (Step(*c, 1); !c->Eof; Step(*c, 1)) {
    const std::string name = NameOf(*c);
    if (seen++ > 0) {
      ASSERT_LE(LocaleCompareStrings(kSwedish, 0, prior, name, 0, c->KeyCaseInsensitive), 0) << prior << " | " << name;
    }
    prior = name;
  }
  // Every row is visited exactly once.
  EXPECT_EQ(seen, int(rows.size()));
}

// --- Positioning ------------------------------------------------------------------

TEST_F(NavigationTest, EmptyTableHasNoRecordAtEitherEnd) {
  TNameTable t = NameTable(0, {{"ByName", {1}, false}});
  Bench.CreateTable("e", t.Params);
  auto c = Bench.OpenCursor("e");
  // Checked both in physical order and under the secondary index.
  for (std::uint8_t index : {kNoIndex, std::uint8_t{1}}) {
    c->SetIndexNumber(index);
    for (int end = 0; end < 2; ++end) {
      end == 0 ? c->SetToBegin() : c->SetToEnd();
      EXPECT_TRUE(c->Bof && c->Eof);
      EXPECT_EQ(c->GetRecordCount(), 0);
      EXPECT_EQ(c->GetSequenceNumber(), 0);
      EXPECT_EQ(c->GetCurrentRecordNumber(), 0);
    }
    // Positioning to a record number fails when there is no record.
    EXPECT_FALSE(c->SetToRecordNumber(1));
  }
}

TEST_F(NavigationTest, BeginParksBeforeTheFirstRecordInBothOrders) {
  TNameTable t = NameTable(0, {{"ByName", {1}, false}});
  // Records 1, 2, 3 hold C, A, B, so by name the order is A (2), B (3), C (1).
  Bench.CreateTable("b", t.Params, 3, Rows(t, {{"C", 1}, {"A", 2}, {"B", 3}}));
  auto c = Bench.OpenCursor("b");
  // Physical order first (the table has only the internal primary index).
  ASSERT_TRUE(c->IsPhysicalOrder());
  struct TOrder {
    std::uint8_t index;
    std::int32_t first;
    std::int32_t last;
  };
  // Index 0 is physical order, first 1 and last 3; index 1 is by name, first 2 and last 1.
  for (const TOrder& o : {TOrder{0, 1, 3}, TOrder{1, 2, 1}}) {
    SCOPED_TRACE(int(o.index));
    c->SetIndexNumber(o.index);
    c->SetToBegin();
    EXPECT_TRUE(c->Bof);
    EXPECT_FALSE(c->Eof);
    // After SetToBegin the cursor reports Bof, yet the first record already counts as current.
    EXPECT_EQ(c->GetCurrentRecordNumber(), o.first);
    c->Move(1);
    EXPECT_FALSE(c->Bof);
    EXPECT_EQ(c->GetCurrentRecordNumber(), o.first);
    EXPECT_EQ(c->GetSequenceNumber(), 1);
    // Moving past the end stops at Eof with the last record still current and its sequence number
    // 3.
    c->Move(5);
    EXPECT_TRUE(c->Eof);
    EXPECT_EQ(c->GetCurrentRecordNumber(), o.last);
    EXPECT_EQ(c->GetSequenceNumber(), 3);
    c->SetToEnd();
    EXPECT_TRUE(c->Eof);
    c->Move(-1);
    EXPECT_FALSE(c->Eof);
    EXPECT_EQ(c->GetCurrentRecordNumber(), o.last);
    EXPECT_EQ(c->GetRecordCount(), 3);
    // Record numbers here are positions in the current order: 0 parks at Bof, 4 at Eof, and 2
    // gives sequence number 2.
    EXPECT_FALSE(c->SetToRecordNumber(0));
    EXPECT_TRUE(c->Bof);
    EXPECT_FALSE(c->SetToRecordNumber(4));
    EXPECT_TRUE(c->Eof);
    EXPECT_TRUE(c->SetToRecordNumber(2));
    EXPECT_EQ(c->GetSequenceNumber(), 2);
  }
}

TEST_F(NavigationTest, PhysicalOrderSkipsDeletedRecords) {
  TNameTable t = NameTable(0, {});
  std::vector<TRow> rows;
  for (int i = 1; i <= 6; ++i) rows.push_back({"R" + std::to_string(i), i});
  // Records 1, 4 and 6 are deleted, leaving 2, 3 and 5.
  Bench.CreateTable("d", t.Params, 6, Rows(t, rows), {1, 4, 6});
  auto c = Bench.OpenCursor("d");
  EXPECT_EQ(c->GetRecordCount(), 3);
  std::vector<std::int32_t> seen;
  c->SetToBegin();
  for (c->Move(1); !c->Eof; c->Move(1)) seen.push_back(c->GetCurrentRecordNumber());
  EXPECT_EQ(seen, (std::vector<std::int32_t>{2, 3, 5}));
  // Record 4 is deleted, so the cursor lands on the next live record, 5, third in sequence.
  c->MoveToPhysicalRecord(4);
  EXPECT_EQ(c->GetCurrentRecordNumber(), 5);
  EXPECT_EQ(c->GetSequenceNumber(), 3);
  // A record number past the table leaves the cursor where it was.
  c->MoveToPhysicalRecord(99);
  EXPECT_EQ(c->GetCurrentRecordNumber(), 5);
  EXPECT_EQ(c->GetBookmarkSize(), 4);
}

TEST_F(NavigationTest, FindOnNonUniqueAndUniqueIndexes) {
  TNameTable t = NameTable(0, {{"ByName", {1}, false}, {"Unique", {1, 2}, true}});
  // Records B, A, C, B numbered 1 to 4; by name the order is A (2), B (1), B (4), C (3).
  Bench.CreateTable("f", t.Params, 4, Rows(t, {{"B", 1}, {"A", 2}, {"C", 3}, {"B", 4}}));
  auto c = Bench.OpenCursor("f");
  c->SetIndexName("ByName");
  struct TCase {
    const char* name;
    const char* value;
    std::uint8_t partialLength;
    bool found;
    std::int32_t record;
  };
  const TCase cases[] = {
      {"whole value: the lower record id", "B", 0, true, 1},
      {"one leading character", "BX", 1, true, 1},
      {"missing: the nearest key", "BB", 0, false, 3},
      {"beyond the last key", "D", 0, false, 3},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::uint8_t> out(c->RecordSize);
    const bool found = c->Find(false, RecordOf(*c, k.value).data(), out.data(), k.partialLength, false, 0);
    EXPECT_EQ(found, k.found);
    EXPECT_EQ(c->GetCurrentRecordNumber(), k.record);
    EXPECT_FALSE(c->Eof || c->Bof);
    // The out buffer receives a copy of the record made current.
    EXPECT_EQ(std::memcmp(out.data(), c->CurrentRecord->GetBuffer(), c->RecordSize), 0);
  }
  // A field count beyond the index's fields is taken as all of them.
  EXPECT_TRUE(c->Find(false, RecordOf(*c, "C").data(), nullptr, 0, false, 9));
  // A search text of exactly the partial length is a prefix: "B" finds
  // "Bo" of a table without a key "B".
  Bench.CreateTable("g", t.Params, 2, Rows(t, {{"Bo", 1}, {"Al", 2}}));
  auto g = Bench.OpenCursor("g");
  g->SetIndexName("ByName");
  EXPECT_TRUE(g->Find(false, RecordOf(*g, "B").data(), nullptr, 1, false, 0));
  EXPECT_EQ(g->GetCurrentRecordNumber(), 1);
  // With a length of 2 the zero after "B" takes part, so "Bo" no longer matches.
  EXPECT_FALSE(g->Find(false, RecordOf(*g, "B").data(), nullptr, 2, false, 0));

  c->SetIndexName("Unique");
  // The unique index's order is A 2, B 1, B 4, C 3.
  ASSERT_TRUE(c->Find(false, RecordOf(*c, "A", 2).data(), nullptr, 0, false, 0));
  EXPECT_FALSE(c->Find(false, RecordOf(*c, "B", 2).data(), nullptr, 0, false, 0));
  EXPECT_EQ(c->GetCurrentRecordNumber(), 2) << "a missing whole key keeps the position";
  // With the nearest flag, "B" 2 falls between B 1 and B 4 and lands on record 4.
  EXPECT_FALSE(c->Find(false, RecordOf(*c, "B", 2).data(), nullptr, 0, true, 0));
  EXPECT_EQ(c->GetCurrentRecordNumber(), 4) << "nearest: the next key";
  // The leading field alone.
  EXPECT_TRUE(c->Find(false, RecordOf(*c, "C", -1).data(), nullptr, 0, false, 1));
  EXPECT_EQ(c->GetCurrentRecordNumber(), 3);
  // Physical order has no keys.
  c->SetIndexNumber(kNoIndex);
  EXPECT_FALSE(c->Find(false, RecordOf(*c, "A").data(), nullptr, 0, true, 0));
}

TEST_F(NavigationTest, PartialLengthCountsCharactersUnderACollation) {
  TNameTable t = NameTable(kGerman, {{"ByName", {1}, false}});
  // Names in collated order: Maier, Mühle, Müller, Nagel.
  Bench.CreateTable("g", t.Params, 4, Rows(t, {{"Maier", 1}, {"Mühle", 2}, {"Müller", 3}, {"Nagel", 4}}));
  auto c = Bench.OpenCursor("g");
  c->SetIndexName("ByName");
  // A partial length of 2 counts characters, so "Mü" is compared and the first key with that
  // prefix is Mühle.
  ASSERT_TRUE(c->Find(false, RecordOf(*c, "Müller").data(), nullptr, 2, false, 0));
  EXPECT_EQ(NameOf(*c), "Mühle");
  // "ü" takes two bytes: a count of 2 must not end inside it.
  EXPECT_TRUE(c->Find(false, RecordOf(*c, "Müx").data(), nullptr, 2, false, 0));
  EXPECT_EQ(NameOf(*c), "Mühle");
  // No name starts "Mx"; the cursor moves to the next key, Nagel.
  EXPECT_FALSE(c->Find(false, RecordOf(*c, "Mx").data(), nullptr, 2, false, 0));
  EXPECT_EQ(NameOf(*c), "Nagel");
}

// --- Ranges -----------------------------------------------------------------------

TEST_F(NavigationTest, StepsAfterAFindStartFromTheFoundKeyWhenItsLeafChanged) {
  // A find keeps only the found entry, not its leaf: a step afterwards
  // must find the key again when another cursor changed the leaf.
  TNameTable t = NameTable(0, {{"ByName", {1}, false}});
  // Records A, C, E, G numbered 1 to 4; the second cursor appends B, D and F as records 5 to 7.
  Bench.CreateTable("s", t.Params, 4, Rows(t, {{"A", 1}, {"C", 2}, {"E", 3}, {"G", 4}}));
  auto c = Bench.OpenCursor("s");
  auto writer = Bench.OpenCursor("s");
  c->SetIndexName("ByName");
  ASSERT_TRUE(c->Find(false, RecordOf(*c, "E").data(), nullptr, 0, false, 0));
  EXPECT_EQ(c->GetCurrentRecordNumber(), 3);
  for (const char* name : {"B", "D", "F"}) {
    std::vector<std::uint8_t> row = RecordOf(*writer, name);
    writer->AppendRecord(row.data(), false);
  }
  std::vector<std::int32_t> seen;
  for (std::int32_t step : {1, -1, -1, -1}) {
    // Plain Move, with no sync, still sees the writer's records between the found key and its
    // neighbours.
    c->Move(step);
    seen.push_back(c->GetCurrentRecordNumber());
  }
  // F (7), back to E (3), D (6), C (2).
  EXPECT_EQ(seen, (std::vector<std::int32_t>{7, 3, 6, 2}));
  // A find and a step backwards from it, then the first record.
  ASSERT_TRUE(c->Find(false, RecordOf(*c, "B").data(), nullptr, 0, false, 0));
  // B is record 5; one step back is A (1), and one more parks at Bof.
  c->Move(-1);
  EXPECT_EQ(c->GetCurrentRecordNumber(), 1);
  c->Move(-1);
  EXPECT_TRUE(c->Bof);
}

TEST_F(NavigationTest, RangesOverLeadingFieldsAreInclusive) {
  // Unique on Name then Number under the collation, so equal names sort by ascending number.
  TNameTable t = NameTable(kGerman, {{"ByNameNumber", {1, 2}, true}});
  std::vector<TRow> rows = {{"L", 1}, {"M", 9}, {"M", -3}, {"Nora", 0}, {"P", 100}, {"P", -100}, {"Q", 5}, {"Pa", 1}};
  Bench.CreateTable("r", t.Params, static_cast<int>(rows.size()), Rows(t, rows));
  auto c = Bench.OpenCursor("r");
  c->SetIndexName("ByNameNumber");
  // Start and end each compare only the leading field, so "M" takes in both M rows and "P" both P
  // rows but not "Pa"; that gives 5.
  c->SetRange(false, RecordOf(*c, "M").data(), 1, RecordOf(*c, "P").data(), 1);
  EXPECT_EQ(c->GetRecordCount(), 5);
  std::vector<std::pair<std::string, std::int32_t>> seen;
  c->SetToBegin();
  for (Step(*c, 1); !c->Eof; Step(*c, 1)) {
    seen.emplace_back(NameOf(*c), NumberOf(*c));
    // Sequence numbers inside a range count from the range's start.
    EXPECT_EQ(c->GetSequenceNumber(), static_cast<std::int32_t>(seen.size()));
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int32_t>>{
                      {"M", -3}, {"M", 9}, {"Nora", 0}, {"P", -100}, {"P", 100}}));
  EXPECT_TRUE(c->SetToRecordNumber(5));
  EXPECT_EQ(NameOf(*c), "P");
  EXPECT_FALSE(c->SetToRecordNumber(6));
  // A key outside the range goes to its nearest end.
  EXPECT_FALSE(c->Find(false, RecordOf(*c, "A", 0).data(), nullptr, 0, true, 0));
  EXPECT_EQ(NameOf(*c), "M");

  // Start above end: empty.
  c->SetRange(false, RecordOf(*c, "P").data(), 1, RecordOf(*c, "M").data(), 1);
  EXPECT_EQ(c->GetRecordCount(), 0);
  EXPECT_TRUE(c->Bof && c->Eof);
  // No end: from the start on.
  c->SetRange(false, RecordOf(*c, "Nora").data(), 0, nullptr, 1);
  EXPECT_EQ(c->GetRecordCount(), 5);
  c->SetToEnd();
  EXPECT_EQ(NameOf(*c), "Q");
  // No start: up to the end.
  c->SetRange(false, nullptr, 1, RecordOf(*c, "L").data(), 0);
  EXPECT_EQ(c->GetRecordCount(), 1);
  // Clearing the range restores all 8 records.
  c->ResetRange();
  EXPECT_EQ(c->GetRecordCount(), 8);
}

TEST_F(NavigationTest, IndexSelectionKeepsOrClearsTheRange) {
  TNameTable t = NameTable(0, {{"ByName", {1}, false}, {"ByNumber", {2}, false}});
  // By name the order is A (1), B (2), C (3); by number it is C (3), B (2), A (1).
  Bench.CreateTable("s", t.Params, 3, Rows(t, {{"A", 3}, {"B", 2}, {"C", 1}}));
  auto c = Bench.OpenCursor("s");
  c->SetIndexName("ByName");
  c->SetRange(false, RecordOf(*c, "B").data(), 1, RecordOf(*c, "C").data(), 1);
  c->SetToBegin();
  c->Move(1);
  // The same index under another case keeps the range.
  c->SetIndexName("BYNAME");
  EXPECT_TRUE(c->RangeActive);
  EXPECT_EQ(c->GetRecordCount(), 2);
  // Switching to a different index clears the range; record 2 is second by number as well.
  c->SetIndexName("ByNumber");
  EXPECT_FALSE(c->RangeActive);
  EXPECT_EQ(c->GetCurrentRecordNumber(), 2) << "the record stays current";
  EXPECT_EQ(c->GetSequenceNumber(), 2);
  c->SetIndexName("ByName");
  c->SetRange(false, RecordOf(*c, "B").data(), 1, RecordOf(*c, "C").data(), 1);
  // An unknown name throws; the range is cleared even though index 1 stays selected.
  try {
    c->SetIndexName("Nowhere");
    FAIL() << "no error";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_INVALIDINDEXNAME);
    EXPECT_EQ(e.IndexName(), "Nowhere");
  }
  EXPECT_FALSE(c->RangeActive);
  EXPECT_EQ(c->IndexNumber, 1);
  EXPECT_EQ(c->GetRecordCount(), 3);
}

TEST_F(NavigationTest, CloneTakesIndexRangeAndRecord) {
  TNameTable t = NameTable(0, {{"ByName", {1}, false}});
  // Records D, C, B, A numbered 1 to 4; the range B to D holds B, C and D, and two steps from its
  // start reach C, record 2.
  Bench.CreateTable("cl", t.Params, 4, Rows(t, {{"D", 1}, {"C", 2}, {"B", 3}, {"A", 4}}));
  auto c = Bench.OpenCursor("cl");
  c->SetIndexName("ByName");
  c->SetRange(false, RecordOf(*c, "B").data(), 1, RecordOf(*c, "D").data(), 1);
  c->SetToBegin();
  Step(*c, 2);
  auto clone = c->Clone();
  EXPECT_EQ(clone->IndexName, "ByName");
  EXPECT_TRUE(clone->RangeActive);
  EXPECT_EQ(clone->GetRecordCount(), 3);
  EXPECT_EQ(clone->GetCurrentRecordNumber(), 2);
  EXPECT_EQ(NameOf(*clone), "C");
}

// --- Other sessions ---------------------------------------------------------------

TEST_F(NavigationTest, AppendsOfAnotherSessionShowAtTheNextPositioningUnderStrictChangeDetection) {
  TNameTable t = NameTable(0, {{"ByName", {1}, false}});
  // Records B, D, F numbered 1 to 3.
  Bench.CreateTable("o", t.Params, 3, Rows(t, {{"B", 1}, {"D", 2}, {"F", 3}}));
  // Every positioning looks at the files' change counters (otherwise only a
  // read from disk does, and this cursor has everything cached).
  Bench.Session.SetStrictChangeDetection(true);
  // Run once under the name index and once in physical order, each with a new cursor.
  for (std::uint8_t index : {std::uint8_t{1}, kNoIndex}) {
    SCOPED_TRACE(int(index));
    auto c = Bench.OpenCursor("o");
    c->SetIndexNumber(index);
    c->SetToBegin();
    Step(*c, 2);
    ASSERT_EQ(NameOf(*c), "D");
    Bench.AppendRecords("o", 2, Rows(t, {{}, {}, {}, {"A", 4}, {"E", 5}, {"A", 6}, {"E", 7}}));
    Step(*c, 1);
    // By name the newly appended E follows D; in physical order the next record is still F.
    EXPECT_EQ(NameOf(*c), index == 1 ? "E" : "F");
    EXPECT_EQ(c->GetRecordCount(), index == 1 ? 5 : 7);
    // Stepping back reaches D again in both orders.
    Step(*c, -1);
    EXPECT_EQ(NameOf(*c), "D") << "the record stayed current";
  }
}

// --- Randomised against a sorted list ---------------------------------------------

struct TOracleRow {
  std::string Name;
  std::int32_t Number;
  // The row's 1-based record number, also its record id in the index.
  std::int32_t Record;
};

// Builds count rows with random names of 0 to 3 pieces and numbers from -25 to 24, under a
// non-unique index on Name ascending then Number descending, with or without key counts. The
// stable-sorted list is the expected order. It checks a full forward walk with sequence numbers, a
// full backward walk, 200 random SetToRecordNumber positions, and nearest finds on both fields.
void CheckAgainstOracle(TCursorBench& bench, std::uint16_t language, bool noCounts, int count, unsigned seed) {
  TNameTable t = NameTable(language, {{"Mixed", {1, 2}, false, {false, true}, noCounts}});
  std::mt19937 random(seed);
  const std::vector<std::string> pieces = {"a", "B", "ä", "Ö", "z", "ß", "é", "Z", "0", " ", "\xE2\x82\xAC"};
  std::vector<TRow> rows;
  for (int i = 0; i < count; ++i) {
    std::string name;
    // A length of 0 gives empty names, so empty keys are covered.
    const int length = int(random() % 4);
    for (int k = 0; k < length; ++k) name += pieces[random() % pieces.size()];
    rows.push_back({name, std::int32_t(random() % 50) - 25});
  }
  bench.CreateTable("rand", t.Params, count, Rows(t, rows));
  auto c = bench.OpenCursor("rand");
  c->SetIndexName("Mixed");

  std::vector<TOracleRow> oracle;
  for (int i = 0; i < count; ++i) oracle.push_back({rows[std::size_t(i)].Name, rows[std::size_t(i)].Number, i + 1});
  auto compareNames = [language](const std::string& a, const std::string& b) {
    // With no language, std::string comparison orders bytes like memcmp; otherwise the collator
    // decides, case-sensitively.
    return language == 0 ? (a < b ? -1 : (a == b ? 0 : 1)) : LocaleCompareStrings(language, 0, a, b, 0, false);
  };
  // Name ascending, number descending, record id (= record number) last.
  auto less = [&](const TOracleRow& a, const TOracleRow& b) {
    const int n = compareNames(a.Name, b.Name);
    if (n != 0) return n < 0;
    if (a.Number != b.Number) return a.Number > b.Number;
    return a.Record < b.Record;
  };
  std::stable_sort(oracle.begin(), oracle.end(), less);

  ASSERT_EQ(c->GetRecordCount(), count);
  c->SetToBegin();
  for (int i = 0; i < count; ++i) {
    c->Move(1);
    ASSERT_EQ(c->GetCurrentRecordNumber(), oracle[std::size_t(i)].Record) << "forward at " << i;
    ASSERT_EQ(c->GetSequenceNumber(), i + 1);
  }
  c->Move(1);
  EXPECT_TRUE(c->Eof);
  // From after the last record the first step back lands on it.
  for (int i = count - 1; i >= 0; --i) {
    c->Move(-1);
    ASSERT_EQ(c->GetCurrentRecordNumber(), oracle[std::size_t(i)].Record) << "backward at " << i;
  }
  for (int probe = 0; probe < 200; ++probe) {
    // A random 1-based position from 1 to count.
    const std::int32_t n = std::int32_t(random() % std::uint32_t(count)) + 1;
    ASSERT_TRUE(c->SetToRecordNumber(n));
    ASSERT_EQ(c->GetCurrentRecordNumber(), oracle[std::size_t(n - 1)].Record) << "position " << n;
    // The nearest key at or after a name and number.
    TOracleRow wanted{rows[random() % rows.size()].Name + (probe % 2 ? "a" : ""), std::int32_t(random() % 50) - 25, 0};
    // Field count 2 compares name and number only, so the record id plays no part.
    c->Find(false, RecordOf(*c, wanted.Name, wanted.Number).data(), nullptr, 0, true, 2);
    // Record 0 sorts before every real id, so lower_bound finds the first row at or after the
    // wanted name and number.
    const auto at = std::lower_bound(oracle.begin(), oracle.end(), wanted, less);
    if (at == oracle.end()) {
      // Past every key the cursor stays on the last record, as a missing key beyond the end did in
      // the find test.
      ASSERT_EQ(c->GetCurrentRecordNumber(), oracle.back().Record);
    } else {
      ASSERT_EQ(c->GetCurrentRecordNumber(), at->Record) << "find " << wanted.Name << " " << wanted.Number;
      ASSERT_EQ(c->GetSequenceNumber(), std::int32_t(at - oracle.begin()) + 1);
    }
  }
}

// Bytewise order, 10000 rows, seed 7.
TEST_F(NavigationTest, RandomisedOrderMatchesSortedListInBytes) { CheckAgainstOracle(Bench, 0, false, 10000, 7); }

// Collated order with the German language, 10000 rows, seed 11.
TEST_F(NavigationTest, RandomisedOrderMatchesSortedListUnderGermanCollation) {
  CheckAgainstOracle(Bench, kGerman, false, 10000, 11);
}

// The index keeps no counts, yet sequence numbers and positioning by number must still match the
// sorted list.
TEST_F(NavigationTest, RandomisedSequenceNumbersWithoutKeyCounts) { CheckAgainstOracle(Bench, 0, true, 3000, 13); }

}  // namespace data_cursor_navigation_test
}  // namespace lumora::testing
