// The smart search box's translators: what a typed text becomes, hostile
// apostrophes and non-numbers included, and that the statements run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>

#include "app/citation/text_helpers.h"
#include "app/references/smart_translators.h"
#include "app/references/sql_text.h"
#include "app/references/tests/fixture_database_helpers.h"
#include "engine/support/engine_error.h"

namespace lumora::references {
namespace {

// Every translation of text that does not begin with select starts with this prefix; a result
// equal to it has no condition at all.
constexpr const char* kPrefix = "select bib.* from bib where ";

// The expected author clause for natural text: w as typed and C with its first letter in capitals,
// for example "smith" and "Smith", since LIKE compares case.
std::string Authors(const std::string& w, const std::string& C) {
  return "(authors like '%" + w + "%' OR authors like '%" + C + "%')";
}
// The expected "about" clause: the topic as typed and capitalised, each over title and keywords.
std::string About(const std::string& p, const std::string& P) {
  return "(title like '%" + p + "%' OR keywords like '%" + p + "%' OR title like '%" + P + "%' OR keywords like '%" +
         P + "%')";
}
// The expected clause for one plain word: as typed and capitalised, over authors, title and
// keywords.
std::string Word(const std::string& w, const std::string& C) {
  return "(authors like '%" + w + "%' OR authors like '%" + C + "%' OR title like '%" + w + "%' OR title like '%" +
         C + "%' OR keywords like '%" + w + "%' OR keywords like '%" + C + "%')";
}

struct TSmartCase {
  const char* Name;
  std::string Typed;
  std::string Statement;
};

// Coded values keep their inner blanks and are upper-cased, so " kw = mem" gives '% MEM%'. Only
// lower-case " and " splits bracketed clauses, and a clause with an unknown code or a non-number
// year adds nothing, so "(XX=1) and (AU=smith)" keeps only the author clause.
const TSmartCase kSmartCases[] = {
    {"coded", "AU=smith", std::string(kPrefix) + "UPPER(authors) like '%SMITH%'"},
    {"coded code trimmed, value not", " kw = mem", std::string(kPrefix) + "UPPER(keywords) like '% MEM%'"},
    {"coded clauses", "(AU=smith) and (PY=1999)",
     std::string(kPrefix) + "UPPER(authors) like '%SMITH%' AND year_pub = 1999"},
    {"three coded clauses", "(AU=smith) and (TI=memory) and (RT=book)",
     std::string(kPrefix) + "UPPER(authors) like '%SMITH%' AND UPPER(title) like '%MEMORY%' AND "
                            "UPPER(ref_type) like '%BOOK%'"},
    {"one bracketed clause", "(TI=memory)", std::string(kPrefix) + "UPPER(title) like '%MEMORY%'"},
    {"upper-case AND is one clause", "(AU=smith) AND (PY=1999)",
     std::string(kPrefix) + "UPPER(authors) like '%SMITH AND (PY=1999)%'"},
    {"unknown code", "XX=1", kPrefix},
    {"unknown code joins nothing", "(XX=1) and (AU=smith)", std::string(kPrefix) + "UPPER(authors) like '%SMITH%'"},
    {"natural", "papers by smith about memory after 1990",
     std::string(kPrefix) + " " + Authors("smith", "Smith") + " AND " + About("memory", "Memory") +
         " AND year_pub > 1990 AND ref_type = 'Journal Article'"},
    {"written by, in a year", "written by Jones in 2001",
     std::string(kPrefix) + " " + Authors("Jones", "Jones") + " AND year_pub = 2001"},
    {"published by", "books published by Elsevier",
     std::string(kPrefix) + " publisher like '%Elsevier%' AND ref_type like 'Book%'"},
    {"edited by", "edited by jones", std::string(kPrefix) + " (sec_authors like '%jones%' OR sec_authors like '%Jones%')"},
    {"Published by is authors", "Published by jones", std::string(kPrefix) + " " + Authors("jones", "Jones")},
    {"in a title", "papers in nature review", std::string(kPrefix) + " sec_title like '%nature review%' AND ref_type = 'Journal Article'"},
    {"before", "before 1990", std::string(kPrefix) + " year_pub < 1990"},
    {"between", "between 1990 and 2000", std::string(kPrefix) + " year_pub between 1990 and 2000"},
    {"reports", "reports about memory", std::string(kPrefix) + " " + About("memory", "Memory") + " AND ref_type = 'Report'"},
    {"newspaper before paper", "newspaper about memory",
     std::string(kPrefix) + " " + About("memory", "Memory") + " AND ref_type = 'Newspaper Article'"},
    {"1000 is no year", "books before 1000", std::string(kPrefix) + " ref_type like 'Book%'"},
    {"quotes leave natural text", "by \"smith\"", std::string(kPrefix) + " " + Authors("smith", "Smith")},
    {"where typed", "Where Deleted=''", std::string(kPrefix) + "Deleted=''"},
    {"where typed after blanks", "  where Deleted=''", std::string(kPrefix) + "Deleted=''"},
    {"select typed", "select * from bib where Year_pub = 1999", "select * from bib where Year_pub = 1999"},
    {"plain words", "memory model", std::string(kPrefix) + Word("memory", "Memory") + " AND " + Word("model", "Model")},
    {"plain words, double blank", "a  b", std::string(kPrefix) + Word("a", "A") + " AND " + Word("", "") + " AND " + Word("b", "B")},
    // Apostrophes stay inside their values.
    {"apostrophe coded", "AU=O'Brien", std::string(kPrefix) + "UPPER(authors) like '%O''BRIEN%'"},
    {"apostrophe word", "o'brien", std::string(kPrefix) + Word("o''brien", "O''brien")},
    {"apostrophe natural", "papers by o'brien",
     std::string(kPrefix) + " " + Authors("o''brien", "O''brien") + " AND ref_type = 'Journal Article'"},
    {"apostrophe in, about, published, edited", "about it's by x' published by a'b edited by c'd in e'f",
     std::string(kPrefix) + " " + Authors("x''", "X''") + " AND publisher like '%a''b%' AND (sec_authors like '%c''d%' OR "
                            "sec_authors like '%C''d%') AND " + About("it''s", "It''s") + " AND sec_title like '%e''f%'"},
    {"hostile coded value", "TI=x' OR 1=1 --", std::string(kPrefix) + "UPPER(title) like '%X'' OR 1=1 --%'"},
    // Numbers only where they read as numbers.
    {"year not a number", "PY=19x9", kPrefix},
    {"year injection", "(AU=smith) and (PY=1 OR 1=1)", std::string(kPrefix) + "UPPER(authors) like '%SMITH%'"},
    {"between not numbers", "between 1990 and x", kPrefix},
    {"between injection", "between 1990 and 2000 or true", kPrefix},
    {"after not a number", "after 19x0", kPrefix},
    {"in at the end", "about memory in", std::string(kPrefix) + " " + About("memory", "Memory")},
};

// Makes gtest print a failing case by its name instead of the struct's bytes.
void PrintTo(const TSmartCase& c, std::ostream* os) { *os << c.Name; }

class SmartStatementTest : public ::testing::TestWithParam<TSmartCase> {};

TEST_P(SmartStatementTest, Translates) { EXPECT_EQ(smartStatement(GetParam().Typed), GetParam().Statement); }

INSTANTIATE_TEST_SUITE_P(Cases, SmartStatementTest, ::testing::ValuesIn(kSmartCases),
                         [](const ::testing::TestParamInfo<TSmartCase>& info) {
                           std::string name;
                           // Case names become test names by turning every non-alphanumeric
                           // character into '_', for example "coded clauses" becomes
                           // "coded_clauses". The cast to unsigned char keeps isalnum defined for
                           // bytes above 127.
                           for (const char* c = info.param.Name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST(SmartWordTest, KeywordsAndCapitals) {
  // " AFTER " shows that the keyword check trims and ignores case, while "bye" and "inn" show that
  // it matches whole words only.
  for (const char* word : {"before", " AFTER ", "Between", "published", "by", "about", "authored", "in", "written", "edited"}) {
    EXPECT_TRUE(metHot(word)) << word;
  }
  for (const char* word : {"", "and", "bye", "inn"}) EXPECT_FALSE(metHot(word)) << word;
  // capWord trims, capitalises only the first letter and handles a multi-byte first letter, as
  // "émile" to "Émile" shows.
  EXPECT_EQ(capWord("  smith jones "), "Smith jones");
  EXPECT_EQ(capWord(""), "");
  EXPECT_EQ(capWord("émile"), "Émile");
}

// An integer may have leading blanks and a sign, but not a tab or trailing blanks, and it must fit
// in 32 bits: 2147483647 reads and 2147483648 does not.
TEST(SqlTextTest, QuotesAndIntegers) {
  EXPECT_EQ(sqlLiteral("O'Neil"), "'O''Neil'");
  EXPECT_EQ(sqlLiteral(""), "''");
  EXPECT_EQ(sqlEscape("''"), "''''");
  struct {
    const char* Text;
    bool Reads;
  } const cases[] = {{"1999", true},        {"  -42", true},        {"+7", true},          {"2147483647", true},
                     {"-2147483648", true}, {"2147483648", false},  {"-2147483649", false}, {"99999999999999999999", false},
                     {"", false},           {" ", false},           {"-", false},          {"1999 ", false},
                     {"19x9", false},       {"1 OR 1=1", false},    {"\t5", false}};
  for (const auto& c : cases) EXPECT_EQ(readsAsInteger(c.Text), c.Reads) << '"' << c.Text << '"';
}

// The statement with its quoted literals taken out: what a typed text
// must never change.
std::string Skeleton(const std::string& statement) {
  // Each quoted literal, doubled apostrophes included, becomes "<literal>". For example, "a =
  // 'O''Brien' x" gives "a = <literal> x", and an unclosed literal swallows the rest of the text.
  std::string out;
  for (std::size_t i = 0; i < statement.size(); ++i) {
    if (statement[i] != '\'') {
      out += statement[i];
      continue;
    }
    for (++i; i < statement.size(); ++i) {
      // A quote not followed by another quote closes the literal.
      if (statement[i] == '\'' && !(i + 1 < statement.size() && statement[i + 1] == '\'')) break;
      // A doubled quote is one escaped apostrophe, so its second quote is skipped.
      if (statement[i] == '\'') ++i;
    }
    // After the break i rests on the closing quote, which the outer loop's ++i then steps past.
    out += "<literal>";
  }
  return out;
}

// Apostrophes only ever land inside literals: a text translates to the
// same statement shape as the text with every apostrophe made a letter.
TEST(SmartStatementSafetyTest, ApostrophesStayInsideLiterals) {
  const char* pieces[] = {"'", "''", "x'", "' OR '1'='1", "by", "about", "in", "before", "after", "between",
                          "published", "edited", "AU=", "PY=", "(TI=", ") and (", "1999", "and", " ", "  ",
                          "--", ";", "\"", "%", "books", "O'Brien"};
  // A fixed seed and a shift-xor generator make the 3000 typed texts the same on every run.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string typed;
    // Each text joins 1 to 8 pieces, so keywords, codes and apostrophes meet in many combinations.
    const int count = 1 + static_cast<int>(next() % 8);
    for (int i = 0; i < count; ++i) typed += pieces[next() % std::size(pieces)];
    std::string plain = typed;
    // Replacing apostrophes with 'q' changes only what is inside literals if the translation
    // quotes properly, so both skeletons must match.
    std::replace(plain.begin(), plain.end(), '\'', 'q');
    const std::string lower = citation::LowerCase(citation::Trim(typed));
    // Typed where and select text is passed through as SQL, so it is left out of this check.
    if (lower.starts_with("where ") || lower.starts_with("select ")) continue;
    EXPECT_EQ(Skeleton(smartStatement(typed)), Skeleton(smartStatement(plain))) << typed;
  }
}

// Every statement with a condition runs on a real table, and the
// apostrophe forms find the O'Brien row.
TEST(SmartStatementDatabaseTest, StatementsRun) {
  testing::TFixtureDatabase db;
  for (const TSmartCase& c : kSmartCases) {
    const std::string statement = smartStatement(c.Typed);
    // Statements with no condition and typed selects are skipped here; the last check shows the
    // engine rejects a bare prefix.
    if (statement == kPrefix || c.Typed.starts_with("select")) continue;
    EXPECT_NO_THROW(db.Titles(statement)) << c.Name << ": " << statement;
  }
  using Titles = std::vector<std::string>;
  EXPECT_EQ(db.Titles(smartStatement("AU=O'Brien")), Titles{"Memory of crowds"});
  // LIKE compares with case: the plain and natural forms find the name as
  // stored.
  EXPECT_EQ(db.Titles(smartStatement("O'Brien")), Titles{"Memory of crowds"});
  EXPECT_EQ(db.Titles(smartStatement("books by O'Brien")), Titles{"Memory of crowds"});
  EXPECT_EQ(db.Titles(smartStatement("(AU=smith) and (PY=1999)")), Titles{"A memory model"});
  EXPECT_EQ(db.Titles(smartStatement("papers by smith about memory after 1990")), Titles{"A memory model"});
  // The hostile text stays inside the title literal, so it matches no title instead of every row.
  EXPECT_EQ(db.Titles(smartStatement("TI=x' OR 1=1 --")), Titles{});
  // A statement without a condition is the engine's to reject.
  EXPECT_THROW(db.Titles(smartStatement("PY=19x9")), molvex::EMolvexEngineError);
}

}  // namespace
}  // namespace lumora::references
