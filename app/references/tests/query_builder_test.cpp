// The query builder: lines, the pickers' rules, statements and query files.

#include "app/references/statements/query_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <set>

#include "app/references/tests/search_fixture_lists.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

using testing::FixtureFieldMap;
using testing::FixtureToday;

// Builds a statement from the given lines with the fixture field map and fixture day, and fails
// the current test if the builder reports any error, so callers only compare the statement text.
std::string Build(const std::vector<std::string>& lines) {
  const TQueryBuild build = buildQueryStatement(lines, FixtureFieldMap(), FixtureToday());
  EXPECT_EQ(build.Error, "");
  return build.Statement;
}

// Each case feeds one line through the builder and pins the exact text. Apostrophes are doubled
// inside SQL literals. Title text conditions compare upper(bib.Title) with an upper-cased value,
// while Abstract keeps its case. The date conditions are spans counted from the fixture day: the
// last 7 days run from seven days before it up to it.
TEST(QueryBuilderTest, OneLineStatements) {
  struct {
    const char* Label;
    const char* Condition;
    const char* Value;
    const char* Statement;
  } const cases[] = {
      {"Year", "is more than", "1990", "select bib.* from bib where (bib.Year_pub>1990)"},
      {"Year", "is less than", "1990", "select bib.* from bib where (bib.Year_pub<1990)"},
      {"Year", "is between", "1990 and 2000", "select bib.* from bib where (bib.Year_pub between 1990 and 2000)"},
      {"Year", "exists", "", "select bib.* from bib where (bib.Year_pub is not NUll)"},
      {"Title", "contains", "memory", "select bib.* from bib where (upper(bib.Title) like '%MEMORY%')"},
      {"Title", "does not contain", "o'b", "select bib.* from bib where (upper(bib.Title) not like '%O''B%')"},
      {"Abstract", "contains", "Memory", "select bib.* from bib where (bib.Abstract like '%Memory%')"},
      {"Title", "is (exactly)", "It's", "select bib.* from bib where (bib.Title = 'It''s')"},
      {"Title", "is empty", "", "select bib.* from bib where (bib.Title is NUll)"},
      {"Date Created", "in the last 7 days", "",
       "select bib.* from bib where (bib.Date_created between '2024-03-08' and '2024-03-15')"},
      {"Date Created", "in the next 30 days", "",
       "select bib.* from bib where (bib.Date_created between '2024-03-15' and '2024-04-14' )"},
      {"Date Created", "yesterday", "", "select bib.* from bib where (bib.Date_created = '2024-03-14' )"},
      {"Date Created", "today", "", "select bib.* from bib where (bib.Date_created = '2024-03-15')"},
      {"Date Created", "between", "2024-01-01 and 2024-02-01",
       "select bib.* from bib where (bib.Date_created between '2024-01-01' and '2024-02-01')"},
      {"Date Created", "on or before", "2024-01-01", "select bib.* from bib where (bib.Date_created <= '2024-01-01')"},
      {"Authors", "contains exactly", "O'Brien, J.",
       "select bib.* from bib, au_x where (au_x.author = 'O''Brien, J.' and bib.ref_ID = au_x.ref_ID)"},
      {"Journal, Book etc.", "contains exactly", "Nature",
       "select bib.* from bib, jn_x where (jn_x.journal = 'Nature' and bib.ref_ID=jn_x.ref_ID)"},
      // "contains exactly" on a field without a look-up table adds nothing.
      {"Title", "contains exactly", "x", "select bib.* from bib where "},
  };
  // The label and condition go into the failure message so a broken case can be found among the
  // many.
  for (const auto& c : cases) {
    EXPECT_EQ(Build({queryLine(c.Label, c.Condition, c.Value)}), c.Statement) << c.Label << " " << c.Condition;
  }
}

// Two author lines give a single au_x in the from list, but each line still adds its own join
// condition, and the expected text lists the later line first.
TEST(QueryBuilderTest, SeveralLinesJoinEachTableOnceInOrder) {
  EXPECT_EQ(Build({queryLine("Authors", "contains exactly", "Smith, J."),
                   queryLine("Authors", "contains exactly", "Doe, A.")}),
            "select bib.* from bib, au_x where (au_x.author = 'Doe, A.' and bib.ref_ID = au_x.ref_ID) AND "
            "(au_x.author = 'Smith, J.' and bib.ref_ID = au_x.ref_ID)");
  // Tables join as au_x, jn_x, kw_x whatever the order of the lines; an
  // "equals" goes in front until a join condition "bib.ref_ID=" is there.
  EXPECT_EQ(Build({queryLine("Year", "equals", "1999"), queryLine("Keywords", "contains exactly", "sleep"),
                   queryLine("Title", "is (exactly)", "A"), queryLine("Authors", "contains exactly", "Doe")}),
            "select bib.* from bib, au_x, kw_x where (au_x.author = 'Doe' and bib.ref_ID = au_x.ref_ID) AND "
            "(kw_x.keyword = 'sleep' and bib.ref_ID=kw_x.ref_ID) AND (bib.Year_pub = 1999) AND (bib.Title = 'A')");
}

// With an empty list the builder takes its optional extra line, the inputs not yet added, as the
// only line; "is at least" yields >= with spaces around it.
TEST(QueryBuilderTest, EmptyListBuildsFromTheCurrentInputs) {
  const std::vector<std::string> lines;
  const TQueryBuild build =
      buildQueryStatement(lines, FixtureFieldMap(), FixtureToday(), queryLine("Year", "is at least", "2000"));
  EXPECT_EQ(build.Statement, "select bib.* from bib where (bib.Year_pub >= 2000)");
  EXPECT_TRUE(lines.empty());
}

// A number field whose value is not a whole number voids the whole build, even with a valid Title
// line before it: the statement is empty and the error names the field by its label. The cases are
// a letter among digits, text with brackets and an operator, an empty value, a decimal, and an "is
// between" whose second bound is not a number.
TEST(QueryBuilderTest, NumberFieldsRefuseValuesThatAreNoWholeNumber) {
  for (const auto& [label, condition, value] : std::vector<std::array<const char*, 3>>{
           {"Year", "is more than", "19x0"},
           {"Year", "equals", "1990) OR (1=1"},
           {"Reference ID", "not equal", ""},
           {"Reference Type ID", "is at most", "2.5"},
           {"Year", "is between", "1990 and x"}}) {
    const TQueryBuild build =
        buildQueryStatement({queryLine("Title", "contains", "a"), queryLine(label, condition, value)},
                            FixtureFieldMap(), FixtureToday());
    EXPECT_EQ(build.Statement, "") << value;
    // The message is built from the label, so one check serves Year, Reference ID and Reference
    // Type ID.
    EXPECT_EQ(build.Error, "The value of <" + std::string(label) + "> must be a whole number.");
  }
  // Conditions that use no value, or quote it, take any text.
  EXPECT_EQ(Build({queryLine("Year", "does not exist", "x")}), "select bib.* from bib where (bib.Year_pub is NUll)");
  // "contains" on a number field quotes the value inside a like pattern, so it skips the number
  // check; the apostrophe is doubled.
  EXPECT_EQ(Build({queryLine("Year", "contains", "9'")}), "select bib.* from bib where (upper(bib.Year_pub) like '%9''%')");
}

// queryLine puts the label in angle brackets and the value in double quotes without escaping the
// quotes inside it, and parseQueryLine still recovers the value with its inner quotes.
TEST(QueryBuilderTest, LinesParseBackAndMalformedLinesAddNothing) {
  const std::string line = queryLine("Journal, Book etc.", "contains exactly", "The \"Lancet\"");
  EXPECT_EQ(line, "<Journal, Book etc.> contains exactly \"The \"Lancet\"\"");
  const auto parts = parseQueryLine(line);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->Label, "Journal, Book etc.");
  EXPECT_EQ(parts->Condition, "contains exactly");
  EXPECT_EQ(parts->Value, "The \"Lancet\"");
  // An empty quoted value parses as a present line with an empty value, unlike a line with no
  // quotes at all.
  const auto empty = parseQueryLine("<Title> is empty \"\"");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Value, "");
  // Each rejected line lacks one piece: any text, the closing bracket, the brackets, the quoted
  // value, the condition before it, or the closing quote.
  for (const char* bad : {"", "<", "Title contains \"x\"", "<Title> contains", "<Title>\"x\"", "<Title> contains \"x"}) {
    EXPECT_FALSE(parseQueryLine(bad)) << bad;
  }
  // A line that does not parse is skipped, so the statement is the one the Year line gives alone.
  EXPECT_EQ(Build({"garbage", queryLine("Year", "is more than", "1990")}),
            "select bib.* from bib where (bib.Year_pub>1990)");
}

// fieldChange maps a field label to the condition file to offer, the kind of value control, the
// statement that fills a look-up list, and whether "is (exactly)" is removed. Text fields share
// one file but differ in control and flag. Each look-up statement lists the distinct values with
// their counts.
TEST(QueryBuilderTest, PickerRules) {
  struct {
    const char* Label;
    const char* File;
    TQueryValueControl Control;
    const char* Lookup;
    bool RemoveIsExactly;
  } const cases[] = {
      {"Date Modified", "Global\\qc_date.txt", TQueryValueControl::None, "", false},
      {"Custom Number", "Global\\qc_integer.txt", TQueryValueControl::EditBox, "", false},
      {"Translator", "Global\\qc_indexed.txt", TQueryValueControl::Lookup,
       "select distinct Author, count(*) from au_x group by author order by author NOCASE", false},
      {"Journal, Book etc.", "Global\\qc_indexed.txt", TQueryValueControl::Lookup,
       "select distinct Journal, count(*) from jn_x group by journal order by journal NOCASE", false},
      {"Keywords", "Global\\qc_indexed.txt", TQueryValueControl::Lookup,
       "select distinct Keyword, count(*) from kw_x group by keyword order by keyword NOCASE", true},
      {"Reference Type", "Global\\qc_string.txt", TQueryValueControl::DropDown, "", false},
      {"Miscellaneous", "Global\\qc_string.txt", TQueryValueControl::EditBox, "", true},
      {"Title", "Global\\qc_string.txt", TQueryValueControl::EditBox, "", false},
  };
  for (const auto& c : cases) {
    const TQueryFieldChoice choice = fieldChange(c.Label);
    EXPECT_EQ(choice.ConditionFile, c.File) << c.Label;
    EXPECT_EQ(choice.Control, c.Control) << c.Label;
    EXPECT_EQ(choice.LookupStatement, c.Lookup) << c.Label;
    EXPECT_EQ(choice.RemoveIsExactly, c.RemoveIsExactly) << c.Label;
  }
  // Reference Type asks for its second condition to be selected when it is picked.
  EXPECT_TRUE(fieldChange("Reference Type").SelectSecondCondition);
  // For Notes the "is (exactly)" entry is filtered out and the rest keep their order; for Title
  // both entries stay.
  EXPECT_EQ(conditionsForField("Notes", {"contains", "is (exactly)", "is empty"}),
            (std::vector<std::string>{"contains", "is empty"}));
  EXPECT_EQ(conditionsForField("Title", {"contains", "is (exactly)"}).size(), 2u);
  // The value control can also follow the condition: "contains exactly" picks from a look-up, a
  // date comparison takes typed text, and "today" needs no value.
  EXPECT_EQ(conditionChange("contains exactly"), TQueryValueControl::Lookup);
  EXPECT_EQ(conditionChange("on or after"), TQueryValueControl::EditBox);
  EXPECT_EQ(conditionChange("today"), TQueryValueControl::None);
}

// Lines saved to a query file load back equal, including an apostrophe and an empty value.
TEST(QueryBuilderTest, QueryFilesRoundTrip) {
  lumora::testing::TempDir dir;
  const std::string path = (dir.path() / "saved.lqf").string();
  const std::vector<std::string> lines = {queryLine("Authors", "contains exactly", "O'Brien, J."),
                                          queryLine("Title", "contains", "")};
  SaveQueryFile(path, lines);
  EXPECT_EQ(LoadQueryFile(path), lines);
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Each line is written as is and ends with a carriage return and line feed, with nothing before
  // the first line.
  EXPECT_EQ(bytes, "<Authors> contains exactly \"O'Brien, J.\"\r\n<Title> contains \"\"\r\n");
  // A file that does not exist loads as an empty list rather than failing.
  EXPECT_TRUE(LoadQueryFile((dir.path() / "missing.lqf").string()).empty());
}

// Every condition the builder knows is offered by a shipped condition
// file, and each gives a fragment on a field of its file's kind.
TEST(QueryBuilderTest, ShippedConditionFilesOfferTheWholeVocabulary) {
  // LUMORA_REFERENCES_DATA is a path macro given to the build, naming the shipped data directory.
  const std::string data = LUMORA_REFERENCES_DATA;
  std::set<std::string> offered;
  for (const char* file : {"qc_date.txt", "qc_integer.txt", "qc_string.txt", "qc_indexed.txt"}) {
    const std::vector<std::string> lines = LoadQueryFile(data + "/" + file);
    ASSERT_FALSE(lines.empty()) << file;
    // One label per file kind, so each condition is tried on a field of the type its file serves.
    const char* label = file == std::string("qc_date.txt")      ? "Date Created"
                        : file == std::string("qc_integer.txt") ? "Year"
                        : file == std::string("qc_indexed.txt") ? "Authors"
                                                                : "Title";
    for (const std::string& condition : lines) {
      offered.insert(condition);
      // "is between" needs two bounds joined by "and" to pass the number check; every other
      // condition gets "1".
      const std::string statement = Build({queryLine(label, condition, condition == "is between" ? "1 and 2" : "1")});
      // The bare prefix is what a condition gives when it adds no fragment, as "contains exactly"
      // on Title shows in the one-line cases.
      EXPECT_NE(statement, "select bib.* from bib where ") << file << ": " << condition;
    }
  }
  // Every condition name the builder handles must appear in at least one shipped file.
  for (const char* condition :
       {"contains", "does not contain", "contains exactly", "is (exactly)", "equals", "not equal", "on", "on or before",
        "on or after", "between", "is between", "is at most", "is at least", "is more than", "is less than", "exists",
        "is not empty", "anytime", "does not exist", "is empty", "is true", "is false", "yesterday", "today",
        "tomorrow", "in the last 7 days", "in the next 7 days", "in the last 30 days", "in the next 30 days"}) {
    EXPECT_TRUE(offered.count(condition)) << condition;
  }
  // The position of "is (exactly)" as the second entry of the string file is pinned.
  EXPECT_EQ(LoadQueryFile(data + "/qc_string.txt").at(1), "is (exactly)");
}

}  // namespace
}  // namespace lumora::references
