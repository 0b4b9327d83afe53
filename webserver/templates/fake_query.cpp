/*
 * Answers SQL text from in-memory tables that are registered under exactly the same text.
 * TFakeTables is shared and guarded by a mutex; it also records each ExecSQL with its parameters
 * so tests can read them back. TFakeQuery parses the parameters and loads the rows whenever its
 * SQL is set. TFakeQueryCloner copies a query's settings and parameter values into a new
 * TFakeQuery.
 */
#include "webserver/templates/fake_query.h"

#include <stdexcept>

#include "platform/data/fields/field.h"
#include "platform/data/fields/field_defs.h"

namespace lumora::web {

// Duplicate texts are kept, and Find always returns the one added first.
void TFakeTables::Add(const std::string& sql, TFakeTable table) {
  std::lock_guard<std::mutex> lock(mutex_);
  tables_.emplace_back(sql, std::move(table));
}

// Matches on exact string equality and copies the table out under the lock.
bool TFakeTables::Find(const std::string& sql, TFakeTable& table) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [text, t] : tables_) {
    if (text == sql) {
      table = t;
      return true;
    }
  }
  return false;
}

void TFakeTables::Record(TExecution execution) {
  std::lock_guard<std::mutex> lock(mutex_);
  executions_.push_back(std::move(execution));
}

// Returns a copy, so the caller reads it without holding the lock.
std::vector<TFakeTables::TExecution> TFakeTables::Executions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return executions_;
}

TFakeQuery::TFakeQuery(TComponent* owner, std::shared_ptr<TFakeTables> tables)
    : TMemDataSet(owner), tables_(std::move(tables)) {}

TFakeQuery::~TFakeQuery() {
  BeginDestroy();
  Close();
}

// Closes first, then clears the parameters and parses them from the new text before loading rows
// for it.
void TFakeQuery::SetSQL(const std::string& text) {
  Close();
  sql_ = text;
  params_.Clear();
  params_.ParseSQL(text, true);
  LoadRows();
}

// An unregistered text, or no shared tables, leaves the field definitions as they were. String
// fields get size 255 and all other types 0. Values beyond the field count are dropped.
void TFakeQuery::LoadRows() {
  TFakeTable table;
  if (!tables_ || !tables_->Find(sql_, table)) return;
  FieldDefs().Clear();
  for (const auto& [name, type] : table.fields) FieldDefs().Add(name, type, type == TFieldType::ftString ? 255 : 0);
  Open();
  EmptyDataSet();
  for (const auto& row : table.rows) {
    Append();
    for (std::size_t i = 0; i < row.size() && i < table.fields.size(); ++i) {
      FieldByName(table.fields[i].first)->SetValue(row[i]);
    }
    Post();
  }
  Close();
}

// Records the text and a snapshot of each parameter's name and value; without shared tables
// nothing is recorded.
void TFakeQuery::ExecSQL() {
  TFakeTables::TExecution execution;
  execution.sql = sql_;
  for (int i = 0; i < params_.Count(); ++i) execution.params.emplace_back(params_[i].Name, params_[i].Value());
  if (tables_) tables_->Record(std::move(execution));
}

// Only TFakeQuery sources are accepted. SetSQL reparses the parameters and reloads the rows, so
// the types and values are copied afterwards, by position, up to the shorter of the two parameter
// lists.
std::unique_ptr<TDataSet> TFakeQueryCloner::CloneQuery(TDataSet& source, const std::string& name) {
  auto* query = dynamic_cast<TFakeQuery*>(&source);
  if (query == nullptr) throw std::runtime_error("Not a query: " + source.Name());
  auto clone = std::make_unique<TFakeQuery>(nullptr, query->Tables());
  clone->AutoCalcFields = query->AutoCalcFields;
  clone->DatabaseName = query->DatabaseName;
  clone->SetMasterSource(query->MasterSource());
  clone->SetFilter(query->Filter());
  clone->SetFilteredValue(query->Filtered());
  clone->SetFilterOptionsValue(query->FilterOptions());
  clone->SetName(name);
  clone->RequestLive = query->RequestLive;
  clone->SessionName = query->SessionName;
  clone->SetSQL(query->SQL());
  for (int i = 0; i < query->Params().Count() && i < clone->Params().Count(); ++i) {
    clone->Params()[i].DataType = query->Params()[i].DataType;
    clone->Params()[i].SetValue(query->Params()[i].Value());
  }
  return clone;
}

// Gives nullptr for any dataset that is not a TFakeQuery.
TParams* TFakeQueryCloner::QueryParams(TDataSet& query) {
  auto* fake = dynamic_cast<TFakeQuery*>(&query);
  return fake != nullptr ? &fake->Params() : nullptr;
}

// Throws instead of returning when the dataset is not a TFakeQuery.
void TFakeQueryCloner::ExecSQL(TDataSet& query) {
  auto* fake = dynamic_cast<TFakeQuery*>(&query);
  if (fake == nullptr) throw std::runtime_error("Not a query: " + query.Name());
  fake->ExecSQL();
}

}  // namespace lumora::web
