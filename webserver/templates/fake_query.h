#pragma once
// TFakeQuery: a query over the framework's in-memory dataset, standing in
// for the engine's query component behind IQueryCloner until that exists
// (tests, tmpl_render, tamba_serve). Its rows come from a fixture table
// chosen by its statement text; ExecSQL records the parameter values it
// ran with.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/dataset/params.h"
#include "platform/data/variant.h"
#include "webserver/templates/query_clone.h"

namespace lumora::web {

struct TFakeTable {
  std::vector<std::pair<std::string, TFieldType>> fields;
  std::vector<std::vector<Variant>> rows;
};

// The fixture tables by statement text, and the log of statements run.
// Shared by a query and its clones; safe for many threads.
class TFakeTables {
 public:
  void Add(const std::string& sql, TFakeTable table);
  bool Find(const std::string& sql, TFakeTable& table) const;

  struct TExecution {
    std::string sql;
    std::vector<std::pair<std::string, Variant>> params;
  };
  void Record(TExecution execution);
  std::vector<TExecution> Executions() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, TFakeTable>> tables_;
  std::vector<TExecution> executions_;
};

class TFakeQuery : public TMemDataSet {
 public:
  TFakeQuery(TComponent* owner, std::shared_ptr<TFakeTables> tables);
  ~TFakeQuery() override;

  const std::string& SQL() const { return sql_; }
  // Replaces the statement (the query closed): its parameters are made
  // from the ":name" markers, and the rows from the table of that text.
  void SetSQL(const std::string& text);
  TParams& Params() { return params_; }
  std::string DatabaseName;
  std::string SessionName;
  bool RequestLive = false;
  const std::shared_ptr<TFakeTables>& Tables() const { return tables_; }

  void ExecSQL();

 private:
  void LoadRows();

  std::shared_ptr<TFakeTables> tables_;
  std::string sql_;
  TParams params_;
};

class TFakeQueryCloner : public IQueryCloner {
 public:
  std::unique_ptr<TDataSet> CloneQuery(TDataSet& source, const std::string& name) override;
  TParams* QueryParams(TDataSet& query) override;
  void ExecSQL(TDataSet& query) override;
};

}  // namespace lumora::web
