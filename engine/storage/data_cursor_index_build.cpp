// TDataCursor: adding a primary or secondary index and building it over the
// table's records.
//
// A build visits the records in record-number order and inserts each
// active record's key. A unique index that meets a key it holds already is
// refused with 9729 naming the index: deleting the later record, as a
// repair does, would lose user data without a word. A refused or failed
// build leaves the table as it was: the pages built so far are freed and
// the new descriptor removed.

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/record.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/table_restructure.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"

namespace molvex {

namespace {

// Tries of one record read before other writers count as a lock failure.
constexpr int kMaxBuildReadRestarts = 100;

// The table's lock for an index build: the write lock for a permanent
// index; for a temporary one, which writes only its own file, the cursor
// read lock, which keeps writers out while the records are read.
class TBuildSection {
 public:
  TBuildSection(TDataTable& table, bool temporary, bool takesNoLocks) : table_(table) {
    if (temporary) {
      if (takesNoLocks || table.CursorReadLocked() || table.WriteLocked()) return;
      table.BeginCursorRead();
      read_ = true;
    } else if (!table.WriteLocked()) {
      table.BeginWrite();
      write_ = true;
    }
  }
  ~TBuildSection() {
    try {
      if (read_) table_.EndCursorRead();
      if (write_) table_.EndWrite();
    } catch (...) {
      // The build's own outcome is what the caller needs; the table's
      // close gives the lock back.
    }
  }
  TBuildSection(const TBuildSection&) = delete;
  TBuildSection& operator=(const TBuildSection&) = delete;

 private:
  TDataTable& table_;
  bool read_ = false;
  bool write_ = false;
};

}  // namespace

TIndexDesc TDataCursor::IndexDefinitionWithKey(const TIndexDesc& descriptor, std::string_view indexName,
                                               bool secondary) const {
  TIndexDesc definition = descriptor;
  std::uint32_t bytes = 0;
  int count = 0;
  for (; count < kMaxKeyFields && descriptor.FieldNumber(count) != 0; ++count) {
    const std::uint16_t number = descriptor.FieldNumber(count);
    // A number the table lacks is refused by the index file, naming it.
    TFieldDesc field;
    if (Table->TableFieldDesc(number, field)) bytes += FieldKeySize(field) + 1;
  }
  if (bytes > kMaxKeyFieldBytes || (secondary && bytes == 0)) RaiseTableError(MOLVEX_INVALIDKEY, {}, indexName);
  if (secondary && !descriptor.Unique()) bytes += 4;
  definition.SetFieldCount(static_cast<std::uint8_t>(count));
  definition.SetKeyLength(static_cast<std::uint16_t>(bytes));
  return definition;
}

void TDataCursor::AddPrimaryIndex(const TIndexDesc& descriptor, bool wantProgress) {
  RequireOpen();
  CheckExclusive();
  CheckWritable();
  const TIndexDesc definition = IndexDefinitionWithKey(descriptor, kPrimaryIndexName, false);
  if (IsRemote()) return AddIndexRemote(REQUEST_ADDPRIMARYINDEX, descriptor, definition, wantProgress);
  TIndexFile& index = Table->IndexFile();
  {
    TBuildSection section(*Table, false, ReadOnlyFiles);
    index.DefinePrimaryIndex(definition);
    if (!index.InternalPrimary()) BuildIndex(kPrimarySlot);
    FinishIndexChange();
  }
  UpdateCounts();
  SetToBegin();
}

void TDataCursor::AddSecondaryIndex(const TIndexDesc& descriptor, bool wantProgress) {
  RequireOpen();
  const bool temporary = descriptor.Temporary();
  if (!temporary) {
    CheckExclusive();
    CheckWritable();
  }
  const std::string name(TrimIndexName(descriptor.Name()));
  const TIndexDesc definition = IndexDefinitionWithKey(descriptor, name, true);
  if (IsRemote()) return AddIndexRemote(REQUEST_ADDSECONDARYINDEX, descriptor, definition, wantProgress);
  TIndexFile& index = Table->IndexFile();
  {
    TBuildSection section(*Table, temporary, Exclusive || ReadOnlyFiles);
    index.AddIndex(definition);
    BuildIndex(index.IndexCount());
    if (!temporary) FinishIndexChange();
  }
  UpdateCounts();
  SetToBegin();
}

void TDataCursor::BuildIndex(std::uint8_t slot) {
  TDataFile& data = Table->DataFile();
  TIndexFile& index = Table->IndexFile();
  const std::int32_t highest = data.GetRecordCount();
  if (highest <= 0) return;

  const std::uint8_t saved = IndexNumber;
  const TIndexDesc descriptor = index.GetIndexDescriptor(slot);
  const std::string indexName = slot == kPrimarySlot ? std::string(kPrimaryIndexName) : std::string(descriptor.Name());
  // Keys of a non-unique index end with the record id: only a unique
  // index can meet a key it holds already.
  const bool unique = slot == kPrimarySlot || descriptor.Unique();
  TRestructureProgress progress(IndexProgressCallback, this, std::max<int>(1, GetProgressInterval()));
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);
  try {
    SelectIndex(slot);
    for (std::int32_t n = 1; n <= highest; ++n) {
      TRecord* record = nullptr;
      for (int tries = 0; record == nullptr; ++tries) {
        if (tries > kMaxBuildReadRestarts) RaiseTableError(MOLVEX_LOCKTIMEOUT);
        record = data.GetRecord(this, n, rdForward, false, true);
      }
      const bool active = record->GetStatus() == 0;
      if (active) {
        try {
          BuildKey(record->GetBuffer(), key.data());
        } catch (...) {
          data.ReleaseRecord(record);
          throw;
        }
      }
      data.ReleaseRecord(record);
      if (active) {
        if (unique && KeyExists(key.data())) RaiseTableError(MOLVEX_KEYVIOL, {}, indexName);
        InsertKey(key.data(), static_cast<std::uint32_t>(n));
      }
      progress.Step(n, highest);
    }
  } catch (...) {
    // The table goes back to what it was: no half-built index stays to
    // give wrong answers, and its pages wait on the slot's free chain.
    std::exception_ptr failure = std::current_exception();
    try {
      IndexNumber = slot;
      FreeIndexTree(slot);
      index.DeleteIndex(slot, true);
      if (!descriptor.Temporary()) FinishIndexChange();
    } catch (...) {
      // The build's own error is the one to report.
    }
    try {
      SelectIndex(saved);
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  SelectIndex(saved);
  progress.Finish();
}

}  // namespace molvex
