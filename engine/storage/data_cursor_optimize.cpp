// TDataCursor: whole-table rewrites — emptying a table.

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/support/engine_error.h"

namespace molvex {

void TDataCursor::EmptyTable() {
  RequireOpen();
  CheckExclusive();
  CheckWritable();
  if (IsRemote()) RaiseEngineError(MOLVEX_REMOTECONNECT, Directory->Session().ServerName());
  // The parameters live in the pages that go; Close writes them back.
  LoadTextIndexParams();
  // Values open on records name blocks that are about to go.
  FreeAllBlobs(true);
  Table->EmptyTable();
  // An exclusive table writes its headers at close.
  Table->MarkChanged(true, true, Table->HasBlobFile());
  TextParamsChanged = true;
  UpdateCounts();
  RecomputeBounds();
  if (!Filters.empty()) ApplyAllFilters();
  SetToBegin();
}

}  // namespace molvex
