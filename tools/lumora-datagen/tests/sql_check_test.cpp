// check-sql: the creation script against bib_fields.tsv and the lists.

#include <gtest/gtest.h>

#include <sstream>

#include "tools/lumora-datagen/sql_check.h"
#include "tools/lumora-datagen/sql_script.h"
#include "tools/lumora-datagen/tests/vocab_test_support.h"
#include "tools/lumora-datagen/vocab_error.h"
#include "tools/lumora-datagen/vocab_source.h"

namespace lumora::vocab {
namespace {

using namespace test;

// Used only as the prefix of problem messages. Every test passes script text built in memory, not
// the file at this path.
const std::string kScript = "data/Global/database_create.sql";

// A creation script written from the table, in the shapes the engine's
// dialect allows: quoted names, other spellings of a type, column options,
// a comment, and statements around the one that matters.
std::string ScriptFromTable(const Vocab& vocab) {
  std::ostringstream s;
  // The leading comment, the CR LF endings and the DROP statement before the CREATE check that
  // skipping and line counting do not disturb how the bib table is read.
  s << "/* user database, version 8.0 */\r\n";
  s << "DROP TABLE IF EXISTS \"bib\";\r\n";
  s << "CREATE TABLE IF NOT EXISTS \"bib\" (\r\n";
  std::string text_index;
  for (const BibField& f : vocab.fields) {
    // Each respelling must still normalise to the field's type. INTEGER is written INT, MEMO
    // becomes BLOB(1, 1) and CHAR(30) becomes CHARACTER(30), so an unchanged script reports no
    // problems.
    std::string type = SqlTypeText(f.type);
    if (type == "INTEGER") type = "INT";
    if (type == "BOOLEAN") type = "Boolean";
    if (type == "MEMO") type = "BLOB(1, 1)";
    if (f.type.word == "CHAR") type = "CHARACTER(" + std::to_string(f.type.width) + ")";
    s << "  \"" << f.name << "\" " << type;
    if (f.name == "Priority") s << " DEFAULT 'Normal'";
    s << ",\r\n";
    // Builds the text index from the fields that have the flag, in table order, quoted and
    // separated by ", ".
    if (f.text_index) text_index += std::string(text_index.empty() ? "" : ", ") + "\"" + f.name + "\"";
  }
  s << "  PRIMARY KEY (\"Ref_ID\") COMPRESS FULL\r\n";
  s << "  TEXT INDEX (" << text_index << ")\r\n";
  s << "  STOP WORDS \"A AN AND\" SPACE CHARS #1+#2+\"*+\" INCLUDE CHARS \"0123456789\"\r\n";
  s << "  LANGUAGE \"ANSI Standard\" SORT \"Default Order\" USER MAJOR VERSION 8 USER MINOR VERSION 0);\r\n";
  s << "CREATE INDEX IF NOT EXISTS \"sec_Deleted\" ON \"bib\" (\"Deleted\") COMPRESS FULL;\r\n";
  // Gives each list's table one CHAR(40) column per distinct entry, except the Links entry. The
  // map emits the tables in name order.
  std::map<std::string, std::vector<std::string>> tables;
  for (const FieldList& list : vocab.lists) {
    for (const std::string& e : list.entries) {
      if (e == kLinksEntry) continue;
      auto& cols = tables[list.table];
      if (std::find(cols.begin(), cols.end(), e) == cols.end()) cols.push_back(e);
    }
  }
  for (const auto& [table, cols] : tables) {
    s << "CREATE TABLE \"" << table << "\" (\"" << table << "_key\" AUTOINC";
    for (const std::string& c : cols) s << ",\r\n  [" << c << "] CHAR(40)";
    // Putting the ';' on a line of its own checks that a statement may end after a line break.
    s << ")\r\n;\r\n";
  }
  // A doubled quote, a ';' and parentheses inside a string must not end a statement or be read as
  // a table.
  s << "INSERT INTO \"folder\" (Folder) VALUES ('It''s; (not) a CREATE TABLE');\r\n";
  return s.str();
}

// Returns the 1-based line of needle's first occurrence by counting the '\n' bytes before it, or 0
// when needle is absent. CR LF lines still contain one '\n' each.
int LineOfText(const std::string& text, const std::string& needle) {
  const size_t at = text.find(needle);
  return at == std::string::npos ? 0 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Replaces only the first occurrence. It fails the test when from is missing, so a case cannot
// pass by leaving the script unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class CheckSql : public ::testing::Test {
 protected:
  CheckSql() : vocab_(LoadVocab(LUMORA_VOCAB_DIR)), script_(ScriptFromTable(vocab_)) {}

  // Joins the problems one per line; an empty string means the script agrees with the vocabulary.
  std::string Problems(const std::string& script) {
    std::string all;
    for (const std::string& p : CheckSqlText(vocab_, kScript, script)) all += p + "\n";
    return all;
  }
  // Line of the named field in the fields file, or 0 when no field has that name.
  int SourceLine(const std::string& field) {
    for (const BibField& f : vocab_.fields) {
      if (f.name == field) return f.line;
    }
    return 0;
  }

  Vocab vocab_;
  std::string script_;
};

TEST_F(CheckSql, AScriptWrittenFromTheTablePasses) { EXPECT_EQ(Problems(script_), ""); }

TEST_F(CheckSql, AChangedWidthNamesTheFieldAndBothLines) {
  // The message must give the script's line and the fields file's line for Volume, and both
  // widths.
  const std::string changed = Replaced(script_, "\"Volume\" CHARACTER(30)", "\"Volume\" CHARACTER(20)");
  const int line = LineOfText(changed, "\"Volume\" CHARACTER(20)");
  EXPECT_EQ(Problems(changed), kScript + ":" + std::to_string(line) + ": bib field Volume is CHAR(20), " +
                                   vocab_.FieldsFile() + ":" + std::to_string(SourceLine("Volume")) +
                                   " says CHAR(30)\n");
}

TEST_F(CheckSql, DifferencesOfTheBibStatement) {
  struct Case {
    const char* name;
    std::string from, to;
    const char* expected;
  };
  // Each case only looks for its fragment with find. Other problems caused by the same edit do not
  // make a case fail.
  const Case cases[] = {
      {"another type", "\"Year_pub\" INT", "\"Year_pub\" SMALLINT", "bib field Year_pub is SMALLINT"},
      {"unknown type", "\"Year_pub\" INT", "\"Year_pub\" NUMBER", "bib field Year_pub has the unknown type NUMBER"},
      {"fields swapped", "\"Volume\" CHARACTER(30),\r\n  \"Number\" CHARACTER(30)",
       "\"Number\" CHARACTER(30),\r\n  \"Volume\" CHARACTER(30)", "bib field 6 is Number"},
      {"field missing", "  \"gCitedCnt\" INT,\r\n", "", "bib has no field gCitedCnt"},
      {"field added", "  \"gCitedCnt\" INT,\r\n", "  \"gCitedCnt\" INT,\r\n  \"Extra\" DATE,\r\n",
       "bib field Extra is not in"},
      {"text index lacks a field", "\"Authors\", \"Title\"", "\"Title\"", "the bib text index lacks Authors"},
      {"text index holds another", "\"Authors\", \"Title\"", "\"Authors\", \"Title\", \"Volume\"",
       "the bib text index holds Volume"},
      {"bib statement missing", "CREATE TABLE IF NOT EXISTS \"bib\"", "CREATE TABLE IF NOT EXISTS \"bibx\"",
       "no CREATE TABLE statement for bib"},
      {"list names a field the table lacks", "[Note_misc] CHAR(40)", "[Note_misc2] CHAR(40)",
       "noteFldName.txt:"},
  };
  for (const Case& c : cases) {
    const std::string problems = Problems(Replaced(script_, c.from, c.to));
    EXPECT_NE(problems.find(c.expected), std::string::npos) << c.name << ":\n" << problems;
  }
}

TEST_F(CheckSql, NamesCompareWithoutRegardToCase) {
  // The unquoted, mixed-case ref_DOC and the plain MEMO spelling must still match the field, which
  // is written as BLOB(1, 1).
  EXPECT_EQ(Problems(Replaced(script_, "\"Ref_doc\" BLOB(1, 1)", "ref_DOC MEMO")), "");
}

TEST(SqlScript, UnterminatedPartsAreNamedWithTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE TABLE t (a INT,\n b CHAR(10)", "x.sql:1: CREATE TABLE t without its closing parenthesis"},
      {"CREATE TABLE t (a INT,\n b CHAR(10) DEFAULT 'x)", "x.sql:2: no closing '"},
      {"SELECT 1;\n/* open", "x.sql:2: comment without its closing */"},
  };
  for (const auto& [script, message] : cases) {
    try {
      ReadCreateTables("x.sql", script);
      // Reached only when ReadCreateTables returned without raising VocabError.
      ADD_FAILURE() << script;
    } catch (const VocabError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(SqlScript, ColumnOptionsAndDescriptionsAreSkipped) {
  // Column options (DESCRIPTION, NOT NULL, DEFAULT -5, MIN, MAX +9, CHARCASE) and the table's own
  // DESCRIPTION must not become columns. The bracketed name keeps its space, and the quoted 'c d'
  // in the text index names the same column.
  const auto tables = ReadCreateTables(
      "x.sql",
      "CREATE TABLE t (a INTEGER DESCRIPTION 'x', b CHAR(250) NOT NULL DEFAULT -5 MIN 0 MAX +9 CHARCASE UPPER,\n"
      "[c d] BLOB(1,3), DESCRIPTION 'table' TEXT INDEX (b, 'c d'))");
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].columns.size(), 3u);
  EXPECT_EQ(SqlTypeText(*tables[0].columns[1].type), "CHAR(250)");
  EXPECT_EQ(tables[0].columns[2].name, "c d");
  EXPECT_EQ(tables[0].columns[2].line, 2);
  EXPECT_EQ(SqlTypeText(*tables[0].columns[2].type), "FMTMEMO");
  EXPECT_EQ(tables[0].text_index, (std::vector<std::string>{"b", "c d"}));
}

}  // namespace
}  // namespace lumora::vocab
