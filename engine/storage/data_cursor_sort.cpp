// TDataCursor: the record sort of a result table, and the keys that name
// record numbers built again afterwards.

#include <cstdint>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/record.h"
#include "engine/storage/record_sort.h"
#include "engine/support/engine_error.h"

namespace molvex {

bool TDataCursor::SortRecords(const TSortParams& params) {
  if (!Active) RaiseTableError(MOLVEX_OSEBADF);
  CheckExclusive();
  if (!SortTableRecords(*Table, Table->DataFile(), Table->IndexFile(), params)) return false;

  // The keys of "Sys Deleted" and of the word index point at record numbers
  // the sort has given to other records: both are built from the sorted
  // file. The text-index parameters live in the pages that are emptied, so
  // they are written again at close.
  LoadTextIndexParams();
  TextParamsChanged = true;
  EmptyIndexFile();
  RebuildDeletedIndex();
  TDataFile& data = Table->DataFile();
  // Without a word index no record has words to index: the pass that
  // reads every record again is left out.
  const std::int32_t last = TextIndexedFields().empty() ? 0 : data.GetRecordCount();
  for (std::int32_t n = 1; n <= last; ++n) {
    TRecord* record = ReadRecord(n, false, false, true);
    if (record == nullptr) RaiseTableError(MOLVEX_LOCKTIMEOUT);
    try {
      if (record->GetStatus() == 0) IndexRecordText(record->GetBuffer());
    } catch (...) {
      ReleaseRecord(record);
      throw;
    }
    ReleaseRecord(record);
  }
  RecomputeBounds();
  SetToBegin();
  return true;
}

}  // namespace molvex
