// The statement model: names and codes of the kinds, the setters' rules,
// Reset, the clause walks, table names and the source table's open.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/sql_clauses.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/field_desc.h"

namespace molvex::sql {
namespace {

// Kinds 0, 13 and 255 lie outside the named set and give "UNKNOWN" and -1, as the transaction
// kinds do. The index kinds share the codes of CREATE TABLE (4) and DROP TABLE (6).
TEST(SqlModel, KindNamesAndNotificationCodes) {
  const struct {
    std::uint8_t kind;
    const char* name;
    int code;
  } kinds[] = {
      {0, "UNKNOWN", -1},          {skSelect, "SELECT", 0},
      {skInsert, "INSERT", 1},     {skUpdate, "UPDATE", 2},
      {skDelete, "DELETE", 3},     {skCreateTable, "CREATE TABLE", 4},
      {skAlterTable, "ALTER TABLE", 5}, {skDropTable, "DROP TABLE", 6},
      {skCreateIndex, "CREATE INDEX", 4}, {skDropIndex, "DROP INDEX", 6},
      {skStartTransaction, "START TRANSACTION", -1}, {skRollback, "ROLLBACK", -1},
      {skCommit, "COMMIT", -1},    {13, "UNKNOWN", -1},
      {255, "UNKNOWN", -1},
  };
  for (const auto& k : kinds) {
    // The kind is a uint8_t, so it is cast to int to print as a number in a failure message rather
    // than as a character.
    EXPECT_EQ(StatementName(k.kind), k.name) << int(k.kind);
    EXPECT_EQ(HostNotificationCode(k.kind), k.code) << int(k.kind);
  }
}

// The first name other than "*" becomes ResultName and is kept after that. Later SetColumnName
// calls change only ColumnName, and GeneratedName is set.
TEST(SqlModel, ResultNameFollowsTheFirstColumnName) {
  TQueryStatement statement;
  TDataQuery* query = statement.CreateQuery();
  TResultField star(query);
  star.SetColumnName("*");
  EXPECT_EQ(star.ColumnName(), "*");
  // "*" alone gives no result name.
  EXPECT_EQ(star.ResultName, "");
  star.SetColumnName("Title");
  EXPECT_EQ(star.ResultName, "Title");
  star.SetColumnName("Year");
  EXPECT_EQ(star.ColumnName(), "Year");
  // "Year" replaced the column name but not the result name taken from "Title".
  EXPECT_EQ(star.ResultName, "Title");
  EXPECT_TRUE(star.GeneratedName);
}

// Reset returns what the parser sets and keeps open for update, maximum
// rows, the executed flag and the lists; an executed query is not parsed
// again.
TEST(SqlModel, ResetKeepsWhatTheStatementSet) {
  TQueryStatement statement;
  statement.Parse("SELECT a FROM t ORDER BY a TOP 3");
  TDataQuery& q = *statement.MasterQuery();
  // These are set before Reset so the checks below show which values Reset clears and which it
  // leaves.
  q.OpenForUpdate = true;
  q.MaximumRows = 7;
  q.Elapsed = 1.5;
  q.AffectedRows = 9;
  q.StopWords = {"the"};
  q.OptionGiven[ogLanguage] = true;
  q.Reset();
  EXPECT_EQ(q.Kind, 0);
  EXPECT_EQ(q.Top, -1);
  EXPECT_FALSE(q.HasOrderBy);
  EXPECT_EQ(q.Elapsed, 0);
  EXPECT_EQ(q.AffectedRows, 0);
  EXPECT_TRUE(q.StopWords.empty());
  EXPECT_FALSE(q.OptionGiven[ogLanguage]);
  // Reset puts back these defaults rather than zeros.
  EXPECT_TRUE(q.UnionAll);
  EXPECT_EQ(q.BlobBlockSize, 512);
  EXPECT_EQ(q.UserMajorVersion, 1);
  EXPECT_EQ(q.LastAutoInc, -1);
  EXPECT_EQ(q.OrderByIndex, 255);
  EXPECT_TRUE(q.OpenForUpdate);
  EXPECT_EQ(q.MaximumRows, 7);
  // The one result column and the one ORDER BY entry from the parse are still there.
  EXPECT_EQ(q.ResultFields.size(), 1u);
  EXPECT_EQ(q.OrderByList.size(), 1u);

  // With Executed set, ParseStatement returns without reading a token. The parser is still at
  // "garbage", and Kind stays 0.
  q.Executed = true;
  statement.Parser().SetText("garbage that would not parse");
  statement.Parser().NextToken();
  q.ParseStatement(false, 0, nullptr);
  EXPECT_TRUE(statement.Parser().IsKeyword("garbage"));
  EXPECT_EQ(q.Kind, 0);
}

// ColumnNames follows the Right links. A column node gives its ColumnName and a string constant
// gives its Text, so a quoted name with spaces survives.
TEST(SqlModel, IndexColumnNamesWalkTheChain) {
  TQueryStatement statement;
  TCreateIndex index(statement.CreateQuery());
  TExpToken* first = NewExpressionNode();
  first->Kind = nkColumn;
  first->ColumnName = "Title";
  TExpToken* second = NewExpressionNode();
  second->Kind = nkConstant;
  second->DataType = dtString;
  second->Text = "Year of print";
  first->Right = second;
  index.Columns = first;
  EXPECT_EQ(index.ColumnNames(), (std::vector<std::string>{"Title", "Year of print"}));
}

TEST(SqlModel, CreateFieldCopiesIntoDescriptorFields) {
  TQueryStatement statement;
  TDataQuery* query = statement.CreateQuery();
  TCreateField text(query);
  text.ColumnNode = NewExpressionNode();
  text.ColumnNode->ColumnName = "Title";
  text.ColumnNode->DataType = dtString;
  text.ColumnNode->ValueSize = 21;
  TFieldDesc desc;
  text.CopyToDescriptor(desc, 3);
  EXPECT_EQ(text.Name, "Title");
  // A string's ValueSize of 21 becomes a Length and FieldSize of 20, one byte less.
  EXPECT_EQ(text.Length, 20);
  EXPECT_EQ(desc.FieldNumber(), 3);
  EXPECT_EQ(desc.FieldName(), "Title");
  EXPECT_EQ(desc.DataType(), dtString);
  EXPECT_EQ(desc.FieldSize(), 20);

  // REDEFINE old new: the node of the new name links to the existing one.
  TCreateField renamed(query);
  renamed.ColumnNode = NewExpressionNode();
  renamed.ColumnNode->ColumnName = "Price";
  renamed.ColumnNode->DataType = dtBCD;
  renamed.ColumnNode->Decimals = 2;
  // The Left node carries the existing name, so Name becomes "Cost" and the descriptor gets
  // "Cost". The node's own name becomes NewName, and its Decimals become Scale.
  renamed.ColumnNode->Left = NewExpressionNode();
  renamed.ColumnNode->Left->ColumnName = "Cost";
  renamed.CopyToDescriptor(desc, 5);
  EXPECT_EQ(renamed.Name, "Cost");
  EXPECT_EQ(renamed.NewName, "Price");
  EXPECT_EQ(renamed.Scale, 2);
  EXPECT_EQ(desc.FieldName(), "Cost");
}

// Table names: path, database and ".DAT" rules, with "\" read as "/".
TEST(SqlModel, SetTableNameSplitsDatabaseAndTable) {
  TDataSession session;
  // Bare names take this directory as their database, without its trailing slash, as the
  // "refs.Dat" case shows.
  TDataDirectory* own = session.OpenDirectory("", "/srv/refs/", false);
  TQueryStatement statement(own);
  TDataQuery* query = statement.CreateQuery();
  const struct {
    const char* text;
    bool memory;
    const char* table;
    const char* database;
  } cases[] = {
      {"db\\refs", false, "refs", "db"},
      {"/data/refs.DAT", false, "refs", "/data"},
      {"C:\\data\\\\refs.dat", false, "refs", "C:/data"},
      {"dir.DAT/refs", false, "refs", "dir.DAT"},
      {"/refs", false, "refs", "/"},
      {"refs.Dat", false, "refs", "/srv/refs"},
      {"notes.DAT.bak", false, "notes.DAT.bak", "/srv/refs"},
      {"x/refs.DAT", true, "refs", "Memory"},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    TSourceTable table(query);
    table.Memory = c.memory;
    // The preset name shows that empty text clears the table name instead of keeping the old one.
    table.TableName = "previous";
    table.SetTableName(c.text);
    EXPECT_EQ(table.TableName, c.table) << c.text;
    EXPECT_EQ(table.DatabaseName, c.database) << c.text;
    // With no correlation name set, it follows the table name.
    EXPECT_EQ(table.CorrelationName, c.table) << c.text;
  }
  TSourceTable named(query);
  named.SetCorrelationName("r");
  // A correlation name set first is kept when the table name is set.
  named.SetTableName("refs");
  EXPECT_EQ(named.CorrelationName, "r");
  session.CloseDirectory(own, false);
}

// Open makes a cursor through the session on the statement's database;
// field numbers come from it; the table frees cursor and database.
TEST(SqlModel, SourceTableOpensThroughTheSession) {
  lumora::testing::TCursorBench bench(true);
  bench.CreateTable("refs", lumora::testing::CursorTableParams(), 3);
  TQueryStatement statement(bench.Database);
  statement.Parse("SELECT Title FROM refs r WHERE Year > 1990");
  TSourceTable& table = *statement.MasterQuery()->FirstSourceTable();
  EXPECT_EQ(table.DatabaseName, "");
  EXPECT_EQ(statement.MasterQuery()->ProgressStep(), 5);
  // Before Open there is no cursor, and every name gives 0.
  EXPECT_EQ(table.FieldNumber("title"), 0);
  table.Open(false);
  ASSERT_TRUE(table.IsOpen());
  // The record size stays 0 until AllocateRecordBuffer.
  EXPECT_EQ(table.RecordSize(), 0);
  // Once the table is open, names match without regard to case, and fields count from 1 with ID
  // first. A name not found gives 0.
  EXPECT_EQ(table.FieldNumber("title"), 2);
  EXPECT_EQ(table.FieldNumber("Missing"), 0);
  EXPECT_EQ(table.FirstFieldNumber(), 1);
  EXPECT_EQ(table.FirstFieldName(), "ID");
  EXPECT_EQ(table.Cursor()->GetRecordCount(), 3);
  table.AllocateRecordBuffer();
  EXPECT_GT(table.RecordSize(), 0);
  // On an open table both setters leave the names as they were.
  table.SetTableName("other");
  table.SetCorrelationName("z");
  EXPECT_EQ(table.TableName, "refs");
  EXPECT_EQ(table.CorrelationName, "r");
}

}  // namespace
}  // namespace molvex::sql
