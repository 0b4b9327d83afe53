// Conditions served from indexes: what the optimiser marks, that served
// conditions read no record, the threshold, and the proof that a served
// filter selects exactly what record-by-record evaluation selects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/filter.h"
#include "engine/storage/index_header.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_token.h"
#include "engine/support/key_encoding.h"
#include "engine/support/language_names.h"
#include "engine/support/utf8_text.h"

namespace lumora::testing {
namespace data_cursor_conditions_test {

using namespace molvex;

// Language ids that RowTable stores as the table's LanguageId; 0 is the order the equivalence
// suite names "Binary".
constexpr std::uint16_t kGerman = 0x0407;
constexpr std::uint16_t kSpanish = 0x040A;
constexpr std::uint16_t kEnglish = 0x0409;

// Name (string 20, field 1), Number (integer, field 2), Year (smallint,
// field 3, never indexed).
struct TRow {
  // A field left as std::nullopt is never written by Fill, so the record holds it as null; Year is
  // always written, and with its default of 2000 "Year = 2000" holds for every row of kSmallRows.
  std::optional<std::string> Name;
  std::optional<std::int32_t> Number;
  std::int16_t Year = 2000;
};

// One single-field secondary index; Field is the 1-based field number, so 1 is Name and 2 is
// Number.
struct TIndexPlan {
  std::string Name;
  std::uint16_t Field;
  bool CaseInsensitive = false;
};

// Builds the three-field table, optionally with a text index on Name, and adds one secondary index
// per plan, each marked case-insensitive or not as the plan asks.
TTableCreateParams RowTable(std::uint16_t language, std::uint16_t sort, const std::vector<TIndexPlan>& indexes,
                           bool textIndexed = false) {
  TTableCreateParams p;
  p.Fields = {MakeField(0, "Name", dtString, 20), MakeField(0, "Number", dtInteger),
              MakeField(0, "Year", dtSmallInt)};
  LayOutFields(p.Fields);
  if (textIndexed) {
    // The text index covers field 1 (Name) only, so TEXTSEARCH conditions on Name are the only
    // ones it can serve.
    p.TextIndex = MakeIndexDesc(p.Fields, kSysTextName, {1}, false, kSysTextCompression);
    p.TextIndex.SetKeyLength(kSysTextKeyLength);
  }
  p.LanguageId = language;
  p.SortId = sort;
  for (const TIndexPlan& plan : indexes) {
    TIndexDesc d;
    d.SetName(plan.Name);
    d.SetFieldNumber(0, plan.Field);
    d.SetFieldCount(1);
    d.SetCaseInsensitive(plan.CaseInsensitive);
    // The key length follows the indexed field's key size, so a Number index and a Name index get
    // different lengths.
    d.SetKeyLength(static_cast<std::uint16_t>(FieldKeySize(p.Fields[plan.Field - 1]) + 1 + 4));
    p.SecondaryIndexes.push_back(d);
  }
  return p;
}

// Returns a filler the bench calls with 1-based record numbers, hence rows[n - 1]; fields and rows
// are captured by value so the filler outlives both p and the caller's vector.
TRecordFiller Fill(const TTableCreateParams& p, const std::vector<TRow>& rows) {
  return [fields = p.Fields, rows](std::uint8_t* record, int n) {
    const TRow& row = rows[std::size_t(n - 1)];
    if (row.Name) PutString(fields[0], record, *row.Name);
    if (row.Number) PutInteger(fields[1], record, *row.Number);
    PutSmallInt(fields[2], record, row.Year);
  };
}

// Case-sensitive and case-insensitive indexes on Name plus one on Number; Year is never indexed,
// so any Year condition must read records.
const std::vector<TIndexPlan> kAllIndexes = {{"ByName", 1}, {"ByNameNoCase", 1, true}, {"ByNumber", 2}};

// The visible record numbers in physical order.
std::vector<std::int32_t> VisibleSet(TDataCursor& c) {
  std::vector<std::int32_t> out;
  for (std::int32_t n = 1; n <= c.ViewBitmap->RecordCount(); ++n) {
    if (c.ViewBitmap->IsSet(n)) out.push_back(n);
  }
  return out;
}

// Adds and activates a filter in one step; the slot that
// ThresholdScansAConditionMatchingMostRecords varies as cost-based is always true here, so every
// filter added through this helper is cost-based.
TFilter* Add(TDataCursor& c, std::string_view text, bool caseInsensitive = false, bool noPartial = false) {
  TFilter* f = c.AddFilter({}, text, nullptr, true, false, true, true, caseInsensitive, noPartial);
  c.ActivateFilter(f);
  return f;
}

// Doubles every single quote inside the text, so it's becomes 'it''s' and any name can appear as a
// literal.
std::string Quote(std::string_view s) {
  std::string out = "'";
  for (char ch : s) {
    out += ch;
    if (ch == '\'') out += '\'';
  }
  return out + "'";
}

// Each Open creates a fresh table named c0, c1 and so on, so one test can open several tables on
// the same bench without their names colliding.
class ConditionsTest : public ::testing::Test {
 protected:
  // With textIndexed, Name is text indexed and its word keys are added
  // (the bench fills the other indexes only).
  std::unique_ptr<TDataCursor> Open(const std::vector<TIndexPlan>& indexes, const std::vector<TRow>& rows,
                                    std::uint16_t language = 0, std::uint16_t sort = 0, bool textIndexed = false) {
    const std::string name = "c" + std::to_string(tables_++);
    const TTableCreateParams p = RowTable(language, sort, indexes, textIndexed);
    Bench.CreateTable(name, p, int(rows.size()), Fill(p, rows));
    auto c = Bench.OpenCursor(name);
    // Reads every physical record, skips those that cannot be read or whose status is not 0, and
    // adds the Name words of the rest to the text index, releasing each record after use.
    if (textIndexed) {
      for (std::int32_t n = 1; n <= c->GetPhysicalRecordCount(); ++n) {
        TRecord* record = c->ReadRecord(n, false, false, false);
        if (record == nullptr) continue;
        if (record->GetStatus() == 0) c->IndexRecordText(record->GetBuffer());
        c->ReleaseRecord(record);
      }
    }
    return c;
  }
  TCursorBench Bench;

 private:
  int tables_ = 0;
};

// Record 3 has a null Name and record 4 a null Number; "Beta" and "BETA" differ only in case,
// which separates the two Name indexes.
const std::vector<TRow> kSmallRows = {
    {"alpha", 1}, {"Beta", 2}, {std::nullopt, 3}, {"gamma", std::nullopt}, {"BETA", 5}, {"delta", 6},
};

// Each filter must give its expected set at the full-index level without any change to
// FilterRecordReads, the proof that only keys were consulted.
TEST_F(ConditionsTest, ServedConditionsReadNoRecord) {
  struct TCase {
    std::string Text;
    std::vector<std::int32_t> Expected;
    std::uint8_t Level;
  };
  // Worked example for "Name < 'C'": in byte order "Beta" and "BETA" precede "C" and the null of
  // record 3 counts as the empty text, while lowercase "alpha", "gamma" and "delta" sort after
  // "C", giving {2, 3, 5}.
  const TCase cases[] = {
      {"Name = 'Beta'", {2}, olFullIndex},
      {"'Beta' < Name", {1, 4, 6}, olFullIndex},  // a whole condition constant-first
      {"Name <> 'Beta'", {1, 3, 4, 5, 6}, olFullIndex},  // null values included
      {"Name < 'C'", {2, 3, 5}, olFullIndex},  // a NULL string orders as the empty text
      {"Number >= 5", {5, 6}, olFullIndex},
      {"Number <> 5", {1, 2, 3, 4, 6}, olFullIndex},
      {"Name IS NULL", {3}, olFullIndex},
      {"Number IN (1, 6, 9)", {1, 6}, olFullIndex},
      {"Name NOT BETWEEN 'B' AND 'D'", {1, 3, 4, 6}, olFullIndex},
      {"Name = 'gam*'", {4}, olFullIndex},
      {"UPPER(Name) = UPPER('beta')", {2, 5}, olFullIndex},  // the case-insensitive index
      {"Name = 'Beta' OR Number = 6", {2, 6}, olFullIndex},
      {"NOT (Number < 3)", {3, 4, 5, 6}, olFullIndex},
  };
  // One table serves every case; each filter is dropped before the next one is added, so sets
  // never combine.
  auto c = Open(kAllIndexes, kSmallRows);
  for (const TCase& t : cases) {
    const std::int64_t reads = c->FilterRecordReads;
    TFilter* f = Add(*c, t.Text);
    EXPECT_EQ(VisibleSet(*c), t.Expected) << t.Text;
    EXPECT_EQ(f->OptimizeLevel, t.Level) << t.Text;
    EXPECT_EQ(c->FilterRecordReads, reads) << t.Text;
    c->DropFilter(f);
  }
}

TEST_F(ConditionsTest, WithoutAFittingIndexRecordsAreRead) {
  // Only a case-sensitive index on Name: UPPER(Name) is scanned; so is a
  // comparison whose constant cannot be a key of the field.
  auto c = Open({{"ByName", 1}}, kSmallRows);
  // UPPER needs a case-insensitive index, an over-long constant cannot be a 20-character key,
  // LOWER has no index form, and Name = Name compares the field with itself; each must fall back
  // to reading records.
  for (std::string_view text : {"UPPER(Name) = UPPER('beta')", "Name = 'a text longer than the field'",
                                "LOWER(Name) = 'beta'", "Year = 2000 AND Name = Name"}) {
    const std::int64_t reads = c->FilterRecordReads;
    TFilter* f = Add(*c, text);
    EXPECT_EQ(f->OptimizeLevel, olNoIndex) << text;
    EXPECT_GT(c->FilterRecordReads, reads) << text;
    c->DropFilter(f);
  }
}

// Conditions true where the words occur come from the word index; "= FALSE" and "<> TRUE" ask for
// records without the words, null record 4 included, which the index cannot list.
TEST_F(ConditionsTest, TextSearchIsServedOnlyWhereItAsksForTheWords) {
  const std::vector<TRow> rows = {{"word one", 1}, {"two words", 2}, {"other", 3}, {std::nullopt, 4}};
  struct TCase {
    std::string Text;
    std::vector<std::int32_t> Expected;
    std::uint8_t Level;  // with the word index
  };
  const TCase cases[] = {
      {"TEXTSEARCH('words' IN Name) = TRUE", {2}, olFullIndex},
      {"TEXTSEARCH('words' IN Name) <> FALSE", {2}, olFullIndex},
      {"TEXTSEARCH('words' IN Name)", {2}, olFullIndex},
      {"TEXTSEARCH('words' IN Name) = FALSE", {1, 3, 4}, olNoIndex},
      {"TEXTSEARCH('words' IN Name) <> TRUE", {1, 3, 4}, olNoIndex},
      {"NOT TEXTSEARCH('wor*' IN Name)", {3, 4}, olFullIndex},
  };
  // The same rows with and without the word index; the plain table evaluates every case record by
  // record and must give the same set.
  auto indexed = Open({}, rows, 0, 0, true);
  auto plain = Open({}, rows);
  for (const TCase& t : cases) {
    const std::int64_t reads = indexed->FilterRecordReads;
    TFilter* f = Add(*indexed, t.Text);
    EXPECT_EQ(VisibleSet(*indexed), t.Expected) << t.Text;
    EXPECT_EQ(f->OptimizeLevel, t.Level) << t.Text;
    if (t.Level == olFullIndex) {
      EXPECT_EQ(indexed->FilterRecordReads, reads) << t.Text;
    }
    indexed->DropFilter(f);
    // Record by record without the word index: the same records.
    TFilter* g = Add(*plain, t.Text);
    EXPECT_EQ(VisibleSet(*plain), t.Expected) << t.Text;
    plain->DropFilter(g);
  }
}

// Number <= 2 is served by ByNumber as records {1, 2}; only those two are read to test Year, so
// the reads rise by exactly 2 rather than 6.
TEST_F(ConditionsTest, AndEvaluatesTheUnservedSideOnTheServedRecordsOnly) {
  auto c = Open(kAllIndexes, kSmallRows);
  const std::int64_t reads = c->FilterRecordReads;
  TFilter* f = Add(*c, "Year = 2000 AND Number <= 2");
  EXPECT_EQ(f->OptimizeLevel, olPartialIndex);
  EXPECT_EQ(VisibleSet(*c), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(c->FilterRecordReads - reads, 2) << "Year read for the two records of the range only";
}

// Number > 5 matches 95 of 100 records; cost-based, the index is judged too costly and all 100
// records are read, while without cost checks it is served with no reads at all.
TEST_F(ConditionsTest, ThresholdScansAConditionMatchingMostRecords) {
  std::vector<TRow> rows;
  for (int i = 1; i <= 100; ++i) rows.push_back({"n" + std::to_string(i), i});
  for (bool costBased : {true, false}) {
    auto c = Open(kAllIndexes, rows);
    c->QuerySource = true;
    const std::int64_t reads = c->FilterRecordReads;
    TFilter* f = c->AddFilter({}, "Number > 5", nullptr, true, false, true, costBased, false, false);
    c->ActivateFilter(f);
    EXPECT_EQ(c->GetRecordCount(), 95);
    if (costBased) {
      EXPECT_EQ(f->OptimizeLevel, olNoIndex);
      EXPECT_TRUE(f->Expression->TooCostly);
      EXPECT_EQ(c->FilterRecordReads - reads, 100);
    } else {
      EXPECT_EQ(f->OptimizeLevel, olFullIndex);
      EXPECT_EQ(c->FilterRecordReads, reads);
    }
  }
}

// Records 2 and 5 are deleted on creation; NOT and OR build sets by inverting or joining index
// results, and those sets must still leave both records out.
TEST_F(ConditionsTest, DeletedRecordsStayHiddenUnderNotAndOr) {
  const TTableCreateParams p = RowTable(0, 0, kAllIndexes);
  Bench.CreateTable("d", p, 6, Fill(p, kSmallRows), {2, 5});
  auto c = Bench.OpenCursor("d");
  for (std::string_view text : {"NOT (Number = 1)", "Number = 2 OR Name <> 'x'", "NOT (Name IS NULL)"}) {
    TFilter* f = Add(*c, text);
    for (std::int32_t n : VisibleSet(*c)) EXPECT_TRUE(n != 2 && n != 5) << text;
    c->DropFilter(f);
  }
}

// A strict bound is served by moving to the next or prior key: under binary order "Name > 'BETA'"
// starts after "BETA", so "Beta" (with 'e' above 'E') is kept, giving {1, 2, 4, 6}.
TEST_F(ConditionsTest, StrictBoundsUseTheNextAndPriorKey) {
  struct TCase {
    std::uint16_t Language;
    std::string Text;
    std::vector<std::int32_t> Expected;
    std::uint8_t Level;
  };
  const TCase cases[] = {
      {0, "Number > 5", {6}, olFullIndex},
      {0, "Number < 2", {1}, olFullIndex},
      {0, "Number > 2147483647", {}, olFullIndex},  // no value above the highest
      {0, "Number < -2147483648", {}, olFullIndex},
      {0, "Name > 'BETA'", {1, 2, 4, 6}, olFullIndex},
      {0, "Name < 'Beta'", {3, 5}, olFullIndex},  // NULL reads as the empty text
      {0, "Name < 'a' OR Number > 5", {2, 3, 5, 6}, olFullIndex},
      // Under a collation a number still has neighbours; a text has none.
      {kGerman, "Number > 5", {6}, olFullIndex},
      {kGerman, "Number BETWEEN 2 AND 5", {2, 3, 5}, olFullIndex},
      {kGerman, "Name >= 'Beta'", {2, 4, 5, 6}, olFullIndex},
      {kGerman, "Name > 'Beta'", {4, 5, 6}, olNoIndex},
      {kGerman, "Name < 'Beta'", {1, 3}, olNoIndex},
  };
  auto binary = Open(kAllIndexes, kSmallRows);
  auto german = Open(kAllIndexes, kSmallRows, kGerman, 0);
  for (const TCase& t : cases) {
    TDataCursor& c = t.Language == 0 ? *binary : *german;
    const std::int64_t reads = c.FilterRecordReads;
    TFilter* f = Add(c, t.Text);
    EXPECT_EQ(VisibleSet(c), t.Expected) << t.Text;
    EXPECT_EQ(f->OptimizeLevel, t.Level) << t.Text;
    if (t.Level == olFullIndex) {
      EXPECT_EQ(c.FilterRecordReads, reads) << t.Text;
    }
    c.DropFilter(f);
  }
}

// Deleted records 2, 50 and 99 leave 97 active; Number > 5 matches 92 of them, so it is built from
// the 5 keys at or below 5 and inverted, which would mark the deleted records too.
TEST_F(ConditionsTest, RangesOfMostRecordsComeFromTheirComplement) {
  // 100 records, three deleted: deleted records have no keys, so they come
  // out set from a complement and must still stay hidden.
  std::vector<TRow> rows;
  for (int i = 1; i <= 100; ++i) rows.push_back({"n" + std::to_string(i), i});
  const TTableCreateParams p = RowTable(0, 0, kAllIndexes);
  Bench.CreateTable("most", p, 100, Fill(p, rows), {2, 50, 99});
  auto c = Bench.OpenCursor("most");
  // Lists from..to inclusive without the given numbers, e.g. numbers(6, 100, {50, 99}) is 93
  // values minus two, 93 - 2 = 91 values in all... one for each active record above 5.
  auto numbers = [](int from, int to, std::vector<std::int32_t> without) {
    std::vector<std::int32_t> out;
    for (int n = from; n <= to; ++n) {
      if (std::find(without.begin(), without.end(), n) == without.end()) out.push_back(n);
    }
    return out;
  };
  struct TCase {
    std::string Text;
    bool CostBased;
    std::vector<std::int32_t> Expected;
    bool Complement;
  };
  const TCase cases[] = {
      {"Number > 5", true, numbers(6, 100, {50, 99}), true},
      {"NOT (Number > 5)", true, {1, 3, 4, 5}, true},
      {"Number > 5 OR Number = 1", true, numbers(1, 100, {2, 3, 4, 5, 50, 99}), true},
      {"Number <> 7", true, numbers(1, 100, {2, 7, 50, 99}), false},  // = 7 is one key
      {"Number > 5", false, numbers(6, 100, {50, 99}), false},
      {"Number < 5", true, {1, 3, 4}, false},
  };
  // ComplementScans counts inverted scans, so each case states whether the complement route was
  // taken; FilterRecordReads must stay unchanged either way.
  for (const TCase& t : cases) {
    const std::int64_t complements = c->ComplementScans;
    const std::int64_t reads = c->FilterRecordReads;
    TFilter* f = c->AddFilter({}, t.Text, nullptr, true, false, true, t.CostBased, false, false);
    c->ActivateFilter(f);
    EXPECT_EQ(VisibleSet(*c), t.Expected) << t.Text;
    EXPECT_EQ(c->ComplementScans > complements, t.Complement) << t.Text;
    EXPECT_EQ(c->FilterRecordReads, reads) << t.Text;
    c->DropFilter(f);
  }

  // The range bitmap the same way: numbers 3 to 100 of 97 active records.
  TFilter* f = Add(*c, "Year = 2000");
  c->SetIndexName("ByNumber");
  std::vector<std::uint8_t> low(c->RecordSize + 16u, 0);
  std::vector<std::uint8_t> high(c->RecordSize + 16u, 0);
  PutInteger(c->FieldDesc(2), low.data(), 3);
  PutInteger(c->FieldDesc(2), high.data(), 100);
  const std::int64_t complements = c->ComplementScans;
  // Keys 3 to 100 cover 98 numbers, most of the table, so the range bitmap is also built by
  // complement; without deleted 50 and 99 that leaves 96 records.
  c->SetRange(false, low.data(), 1, high.data(), 1);
  EXPECT_GT(c->ComplementScans, complements);
  EXPECT_EQ(VisibleSet(*c), numbers(3, 100, {50, 99}));
  EXPECT_EQ(c->GetRecordCount(), 96);
  c->DropFilter(f);
}

TEST_F(ConditionsTest, AndChainsRunTheirCheapestConditionFirst) {
  // Name = 'delta' has one key, Number >= 0 four; the cheaper one sits
  // deepest in the chain as written and is moved to its front.
  auto c = Open(kAllIndexes, kSmallRows);
  const std::int64_t reads = c->FilterRecordReads;
  TFilter* f = Add(*c, "Number >= 0 AND (Year > 1990 AND Name = 'delta')");
  EXPECT_EQ(VisibleSet(*c), (std::vector<std::int32_t>{6}));
  // Only record 6 is read: the other range's keys cost more than reading
  // its one candidate (the gate), so both others are tested on it alone.
  EXPECT_EQ(c->FilterRecordReads - reads, 2);
  // After reordering, the root AND (depth 1) holds Name = 'delta' on its left at depth 2, and on
  // its right a new AND of the other two conditions whose children sit at depth 3; parents point
  // back up each level.
  const TExpToken* root = f->Expression;
  ASSERT_EQ(root->Code, ocAnd);
  EXPECT_EQ(root->Depth, 1);
  EXPECT_EQ(root->OptimizeLevel, olPartialIndex);
  const TExpToken* first = root->Left;
  ASSERT_EQ(first->Kind, nkBinary);
  ASSERT_EQ(first->Code, ocEqual);
  EXPECT_EQ(first->Left->FieldNumber, 1) << "Name = 'delta' leads the chain";
  EXPECT_EQ(first->Parent, root);
  EXPECT_EQ(first->Depth, 2);
  // The AND left behind holds the two other conditions, marked again.
  const TExpToken* rest = root->Right;
  ASSERT_EQ(rest->Code, ocAnd);
  EXPECT_EQ(rest->Parent, root);
  EXPECT_EQ(rest->OptimizeLevel, olPartialIndex);
  EXPECT_EQ(rest->Left->Parent, rest);
  EXPECT_EQ(rest->Left->Depth, 3);
}

TEST_F(ConditionsTest, TextSearchOnACollatedTableFindsEverySpelling) {
  // Phone-book order: "ß" = "ss", "ä" = "ae"; "ärger" sorts among the
  // words beginning with "ae" without beginning with it.
  const std::vector<TRow> rows = {{"straße", 1}, {"Strasse", 2}, {"STRASSE zwei", 3},
                                  {"ärger aez", 4}, {"aeb", 5},  {"ärger", 6}};
  const char* const searches[] = {"strasse", "STRAßE", "ae*", "är*", "aez ärger", "stras*"};
  // Both tables use the phone-book sort, so the indexed and the scanned sets for each search can
  // be compared directly.
  auto indexed = Open({}, rows, kGerman, kGermanPhoneBookSortId, true);
  auto plain = Open({}, rows, kGerman, kGermanPhoneBookSortId);
  for (const char* search : searches) {
    const std::string text = "TEXTSEARCH(" + Quote(search) + " IN Name)";
    const std::int64_t reads = indexed->FilterRecordReads;
    TFilter* f = Add(*indexed, text);
    EXPECT_EQ(f->OptimizeLevel, olFullIndex) << text;
    EXPECT_EQ(indexed->FilterRecordReads, reads) << text;
    TFilter* g = Add(*plain, text);
    EXPECT_EQ(VisibleSet(*indexed), VisibleSet(*plain)) << text;
    indexed->DropFilter(f);
    plain->DropFilter(g);
  }
  // "strasse" matches "straße", "Strasse" and "STRASSE zwei"; "ae*" matches the words beginning
  // "ae" in records 4 and 5 but not "ärger" alone in record 6.
  TFilter* f = Add(*indexed, "TEXTSEARCH('strasse' IN Name)");
  EXPECT_EQ(VisibleSet(*indexed), (std::vector<std::int32_t>{1, 2, 3}));
  indexed->DropFilter(f);
  f = Add(*indexed, "TEXTSEARCH('ae*' IN Name)");
  EXPECT_EQ(VisibleSet(*indexed), (std::vector<std::int32_t>{4, 5}));
}

TEST(ContractionEnds, APrefixThatMayContinueIntoAContractionIsTold) {
  struct TCase {
    std::uint16_t Language;
    std::uint16_t Sort;
    std::string Text;
    bool MayEndInside;
  };
  const TCase cases[] = {
      {kSpanish, 0, "c", true},       // "ch"
      {kSpanish, 0, "bal", true},     // "ll"
      {kSpanish, 0, "ċ", true},       // equal to "c" but for its accent
      {kSpanish, 0, "ch", false},
      {kSpanish, 0, "ca", false},
      {kEnglish, 0, "и", true},       // "й" written with a combining breve
      {kEnglish, 0, "\xCC\x81", true},  // a combining acute: no primary weight at all
      {kEnglish, 0, "ab", false},
      {kGerman, kGermanPhoneBookSortId, "a", false},  // expansions are no contractions
      {0, 0, "c", false},
  };
  // The language and text are streamed on failure so the failing row of the table can be found.
  for (const TCase& t : cases) {
    EXPECT_EQ(TextMayEndInsideContraction(t.Language, t.Sort, t.Text), t.MayEndInside) << t.Language << " " << t.Text;
  }
}

TEST_F(ConditionsTest, PrefixAndCaseFormsOnCollatedTablesSelectWhatTheEvaluatorSelects) {
  // Each filter runs on a table with both Name indexes and on one without
  // indexes; the sets must agree, and a served filter reads no record.
  const std::vector<TRow> rows = {
      {"chico", 1}, {"cz", 2},     {"cha", 3},     {"Ch", 4},      {"calle", 5},    {"llama", 6},
      {"ärger", 7}, {"ae", 8},     {"ä", 9},       {"apfel", 10},  {"Äpfel", 11},   {"straße", 12},
      {"Strasse", 13}, {"STRASSE", 14}, {"ı", 15}, {"i", 16},      {"I", 17},       {"α\xCD\x85", 18},
      {"α", 19},    {"Α", 20},     {"и\xCC\x86x", 21}, {"иx", 22}, {std::nullopt, 23}, {"\xCC\x81" "a", 24},
  };
  struct TCase {
    std::uint16_t Language;
    std::uint16_t Sort;
    std::string Text;
    bool CaseInsensitive;
    bool Served;
  };
  const TCase cases[] = {
      {kSpanish, 0, "Name = 'ch*'", false, true},
      {kSpanish, 0, "Name LIKE 'ch%'", false, true},
      {kSpanish, 0, "Name <> 'ch*'", false, true},
      {kSpanish, 0, "Name = 'c*'", false, false},  // "chico" sorts after "cz"
      {kSpanish, 0, "Name LIKE 'l%'", false, false},
      {kSpanish, 0, "Name = 'cHA'", true, true},
      {kSpanish, 0, "Name = 'c'", true, true},  // one character: every key tested
      {kGerman, kGermanPhoneBookSortId, "Name = 'a*'", false, true},  // "ä" = "ae" is in the range
      {kGerman, kGermanPhoneBookSortId, "Name = 'ae*'", false, true},
      {kGerman, kGermanPhoneBookSortId, "Name = 'STRASSE'", true, true},
      {kGerman, kGermanPhoneBookSortId, "Name = 'Äp*'", true, true},
      {kGerman, kGermanPhoneBookSortId, "UPPER(Name) = UPPER('strasse')", false, true},  // "STRAßE" is not
      {kGerman, kGermanPhoneBookSortId, "UPPER(Name) = UPPER('straße')", false, true},
      {kGerman, kGermanPhoneBookSortId, "UPPER(Name) > UPPER('cz')", false, true},
      {kGerman, kGermanPhoneBookSortId, "UPPER(Name) <= UPPER('ä')", false, true},  // NULL as the empty text
      {kGerman, kGermanPhoneBookSortId, "UPPER(Name) <> UPPER('i')", false, true},
      // Upper-cased keys cannot tell "ı" from "i" nor a combining iota from
      // none; ignoring case is tested on the original texts.
      {kEnglish, 0, "Name = 'i'", true, true},
      {kEnglish, 0, "Name = 'Α'", true, true},
      {kEnglish, 0, "Name = 'и*'", false, false},
      {kEnglish, 0, "Name = 'a*'", false, true},
  };
  // Served has both Name indexes, Scanned has none; their visible sets must agree for each case.
  struct TPair {
    std::unique_ptr<TDataCursor> Served;
    std::unique_ptr<TDataCursor> Scanned;
  };
  std::map<std::uint32_t, TPair> tables;
  auto pairFor = [&](std::uint16_t language, std::uint16_t sort) -> TPair& {
    // Sort goes into the upper 16 bits and language into the lower, so each collation gets one key
    // and its tables are built once and reused by later cases.
    auto [it, added] = tables.try_emplace(std::uint32_t(sort) << 16 | language);
    if (added) {
      it->second.Served = Open({{"ByName", 1}, {"ByNameNoCase", 1, true}}, rows, language, sort);
      it->second.Scanned = Open({}, rows, language, sort);
    }
    return it->second;
  };
  for (const TCase& t : cases) {
    TPair& pair = pairFor(t.Language, t.Sort);
    const std::int64_t reads = pair.Served->FilterRecordReads;
    TFilter* f = Add(*pair.Served, t.Text, t.CaseInsensitive);
    TFilter* g = Add(*pair.Scanned, t.Text, t.CaseInsensitive);
    EXPECT_EQ(VisibleSet(*pair.Served), VisibleSet(*pair.Scanned)) << t.Text;
    EXPECT_EQ(f->OptimizeLevel, t.Served ? olFullIndex : olNoIndex) << t.Text;
    if (t.Served) {
      EXPECT_EQ(pair.Served->FilterRecordReads, reads) << t.Text;
    }
    pair.Served->DropFilter(f);
    pair.Scanned->DropFilter(g);
  }
  // Two of the answers spelt out.
  TPair& spanish = pairFor(kSpanish, 0);
  TFilter* f = Add(*spanish.Served, "Name = 'c*'");
  EXPECT_EQ(VisibleSet(*spanish.Served), (std::vector<std::int32_t>{1, 2, 3, 5}));  // not "Ch"
  spanish.Served->DropFilter(f);
  TPair& german = pairFor(kGerman, kGermanPhoneBookSortId);
  f = Add(*german.Served, "UPPER(Name) = UPPER('strasse')");
  EXPECT_EQ(VisibleSet(*german.Served), (std::vector<std::int32_t>{13, 14}));
  german.Served->DropFilter(f);
}

// --- Equivalence -------------------------------------------------------------------------
//
// The same filters on two tables with the same records, one with indexes
// and one without (where everything is evaluated record by record), must
// show the same records.

const char* const kNames[] = {
    "a",     "A",     "ab",     "Ab",      "abc",    "b",      "c",     "ch",      "cha",   "chico", "cz",
    "d",     "l",     "ll",     "lla",     "lz",     "m",      "ä",     "ae",      "af",    "Äpfel", "apfel",
    "straße", "strasse", "STRASSE", "é",     "e",      "E",      "z",     "Z",       "ñ",     "n",     "o",
    "ö",     "oe",    "ü",      "ue",      "x y",    "_",      "a_b",   "A_B",     "Ω",     "ω",     "日本",
    "中",    "ß",     "ss",     "cs",      "csz",    "Ch",     "CH",    "word one", "two words",
    "ı",     "I",     "i",      "α\xCD\x85", "α",   "Α",      "и",     "и\xCC\x86x", "ċh",  "Ll",
};

// Produces filter texts from a fixed seed, so a failing text can be reproduced; Make(2) nests at
// most two levels, and at each level a compound is chosen one time in three.
class TFilterMaker {
 public:
  explicit TFilterMaker(std::uint32_t seed) : random_(seed) {}

  std::string Make(int depth) {
    if (depth > 0 && Pick(3) == 0) {
      switch (Pick(3)) {
        case 0: return "NOT (" + Make(depth - 1) + ")";
        case 1: return "(" + Make(depth - 1) + ") AND (" + Make(depth - 1) + ")";
        default: return "(" + Make(depth - 1) + ") OR (" + Make(depth - 1) + ")";
      }
    }
    return Leaf();
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Name() {
    // The three values past kNames stand for the empty text, a text longer than the 20-character
    // field and the NULL literal.
    const int n = Pick(int(std::size(kNames)) + 3);
    if (n == int(std::size(kNames))) return "";
    if (n == int(std::size(kNames)) + 1) return "a text longer than the field";
    if (n == int(std::size(kNames)) + 2) return "NULL";
    return kNames[n];
  }
  // NULL stays unquoted so it is read as the null literal rather than as the text "NULL".
  std::string NameConstant() {
    std::string n = Name();
    return n == "NULL" ? n : Quote(n);
  }
  std::string Op() {
    static const char* const ops[] = {"=", "<>", ">", "<", ">=", "<="};
    return ops[Pick(6)];
  }
  // Yields -5 to 24, the same range RandomRows gives Number, so comparisons land on both sides of
  // stored values.
  std::string Number() { return std::to_string(Pick(30) - 5); }
  // The first one or two characters of a name (never half a character).
  std::string Start() {
    const std::string n = Name();
    return n.substr(0, Utf8OffsetOfCodePoint(n, std::size_t(1 + Pick(2))));
  }
  // Only ASCII letters are raised; other characters such as "ß" or "ä" are left as they are.
  std::string Upper(std::string s) {
    for (char& ch : s) {
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    }
    return s;
  }

  // Sixteen leaf forms; case 14 compares the unindexed Year, so it always needs record reads, and
  // cases 4, 5 and 13 give prefix, LIKE and text-search forms.
  std::string Leaf() {
    switch (Pick(16)) {
      case 0: return "Name " + Op() + " " + NameConstant();
      case 1: return NameConstant() + " " + Op() + " Name";
      case 2:
        return "UPPER(Name) " + Op() + " " + (Pick(2) ? "UPPER(" + Quote(Name()) + ")" : Quote(Upper(Name())));
      case 3: return "LOWER(Name) = " + Quote(Name());
      case 4: return "Name " + std::string(Pick(2) ? "=" : "<>") + " " + Quote(Start() + "*");
      case 5: return "Name " + std::string(Pick(2) ? "LIKE " : "NOT LIKE ") + Quote(Start() + "%");
      case 6: return std::string(Pick(2) ? "Name" : "Number") + (Pick(2) ? " IS NULL" : " IS NOT NULL");
      case 7:
        return "Name " + std::string(Pick(2) ? "IN" : "NOT IN") + " (" + NameConstant() + ", " + NameConstant() +
               ", " + NameConstant() + ")";
      case 8:
        return "Name " + std::string(Pick(2) ? "BETWEEN " : "NOT BETWEEN ") + NameConstant() + " AND " +
               NameConstant();
      case 9: return "Number " + Op() + " " + Number();
      case 10: return Number() + " " + Op() + " Number";
      case 11: return "Number " + std::string(Pick(2) ? "IN" : "NOT IN") + " (" + Number() + ", " + Number() + ")";
      case 12: return "Number BETWEEN " + Number() + " AND " + Number();
      case 13: {
        static const char* const forms[] = {"= TRUE", "= FALSE", "<> TRUE", "<> FALSE"};
        static const char* const searches[] = {"word", "two", "wor*", "words one", "the", "ch*", "strasse", "a"};
        return "TEXTSEARCH(" + Quote(searches[Pick(8)]) + " IN Name) " + forms[Pick(4)];
      }
      case 14: return "Year " + Op() + " " + std::to_string(1995 + Pick(10));
      default: return "Name " + Op() + " " + Quote(Name().substr(0, 1));
    }
  }

  std::mt19937 random_;
};

// About one Name in ten and one Number in eight stay null; Year runs from 1995 to 2004, matching
// the Year constants of Leaf.
std::vector<TRow> RandomRows(int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  std::vector<TRow> rows;
  for (int i = 0; i < count; ++i) {
    TRow row;
    if (pick(10) != 0) row.Name = kNames[pick(int(std::size(kNames)))];
    if (pick(8) != 0) row.Number = pick(30) - 5;
    row.Year = static_cast<std::int16_t>(1995 + pick(10));
    rows.push_back(row);
  }
  return rows;
}

struct TCollationCase {
  std::uint16_t Language;
  std::uint16_t Sort;
};

// Runs the equivalence test once per collation listed in INSTANTIATE_TEST_SUITE_P.
class EquivalenceTest : public ConditionsTest, public ::testing::WithParamInterface<TCollationCase> {};

TEST_P(EquivalenceTest, ServedFiltersSelectWhatRecordByRecordEvaluationSelects) {
  // 400 records in the everyday run; LUMORA_LONG_TESTS=1 runs 5,000.
  const char* longTests = std::getenv("LUMORA_LONG_TESTS");
  const int kRecords = longTests != nullptr && std::string_view(longTests) == "1" ? 5000 : 400;
  constexpr int kFilters = 500;
  const TCollationCase collation = GetParam();
  // Seeds depend on the language, so each collation gets its own rows and filters while every run
  // of one collation repeats exactly.
  const std::vector<TRow> rows = RandomRows(kRecords, 7 + collation.Language);
  auto served = Open(kAllIndexes, rows, collation.Language, collation.Sort, true);
  auto scanned = Open({}, rows, collation.Language, collation.Sort);
  TFilterMaker maker(11 + collation.Language);
  int servedSome = 0;
  int refused = 0;
  for (int i = 0; i < kFilters; ++i) {
    const std::string text = maker.Make(2);
    // Every fifth filter ignores case and every seventh refuses partial serving, so both switches
    // are mixed with the other forms.
    const bool caseInsensitive = i % 5 == 0;
    const bool noPartial = i % 7 == 0;
    // A text the type check refuses is refused on both tables alike.
    std::uint16_t refusedA = 0;
    std::uint16_t refusedB = 0;
    TFilter* a = nullptr;
    TFilter* b = nullptr;
    // A refusal is caught per table; both tables must refuse with the same error code, and a
    // refused text is counted and skipped.
    try {
      a = Add(*served, text, caseInsensitive, noPartial);
    } catch (const EMolvexEngineError& e) {
      refusedA = e.ErrorCode();
    }
    try {
      b = Add(*scanned, text, caseInsensitive, noPartial);
    } catch (const EMolvexEngineError& e) {
      refusedB = e.ErrorCode();
    }
    ASSERT_EQ(refusedA, refusedB) << text;
    if (refusedA != 0) {
      ++refused;
      continue;
    }
    // ASSERT stops at the first differing set and reports the text, so later filters do not run on
    // a broken state.
    ASSERT_EQ(VisibleSet(*served), VisibleSet(*scanned)) << text << (caseInsensitive ? " (ignoring case)" : "");
    if (a->OptimizeLevel != olNoIndex) ++servedSome;
    // The scanned table has no indexes, so none of its filters can be served.
    EXPECT_EQ(b->OptimizeLevel, olNoIndex);
    served->DropFilter(a);
    scanned->DropFilter(b);
  }
  // Guards the test's worth: more than a fifth of the filters must use an index, and fewer than a
  // tenth may be refused.
  EXPECT_GT(servedSome, kFilters / 5) << "the indexes serve a good share of the filters";
  EXPECT_LT(refused, kFilters / 10) << "most generated texts are valid filters";
}

INSTANTIATE_TEST_SUITE_P(Collations, EquivalenceTest,
                         ::testing::Values(TCollationCase{0, 0}, TCollationCase{kGerman, kGermanPhoneBookSortId},
                                           TCollationCase{kSpanish, 0}),
                         [](const auto& info) {
                           // Names each instantiation after its collation, so a failure shows
                           // which table order it ran under.
                           return info.param.Language == 0 ? std::string("Binary")
                                  : info.param.Language == kGerman ? std::string("GermanPhoneBook")
                                                                   : std::string("SpanishTraditional");
                         });

}  // namespace data_cursor_conditions_test
}  // namespace lumora::testing
