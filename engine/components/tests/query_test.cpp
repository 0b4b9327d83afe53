// The query component: SQL and its parameters, prepare and unprepare with
// the database-use flags, ExecSQL and Open over live and canned results,
// the parameter descriptors and value buffer, scripts, master-detail,
// progress with abort, and the statement guard.

#include "engine/components/molvex_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "engine/components/tests/dataset_helpers.h"
#include "engine/sql/query_statement.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field.h"

namespace molvex {
namespace {

using lumora::TFieldType;
using testing::DatabaseErrorText;

struct QueryTest : testing::DataSetTest {
  std::unique_ptr<TMolvexQuery> NewQuery(const std::string& text) {
    auto query = std::make_unique<TMolvexQuery>();
    query->SetDatabaseName(DatabaseName());
    query->SetSQLText(text);
    return query;
  }
  // Runs a statement that gives no result.
  void Exec(const std::string& text) { NewQuery(text)->ExecSQL(); }
  // Field 1 of every row of an open query, as text.
  static std::vector<std::string> Column(TMolvexQuery& query, const std::string& field) {
    std::vector<std::string> out;
    for (query.First(); !query.Eof(); query.Next()) {
      lumora::TField* f = query.FieldByName(field);
      out.push_back(f->IsNull() ? "\\N" : f->AsString());
    }
    return out;
  }
  // refs with records 1..count.
  void Refs(int count) {
    CreateRefs();
    Fill(count);
  }
};

std::string TrimmedText(const TMolvexQuery& query) {
  std::string text = query.Text();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST_P(QueryTest, NamedParametersBecomeMarkersAndKeepTheirValues) {
  auto query = NewQuery("select * from refs where Ref_ID = :id");
  ASSERT_EQ(query->ParamCount(), 1);
  EXPECT_EQ(query->Params()[0].Name, "id");
  EXPECT_EQ(TrimmedText(*query), "select * from refs where Ref_ID = ?");
  query->ParamByName("id").SetAsInteger(5);
  // A new text: parameters of the same name keep their values, new ones
  // are unbound; a name used twice gives two parameters.
  query->SetSQLText("select * from refs where Ref_ID = :ID and (Year = :y or Year = :y) and Title <> ':x'");
  ASSERT_EQ(query->ParamCount(), 3);
  EXPECT_EQ(query->ParamByName("id").AsInteger(), 5);
  EXPECT_TRUE(query->ParamByName("id").Bound);
  EXPECT_FALSE(query->ParamByName("y").Bound);
  EXPECT_EQ(TrimmedText(*query), "select * from refs where Ref_ID = ? and (Year = ? or Year = ?) and Title <> ':x'");
  EXPECT_EQ(DatabaseErrorText([&] { query->ParamByName("x"); }), "Parameter 'x' not found");
  // Names may hold letters outside ASCII.
  query->SetSQLText("select * from refs where Title = :Überschrift");
  EXPECT_EQ(query->Params()[0].Name, "Überschrift");
  // Without ParamCheck the text goes as written and Params stay.
  query->ParamCheck = false;
  query->SetSQLText("select * from refs where ID = :other");
  EXPECT_EQ(TrimmedText(*query), "select * from refs where ID = :other");
  EXPECT_EQ(query->Params()[0].Name, "Überschrift");
  // The Params writer copies values by name.
  lumora::TParams given;
  given.CreateParam(TFieldType::ftString, "ÜBERSCHRIFT", lumora::TParamType::ptInput).SetAsString("x");
  query->SetParams(given);
  EXPECT_EQ(query->Params()[0].AsString(), "x");
  // While a form is read only the statement text is made.
  TMolvexQuery loading;
  loading.BeginLoading();
  loading.SQL().SetText("select * from refs where ID = :id");
  EXPECT_EQ(loading.ParamCount(), 0);
  EXPECT_EQ(TrimmedText(loading), "select * from refs where ID = ?");
  loading.EndLoading();
}

// The descriptors and value buffer of one execution.
TEST_P(QueryTest, ParametersPackIntoDescriptorsAndAValueBuffer) {
  auto query = NewQuery("select * from refs where ID = :i and Title = :s and Title = :blank and Notes = :long "
                        "and Title = :empty and Year = :bcd and ID = :unset");
  query->ParamByName("i").SetAsInteger(7);
  query->ParamByName("s").SetAsString("Grüße  ");
  query->ParamByName("blank").SetAsString("   ");
  const std::string longText(300, 'x');
  query->ParamByName("long").SetAsString(longText);
  query->ParamByName("empty").SetAsString("");
  query->ParamByName("bcd").SetAsBCD(12345);
  EXPECT_EQ(DatabaseErrorText([&] { query->PackParameters(); }), "No value for parameter 'unset'");
  query->ParamByName("unset").Clear();  // bound, yet of no type
  EXPECT_EQ(DatabaseErrorText([&] { query->PackParameters(); }), "No value for parameter 'unset'");
  query->ParamByName("unset").SetAsInteger(0);
  const TQueryParameterBlock block = query->PackParameters();
  ASSERT_EQ(block.Descriptors.size(), 7u);

  struct Expected {
    std::uint8_t type, subType, size;
    bool present;
  };
  const Expected expected[] = {{dtInteger, 0, 4, true}, {dtString, 0, 8, true},  {dtString, 0, 1, false},
                               {dtBlob, 0, 8, true},    {dtString, 0, 1, false}, {dtBCD, 0, 34, true},
                               {dtInteger, 0, 4, true}};
  std::size_t offset = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    const TFieldDesc& desc = block.Descriptors[i];
    SCOPED_TRACE(query->Params()[static_cast<int>(i)].Name);
    EXPECT_EQ(desc.FieldNumber(), i + 1);
    EXPECT_EQ(desc.FieldName(), query->Params()[static_cast<int>(i)].Name);
    EXPECT_EQ(desc.DataType(), expected[i].type);
    EXPECT_EQ(desc.SubType(), expected[i].subType);
    EXPECT_EQ(desc.PhysicalSize(), expected[i].size);
    EXPECT_EQ(desc.PhysicalDecimals(), expected[i].type == dtBCD ? 4 : 0);
    EXPECT_EQ(desc.FieldOffset(), offset);
    EXPECT_EQ(block.Buffer[offset], expected[i].present ? 1 : 0);
    offset += 1u + expected[i].size;
  }
  EXPECT_EQ(block.Buffer.size(), offset);
  // The string lost its trailing blanks, not its multi-byte letters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block.Buffer[block.Descriptors[1].FieldOffset() + 1])),
            "Grüße");
  // The long string: its length and its index in the BLOB values.
  const std::uint8_t* slot = &block.Buffer[block.Descriptors[3].FieldOffset() + 1];
  EXPECT_EQ(GetLE32(slot), 300u);
  ASSERT_EQ(GetLE32(slot + 4), 0u);
  ASSERT_EQ(block.BlobValues.size(), 1u);
  EXPECT_EQ(block.BlobValues[0], longText);
}

TEST_P(QueryTest, ParameterValuesReachTheEngine) {
  Refs(3);
  // A memo longer than a string parameter is stored whole; a blank
  // string is null.
  auto insert = NewQuery("insert into refs (ID, Title, Notes) values (:id, :t, :m)");
  const std::string longText = std::string(299, 'y') + "é";
  insert->ParamByName("id").SetAsInteger(10);
  insert->ParamByName("t").SetAsString("  ");
  insert->ParamByName("m").SetAsString(longText);
  insert->ExecSQL();
  EXPECT_EQ(insert->RowsAffected(), 1);
  EXPECT_FALSE(insert->Active());

  auto select = NewQuery("select Title, Notes from refs where ID = :id");
  select->ParamByName("id").SetAsInteger(10);
  select->Open();
  ASSERT_EQ(select->RecordCount(), 1);
  EXPECT_TRUE(select->FieldByName("Title")->IsNull());
  EXPECT_EQ(select->FieldByName("Notes")->AsString(), longText);
  // Run again with another value: the new value is bound.
  select->Close();
  select->ParamByName("id").SetAsInteger(2);
  select->Open();
  EXPECT_EQ(Column(*select, "Title"), std::vector<std::string>{"Title 2"});
  select->Close();

  // Dates, floats and Booleans in their native forms.
  auto typed = NewQuery("select ID from refs where Year = :y and ID > :f");
  typed->ParamByName("y").SetAsSmallInt(1992);
  typed->ParamByName("f").SetAsFloat(1.5);
  typed->Open();
  EXPECT_EQ(Column(*typed, "ID"), std::vector<std::string>{"2"});
}

TEST_P(QueryTest, ExecSqlAndOpenByStatementKind) {
  Refs(3);
  // A SELECT: ExecSQL leaves the query open on its result.
  auto query = NewQuery("select ID from refs where ID > 1");
  query->ExecSQL();
  ASSERT_TRUE(query->Active());
  EXPECT_EQ(Column(*query, "ID"), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(query->RowsAffected(), 2);
  EXPECT_GE(query->ExecutionTime(), 0);
  // Changing SQL on an open query closes it.
  query->SetSQLText("update refs set Year = 2000 where ID < 3");
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  // An UPDATE: closed afterwards, with the rows it changed; the database
  // is handed back.
  query->ExecSQL();
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->RowsAffected(), 2);
  EXPECT_EQ(query->Database(), nullptr);
  // Open runs an UPDATE, then fails: it gives no result.
  query->SetSQLText("update refs set Year = 2001 where ID = 3");
  EXPECT_EQ(DatabaseErrorText([&] { query->Open(); }), "Error creating table handle.");
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->Database(), nullptr);
  auto check = NewQuery("select ID, Year from refs order by ID");
  check->Open();
  EXPECT_EQ(Column(*check, "Year"), (std::vector<std::string>{"2000", "2000", "2001"}));
  check->Close();
  // A syntax error leaves the query unprepared and closed.
  query->SetSQLText("select ID fromm refs");
  EXPECT_NE(DatabaseErrorText([&] { query->ExecSQL(); }).find("SQL error - "), std::string::npos);
  try {
    query->Open();
    ADD_FAILURE() << "no error";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_SQLPARSE);
  }
  EXPECT_FALSE(query->Prepared());
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->Database(), nullptr);
  // ExecSQL on an open query is refused.
  query->SetSQLText("select ID from refs");
  query->Open();
  EXPECT_EQ(DatabaseErrorText([&] { query->ExecSQL(); }), "Cannot perform this operation on an open dataset");
}

// A statement's text keeps its line breaks: CR, LF and CR LF between
// tokens are blanks, and inside a literal they are stored byte for byte.
TEST_P(QueryTest, LineBreaksReachTheStatementAsWritten) {
  Refs(1);
  const struct {
    const char* name;
    std::string text;
    std::string notes;
  } cases[] = {
      {"CR LF inside a literal, three lines", "update refs\r\nset Notes = 'one\r\ntwo'\r\nwhere ID = 1", "one\r\ntwo"},
      {"a lone CR inside a literal", "update refs set Notes = 'a\rb\r' where ID = 1", "a\rb\r"},
      {"LF and CR between tokens", "update refs\nset Notes = 'x\ny'\rwhere\r\n\r\nID = 1\r\n", "x\ny"},
  };
  auto query = std::make_unique<TMolvexQuery>();
  query->SetDatabaseName(DatabaseName());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    query->SetSQLText(c.text);
    EXPECT_EQ(query->SQLText(), c.text);
    query->ExecSQL();
    EXPECT_EQ(query->RowsAffected(), 1);
    auto read = NewQuery("select Notes from refs where ID = 1");
    read->Open();
    EXPECT_EQ(read->FieldByName("Notes")->AsString(), c.notes);
  }
  // The same lines with other line breaks are another statement.
  query->SetSQLText("update refs set Notes = 'p\nq' where ID = 1");
  query->ExecSQL();
  query->SetSQLText("update refs set Notes = 'p\r\nq' where ID = 1");
  query->ExecSQL();
  auto read = NewQuery("select Notes from refs where ID = 1");
  read->Open();
  EXPECT_EQ(read->FieldByName("Notes")->AsString(), "p\r\nq");
  // Lines changed one by one stand for themselves again.
  query->SQL().SetText("select Notes from refs\nwhere ID = 1");
  EXPECT_EQ(query->SQLText(), "select Notes from refs\nwhere ID = 1\n");
}

TEST_P(QueryTest, PrepareAndUnprepareFollowTheFlags) {
  Refs(4);
  auto query = NewQuery("");
  EXPECT_EQ(DatabaseErrorText([&] { query->Open(); }), "No SQL statement available");
  EXPECT_EQ(DatabaseErrorText([&] { query->Prepare(); }), "No SQL statement available");
  EXPECT_EQ(query->Database(), nullptr);
  query->SetSQLText("select ID from refs");
  // Open prepares; closing unprepares a query that was not prepared
  // explicitly.
  query->Open();
  EXPECT_TRUE(query->Prepared());
  EXPECT_EQ(DatabaseErrorText([&] { query->Prepare(); }), "Cannot perform this operation on an open dataset");
  EXPECT_EQ(DatabaseErrorText([&] { query->UnPrepare(); }), "Cannot perform this operation on an open dataset");
  query->Close();
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Database(), nullptr);
  // Prepared explicitly: stays prepared, holding flag 1, across close.
  query->Prepare();
  EXPECT_TRUE(query->DBFlag(dbfPrepared));
  sql::TQueryStatement* statement = query->StmtHandle();
  query->Open();
  query->Close();
  EXPECT_EQ(query->StmtHandle(), statement);
  // The row limit reaches the prepared statement at once.
  query->SetMaxRowCount(2);
  query->Open();
  EXPECT_EQ(query->RecordCount(), 2);
  query->Close();
  query->UnPrepare();
  EXPECT_FALSE(query->Prepared());
  EXPECT_FALSE(query->AnyDBFlag());
  EXPECT_EQ(query->Database(), nullptr);
  // Changing DatabaseName of a prepared query unprepares it.
  query->Prepare();
  query->SetDatabaseName(InMemory() ? "memory" : DatabaseName() + "/");
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Database(), nullptr);
  // Disconnect closes and unprepares.
  query->Prepare();
  query->Open();
  query->Disconnect();
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  // Freed while open and prepared.
  query->Prepare();
  query->Open();
  query.reset();
}

TEST_P(QueryTest, LiveResultsEditTheirTableAndReadOnlyRefusesEdits) {
  Refs(3);
  auto live = NewQuery("select ID, Title from refs where ID >= 2");
  live->RequestLive = true;
  live->Open();
  ASSERT_TRUE(live->CanModify());
  live->Edit();
  live->FieldByName("Title")->SetAsString("Edited");
  live->Post();
  EXPECT_EQ(DatabaseErrorText([&] { live->SetReadOnly(true); }), "Cannot perform this operation on an open dataset");
  live->Close();
  live->SetReadOnly(true);
  live->Open();
  EXPECT_FALSE(live->CanModify());
  EXPECT_EQ(DatabaseErrorText([&] { live->Edit(); }), "Cannot modify a read-only dataset");
  live->Close();
  auto check = NewQuery("select ID, Title from refs order by ID");
  check->Open();
  EXPECT_EQ(Column(*check, "Title"), (std::vector<std::string>{"Title 1", "Edited", "Title 3"}));
  EXPECT_EQ(check->EngineVersion(), "3.30");
}

TEST_P(QueryTest, ScriptsReportTheLastResultAndTheirRows) {
  Exec("CREATE TABLE s (a INTEGER)");
  auto script = NewQuery("insert into s values (1); insert into s values (2);\nselect a from s;");
  script->ExecSQL();
  ASSERT_TRUE(script->Active());
  EXPECT_EQ(Column(*script, "a"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(script->RowsAffected(), 1 + 1 + 2);
  script->Close();
  // A rolled-back insert does not count, and the table is as before.
  auto rolled = NewQuery("START TRANSACTION; insert into s values (3); ROLLBACK");
  rolled->ExecSQL();
  EXPECT_FALSE(rolled->Active());
  EXPECT_EQ(rolled->RowsAffected(), 0);
  // Prepared once, a script runs whole each time.
  auto twice = NewQuery("insert into s values (:v); select a from s");
  twice->Prepare();
  twice->ParamByName("v").SetAsInteger(5);
  twice->Open();
  twice->Close();
  twice->ParamByName("v").SetAsInteger(6);
  twice->Open();
  EXPECT_EQ(Column(*twice, "a"), (std::vector<std::string>{"1", "2", "5", "6"}));
}

// A detail query whose parameter is not bound takes the master's field of
// the same name, on every move of the master.
TEST_P(QueryTest, DetailQueriesFollowTheirMaster) {
  Exec("CREATE TABLE m (Ref_ID INTEGER, Name CHAR(10), PRIMARY KEY (Ref_ID))");
  Exec("CREATE TABLE d (Ref_ID INTEGER, Body CHAR(10))");
  Exec("insert into m values (1, 'one'); insert into m values (2, 'two'); insert into m values (3, 'three')");
  Exec("insert into d values (1, 'a'); insert into d values (2, 'b'); insert into d values (2, 'c')");
  TMolvexTable master;
  master.SetDatabaseName(DatabaseName());
  master.SetTableName("m");
  lumora::TDataSource source;
  source.SetDataSet(&master);
  auto detail = NewQuery("select Body from d where Ref_ID = :Ref_ID order by Body");
  detail->SetDataSource(&source);
  master.Open();
  detail->Open();
  EXPECT_EQ(Column(*detail, "Body"), std::vector<std::string>{"a"});
  master.Next();
  ASSERT_TRUE(detail->Active());
  EXPECT_EQ(Column(*detail, "Body"), (std::vector<std::string>{"b", "c"}));
  master.Next();
  EXPECT_TRUE(detail->IsEmpty());
  EXPECT_FALSE(detail->ParamByName("Ref_ID").Bound);
  master.First();
  EXPECT_EQ(Column(*detail, "Body"), std::vector<std::string>{"a"});
  // The link's fields: the master's Ref_ID (the detail shows no Ref_ID).
  std::vector<lumora::TField*> masterFields, detailFields;
  detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0], master.FieldByName("Ref_ID"));
  EXPECT_TRUE(detailFields.empty());
  // A bound parameter keeps its own value.
  detail->ParamByName("Ref_ID").SetAsInteger(2);
  master.First();
  EXPECT_EQ(Column(*detail, "Body"), (std::vector<std::string>{"b", "c"}));
  // A source showing the query itself would link it in a circle.
  lumora::TDataSource own;
  own.SetDataSet(detail.get());
  EXPECT_EQ(DatabaseErrorText([&] { detail->SetDataSource(&own); }), "Circular data links are not allowed.");
  // A parameter naming no master field is the field lookup's error.
  detail->Close();
  detail->SetSQLText("select Body from d where Ref_ID = :Missing");
  EXPECT_EQ(DatabaseErrorText([&] { detail->Open(); }), "Field 'Missing' not found");
  detail.reset();
}

TEST_P(QueryTest, ProgressReportsAndAbortKeepsThePartialResult) {
  Refs(60);
  auto query = NewQuery("select ID from refs where Year > 0");
  std::vector<int> seen;
  query->OnQueryProgress = [&](lumora::TObject* sender, int percent, bool& abort) {
    EXPECT_EQ(sender, query.get());
    seen.push_back(percent);
    abort = percent >= 50;
  };
  query->Open();
  ASSERT_FALSE(seen.empty());
  EXPECT_GE(seen.front(), 0);
  EXPECT_GE(seen.back(), 50);
  const int rows = query->RecordCount();
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 60);
  query->Close();
  query->OnQueryProgress = nullptr;
  query->Open();
  EXPECT_EQ(query->RecordCount(), 60);
}

TEST_P(QueryTest, IsSingleSelectJudgesTheStatementText) {
  struct Case {
    const char* text;
    bool single;
  };
  const Case cases[] = {
      {"select * from refs where ID = :id", true},
      {"select ID from refs union select ID from refs;", true},
      {"select * from refs where ID in (select ID from refs) ; /* done */", true},
      {"update refs set Year = 1", false},
      {"select 1 from refs; drop table refs", false},
      {"select * into x from refs", false},
      {"select * from", false},
  };
  for (const Case& c : cases) {
    auto query = NewQuery(c.text);
    EXPECT_EQ(query->IsSingleSelect(), c.single) << c.text;
    EXPECT_FALSE(query->Prepared());
    EXPECT_EQ(query->Database(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, QueryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace
}  // namespace molvex
