#pragma once
// Recording fakes of the SQL engine's services, for tests of the support
// library and the storage core before (and without) the SQL engine.

#include <string>
#include <vector>

#include "engine/support/engine_callbacks.h"
#include "engine/support/query_services.h"

namespace lumora::testing {

class FakeDataQuery;

// Records every call; its queries are FakeDataQuery objects.
class FakeQueryStatement : public molvex::TQueryStatement {
 public:
  std::unique_ptr<molvex::TDataQuery> NewQuery() override;
  int newQueryCalls = 0;
};

class FakeSourceTable : public molvex::TSourceTable {
 public:
  using molvex::TSourceTable::TSourceTable;
  void SetTableName(std::string_view name) override;
  molvex::TExpressionCursor* Cursor() override { return cursor; }

  std::vector<std::string> tableNames;  // every SetTableName argument
  molvex::TExpressionCursor* cursor = nullptr;
};

class FakeDataQuery : public molvex::TDataQuery {
 public:
  using molvex::TDataQuery::TDataQuery;
  void ParseStatement(bool subSelect, int flags, void* reserved) override;
  int ResultColumnCount() override { return resultColumnCount; }
  bool BindSubSelectColumn(molvex::TExpToken* node) override;
  void SetCursorFilter(molvex::TExpToken* comparison) override;
  molvex::TExpressionCursor* ResultCursor() override { return resultCursor; }
  std::unique_ptr<molvex::TSourceTable> NewSourceTable() override;

  // Recorded calls, in order, as text ("ParseStatement", "BindSubSelectColumn" ...).
  std::vector<std::string> calls;
  std::vector<molvex::TExpToken*> boundNodes;
  std::vector<molvex::TExpToken*> filterNodes;
  bool bindColumnResult = true;
  int resultColumnCount = 1;
  molvex::TExpressionCursor* resultCursor = nullptr;
};

// Callbacks that record what they were given and answer as configured.
struct CallbackRecorder {
  std::vector<int> percents;
  std::vector<std::string> steps;
  std::vector<std::string> messages;
  std::vector<int> dataLossCauses;
  int passwordRequests = 0;
  bool passwordAnswer = false;
  bool stopAsking = false;
  bool continueRestructure = true;

  molvex::TPasswordCallback Password();
  molvex::TProgressCallback Progress();
  molvex::TVerifyProgressCallback VerifyProgress();
  molvex::TVerifyLogCallback VerifyLog();
  molvex::TDataLossCallback DataLoss();
};

}  // namespace lumora::testing
