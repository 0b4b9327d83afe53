/*
 * Fakes of the query services that record each call. The statement counts NewQuery and hands each
 * query a pointer to itself. The query logs its calls by name and keeps the nodes it was given.
 * CallbackRecorder makes engine callbacks that store what they are passed and answer from its
 * preset fields.
 */
#include "testing/fake_query_services.h"

namespace lumora::testing {

std::unique_ptr<molvex::TDataQuery> FakeQueryStatement::NewQuery() {
  ++newQueryCalls;
  return std::make_unique<FakeDataQuery>(this);
}

void FakeSourceTable::SetTableName(std::string_view name) { tableNames.emplace_back(name); }

void FakeDataQuery::ParseStatement(bool subSelect, int, void*) {
  // The other arguments are ignored; only whether it was a sub-select is kept.
  calls.push_back(subSelect ? "ParseStatement(sub)" : "ParseStatement");
}

bool FakeDataQuery::BindSubSelectColumn(molvex::TExpToken* node) {
  calls.push_back("BindSubSelectColumn");
  boundNodes.push_back(node);
  return bindColumnResult;
}

void FakeDataQuery::SetCursorFilter(molvex::TExpToken* comparison) {
  calls.push_back("SetCursorFilter");
  filterNodes.push_back(comparison);
}

std::unique_ptr<molvex::TSourceTable> FakeDataQuery::NewSourceTable() {
  calls.push_back("NewSourceTable");
  return std::make_unique<FakeSourceTable>(this);
}

molvex::TPasswordCallback CallbackRecorder::Password() {
  // Each callback captures this, so the recorder must outlive any engine that holds one.
  return [this](molvex::TDataCursor*) {
    ++passwordRequests;
    return passwordAnswer;
  };
}

molvex::TProgressCallback CallbackRecorder::Progress() {
  return [this](molvex::TDataCursor*, int percent) {
    percents.push_back(percent);
    return true;
  };
}

molvex::TVerifyProgressCallback CallbackRecorder::VerifyProgress() {
  return [this](molvex::TDataCursor*, std::string_view step, int percent) {
    steps.emplace_back(step);
    percents.push_back(percent);
    return true;
  };
}

molvex::TVerifyLogCallback CallbackRecorder::VerifyLog() {
  return [this](molvex::TDataCursor*, std::string_view message) {
    messages.emplace_back(message);
    return true;
  };
}

molvex::TDataLossCallback CallbackRecorder::DataLoss() {
  return [this](molvex::TDataCursor*, int cause, bool& stop, bool& cont, std::string_view context) {
    dataLossCauses.push_back(cause);
    // The context text goes into the same messages list that VerifyLog fills.
    messages.emplace_back(context);
    stop = stopAsking;
    cont = continueRestructure;
  };
}

}  // namespace lumora::testing
