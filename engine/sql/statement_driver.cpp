// The statement driver: parameter values bound to the "?" markers, the row
// limit, and scripts.
//
// A script is a text of several statements, each ended by ";". Run binds
// the parameters (to the first statement only), runs the prepared
// statement, and while text follows, frees every query, parses, prepares
// and runs the next statement (ScriptContinued is set meanwhile). Over a
// script the elapsed times add up, and so do the affected rows, except that
// START TRANSACTION remembers the running total and ROLLBACK returns to it:
// rows a rollback undid are not counted. The result cursor is the last
// statement's.

#include <cstring>
#include <string>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_token.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"

namespace molvex::sql {

namespace {

[[noreturn]] void RaiseDriverParameter(const TQueryStatement& statement, std::size_t index, std::string_view problem) {
  const TDataDirectory* database = statement.Database();
  RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, database != nullptr ? database->GetDatabaseName() : std::string_view{},
                   {}, {}, {}, "Parameter " + std::to_string(index + 1) + " " + std::string(problem));
}

}  // namespace

void TQueryStatement::SetMaximumRows(std::int32_t n) {
  // A remote statement sends the limit with its prepare.
  if (n == MaximumRows) return;
  MaximumRows = n;
  if (master_ != nullptr && master_->Kind == skSelect) master_->MaximumRows = n;
}

void TQueryStatement::Bind(std::span<const TFieldDesc> descriptors, std::span<const std::uint8_t> buffer,
                           std::span<const std::string> blobValues) {
  const std::vector<TExpToken*>& markers = Parameters();
  for (std::size_t i = 0; i < descriptors.size() && i < markers.size(); ++i) {
    const TFieldDesc& desc = descriptors[i];
    TExpToken& marker = *markers[i];
    const std::size_t offset = desc.FieldOffset();
    const bool blob = desc.DataType() == dtBlob;
    const std::size_t size = blob ? 8 : desc.PhysicalSize();
    if (offset + 1 + size > buffer.size()) RaiseDriverParameter(*this, i, "lies outside the value buffer");
    const std::uint8_t* slot = buffer.data() + offset;
    marker.DataType = desc.DataType();
    marker.SubType = desc.SubType();
    marker.IsNull = slot[0] == 0;
    if (blob) {
      // The length and the index of the value in blobValues.
      const std::uint32_t length = GetLE32(slot + 1);
      const std::uint32_t index = GetLE32(slot + 5);
      marker.Decimals = 0;
      if (marker.IsNull) {
        marker.SetValueSize(0);
        continue;
      }
      if (index >= blobValues.size() || length > blobValues[index].size()) {
        RaiseDriverParameter(*this, i, "names no BLOB value");
      }
      const bool memo = desc.SubType() == stMemo || desc.SubType() == stFormattedMemo;
      marker.SetValueSize(static_cast<std::int32_t>(length + (memo ? 1 : 0)));
      if (length > 0) std::memcpy(marker.Value, blobValues[index].data(), length);
      if (memo) marker.Value[length] = 0;
      continue;
    }
    marker.Decimals = desc.PhysicalDecimals();
    marker.SetValueSize(static_cast<std::int32_t>(size));
    if (size > 0) std::memcpy(marker.Value, slot + 1, size);
  }
}

TDataCursor* TQueryStatement::Run(std::span<const TFieldDesc> descriptors, std::span<const std::uint8_t> buffer,
                                  std::span<const std::string> blobValues) {
  if (remote_) return RunRemote(descriptors, buffer, blobValues);
  ScriptContinued = false;
  if (movedOn_) {
    // The queries of a later statement are current: parse the text again.
    master_ = nullptr;
    ClearQueries();
    const std::string text = text_;
    Prepare(text);
  }
  if (!descriptors.empty()) Bind(descriptors, buffer, blobValues);
  TDataCursor* result = Execute();
  double elapsed = Elapsed;
  std::int32_t total = AffectedRows;
  std::int32_t atStart = 0;
  auto remember = [&] {
    if (Kind == skStartTransaction) atStart = total;
    if (Kind == skRollback) total = atStart;
  };
  remember();
  struct TScriptFlag {
    bool& flag;
    ~TScriptFlag() { flag = false; }
  } clear{ScriptContinued};
  while (!parser_->TokenIs(tkEnd)) {
    ScriptContinued = true;
    PrepareNext();
    result = Execute();
    elapsed += Elapsed;
    total += AffectedRows;
    remember();
  }
  Elapsed = elapsed;
  AffectedRows = total;
  return Kind == skSelect ? result : nullptr;
}

void TQueryStatement::PrepareNext() {
  movedOn_ = true;
  master_ = nullptr;
  ClearQueries();
  ParseMaster();
  PrepareQueries();
}

}  // namespace molvex::sql
