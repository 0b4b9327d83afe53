// Query clones over the engine's query component: a table of a database
// folder read through ADDQUERY clones and written through a form query,
// every clone freed when the page or the form is done.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "testing/temp_dir.h"
#include "webserver/tamba.h"
#include "webserver/templates/molvex_query_cloner.h"
#include "webserver/templates/page_processor.h"
#include "webserver/tests/template_fixture.h"

namespace lumora::web {
namespace {

using testing::TTestRequest;

// Each test gets a refs table in a fresh temp folder. It also gets two queries owned by module_:
// list_, filtered by year, and add_, an insert. The cloner is wired into the server, and Query_add
// is the one form query allowed.
class template_engine_queries : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run uses a standalone query, so table setup never goes through the server or its clones.
    Run("CREATE TABLE refs (ID INTEGER, Title CHAR(40), Year SMALLINT, PRIMARY KEY (ID))");
    // Row 1's title holds markup, so tests can tell escaped page output from the raw text stored
    // by a form.
    Run("insert into refs values (1, 'Early <b>', 1990); insert into refs values (2, 'Middle', 2001); "
        "insert into refs values (3, 'Late', 2010)");
    // The default year of 2000 keeps rows 2001 and 2010 only, which is why an open clone counts 2
    // records.
    list_ = Query("Query_list", "select ID, Title from refs where Year > :year order by ID");
    list_->ParamByName("year").SetAsInteger(2000);
    add_ = Query("Query_add", "insert into refs (ID, Title, Year) values (:id, :title, :year)");
    // The parameters are typed explicitly, so the form's text values can be set by type.
    add_->ParamByName("id").DataType = TFieldType::ftInteger;
    add_->ParamByName("title").DataType = TFieldType::ftString;
    add_->ParamByName("year").DataType = TFieldType::ftSmallint;
    // cloner_ is declared before server_, so it is built first and destroyed after the server that
    // points at it.
    server_.SetQueryCloner(&cloner_);
    // ExecuteFormQuery refuses any query name that was not allowed here.
    processor_.AllowFormQuery("Query_add");
  }
  void TearDown() override {
    // The queries were created with module_ as their owner and are never deleted here, so the raw
    // pointers are cleared before the module goes.
    list_ = add_ = nullptr;
    module_.reset();
    molvex::Sessions().DeactivateAll();
  }
  // The database name is the temp folder's path with a trailing slash.
  std::string Database() const { return dir_.path().string() + "/"; }
  molvex::TMolvexQuery* Query(const std::string& name, const std::string& sql) {
    auto* query = new molvex::TMolvexQuery(module_.get());
    query->SetName(name);
    query->SetDatabaseName(Database());
    query->SetSQLText(sql);
    return query;
  }
  void Run(const std::string& sql) {
    molvex::TMolvexQuery query;
    query.SetDatabaseName(Database());
    query.SetSQLText(sql);
    query.ExecSQL();
  }
  // Reads every title in ID order through its own query, bypassing the server, so a form write can
  // be checked against what the table really holds.
  std::vector<std::string> Titles() {
    molvex::TMolvexQuery query;
    query.SetDatabaseName(Database());
    query.SetSQLText("select ID, Title from refs order by ID");
    query.Open();
    std::vector<std::string> titles;
    for (; !query.Eof(); query.Next()) titles.push_back(query.FieldByName("Title")->AsString());
    return titles;
  }
  // A GET with the given query string is produced with module_ as the only data module and no data
  // sources.
  std::string Produce(const std::string& text, const std::string& query = "") {
    auto exchange = TTestRequest::Get(query);
    return processor_.ProduceText(&server_, *exchange->request, {module_.get()}, {}, text, *exchange->response);
  }

  lumora::testing::TempDir dir_;
  std::unique_ptr<TComponent> module_ = std::make_unique<TComponent>();
  molvex::TMolvexQuery* list_ = nullptr;
  molvex::TMolvexQuery* add_ = nullptr;
  TMolvexQueryCloner cloner_;
  TTamba server_;
  TTambaProcessor processor_;
};

// The first clone comes from a closed source and is named Query_list1. The second comes from the
// opened source, is itself open and is named Query_list2. Both copy the SQL, the database and the
// bound parameter value.
TEST_F(template_engine_queries, ClonesCopyTheQueryAndFollowItsState) {
  TDataSet* closed = server_.DupQuery(list_);
  ASSERT_NE(closed, nullptr);
  auto& clone = dynamic_cast<molvex::TMolvexQuery&>(*closed);
  EXPECT_EQ(clone.Name(), "Query_list1");
  EXPECT_FALSE(clone.Active());
  EXPECT_EQ(clone.SQL().Text(), list_->SQL().Text());
  EXPECT_EQ(clone.DatabaseName(), list_->DatabaseName());
  EXPECT_EQ(clone.ParamByName("year").AsInteger(), 2000);
  EXPECT_TRUE(clone.ParamByName("year").Bound);
  list_->Open();
  TDataSet* open = server_.DupQuery(list_);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->Name(), "Query_list2");
  EXPECT_TRUE(open->Active());
  EXPECT_EQ(open->RecordCount(), 2);
  // A clone has its own cursor: moving it leaves the source where it is.
  open->Next();
  // The source still sits on its first row, ID 2, after the clone moved from ID 2 to ID 3.
  EXPECT_EQ(list_->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(open->FieldByName("ID")->AsInteger(), 3);
  // Each freed clone lowers LiveQueryClones, which ends at 0.
  server_.FreeQuery(closed);
  server_.FreeQuery(open);
  EXPECT_EQ(server_.LiveQueryClones(), 0);
  list_->Close();
  // A parameter left unbound stays so (a detail clone takes its master's
  // value).
  TDataSet* detail = server_.DupQuery(Query("Query_detail", "select Title from refs where ID = :ID"));
  ASSERT_NE(detail, nullptr);
  EXPECT_FALSE(dynamic_cast<molvex::TMolvexQuery&>(*detail).ParamByName("ID").Bound);
  server_.FreeQuery(detail);
  // Not a query of this back end: no clone.
  testing::TTestTable plain("plain", {"X"}, {});
  // A TMemDataSet is not a TMolvexQuery, so DupQuery returns nullptr and the live count stays 0.
  EXPECT_EQ(server_.DupQuery(&plain.set), nullptr);
  EXPECT_EQ(server_.LiveQueryClones(), 0);
}

// year=^y takes y from the request. With y=1980 all three rows loop, and the title's markup is
// escaped. With y=2005 only Late matches, and %Title% outside a loop reads the clone's first row.
TEST_F(template_engine_queries, APageLoopsOverACloneWithItsParameterFromTheRequest) {
  EXPECT_EQ(Produce("<#q Action=ADDQUERY Name=Query_list year=^y>\n<!LOOP DS=1>%ID% %Title%,\n<!ENDLOOP>", "y=1980"),
            "\r\n\r\n\r\n1 Early &lt;b&gt;,\r\n\r\n2 Middle,\r\n\r\n3 Late,\r\n\r\n\r\n\r\n");
  EXPECT_EQ(Produce("<#q Action=ADDQUERY Name=Query_list year=^y>\n%Title%", "y=2005"), "\r\nLate\r\n");
  EXPECT_EQ(server_.LiveQueryClones(), 0);
  // The data module's own query is untouched.
  EXPECT_FALSE(list_->Active());
  EXPECT_EQ(list_->ParamByName("year").AsInteger(), 2000);
}

// The form's title is URL-decoded to "Added <i>" and stored as that raw text, not escaped.
TEST_F(template_engine_queries, AFormQueryWritesThroughAClone) {
  auto exchange = TTestRequest::Post("FRequired=title&FQuery=Query_add&id=4&title=Added+%3Ci%3E&year=2020");
  std::string message;
  EXPECT_TRUE(processor_.ExecuteFormQuery(&server_, *exchange->request, message, {module_.get()},
                                          *exchange->response))
      << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(server_.LiveQueryClones(), 0);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Early <b>", "Middle", "Late", "Added <i>"}));
  // An engine error reaches the form's message; the clone is freed.
  exchange = TTestRequest::Post("FRequired=title&FQuery=Query_add&id=4&title=Again&year=2020");
  EXPECT_FALSE(processor_.ExecuteFormQuery(&server_, *exchange->request, message, {module_.get()},
                                           *exchange->response));
  // rfind with position 0 checks that the message starts with the prefix.
  EXPECT_EQ(message.rfind("ERROR: ", 0), 0u) << message;
  EXPECT_EQ(server_.LiveQueryClones(), 0);
}

}  // namespace
}  // namespace lumora::web
