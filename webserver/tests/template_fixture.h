/*
 * These helpers are what the template tests build their worlds from. TTestRequest turns raw HTTP
 * text into a parsed request and a response tied to that request. TTestTable fills an open
 * in-memory dataset and exposes it to templates through a named data source. TTestModule gives a
 * data module fake queries that draw canned rows from a shared TFakeTables, keyed by SQL text. The
 * tests hand the data source or the module to a producer or processor along with the request and
 * response.
 */
#pragma once
// What the template tests share: a request made from raw text with its
// response, a small in-memory dataset, and a data module with fake queries
// over fixture tables.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/component.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "webserver/request_parser.h"
#include "webserver/tamba_request.h"
#include "webserver/tamba_response.h"
#include "webserver/templates/fake_query.h"

namespace lumora::web::testing {

// Members are declared in build order: parsed, then request (built from parsed), then response
// (built from request). Destruction therefore runs the other way round.
struct TTestRequest {
  explicit TTestRequest(const std::string& raw) {
    parsed.Feed(raw);
    // The whole raw text is fed at once, and the peer address is always loopback.
    request = std::make_unique<TTambaRequest>(parsed, "127.0.0.1");
    response = std::make_unique<TTambaResponse>(*request);
  }
  // Get("y=1980") builds "GET /page?y=1980 HTTP/1.0" with a Host header. An empty query leaves out
  // the "?".
  static std::unique_ptr<TTestRequest> Get(const std::string& query = "", const std::string& host = "localhost") {
    return std::make_unique<TTestRequest>("GET /page" + (query.empty() ? std::string() : "?" + query) +
                                          " HTTP/1.0\r\nHost: " + host + "\r\n\r\n");
  }
  // Content-Length is the form's byte count, so "a=1" sends 3. No Host or Content-Type header is
  // added.
  static std::unique_ptr<TTestRequest> Post(const std::string& form) {
    return std::make_unique<TTestRequest>("POST /page HTTP/1.0\r\nContent-Length: " + std::to_string(form.size()) +
                                          "\r\n\r\n" + form);
  }
  THttpRequestParser parsed;
  std::unique_ptr<TTambaRequest> request;
  std::unique_ptr<TTambaResponse> response;
};

// An open dataset of string fields and rows, with a data source over it.
struct TTestTable {
  // Every field is a 100-character string. Row values go to fields by position, and the cursor
  // ends on the first row. The source is named "ds" plus the table name, the name that
  // %dsbooks.ID% looks up.
  TTestTable(const std::string& name, const std::vector<std::string>& fields,
             const std::vector<std::vector<std::string>>& rows) {
    set.SetName(name);
    for (const auto& f : fields) set.FieldDefs().Add(f, TFieldType::ftString, 100);
    set.Open();
    for (const auto& row : rows) {
      set.Append();
      for (std::size_t i = 0; i < row.size(); ++i) set.FieldByName(fields[i])->SetAsString(row[i]);
      set.Post();
    }
    set.First();
    source.SetName("ds" + name);
    source.SetDataSet(&set);
  }
  // The source is detached in the destructor body, which runs before either member is destroyed.
  ~TTestTable() { source.SetDataSet(nullptr); }
  TMemDataSet set;
  TDataSource source;
};

// A data module owning fake queries: Query_list ("select * from list",
// rows ID and Title) and Query_add (an insert with typed parameters).
struct TTestModule {
  // The fake tables answer by exact SQL text. Query_title's filtered text always gives the single
  // row 7 "by title", whatever the parameter. The queries are created with module as their owner.
  TTestModule() {
    tables = std::make_shared<TFakeTables>();
    TFakeTable list;
    list.fields = {{"ID", TFieldType::ftInteger}, {"Title", TFieldType::ftString}};
    for (int i = 1; i <= 3; ++i) list.rows.push_back({Variant(i), Variant("title " + std::to_string(i))});
    tables->Add("select * from list", list);
    TFakeTable filtered;
    filtered.fields = {{"ID", TFieldType::ftInteger}, {"Title", TFieldType::ftString}};
    filtered.rows.push_back({Variant(7), Variant("by title")});
    tables->Add("select * from list where Title = :title", filtered);

    auto* listQuery = new TFakeQuery(&module, tables);
    listQuery->SetName("Query_list");
    listQuery->SetSQL("select * from list");
    auto* byTitle = new TFakeQuery(&module, tables);
    byTitle->SetName("Query_title");
    byTitle->SetSQL("select * from list where Title = :title");
    byTitle->Params().ParamByName("title").DataType = TFieldType::ftString;
    auto* add = new TFakeQuery(&module, tables);
    add->SetName("Query_add");
    add->SetSQL("insert into t values (:id, :flag, :price, :day, :title)");
    add->Params().ParamByName("id").DataType = TFieldType::ftInteger;
    add->Params().ParamByName("flag").DataType = TFieldType::ftBoolean;
    add->Params().ParamByName("price").DataType = TFieldType::ftFloat;
    add->Params().ParamByName("day").DataType = TFieldType::ftDate;
    add->Params().ParamByName("title").DataType = TFieldType::ftString;
  }
  // Finds an owned query by its name.
  TFakeQuery& Query(const char* name) { return *dynamic_cast<TFakeQuery*>(module.FindComponent(name)); }
  // The table store is shared with every fake query. Because it is declared before module, it
  // outlives the queries.
  std::shared_ptr<TFakeTables> tables;
  TComponent module;
};

}  // namespace lumora::web::testing
