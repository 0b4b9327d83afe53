// The evaluator's functions and extended predicates.

#include "engine/support/expression_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_cursor.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_tree.h"
#include "engine/support/tests/expression_evaluator_helpers.h"
#include "testing/fake_expression_cursor.h"
#include "testing/fake_query_services.h"

namespace expression_functions_test {

using namespace molvex;
using namespace lumora::testing;

// Language code passed to Evaluate in most cases. The Predicates cases contrast it with language
// 0, where LIKE is expected to compare bytes instead of ignoring accents.
constexpr std::uint16_t kEnglish = 0x0409;

using Build = std::function<TExpToken*()>;

// Builds a SUBSTRING call with arguments text and start, plus the count only when one is given.
// Substring("abc", 2) therefore has two arguments, the FROM-only form.
TExpToken* Substring(const std::string& text, std::int32_t from, std::optional<std::int32_t> count = {}) {
  std::vector<TExpToken*> arguments{TextNode(text), IntNode(from)};
  if (count) arguments.push_back(IntNode(*count));
  return Call(fcSubstring, arguments);
}

// The code picks the trim variant (fcTrimBoth, fcTrimLeading or fcTrimTrailing). The character to
// strip comes first and the text second, which is the reverse of how TRIM is written.
TExpToken* Trim(std::uint8_t code, const std::string& character, const std::string& text) {
  return Call(code, {TextNode(character), TextNode(text)});
}

// A record whose columns are all NULL: "s" a string, "i" an integer, "b"
// a boolean.
TestRecord NullColumns() {
  TestRecord r;
  r.Add("s", dtString, 21);
  r.Add("i", dtInteger);
  r.Add("b", dtBoolean);
  return r;
}

// Each case builds a tree, evaluates it against an all-NULL record in kEnglish, and expects either
// NULL or exactly this text. An empty result is expected as NULL, as the TRIM-of-all and
// REPLACE-to-nothing cases show.
TEST(ExpressionFunctions, TextResults) {
  struct Case {
    const char* name;
    Build build;
    std::optional<std::string> expected;  // nullopt: NULL
  };
  // These SUBSTRING cases expect positions counted from 1, with a start of 0 acting like 1. A
  // count running past the end is clipped, and a start past the end or a negative count gives
  // NULL. Characters are counted, not bytes: "Grüße" FROM 3 FOR 2 gives "üß".
  const Case cases[] = {
      {"SUBSTRING FROM 0 FOR 2", [] { return Substring("abc", 0, 2); }, "ab"},
      {"SUBSTRING FROM 2 FOR 10", [] { return Substring("abc", 2, 10); }, "bc"},
      {"SUBSTRING FROM 2", [] { return Substring("abc", 2); }, "bc"},
      {"SUBSTRING FROM 5", [] { return Substring("abc", 5); }, std::nullopt},
      {"SUBSTRING FROM 5 FOR 2", [] { return Substring("abc", 5, 2); }, std::nullopt},
      {"SUBSTRING FOR -1", [] { return Substring("abc", 1, -1); }, std::nullopt},
      {"SUBSTRING FOR a billion", [] { return Substring("abc", 1, 1000000000); }, "abc"},
      {"SUBSTRING counts characters", [] { return Substring("Grüße", 3, 2); }, "üß"},
      {"SUBSTRING of NULL", [] { return Call(fcSubstring, {Col("s"), IntNode(1)}); }, std::nullopt},
      {"TRIM BOTH of all", [] { return Trim(fcTrimBoth, "x", "xxx"); }, std::nullopt},
      {"TRIM LEADING", [] { return Trim(fcTrimLeading, "x", "xxaxx"); }, "axx"},
      {"TRIM TRAILING", [] { return Trim(fcTrimTrailing, "x", "xxaxx"); }, "xxa"},
      {"TRIM BOTH of a two-byte character", [] { return Trim(fcTrimBoth, "ü", "üüaü"); }, "a"},
      {"REPLACE", [] { return Call(fcReplace, {TextNode("an"), TextNode("AN"), TextNode("banana")}); }, "bANANa"},
      {"REPLACE with itself", [] { return Call(fcReplace, {TextNode("a"), TextNode("a"), TextNode("banana")}); },
       "banana"},
      {"REPLACE to nothing", [] { return Call(fcReplace, {TextNode("a"), TextNode(""), TextNode("aaa")}); },
       std::nullopt},
      {"REPLACE in NULL", [] { return Call(fcReplace, {TextNode("a"), TextNode("b"), Col("s")}); }, std::nullopt},
      {"UPPER", [] { return Call(fcUpper, {TextNode("straße")}); }, "STRAßE"},
      {"LOWER", [] { return Call(fcLower, {TextNode("ÄÖÜ Ab")}); }, "äöü ab"},
      {"UPPER of NULL", [] { return Call(fcUpper, {Col("s")}); }, std::nullopt},
      {"concatenation", [] { return Binary(ocAdd, TextNode("ab"), TextNode("cde")); }, "abcde"},
      {"CAST number to text", [] { return Cast(FloatNode(1.5), dtString, 10); }, "1.5"},
      {"CAST cut to its length", [] { return Cast(TextNode("abcdef"), dtString, 3); }, "abc"},
      {"IF picks THEN", [] { return Call(fcIf, {BoolNode(true), TextNode("a"), TextNode("bcd")}); }, "a"},
      {"IF of NULL picks ELSE", [] { return Call(fcIf, {Col("b"), TextNode("a"), TextNode("bcd")}); }, "bcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each case, so no case sees reads or values left by another.
    TestRecord record = NullColumns();
    TExpTreeGuard tree(c.build());
    Result r = Evaluate(tree, &record, kEnglish);
    // Cases expecting NULL stop here; reading Text from a NULL result would be meaningless.
    if (!c.expected) {
      EXPECT_TRUE(r.IsNull());
      continue;
    }
    // ASSERT and not EXPECT, so the text checks below never run on a NULL result.
    ASSERT_FALSE(r.IsNull());
    EXPECT_EQ(r.Text(), *c.expected);
    // The result buffer must hold at least one byte more than the text's UTF-8 bytes. "STRAßE" is
    // 7 bytes, so ValueSize must be at least 8.
    EXPECT_GE(r->ValueSize, static_cast<std::int32_t>(c.expected->size() + 1));
  }
}

// Same loop as TextResults, comparing integers.
TEST(ExpressionFunctions, IntegerResults) {
  struct Case {
    const char* name;
    Build build;
    std::optional<std::int64_t> expected;
  };
  // The cases show several rules. POS and OCCURS in a NULL text give 0, but LENGTH of NULL is
  // NULL. IFNULL(x, a, b) yields a when x is NULL and b otherwise. OCCURS counts without overlap:
  // "aa" in "aaaa" is 2. LASTAUTOINC with no source table gives 0.
  const Case cases[] = {
      {"LENGTH counts characters", [] { return Call(fcLength, {TextNode("Grüße")}); }, 5},
      {"LENGTH of NULL", [] { return Call(fcLength, {Col("s")}); }, std::nullopt},
      {"POS", [] { return Call(fcPos, {TextNode("c"), TextNode("abc")}); }, 3},
      {"POS counts characters", [] { return Call(fcPos, {TextNode("ß"), TextNode("Grüße")}); }, 4},
      {"POS not found", [] { return Call(fcPos, {TextNode("x"), TextNode("abc")}); }, 0},
      {"POS in NULL", [] { return Call(fcPos, {TextNode("x"), Col("s")}); }, 0},
      {"OCCURS", [] { return Call(fcOccurs, {TextNode("aa"), TextNode("aaaa")}); }, 2},
      {"OCCURS in NULL", [] { return Call(fcOccurs, {TextNode("a"), Col("s")}); }, 0},
      {"CAST text to integer", [] { return Cast(TextNode("12"), dtInteger); }, 12},
      {"CAST that fails", [] { return Cast(TextNode("abc"), dtInteger); }, std::nullopt},
      {"IF of NULL", [] { return Call(fcIf, {Col("b"), IntNode(1), IntNode(2)}); }, 2},
      {"IFNULL of NULL", [] { return Call(fcIfNull, {Col("i"), IntNode(1), IntNode(2)}); }, 1},
      {"IFNULL of a value", [] { return Call(fcIfNull, {IntNode(5), IntNode(1), IntNode(2)}); }, 2},
      {"COALESCE", [] { return Call(fcCoalesce, {Col("i"), IntNode(3), IntNode(4)}); }, 3},
      {"COALESCE of NULLs", [] { return Call(fcCoalesce, {Col("i"), Col("i")}); }, std::nullopt},
      {"SUM per record", [] { return Call(fcSum, {IntNode(-7)}); }, -7},
      {"COUNT of NULL", [] { return Call(fcCount, {Col("i")}); }, std::nullopt},
      {"LASTAUTOINC without a table", [] { return Call(fcLastAutoInc, {TextNode("orders")}); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRecord record = NullColumns();
    TExpTreeGuard tree(c.build());
    Result r = Evaluate(tree, &record, kEnglish);
    if (!c.expected) {
      EXPECT_TRUE(r.IsNull());
      continue;
    }
    ASSERT_FALSE(r.IsNull());
    EXPECT_EQ(r.Integer(), *c.expected);
  }
}

// SUM of an integer is a largeint, AVG a float: the value for one record
// comes in the result's type.
TEST(ExpressionFunctions, AggregatesGiveTheValueInTheResultType) {
  {
    TExpTreeGuard tree(Call(fcSum, {IntNode(-7)}));
    Result r = Evaluate(tree);
    // An integer argument still gives a largeint, not an integer.
    EXPECT_EQ(r->DataType, dtLargeInt);
    EXPECT_EQ(r.Integer(), -7);
  }
  {
    TExpTreeGuard tree(Call(fcAvg, {IntNode(3)}));
    Result r = Evaluate(tree);
    EXPECT_EQ(r->DataType, dtFloat);
    EXPECT_DOUBLE_EQ(r.Float(), 3.0);
  }
}

TEST(ExpressionFunctions, Round) {
  TestRecord record;
  record.Add("p", dtBCD, 34, 6);
  record.Add("q", dtBCD, 34, 4);
  record.SetBcd("p", "1.234567");  // held as 1.2346: currency values keep 4 places
  record.SetBcd("q", "-2.5");
  struct Case {
    const char* name;
    Build build;
    double expected;
  };
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A second argument sets the number
  // of decimal places: 1.2345 TO 2 gives 1.23.
  const Case floats[] = {
      {"ROUND(2.5)", [] { return Call(fcRound, {FloatNode(2.5)}); }, 3.0},
      {"ROUND(-2.5)", [] { return Call(fcRound, {FloatNode(-2.5)}); }, -3.0},
      {"ROUND(1.2345 TO 2)", [] { return Call(fcRound, {FloatNode(1.2345), IntNode(2)}); }, 1.23},
      {"ROUND(0)", [] { return Call(fcRound, {FloatNode(0.0), IntNode(3)}); }, 0.0},
  };
  for (const Case& c : floats) {
    SCOPED_TRACE(c.name);
    TExpTreeGuard tree(c.build());
    EXPECT_DOUBLE_EQ(Evaluate(tree).Float(), c.expected);
  }
  struct BcdCase {
    const char* name;
    Build build;
    const char* expected;
  };
  // Rounding p to 6 places still yields 4 places, because the stored value is already 1.2346.
  // Rounding a BCD value to no places follows the float rule: -2.5 gives -3.
  const BcdCase bcds[] = {
      {"BCD ROUND TO 6 rounds to 4 places", [] { return Call(fcRound, {Col("p"), IntNode(6)}); }, "1.2346"},
      {"BCD ROUND TO 2", [] { return Call(fcRound, {Col("p"), IntNode(2)}); }, "1.23"},
      {"BCD ROUND(-2.5)", [] { return Call(fcRound, {Col("q")}); }, "-3"},
  };
  for (const BcdCase& c : bcds) {
    SCOPED_TRACE(c.name);
    TExpTreeGuard tree(c.build());
    EXPECT_EQ(Evaluate(tree, &record).Bcd(), c.expected);
  }
  // A NULL BCD input gives a NULL result, even with a place count given.
  record.SetNull("p");
  TExpTreeGuard tree(Call(fcRound, {Col("p"), IntNode(2)}));
  EXPECT_TRUE(Evaluate(tree, &record).IsNull());
}

// Only the chosen argument is evaluated: the column reader counts reads.
TEST(ExpressionFunctions, ChoicesEvaluateOnlyWhatTheyReturn) {
  TestRecord record;
  record.Add("a", dtInteger);
  record.Add("b", dtInteger);
  record.Add("c", dtInteger);
  // Read counts build up across the blocks below because they all share this record. Each expected
  // count includes the reads made by earlier blocks.
  record.SetNull("a").SetInt("b", 5).SetInt("c", 6);
  {
    TExpTreeGuard tree(Call(fcCoalesce, {Col("a"), Col("b"), Col("c")}));
    EXPECT_EQ(Evaluate(tree, &record).Integer(), 5);
    // COALESCE stops at b, the first non-NULL argument, so c is never read.
    EXPECT_EQ(record.Find("c").reads, 0);
  }
  {
    TExpTreeGuard tree(Call(fcIf, {BoolNode(false), Col("b"), Col("c")}));
    EXPECT_EQ(Evaluate(tree, &record).Integer(), 6);
    // With a false condition only c is evaluated. b's count stays at the 1 it got from the
    // COALESCE block.
    EXPECT_EQ(record.Find("b").reads, 1);
  }
  {
    // IN stops at the first match, BETWEEN reads its high bound only when
    // the low one holds.
    TExpTreeGuard in(Predicate(pcIn, {IntNode(5), IntNode(1), Col("b"), Col("c")}));
    EXPECT_TRUE(Evaluate(in, &record).Boolean());
    // c was read once by the IF block. Its count stays 1 because 5 already matched b.
    EXPECT_EQ(record.Find("c").reads, 1);
    TExpTreeGuard between(Predicate(pcBetween, {IntNode(4), Col("b"), Col("c")}));
    // 4 is below b (5), so the low bound fails and c is not read.
    EXPECT_FALSE(Evaluate(between, &record).Boolean());
    EXPECT_EQ(record.Find("c").reads, 1);
    TExpTreeGuard notBetween(Predicate(pcNotBetween, {IntNode(7), Col("b"), Col("c")}));
    // 7 is at least b (5), so the high bound c (6) must be read. That makes c's count 2, and 7 > 6
    // makes NOT BETWEEN true.
    EXPECT_TRUE(Evaluate(notBetween, &record).Boolean());
    EXPECT_EQ(record.Find("c").reads, 2);
  }
}

TEST(ExpressionFunctions, Predicates) {
  struct Case {
    const char* name;
    Build build;
    std::uint16_t language;
    bool expected;
  };
  // In the LIKE pattern, "_" matches exactly one character and "%" matches any run, so "b_n%a"
  // matches "banana". BETWEEN includes both of its bounds.
  const Case cases[] = {
      {"LIKE", [] { return Predicate(pcLike, {TextNode("banana"), TextNode("b_n%a")}); }, 0, true},
      {"NOT LIKE", [] { return Predicate(pcNotLike, {TextNode("banana"), TextNode("b_n%a")}); }, 0, false},
      {"LIKE ignores accents in a language",
       [] { return Predicate(pcLike, {TextNode("résumé"), TextNode("resume")}); }, kEnglish, true},
      {"LIKE compares bytes in language 0",
       [] { return Predicate(pcLike, {TextNode("résumé"), TextNode("resume")}); }, 0, false},
      {"IN", [] { return Predicate(pcIn, {IntNode(2), IntNode(1), IntNode(2)}); }, 0, true},
      {"NOT IN", [] { return Predicate(pcNotIn, {IntNode(3), IntNode(1), IntNode(2)}); }, 0, true},
      {"IN of text", [] { return Predicate(pcIn, {TextNode("b"), TextNode("a"), TextNode("b")}); }, 0, true},
      {"BETWEEN", [] { return Predicate(pcBetween, {IntNode(5), IntNode(1), IntNode(10)}); }, 0, true},
      {"BETWEEN its bounds", [] { return Predicate(pcBetween, {IntNode(10), IntNode(1), IntNode(10)}); }, 0, true},
      {"NOT BETWEEN", [] { return Predicate(pcNotBetween, {IntNode(11), IntNode(1), IntNode(10)}); }, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TExpTreeGuard tree(c.build());
    // No record is passed, because these cases use no columns.
    EXPECT_EQ(Evaluate(tree, nullptr, c.language).Boolean(), c.expected);
  }
}

// EXTRACT agrees with Python's calendar (data/calendar_dates.txt) on
// 10,000 dates.
TEST(ExpressionFunctions, ExtractMatchesAnIndependentCalendar) {
  TestRecord record;
  record.Add("d", dtDate);
  const std::uint8_t parts[] = {fcExtractYear, fcExtractMonth, fcExtractDay,
                                fcExtractWeek, fcExtractDayOfWeek, fcExtractDayOfYear};
  // The guards are held by pointer so each tree is built and type-checked once, then reused for
  // every row of the file.
  std::vector<std::unique_ptr<TExpTreeGuard>> trees;
  for (std::uint8_t part : parts) {
    trees.push_back(std::make_unique<TExpTreeGuard>(Call(part, {Col("d")})));
    // Types are resolved here once; the loop below calls EvaluateTyped on the already checked
    // trees.
    CheckTypes(trees.back()->get(), &record);
  }
  std::ifstream in(std::filesystem::path(LUMORA_SUPPORT_TEST_DATA) / "calendar_dates.txt");
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // Each data row holds a day number followed by six expected values, in the same order as
    // parts.
    long day;
    int expected[6];
    ASSERT_TRUE(fields >> day >> expected[0] >> expected[1] >> expected[2] >> expected[3] >> expected[4] >>
                expected[5])
        << line;
    // The date column takes the day number as an integer.
    record.SetInt("d", day);
    for (std::size_t i = 0; i < trees.size(); ++i)
      ASSERT_EQ(EvaluateTyped(trees[i]->get(), &record).Integer(), expected[i]) << line << " part " << i;
    ++rows;
  }
  // Counting the rows makes a truncated or empty data file fail instead of passing silently.
  EXPECT_EQ(rows, 10000);
}

TEST(ExpressionFunctions, ExtractParts) {
  struct Case {
    const char* name;
    Build build;
    std::optional<std::int64_t> expected;
  };
  // DAYOFWEEK counts Sunday as 7. The first days of January 2005 are expected in week 53, not week
  // 1. A time has no date part: its YEAR and DAY are 0, and its DAYOFWEEK is that of 30 December
  // 1899 (6). A date's HOUR is 0.
  const Case cases[] = {
      {"DAYOFWEEK of a Sunday", [] { return Call(fcExtractDayOfWeek, {DateNode(2005, 1, 2)}); }, 7},
      {"WEEK of 1 January 2005", [] { return Call(fcExtractWeek, {DateNode(2005, 1, 1)}); }, 53},
      {"YEAR of a time", [] { return Call(fcExtractYear, {TimeNode(13, 45)}); }, 0},
      {"DAY of a time", [] { return Call(fcExtractDay, {TimeNode(13, 45)}); }, 0},
      {"DAYOFWEEK of a time: 30 December 1899", [] { return Call(fcExtractDayOfWeek, {TimeNode(13, 45)}); }, 6},
      {"HOUR of a time", [] { return Call(fcExtractHour, {TimeNode(13, 45)}); }, 13},
      {"HOUR of a date", [] { return Call(fcExtractHour, {DateNode(2005, 1, 2)}); }, 0},
      {"MINUTE of a stamp", [] { return Call(fcExtractMinute, {StampNode(2004, 2, 29, 23, 59, 58, 999)}); }, 59},
      {"SECOND of a stamp", [] { return Call(fcExtractSecond, {StampNode(2004, 2, 29, 23, 59, 58, 999)}); }, 58},
      {"MONTH of a stamp", [] { return Call(fcExtractMonth, {StampNode(2004, 2, 29, 23, 59, 58, 999)}); }, 2},
      {"YEAR of NULL", [] { return Call(fcExtractYear, {Col("d")}); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRecord record;
    // The date column is never set, so it stays NULL for the YEAR-of-NULL case.
    record.Add("d", dtDate);
    TExpTreeGuard tree(c.build());
    Result r = Evaluate(tree, &record);
    if (!c.expected) {
      EXPECT_TRUE(r.IsNull());
      continue;
    }
    EXPECT_EQ(r.Integer(), *c.expected);
  }
}

// TEXTSEARCH and TEXTOCCURS ask the cursor the column was read through,
// given directly or through a source table of the SQL engine.
TEST(ExpressionFunctions, TextSearchAsksTheColumnsCursor) {
  FakeExpressionCursor cursor;
  cursor.textSearchResult = true;
  cursor.textOccursResult = 4;
  TestRecord record;
  record.Add("Title", dtString, 51);
  record.SetText("Title", "Cats and dogs");
  {
    // No cursor: false and 0, and no call.
    TExpTreeGuard search(Call(fcTextSearch, {TextNode("cat*"), Col("Title")}));
    EXPECT_FALSE(Evaluate(search, &record).Boolean());
    TExpTreeGuard occurs(Call(fcTextOccurs, {TextNode("cat*"), Col("Title")}));
    EXPECT_EQ(Evaluate(occurs, &record).Integer(), 0);
  }
  // From here on, the column reports the fake cursor as the cursor it was read through.
  record.Find("Title").cursor = &cursor;
  {
    TExpTreeGuard search(Call(fcTextSearch, {TextNode("cat*"), Col("Title")}));
    EXPECT_TRUE(Evaluate(search, &record).Boolean());
    ASSERT_EQ(cursor.textSearchCalls.size(), 1u);
    // Title is the record's only column and is expected to be passed as field 1, along with its
    // current text.
    EXPECT_EQ(cursor.textSearchCalls[0].fieldNumber, 1);
    EXPECT_EQ(cursor.textSearchCalls[0].searchText, "cat*");
    EXPECT_EQ(cursor.textSearchCalls[0].fieldText, "Cats and dogs");
    TExpTreeGuard occurs(Call(fcTextOccurs, {TextNode("cat*"), Col("Title")}));
    EXPECT_EQ(Evaluate(occurs, &record).Integer(), 4);
  }
  FakeQueryStatement statement;
  FakeDataQuery query(&statement);
  FakeSourceTable source(&query);
  // The column now points at a source table, whose own cursor is null, so the table counts as not
  // open.
  record.Find("Title").cursor = &source;
  {
    // A source table that is not open answers false; an open one passes on.
    TExpTreeGuard search(Call(fcTextSearch, {TextNode("dog"), Col("Title")}));
    EXPECT_FALSE(Evaluate(search, &record).Boolean());
    source.cursor = &cursor;
    // Setting the source table's cursor opens it, and the same tree now reaches the fake cursor.
    EXPECT_TRUE(EvaluateTyped(search.get(), &record).Boolean());
    EXPECT_EQ(cursor.textSearchCalls.back().searchText, "dog");
  }
}

TEST(ExpressionFunctions, LastAutoIncReadsTheSourceTablesCursor) {
  FakeExpressionCursor cursor;
  cursor.lastAutoIncValue = 1234;
  FakeQueryStatement statement;
  FakeDataQuery query(&statement);
  FakeSourceTable source(&query);
  // Both function codes are expected to read the same value from the source table's cursor.
  for (std::uint8_t code : {fcLastAutoInc, fcIdentCurrent}) {
    TExpTreeGuard tree(Call(code, {TextNode("orders")}));
    CheckTypes(tree.get());
    // The source table is attached to the root node only after CheckTypes.
    tree->Cursor = static_cast<TSourceTable*>(&source);
    // A null cursor means the table is not open, so the result is 0 rather than an error.
    source.cursor = nullptr;
    EXPECT_EQ(EvaluateTyped(tree.get()).Integer(), 0) << "not open";
    source.cursor = &cursor;
    EXPECT_EQ(EvaluateTyped(tree.get()).Integer(), 1234);
  }
}

// A query that checks the comparison it is handed while it has it.
class CheckingQuery : public FakeDataQuery {
 public:
  using FakeDataQuery::FakeDataQuery;
  // Called during evaluation of an IN sub-select. It records the value being tested, checks that
  // the filter has the form value = result column, and can raise an engine error from inside the
  // call.
  void SetCursorFilter(TExpToken* comparison) override {
    FakeDataQuery::SetCursorFilter(comparison);
    EXPECT_EQ(comparison->Kind, nkBinary);
    EXPECT_EQ(comparison->Code, ocEqual);
    ASSERT_NE(comparison->Left, nullptr);
    ASSERT_NE(comparison->Right, nullptr);
    std::int32_t tested;
    // The tested value is read as 4 raw bytes from the left constant. memcpy avoids any alignment
    // assumption about Value.
    std::memcpy(&tested, comparison->Left->Value, 4);
    testedValues.push_back(tested);
    EXPECT_EQ(comparison->Right->Kind, nkColumn) << "the sub-select stands for its result column";
    if (fail) RaiseEngineError(MOLVEX_INVALIDFILTER, {}, {}, {}, "orders", {}, {}, "no filter");
  }
  std::vector<std::int32_t> testedValues;
  bool fail = false;
};

TEST(ExpressionFunctions, InSubSelectFiltersTheQueryAndCountsItsRecords) {
  FakeExpressionCursor result;
  FakeQueryStatement statement;
  CheckingQuery query(&statement);
  query.resultCursor = &result;
  // Each call makes a new sub-select node, but every node points at the same query. Tested values
  // from both trees therefore land in one list.
  auto subSelect = [&query] {
    TExpToken* node = NewExpressionNode();
    node->Kind = nkSubSelect;
    node->Text = "SELECT";
    node->Query = &query;
    node->DataType = dtInteger;  // as BindSubSelectColumn sets it
    node->SetValueSize(4);
    return node;
  };
  TExpTreeGuard in(Predicate(pcInSubSelect, {IntNode(17), subSelect()}));
  CheckTypes(in.get());
  TExpTreeGuard notIn(Predicate(pcNotInSubSelect, {IntNode(18), subSelect()}));
  CheckTypes(notIn.get());

  // The result cursor's record count decides the outcome. With 2 records IN is true and NOT IN
  // false; with 0 records the reverse.
  result.recordCount = 2;
  EXPECT_TRUE(EvaluateTyped(in.get()).Boolean());
  EXPECT_FALSE(EvaluateTyped(notIn.get()).Boolean());
  result.recordCount = 0;
  EXPECT_FALSE(EvaluateTyped(in.get()).Boolean());
  EXPECT_TRUE(EvaluateTyped(notIn.get()).Boolean());
  // Each of the four evaluations set the filter with its own left value, in evaluation order.
  EXPECT_EQ(query.testedValues, (std::vector<std::int32_t>{17, 18, 17, 18}));
  // The record count is asked once per evaluation.
  EXPECT_EQ(result.recordCountCalls, 4);

  // The query's errors pass through; nothing is left behind.
  query.fail = true;
  // The engine error raised from SetCursorFilter reaches the caller unchanged.
  EXPECT_THROW(EvaluateTyped(in.get()), EMolvexEngineError);
}

TEST(ExpressionFunctions, ComputedTextsHaveALimit) {
  // REPLACE that would grow past the limit refuses instead of exhausting
  // memory; each REPLACE multiplies the text by 250.
  std::string wide(250, 'a');
  // The text starts at 5,000 characters and grows to 1,250,000, then 312,500,000, then
  // 78,125,000,000 after the three REPLACE rounds. The test only requires the error to occur
  // somewhere along the way.
  TExpToken* text = TextNode(std::string(5000, 'a'));
  for (int i = 0; i < 3; ++i) text = Call(fcReplace, {TextNode("a"), TextNode(wide), text});
  TExpTreeGuard tree(text);
  try {
    Evaluate(tree);
    FAIL() << "no error";
  } catch (const EMolvexEngineError& e) {
    // The refusal is expected as an out-of-memory engine error, not as a crash or an allocation
    // failure.
    EXPECT_EQ(e.ErrorCode(), MOLVEX_OSENOMEM);
  }
}

}  // namespace expression_functions_test
