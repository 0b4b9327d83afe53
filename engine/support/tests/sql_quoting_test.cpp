/*
 * Checks the SQL quoting helpers: string literals with single quotes doubled, double-quoted text
 * with double quotes doubled, and field names left bare or put in brackets. Reserved-word
 * detection is checked against the parser's own keywords in either case. The last test closes the
 * loop: a name written by SqlFieldName and parsed by TExpressionParser comes back as that bare
 * field.
 */
#include "engine/support/sql_quoting.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/support/engine_error.h"
#include "engine/support/expression_parser.h"
#include "engine/support/tests/expression_parser_helpers.h"

namespace molvex {
namespace {

TEST(SqlQuoting, LiteralsAndNames) {
  struct Case {
    const char* text;
    const char* literal;
    const char* doubleQuoted;
    const char* field;
  };
  // Field names stay bare only when made of letters, digits and underscore without a leading
  // digit; an empty name, spaces, quotes, non-ASCII letters or a leading digit all bring brackets.
  const Case cases[] = {
      {"", "''", "\"\"", "[]"},
      {"plain", "'plain'", "\"plain\"", "plain"},
      {"O'Brien", "'O''Brien'", "\"O'Brien\"", "[O'Brien]"},
      {"''", "''''''", "\"''\"", "['']"},
      {"say \"hi\"", "'say \"hi\"'", "\"say \"\"hi\"\"\"", "[say \"hi\"]"},
      {"x') OR (1=1", "'x'') OR (1=1'", "\"x') OR (1=1\"", "[x') OR (1=1]"},
      {"Note text", "'Note text'", "\"Note text\"", "[Note text]"},
      {"_id2", "'_id2'", "\"_id2\"", "_id2"},
      {"2nd", "'2nd'", "\"2nd\"", "[2nd]"},
      {"Größe", "'Größe'", "\"Größe\"", "[Größe]"},
      {"名前", "'名前'", "\"名前\"", "[名前]"},
      {"a]b", "'a]b'", "\"a]b\"", "[a]b]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SqlStringLiteral(c.text), c.literal) << c.text;
    // SqlQuotesDoubled yields the literal without its enclosing quotes, e.g. O'Brien gives
    // O''Brien.
    EXPECT_EQ("'" + SqlQuotesDoubled(c.text) + "'", c.literal) << c.text;
    EXPECT_EQ(SqlDoubleQuoted(c.text), c.doubleQuoted) << c.text;
    EXPECT_EQ(SqlFieldName(c.text), c.field) << c.text;
  }
}

// Every name the parser reads as a function, aggregate, constant or
// operator word is bracketed as a field name, in any case.
TEST(SqlQuoting, ReservedWordsAreTheParsersOwn) {
  const char* const reserved[] = {
      "SUM", "RUNSUM", "AVG", "MIN", "MAX", "COUNT", "LOWER", "UPPER", "LENGTH", "SUBSTRING", "REPLACE", "POS",
      "OCCURS", "CAST", "TRIM", "EXTRACT", "ABS", "ROUND", "IF", "IFNULL", "COALESCE", "TEXTSEARCH",
      "TEXTOCCURS", "LASTAUTOINC", "IDENT_CURRENT", "TRUE", "FALSE", "NULL", "CURRENT_DATE", "CURRENT_TIME",
      "CURRENT_TIMESTAMP", "AND", "OR", "NOT", "LIKE", "BETWEEN", "IN", "IS", "SELECT", "FROM", "WHERE", "ORDER",
      "BY", "GROUP", "EXISTS", "ESCAPE"};
  for (const char* word : reserved) {
    EXPECT_TRUE(IsReservedSqlWord(word)) << word;
    std::string lower = word;
    // The lower-casing is done by hand for ASCII letters only, so no locale can change the words
    // checked.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    EXPECT_TRUE(IsReservedSqlWord(lower)) << lower;
    EXPECT_EQ(SqlFieldName(lower), "[" + lower + "]") << lower;
  }
  EXPECT_EQ(SqlFieldName("Count"), "[Count]");
  // Words that merely contain or extend a reserved word are not reserved, nor are the empty name
  // or one with a space, though SqlFieldName still brackets those last two.
  for (const char* word : {"Title", "Year_pub", "Counts", "Summary", "IFS", "", "Co unt"}) {
    EXPECT_FALSE(IsReservedSqlWord(word)) << word;
  }
}

// Each field name, written as SqlFieldName writes it, reads back as that
// field, also where the parser would read the plain word as a keyword.
TEST(SqlQuoting, FieldNamesReadBackAsTheirFields) {
  // The statement and parser point at each other; the error code, table and context names set here
  // are what a parse error reports.
  lumora::testing::SubSelectStatement statement;
  TExpressionParser parser{&statement};
  statement.parser = &parser;
  parser.ErrorCode = MOLVEX_INVALIDFILTER;
  parser.TableName = "refs";
  parser.ContextName = "filter expression";
  for (const char* name : {"Title", "Count", "count", "Trim", "If", "Coalesce", "TextSearch", "Null", "And",
                           "Note text", "O'Brien", "Größe"}) {
    parser.SetText(SqlFieldName(name) + " = 1");
    parser.NextToken();
    lumora::testing::Tree tree(parser.ParseOr(AllowPredicates));
    // The brackets are gone after parsing: "[Count] = 1" must render as "(= Count 1)", a plain
    // comparison on the field.
    EXPECT_EQ(lumora::testing::RenderTree(tree.get()), "(= " + std::string(name) + " 1)") << name;
  }
  // Plainly, the parser reads COUNT as the aggregate, which a filter refuses.
  parser.SetText("Count = 1");
  parser.NextToken();
  // Without brackets the same text fails to parse as a filter, which shows that the brackets are
  // what make the name usable.
  EXPECT_THROW(lumora::testing::Tree(parser.ParseOr(AllowPredicates)), EMolvexEngineError);
}

}  // namespace
}  // namespace molvex
