// TDataCursor: table and index definition. Here: the rebuild of the
// deleted-records index after the index file was made anew.

#include <array>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/record.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"

namespace molvex {

namespace {

// Tries of one record read before other writers count as a lock failure
// (inside the write lock no other session can change the table).
constexpr int kMaxReadRestarts = 100;

}  // namespace

void TDataCursor::RebuildDeletedIndex() {
  TDataTable& table = *Table;
  TDataFile& data = table.DataFile();
  TIndexFile& index = table.IndexFile();

  const bool held = table.WriteLocked();
  if (!held) table.BeginWrite();
  const std::uint8_t savedIndex = IndexNumber;
  try {
    IndexNumber = kSysDeletedSlot;
    KeyMaintenance->SelectIndex(kSysDeletedSlot);
    // Every record gets its key, deleted or not: the status byte and the
    // record id. The count covers the active ones.
    std::array<std::uint8_t, kSysDeletedKeyLength> key{};
    std::int32_t active = 0;
    const std::int32_t highest = data.GetRecordCount();
    for (std::int32_t n = 1; n <= highest; ++n) {
      TRecord* record = nullptr;
      for (int tries = 0; record == nullptr; ++tries) {
        if (tries > kMaxReadRestarts) RaiseTableError(MOLVEX_LOCKTIMEOUT);
        record = data.GetRecord(this, n, rdForward, false, true);
      }
      const std::uint8_t status = record->GetStatus();
      const std::int32_t id = record->GetUniqueId();
      data.ReleaseRecord(record);
      if (status == 0) ++active;
      key[0] = status;
      IntegerToKey(id, key.data() + 1);
      KeyMaintenance->InsertKey(key.data(), static_cast<std::uint32_t>(n));
    }
    index.SetRecordCount(active);
    // The recreated file has no primary descriptor. Marked last: a later
    // cursor that finds the mark knows the keys are complete.
    index.SetInternalPrimary(true);
    if (Exclusive) {
      table.MarkChanged(false, true, false);
    } else {
      table.FlushTable(false, false, true, false, false);
    }
  } catch (...) {
    IndexNumber = savedIndex;
    if (!held) table.EndWrite();
    throw;
  }
  IndexNumber = savedIndex;
  if (!held) table.EndWrite();
  UpdateCounts();
}

}  // namespace molvex
