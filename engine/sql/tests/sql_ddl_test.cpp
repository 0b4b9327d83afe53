// The data definition and transaction statements: what the parser keeps,
// and CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP TABLE, DROP INDEX,
// START TRANSACTION, ROLLBACK and COMMIT run on both stores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/tests/sql_parse_helpers.h"
#include "engine/sql/tests/sql_table_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/index_header.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace molvex::sql {
namespace sql_ddl_test {

using lumora::testing::ParseSql;
using lumora::testing::SqlBench;
using lumora::testing::SqlValue;

// What a parse leaves: "error: <message>" or a short account of the
// statement's definition.
std::string Parsed(const std::string& text) {
  auto parse = ParseSql(text);
  if (parse.code != 0) return "error: " + parse.message;
  const TDataQuery& q = *parse.statement->MasterQuery();
  // The statement name and the target are always joined by one blank, so an empty target leaves
  // two blanks: "DROP INDEX i" gives "DROP INDEX  index=i" and "COMMIT WORK FLUSH" gives "COMMIT
  // flush".
  std::string out = std::string(StatementName(q.Kind)) + " " + q.TargetName;
  if (!q.IndexName.empty()) out += " index=" + q.IndexName;
  // Each column prints only the parts that are set, so "a INTEGER" reads "[a t6/0]"; "DECIMAL" and
  // "DECIMAL(10)" both read "[t8/0]", since neither leaves a Length here.
  for (const auto& c : q.ColumnDefinitions) {
    out += " [" + c->Name;
    if (!c->NewName.empty()) out += "->" + c->NewName;
    if (c->Type != 0) out += " t" + std::to_string(c->Type) + "/" + std::to_string(c->SubType);
    if (c->Length != 0) out += " len" + std::to_string(c->Length);
    if (c->Scale != 0) out += " scale" + std::to_string(c->Scale);
    // The Given flags, not the text, decide whether a description or default is printed.
    if (c->DescriptionGiven) out += " desc=" + c->Description;
    if (c->DefaultGiven) out += " default=" + c->Default;
    if (c->Drop) out += " drop";
    if (c->Position != 0) out += " at" + std::to_string(c->Position);
    out += "]";
  }
  // Every column name is followed by a comma and then the direction, so a DROP PRIMARY KEY entry,
  // which has no columns, reads "key(asc,drop)".
  for (const auto& i : q.IndexDefinitions) {
    out += " key(";
    for (const auto& name : i->ColumnNames()) out += name + ",";
    out += i->Descending ? "desc" : "asc";
    if (i->DropPrimaryKey) out += ",drop";
    out += ")";
  }
  // The table description is printed only when its option was given, whatever the text holds.
  if (q.OptionGiven[ogDescription]) out += " tabledesc=" + q.Description;
  if (q.CommitFlush) out += " flush";
  if (q.IfExists) out += " ifexists";
  return out;
}

// Only the parser runs here; nothing is executed. Each outcome is either Parsed's summary or
// "error: " and the message, with no error code.
TEST(SqlDefinitionParse, Cases) {
  struct Case {
    const char* text;
    const char* outcome;
  } cases[] = {
      {"CREATE TABLE t (a INTEGER, b CHAR(250), PRIMARY KEY (a) DESCRIPTION 'x')",
       "CREATE TABLE t [a t6/0] [b t1/0 len250] key(a,asc) tabledesc=x"},
      {"CREATE TABLE t (b CHAR(251))",
       "error: Length argument must be an integer greater than 0 and less than or equal to 250 in table column"},
      {"CREATE TABLE t (b CHAR(0))",
       "error: Length argument must be an integer greater than 0 and less than or equal to 250 in table column"},
      {"CREATE TABLE t (a INTEGER DESCRIPTION 'x')", "CREATE TABLE t [a t6/0 desc=x]"},
      {"CREATE TABLE t (a INTEGER, DESCRIPTION 'x')", "CREATE TABLE t [a t6/0] tabledesc=x"},
      {"CREATE TABLE t (a INTEGER DEFAULT NULL)",
       "error: Default expression expected after DEFAULT keyword, instead found 'NULL'"},
      {"CREATE TABLE t (a INTEGER DEFAULT -5, b CHAR(5) DEFAULT 'abc')",
       "CREATE TABLE t [a t6/0 default=-5] [b t1/0 len5 default=abc]"},
      {"CREATE TABLE t (a DECIMAL, b DECIMAL(10), c DECIMAL(10,2))",
       "CREATE TABLE t [a t8/0] [b t8/0] [c t8/0 scale2]"},
      {"CREATE TABLE t (c DECIMAL(10,5))",
       "error: Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 for the BCD data type table column"},
      {"CREATE TABLE t (m BLOB(1,4))",
       "error: BLOB type argument must be an integer with a value of 1,2,3,5, or 7 in table column"},
      {"CREATE TABLE t (m BLOB(1,1))", "CREATE TABLE t [m t3/22]"},
      {"CREATE INDEX i ON t (a, x.b)", "error: Invalid use of table correlation name 'x' specified in indexed columns"},
      {"CREATE DESC INDEX i ON t (a, b)", "CREATE INDEX t index=i key(a,b,desc)"},
      {"ALTER TABLE t REDEFINE a b CHAR(20)", "ALTER TABLE t [a->b t1/0 len20]"},
      {"ALTER TABLE t REDEFINE a CHAR(20)", "ALTER TABLE t [a t1/0 len20]"},
      {"ALTER TABLE t ADD c INTEGER AT 1, DROP d", "ALTER TABLE t [c t6/0 at1] [d drop]"},
      {"ALTER TABLE t DROP PRIMARY KEY, ADD DESC PRIMARY KEY (a)", "ALTER TABLE t key(asc,drop) key(a,desc)"},
      {"DROP INDEX t.i", "DROP INDEX t index=i"},
      {"DROP INDEX i", "DROP INDEX  index=i"},
      {"DROP INDEX IF EXISTS db\\t.i", "DROP INDEX db\\t index=i ifexists"},
      {"DROP TABLE IF EXISTS t", "DROP TABLE t ifexists"},
      {"COMMIT WORK FLUSH", "COMMIT  flush"},
      {"ROLLBACK WORK", "ROLLBACK "},
      {"START TRANSACTION WORK", "error: End of START TRANSACTION statement expected, instead found 'WORK'"},
      {"CREATE TABLE t (a INTEGER, ENCRYPTED WITH 'secret' USER MAJOR VERSION x)",
       "error: Integer value expected after VERSION keyword, instead found 'x'"},
  };
  // Streaming the text names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.outcome) << c.text;
}

// Gives "<code> <detail>" for an engine error, falling back on what() when the detail is empty,
// and "" when run returns normally. Any other exception leaves the call and fails the test.
template <typename F>
std::string ErrorOf(F&& run) {
  try {
    run();
  } catch (const EMolvexEngineError& e) {
    return std::to_string(e.ErrorCode()) + " " + (e.Detail().empty() ? e.what() : e.Detail());
  }
  return "";
}

// The parameter picks the store, false a directory database and true the in-memory one, as the
// instantiation's names show.
class SqlDefinition : public ::testing::TestWithParam<bool> {
 protected:
  SqlDefinition() : bench(GetParam()) {}

  // A fresh statement per call, destroyed on return. Definition and transaction statements are
  // expected to report 0 affected rows.
  std::int32_t Exec(const std::string& text) {
    TQueryStatement statement(bench.Database);
    statement.Prepare(text);
    statement.Execute();
    return statement.AffectedRows;
  }
  // "name:type" of every field of table, then its rows as text.
  std::vector<std::string> Describe(const std::string& table) {
    // The first element is the header of "name:type" pairs; each row follows as one string.
    std::vector<std::string> out;
    TDataCursor cursor(bench.Database);
    cursor.SetTableName(table);
    // The cursor must look in the same store the statements wrote to, or it would not find the
    // table.
    cursor.SetInMemory(bench.InMemory);
    cursor.Open();
    std::string header;
    for (std::uint16_t n = 1; n <= cursor.FieldCount; ++n) {
      header += std::string(cursor.FieldDesc(n).FieldName()) + ":" + std::to_string(cursor.FieldDesc(n).DataType()) + " ";
    }
    out.push_back(header);
    std::vector<std::uint8_t> record(cursor.RecordSize, 0);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      std::string row;
      for (std::uint16_t n = 1; n <= cursor.FieldCount; ++n) {
        // 300 bytes hold the longest text used here, since CHAR is limited to 250.
        std::uint8_t value[300] = {};
        bool isNull = true;
        cursor.GetFieldValue(n, record.data(), value, isNull);
        const TFieldDesc& f = cursor.FieldDesc(n);
        if (isNull) {
          row += "\\N";
        } else if (f.DataType() == dtString) {
          row += reinterpret_cast<const char*>(value);
        } else {
          // Every non-text field in the tables described here is INTEGER, read as a 32-bit
          // little-endian value.
          row += std::to_string(GetLEInt32(value));
        }
        // Each cell, the last one included, is followed by a blank, which is why the expected
        // strings end in one.
        row += " ";
      }
      out.push_back(row);
    }
    cursor.Close(false);
    return out;
  }

  SqlBench bench;
};

TEST_P(SqlDefinition, CreateAndDropTablesAndIndexes) {
  EXPECT_EQ(Exec("CREATE TABLE t (a INTEGER, b CHAR(10), PRIMARY KEY (a))"), 0);
  EXPECT_EQ(Describe("t"), std::vector<std::string>{"a:6 b:1 "});
  // IF NOT EXISTS leaves the existing table as it was: still a and b, with no z.
  EXPECT_EQ(Exec("CREATE TABLE IF NOT EXISTS t (z INTEGER)"), 0);
  EXPECT_EQ(Describe("t"), std::vector<std::string>{"a:6 b:1 "});
  // Only the five-character code is compared, not the message.
  EXPECT_EQ(ErrorOf([&] { Exec("CREATE TABLE t (z INTEGER)"); }).substr(0, 5), "13060");
  EXPECT_EQ(ErrorOf([&] { Exec("CREATE INDEX i ON t (a, nope)"); }),
            "11949 Invalid field name 'nope' specified for index 'i'");
  Exec("CREATE INDEX i ON t (b)");
  // The second index named i is skipped. The count of 1 covers i alone, so the primary key on a is
  // not counted.
  Exec("CREATE INDEX IF NOT EXISTS i ON t (a)");
  {
    TDataCursor cursor(bench.Database);
    cursor.SetTableName("t");
    cursor.SetInMemory(bench.InMemory);
    cursor.Open();
    EXPECT_TRUE(cursor.IndexExists("i"));
    EXPECT_EQ(cursor.GetIndexCount(), 1);
  }
  Exec("DROP INDEX t.i");
  // With i already gone, IF EXISTS makes this drop succeed doing nothing.
  Exec("DROP INDEX IF EXISTS t.i");
  Exec("DROP INDEX t.PRIMARY");
  // No primary key of its own now: nothing to drop.
  Exec("DROP INDEX IF EXISTS t.PRIMARY");
  Exec("DROP TABLE t");
  Exec("DROP TABLE IF EXISTS t");
  // Without IF EXISTS, dropping a table that is gone raises an error.
  EXPECT_NE(ErrorOf([&] { Exec("DROP TABLE t"); }), "");
  EXPECT_EQ(ErrorOf([&] { Exec("CREATE TABLE x (a INTEGER, TEXT INDEX (nope))"); }),
            "11949 Invalid field name 'nope' specified for text index");
  // A table that is not there: the storage core's error, and no table
  // made on the way.
  for (const char* text : {"CREATE INDEX i ON missing (a)", "DROP INDEX missing.i", "DROP INDEX missing.PRIMARY",
                           "DROP INDEX IF EXISTS missing.i"}) {
    const std::string error = ErrorOf([&] { Exec(text); });
    EXPECT_NE(error, "") << text;
    EXPECT_NE(error.substr(0, 5), "11949") << text;
    EXPECT_FALSE(bench.Database->TableExists("missing", bench.InMemory)) << text;
  }
  // The parser accepts an index name without a table, but running it asks for the table.
  EXPECT_EQ(ErrorOf([&] { Exec("DROP INDEX i"); }),
            "11949 Table name expected before index name 'i' in DROP INDEX statement");
}

TEST_P(SqlDefinition, AlterTableKeepsTheRows) {
  bench.CreateTable("t", {{"a", dtInteger}, {"b", dtString, 10}}, {{1, "one"}, {2, "two"}}, {1});
  // AT 1 puts c first, and the existing rows get NULL in it.
  Exec("ALTER TABLE t ADD c INTEGER AT 1");
  EXPECT_EQ(Describe("t"), (std::vector<std::string>{"c:6 a:6 b:1 ", "\\N 1 one ", "\\N 2 two "}));
  // a is renamed x and its INTEGER values become the texts "1" and "2"; Describe then prints them
  // as strings.
  Exec("ALTER TABLE t REDEFINE a x CHAR(20)");
  EXPECT_EQ(Describe("t"), (std::vector<std::string>{"c:6 x:1 b:1 ", "\\N 1 one ", "\\N 2 two "}));
  EXPECT_EQ(ErrorOf([&] { Exec("ALTER TABLE t DROP nope"); }), "11949 Column nope not found");
  // A primary key is already there; ADD cannot replace it, which is why the next statement drops
  // it first.
  EXPECT_EQ(ErrorOf([&] { Exec("ALTER TABLE t ADD PRIMARY KEY (b)"); }),
            "11949 Cannot REDEFINE the primary key using the ADD keyword");
  Exec("ALTER TABLE t DROP PRIMARY KEY, ADD DESC PRIMARY KEY (b, x)");
  TDataCursor cursor(bench.Database);
  cursor.SetTableName("t");
  cursor.SetInMemory(bench.InMemory);
  cursor.Open();
  TIndexDesc primary;
  // Descriptor 0 is the new primary key here: two fields, descending as a whole and in each field.
  cursor.GetIndexDescriptor(0, primary);
  EXPECT_EQ(primary.FieldCount(), 2);
  EXPECT_TRUE(primary.Descending());
  EXPECT_TRUE(primary.FieldDescending(0));
  EXPECT_TRUE(primary.FieldDescending(1));
}

// A text field redefined as a memo keeps every value (an upgrade turns
// list fields into memos); empty and NULL values stay NULL.
TEST_P(SqlDefinition, ATextFieldBecomingAMemoKeepsItsText) {
  bench.CreateTable("t", {{"a", dtInteger}, {"b", dtString, 40}},
                    {{1, "Cell biology; Genetics"}, {2, lumora::testing::SqlValue()}, {3, "x"}}, {1});
  Exec("ALTER TABLE t REDEFINE b MEMO");
  TQueryStatement statement(bench.Database);
  // The NULL of row 2 is filtered out, so two rows are expected.
  statement.Prepare("select a, b from t where b is not null order by a");
  TDataCursor& result = *statement.Execute();
  std::vector<std::string> rows;
  ASSERT_EQ(result.FieldDesc(2).DataType(), dtBlob);
  std::vector<std::uint8_t> record(result.RecordSize, 0);
  result.SetToBegin();
  while (result.GetNextRecord(record.data()) == 0) {
    std::int32_t size = 0;
    // OpenBlob gives the memo's size. GetBlob then reads that many bytes from offset 0, and
    // FreeBlob releases the blob before the next record reuses the buffer.
    ASSERT_EQ(result.OpenBlob(2, record.data(), TDataCursor::bmRead, false, true, size), 0);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::int32_t read = 0;
    result.GetBlob(2, record.data(), 0, text.data(), size, read, false);
    result.FreeBlob(2, record.data(), false, true);
    rows.push_back(text);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"Cell biology; Genetics", "x"}));
}

TEST_P(SqlDefinition, Transactions) {
  const std::string name = bench.Database->GetDatabaseName();
  // With no transaction open, both COMMIT and ROLLBACK fail with a message naming the database.
  EXPECT_EQ(ErrorOf([&] { Exec("COMMIT"); }), "11949 Transaction not in progress for database '" + name + "'");
  EXPECT_EQ(ErrorOf([&] { Exec("ROLLBACK"); }), "11949 Transaction not in progress for database '" + name + "'");
  Exec("START TRANSACTION");
  // Transactions do not nest: a second START fails while the first is open.
  EXPECT_EQ(ErrorOf([&] { Exec("START TRANSACTION"); }),
            "11949 Transaction already in progress for database '" + name + "'");
  Exec("ROLLBACK WORK");
  EXPECT_FALSE(bench.Database->InTransaction());
  EXPECT_EQ(ErrorOf([&] { Exec("COMMIT"); }), "11949 Transaction not in progress for database '" + name + "'");
  Exec("START TRANSACTION");
  // The FLUSH form ends the transaction just as a plain COMMIT does.
  Exec("COMMIT WORK FLUSH");
  EXPECT_FALSE(bench.Database->InTransaction());
}

// Every TEST_P body runs twice, named Directory and Memory after the parameter.
INSTANTIATE_TEST_SUITE_P(Stores, SqlDefinition, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace sql_ddl_test
}  // namespace molvex::sql
