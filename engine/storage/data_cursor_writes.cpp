// TDataCursor: the record writes — append, modify, cancel, delete, and the
// discard of a record during an index build.
//
// Every write has the same shape: the checks that need no lock, the write
// section, the record lock, the key checks of every unique index (before
// any key changes), the key changes of every index and of "Sys Deleted",
// the record slot through the record cache, the buffer flush, and the
// return to the cursor's index and position; then the lock and the section
// are given back in reverse, on every path.
//
// Key changes are kept in a journal. When a step after them fails before
// the slot is written (a damaged page, a failing record or BLOB write),
// the journal is played backwards so that no index points at a record that
// was never written, and the original error goes on; a failure while
// undoing never replaces it. Once the slot is in the record cache the
// write stands: the caches hold a consistent table, which a later flush
// writes.

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_header.h"
#include "engine/storage/record.h"
#include "engine/storage/session_settings.h"
#include "engine/support/buffer_utils.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"

namespace molvex {

namespace {

// The record header: status (1), number or free link (4), id (4).
constexpr std::size_t kHeaderSize = 9;

// Runs a step of a failure path; its own error is the lesser one.
template <typename Step>
void Quietly(Step step) {
  try {
    step();
  } catch (...) {
  }
}

// A key buffer on the stack: a record write needs a few, and the heap
// calls for them showed in the profile of every write.
using TKeyBuffer = std::array<std::uint8_t, kKeyBufferSize>;

// The "Sys Deleted" key of an active (deleted) record with this id.
TKeyBuffer DeletedKey(bool deleted, std::int32_t id) {
  TKeyBuffer key{};
  key[0] = deleted ? 1 : 0;
  IntegerToKey(id, key.data() + 1);
  return key;
}

// The key changes of one write, in the order made.
class TKeyJournal {
 public:
  // Room for the changes of a write over every index without growing: a
  // replace per index and "Sys Deleted".
  explicit TKeyJournal(TDataCursor& cursor) : cursor_(cursor) {
    entries_.reserve(2u * (std::size_t{cursor.GetIndexCount()} + 2u));
  }

  void Insert(std::uint8_t slot, const std::uint8_t* key, std::int32_t recordNumber) {
    cursor_.SelectIndex(slot);
    cursor_.InsertKey(key, static_cast<std::uint32_t>(recordNumber));
    Note(slot, key, recordNumber, false);
  }
  // 8965 when the index does not hold the key.
  void Delete(std::uint8_t slot, const std::uint8_t* key, std::int32_t recordNumber) {
    cursor_.SelectIndex(slot);
    cursor_.DeleteKey(key);
    Note(slot, key, recordNumber, true);
  }
  // As two changes, so that a replace that fails halfway is undone too.
  void Replace(std::uint8_t slot, const std::uint8_t* oldKey, const std::uint8_t* newKey,
               std::int32_t recordNumber) {
    Delete(slot, oldKey, recordNumber);
    Insert(slot, newKey, recordNumber);
  }
  bool Empty() const { return entries_.empty(); }

  // Plays the changes backwards, each one best effort.
  void Undo() {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      Quietly([&] {
        cursor_.SelectIndex(it->Slot);
        if (it->Removed) {
          cursor_.InsertKey(it->Key.data(), static_cast<std::uint32_t>(it->RecordNumber));
        } else {
          cursor_.DeleteKey(it->Key.data());
        }
      });
    }
    entries_.clear();
  }

 private:
  struct TEntry {
    std::uint8_t Slot;
    bool Removed;
    std::int32_t RecordNumber;
    TKeyBuffer Key;
  };

  void Note(std::uint8_t slot, const std::uint8_t* key, std::int32_t recordNumber, bool removed) {
    TEntry& entry = entries_.emplace_back();
    entry.Slot = slot;
    entry.Removed = removed;
    entry.RecordNumber = recordNumber;
    std::memcpy(entry.Key.data(), key, kKeyBufferSize);
  }

  TDataCursor& cursor_;
  std::vector<TEntry> entries_;
};

// The cursor's index selection (with its bitmap use) as a write found it.
struct TIndexSelection {
  explicit TIndexSelection(const TDataCursor& cursor) : Index(cursor.IndexNumber), UseBitmap(cursor.UseBitmap) {}
  void Restore(TDataCursor& cursor) const {
    cursor.SelectIndex(Index);
    cursor.UseBitmap = UseBitmap;
  }
  std::uint8_t Index;
  bool UseBitmap;
};

// Marks the table's record write under way for the life of the scope, so
// that index pages wait for the record (TTableOwner::RecordWriteUnderWay).
class TRecordWriteScope {
 public:
  explicit TRecordWriteScope(TDataTable& table) : table_(table) { table_.BeginRecordWrite(); }
  ~TRecordWriteScope() { table_.EndRecordWrite(); }
  TRecordWriteScope(const TRecordWriteScope&) = delete;
  TRecordWriteScope& operator=(const TRecordWriteScope&) = delete;

 private:
  TDataTable& table_;
};

// The end of a write that succeeded: the record lock (when one was taken)
// and the write section go; the record lock the cursor held before the
// write is its record lock again.
void FinishWrite(TDataCursor& cursor, bool locked, std::int32_t n, std::int32_t heldBefore) {
  try {
    if (locked) cursor.UnlockRecord(n);
  } catch (...) {
    if (heldBefore != 0 && heldBefore != n) cursor.LockedRecord = heldBefore;
    Quietly([&] { cursor.EndWrite(); });
    throw;
  }
  if (heldBefore != 0 && heldBefore != n) cursor.LockedRecord = heldBefore;
  cursor.EndWrite();
}

}  // namespace

// --- Append -------------------------------------------------------------------------

void TDataCursor::AppendRecord(std::uint8_t* record, bool reposition) {
  CheckWritable();
  CheckFieldValues(record);
  if (IsRemote()) return AppendRecordRemote(record, reposition);
  TDataFile& data = Table->DataFile();
  const std::size_t tableSize = data.GetRecordSize();
  const TRecordWriteScope recordWrite(*Table);
  BeginWrite();

  const std::int32_t heldBefore = LockedRecord;
  const TIndexSelection selection(*this);
  TKeyJournal keys(*this);
  std::int32_t n = 0;
  bool locked = false;
  TRecord* slot = nullptr;
  bool reused = false;
  std::vector<std::uint8_t> slotBefore;
  std::int32_t freeHeadBefore = 0;
  bool counted = false;
  bool wordsAdded = false;
  bool written = false;
  std::int32_t id = 0;
  try {
    n = NewRecordNumber();
    LockRecord(n);
    locked = !Exclusive && !ReadOnlyFiles;

    // The id: the table's next one (2,147,483,647 is followed by 1), or the
    // record's own.
    id = SuppressAutoInc ? GetRecordId(record) : NextIdValue(data.GetLastAutoIncValue());
    SetRecordId(record, id);

    const std::uint8_t first = HasInternalPrimaryIndex() ? 1 : 0;
    const std::uint8_t last = GetIndexCount();
    // Each index's key, built once for the uniqueness check and the insert
    // (the insert selects its index itself).
    std::array<TKeyBuffer, kIndexSlotCount> built;
    auto build = [&](std::uint8_t i) {
      SelectIndex(i);
      if (i >= built.size()) RaiseTableError(MOLVEX_HEADERCORRUPT);
      std::uint8_t* key = built[i].data();
      BuildKey(record, key);
      std::memset(key + KeySize, 0, kKeyBufferSize - KeySize);
      return key;
    };
    const bool checked = !QueryResult || QuerySource;
    if (checked) {
      for (std::uint8_t i = first; i <= last; ++i) {
        const std::uint8_t* key = build(i);
        if (KeyUnique && KeyExists(key)) RaiseDuplicateKey();
      }
    }
    // Ids stay unique also when the counter has wrapped onto an id in use.
    const TKeyBuffer activeKey = DeletedKey(false, id);
    SelectIndex(kSysDeletedSlot);
    if (KeyExists(activeKey.data())) RaiseDuplicateKey();

    for (std::uint8_t i = first; i <= last; ++i) keys.Insert(i, checked ? built[i].data() : build(i), n);
    reused = n != data.GetRecordCount() + 1;
    if (!reused) {
      keys.Insert(kSysDeletedSlot, activeKey.data(), n);
    } else {
      // The reused slot's key as it is stored: deleted, with its old id.
      TRecord* stored = ReadRecord(n, false, false, false);
      if (stored == nullptr) RaiseTableError(MOLVEX_LOCKTIMEOUT);
      const TKeyBuffer oldKey = DeletedKey(true, GetRecordId(stored->GetBuffer()));
      const bool deleted = stored->GetStatus() != 0;
      ReleaseRecord(stored);
      if (!deleted) RaiseTableError(MOLVEX_FILECORRUPT);
      keys.Replace(kSysDeletedSlot, oldKey.data(), activeKey.data(), n);
    }
    if (AfterWriteKeysHook) AfterWriteKeysHook();

    // The slot, only now that every key step succeeded.
    freeHeadBefore = data.Header().FreeHead();
    slot = AllocateRecord();
    if (slot == nullptr) RaiseTableError(MOLVEX_LOCKTIMEOUT);
    if (slot->RecordNumber != n) {
      TRecord* other = slot;
      slot = nullptr;
      ReleaseRecord(other);
      data.SetFreeHead(freeHeadBefore);
      RaiseTableError(MOLVEX_FILECORRUPT);
    }
    if (reused) slotBefore.assign(slot->GetBuffer(), slot->GetBuffer() + tableSize);
    slot->InitRecord(!SuppressAutoInc);
    if (SuppressAutoInc) data.SetLastAutoIncValue(std::max(data.GetLastAutoIncValue(), id));
    std::uint8_t* bytes = slot->GetBuffer();
    std::memcpy(bytes + kHeaderSize, record + kHeaderSize, tableSize - kHeaderSize);
    SetRecordId(bytes, id);
    slot->Modified = true;
    IncActiveRecordCount();
    counted = true;
    wordsAdded = true;
    AddTextWords(bytes);
    bool blobsWritten = false;
    if (GetBlobFieldCount() > 0) {
      AssignBlobIds(bytes, true);
      blobsWritten = WriteBlobBuffers();
      StoreBlobReferences(bytes, true);
      FreeAllBlobs(false);
    }
    std::memcpy(CurrentRecord->GetBuffer(), bytes, tableSize);
    CurrentRecord->RecordNumber = n;
    if (HasComputedFields) ComputeFields(CurrentRecord->GetBuffer());
    slot->Modified = true;
    ReleaseRecord(slot);
    slot = nullptr;
    written = true;

    FlushBuffers(false, false, true, true, blobsWritten);

    selection.Restore(*this);
    RecomputeBoundsAfterWrite(n, CurrentRecord->GetBuffer());
    if (reposition) {
      CurrentRecordNumber = n;
      Bof = false;
      Eof = false;
      Reposition();
    }
  } catch (...) {
    if (!written) {
      // Word keys go back best effort: those of strings, and of memos as
      // far as their buffers still tell.
      if (wordsAdded) Quietly([&] { RemoveTextWords(slot->GetBuffer()); });
      if (slot != nullptr) {
        Quietly([&] {
          std::uint8_t* bytes = slot->GetBuffer();
          if (reused) {
            // Back into the free chain as it was, at its head.
            std::memcpy(bytes, slotBefore.data(), tableSize);
            data.SetFreeHead(n);
          } else {
            // A slot at the end stays in the file: a deleted record.
            std::memset(bytes, 0, tableSize);
            slot->SetRecordNumber(n);
            SetRecordId(bytes, id);
            data.FreeRecord(*slot);
          }
          slot->Modified = true;
        });
        Quietly([&] { ReleaseRecord(slot); });
      }
      if (counted) Quietly([&] { DecActiveRecordCount(); });
      keys.Undo();
      if (slot != nullptr && !reused) {
        // Every slot of the file has its "Sys Deleted" key.
        const TKeyBuffer deletedKey = DeletedKey(true, id);
        Quietly([&] {
          SelectIndex(kSysDeletedSlot);
          InsertKey(deletedKey.data(), static_cast<std::uint32_t>(n));
        });
      }
    }
    Quietly([&] { selection.Restore(*this); });
    if (reposition) Quietly([&] { Reposition(); });
    if (locked) Quietly([&] { UnlockRecord(n); });
    if (heldBefore != 0 && heldBefore != n) LockedRecord = heldBefore;
    Quietly([&] { EndWrite(); });
    throw;
  }
  FinishWrite(*this, locked, n, heldBefore);
}

// --- Modify ---------------------------------------------------------------------------

void TDataCursor::ModifyRecord(std::uint8_t* record, bool unlock, bool reposition) {
  CheckWritable();
  CheckFieldValues(record);
  if (IsRemote()) return ModifyRecordRemote(record, unlock, reposition);
  TDataFile& data = Table->DataFile();
  const std::size_t tableSize = data.GetRecordSize();
  const bool optimistic = Settings().LockProtocol == lpOptimistic;
  // The image the caller's edit started from.
  std::vector<std::uint8_t> image;
  if (optimistic) image.assign(CurrentRecord->GetBuffer(), CurrentRecord->GetBuffer() + tableSize);
  const TRecordWriteScope recordWrite(*Table);
  BeginWrite();

  const std::int32_t heldBefore = LockedRecord;
  std::int32_t n = 0;
  bool locked = false;
  try {
    if (optimistic && !Exclusive) {
      if (ChangeDetected || std::memcmp(image.data(), CurrentRecord->GetBuffer(), tableSize) != 0) {
        ChangeDetected = true;
        RaiseTableError(MOLVEX_KEYORRECDELETED);
      }
    }
    n = CurrentRecord->RecordNumber;
    if (n < 1 || CurrentRecord->GetStatus() != 0) RaiseTableError(MOLVEX_NOCURRREC);
    if (optimistic) {
      LockRecord(n);
      locked = !Exclusive && !ReadOnlyFiles;
    } else if (LockedRecord != n && !Exclusive && !ReadOnlyFiles) {
      // A pessimistic caller edits a record after its locking read. One
      // that did not lock it must not write over a session that did: the
      // record lock is taken for the write (10258 when another holds it)
      // and given back at its end.
      LockRecord(n);
      locked = true;
    }
  } catch (...) {
    Quietly([&] { EndWrite(); });
    throw;
  }

  const TIndexSelection selection(*this);
  TKeyJournal keys(*this);
  std::vector<std::uint8_t> before(CurrentRecord->GetBuffer(), CurrentRecord->GetBuffer() + tableSize);
  bool wordsUpdated = false;
  bool written = false;
  try {
    const std::int32_t oldId = GetRecordId(before.data());
    const std::int32_t id = SuppressAutoInc ? GetRecordId(record) : oldId;
    SetRecordId(record, id);

    const std::uint8_t first = HasInternalPrimaryIndex() ? 1 : 0;
    const std::uint8_t last = GetIndexCount();
    if (last >= kIndexSlotCount) RaiseTableError(MOLVEX_HEADERCORRUPT);
    const TKeyBuffer oldActive = DeletedKey(false, oldId);
    const TKeyBuffer newActive = DeletedKey(false, id);
    // Each index's old and new key, built once for the uniqueness check and
    // the change (the change selects its index itself); an index whose key
    // stays is left out of both.
    struct TChangedKey {
      std::uint8_t Slot;
      TKeyBuffer Old;
      TKeyBuffer New;
    };
    std::vector<TChangedKey> changed;
    changed.reserve(std::size_t{last} + 1u - first);
    const bool checked = !QueryResult || QuerySource;
    for (std::uint8_t i = first; i <= last; ++i) {
      SelectIndex(i);
      TChangedKey& key = changed.emplace_back();
      BuildKey(record, key.New.data());
      BuildKey(before.data(), key.Old.data());
      if (CompareKeys(key.Old.data(), key.New.data(), KeySize) == 0) {
        changed.pop_back();
        continue;
      }
      key.Slot = i;
      if (checked && KeyUnique && KeyExists(key.New.data())) RaiseDuplicateKey();
    }
    // A changed id must not be another active record's (ids stay unique).
    if (id != oldId) {
      SelectIndex(kSysDeletedSlot);
      if (KeyExists(newActive.data())) RaiseDuplicateKey();
    }

    bool keysChanged = false;
    for (const TChangedKey& key : changed) {
      keys.Replace(key.Slot, key.Old.data(), key.New.data(), n);
      keysChanged = true;
    }
    if (id != oldId) {
      keys.Replace(kSysDeletedSlot, oldActive.data(), newActive.data(), n);
      keysChanged = true;
    }
    if (AfterWriteKeysHook) AfterWriteKeysHook();
    wordsUpdated = true;
    if (UpdateTextWords(record, before.data())) keysChanged = true;

    if (SuppressAutoInc) data.SetLastAutoIncValue(std::max(data.GetLastAutoIncValue(), id));
    std::uint8_t* bytes = CurrentRecord->GetBuffer();
    std::memcpy(bytes + kHeaderSize, record + kHeaderSize, tableSize - kHeaderSize);
    SetRecordId(bytes, id);
    bool blobsWritten = false;
    if (GetBlobFieldCount() > 0) {
      AssignBlobIds(bytes, true);
      blobsWritten = WriteBlobBuffers();
      StoreBlobReferences(bytes, true);
      FreeAllBlobs(false);
    }
    TRecord* stored = ReadRecord(n, false, false, false);
    if (stored == nullptr) RaiseTableError(MOLVEX_LOCKTIMEOUT);
    std::memcpy(stored->GetBuffer(), bytes, tableSize);
    stored->Modified = true;
    ReleaseRecord(stored);
    written = true;
    if (HasComputedFields) ComputeFields(bytes);

    FlushBuffers(false, false, true, keysChanged, blobsWritten);
    if (unlock && !optimistic && LockedRecord == n) UnlockRecord(n);
  } catch (...) {
    if (!written) {
      if (wordsUpdated) {
        // The edit as the record's own, for the word keys' way back.
        std::vector<std::uint8_t> edited(record, record + tableSize);
        std::memcpy(edited.data() + 1, before.data() + 1, 4);
        Quietly([&] { UpdateTextWords(before.data(), edited.data()); });
      }
      keys.Undo();
      std::memcpy(CurrentRecord->GetBuffer(), before.data(), tableSize);
    }
    if (locked && LockedRecord == n) Quietly([&] { UnlockRecord(n); });
    if (heldBefore != 0 && heldBefore != n) LockedRecord = heldBefore;
    Quietly([&] { selection.Restore(*this); });
    if (reposition) Quietly([&] { Reposition(); });
    Quietly([&] { EndWrite(); });
    throw;
  }
  try {
    if (locked && LockedRecord == n) UnlockRecord(n);
    if (heldBefore != 0 && heldBefore != n) LockedRecord = heldBefore;
    selection.Restore(*this);
    RecomputeBoundsAfterWrite(n, CurrentRecord->GetBuffer());
    if (reposition) {
      CurrentRecordNumber = n;
      Bof = false;
      Eof = false;
      Reposition();
    }
  } catch (...) {
    Quietly([&] { EndWrite(); });
    throw;
  }
  EndWrite();
}

// --- Cancel -------------------------------------------------------------------------

void TDataCursor::CancelRecord() {
  if (IsRemote() && Active) return CancelRecordRemote();
  if (Settings().LockProtocol == lpOptimistic) {
    ChangeDetected = false;
    return;
  }
  // The record this cursor holds; nothing when it holds none.
  if (LockedRecord != 0) UnlockRecord(LockedRecord);
}

// --- Delete -------------------------------------------------------------------------

void TDataCursor::DeleteRecord(const std::uint8_t* record, bool reposition) {
  CheckWritable();
  if (IsRemote()) return DeleteRecordRemote(record, reposition);
  TDataFile& data = Table->DataFile();
  const std::size_t tableSize = data.GetRecordSize();
  const TRecordWriteScope recordWrite(*Table);
  BeginWrite();

  std::int32_t n = 0;
  bool locked = false;
  try {
    n = CurrentRecord->RecordNumber;
    if (n < 1 || CurrentRecord->GetStatus() != 0) RaiseTableError(MOLVEX_NOCURRREC);
    if (!Exclusive && !ReadOnlyFiles && Table->IsCursorLocked(n)) {
      if (LockedRecord != n) RaiseTableError(MOLVEX_RECLOCKFAILED);
      locked = true;
      if (GetBlobFieldCount() > 0) FreeAllBlobs(true);
    } else {
      if (!Exclusive && std::memcmp(record, CurrentRecord->GetBuffer(), tableSize) != 0) {
        RaiseTableError(MOLVEX_KEYORRECDELETED);
      }
      LockRecord(n);
      locked = !Exclusive && !ReadOnlyFiles;
    }
  } catch (...) {
    Quietly([&] { EndWrite(); });
    throw;
  }

  const TIndexSelection selection(*this);
  TKeyJournal keys(*this);
  std::vector<std::uint8_t> before(CurrentRecord->GetBuffer(), CurrentRecord->GetBuffer() + tableSize);
  const std::int32_t freeHeadBefore = data.Header().FreeHead();
  bool counted = false;
  bool wordsRemoved = false;
  bool written = false;
  try {
    TKeyBuffer key{};
    const std::uint8_t first = HasInternalPrimaryIndex() ? 1 : 0;
    const std::uint8_t last = GetIndexCount();
    for (std::uint8_t i = first; i <= last; ++i) {
      SelectIndex(i);
      BuildKey(before.data(), key.data());
      keys.Delete(i, key.data(), n);
    }
    const std::int32_t id = GetRecordId(before.data());
    keys.Replace(kSysDeletedSlot, DeletedKey(false, id).data(), DeletedKey(true, id).data(), n);
    DecActiveRecordCount();
    counted = true;

    std::uint8_t* bytes = CurrentRecord->GetBuffer();
    bool blobsWritten = false;
    wordsRemoved = true;
    if (GetBlobFieldCount() > 0) {
      EmptyBlobFields(bytes);
      RemoveTextWords(bytes);
      AssignBlobIds(bytes, true);
      blobsWritten = WriteBlobBuffers();
      StoreBlobReferences(bytes, true);
      FreeAllBlobs(false);
    } else {
      RemoveTextWords(bytes);
    }
    FreeRecord(*CurrentRecord);
    TRecord* stored = ReadRecord(n, false, false, false);
    if (stored == nullptr) RaiseTableError(MOLVEX_LOCKTIMEOUT);
    std::memcpy(stored->GetBuffer(), bytes, tableSize);
    stored->Modified = true;
    ReleaseRecord(stored);
    written = true;

    FlushBuffers(false, false, true, true, blobsWritten);
  } catch (...) {
    if (!written) {
      Quietly([&] { FreeAllBlobs(false); });
      Quietly([&] { data.SetFreeHead(freeHeadBefore); });
      if (counted) Quietly([&] { IncActiveRecordCount(); });
      if (wordsRemoved) Quietly([&] { AddTextWords(before.data()); });
      keys.Undo();
      std::memcpy(CurrentRecord->GetBuffer(), before.data(), tableSize);
    }
    Quietly([&] { selection.Restore(*this); });
    if (reposition) Quietly([&] { Reposition(); });
    if (locked) Quietly([&] { UnlockRecord(n); });
    Quietly([&] { EndWrite(); });
    throw;
  }
  try {
    selection.Restore(*this);
    RecomputeBoundsAfterDelete(n);
    if (reposition) Reposition();
    if (locked) UnlockRecord(n);
  } catch (...) {
    if (locked && LockedRecord == n) Quietly([&] { UnlockRecord(n); });
    Quietly([&] { EndWrite(); });
    throw;
  }
  EndWrite();
}

// --- Discard --------------------------------------------------------------------------

void TDataCursor::DiscardRecord(TRecord& record, std::uint8_t skippedIndex) {
  const TIndexSelection selection(*this);
  try {
    std::uint8_t* bytes = record.GetBuffer();
    TKeyBuffer key{};
    const std::uint8_t first = HasInternalPrimaryIndex() ? 1 : 0;
    const std::uint8_t last = GetIndexCount();
    for (std::uint8_t i = first; i <= last; ++i) {
      if (i == skippedIndex) continue;
      SelectIndex(i);
      BuildKey(bytes, key.data());
      DeleteKey(key.data());
    }
    const std::int32_t id = GetRecordId(bytes);
    SelectIndex(kSysDeletedSlot);
    ReplaceKey(DeletedKey(false, id).data(), DeletedKey(true, id).data(), static_cast<std::uint32_t>(record.RecordNumber));
    DecActiveRecordCount();
    if (GetBlobFieldCount() > 0) {
      EmptyBlobFields(bytes);
      RemoveTextWords(bytes);
      AssignBlobIds(bytes, true);
      WriteBlobBuffers();
      StoreBlobReferences(bytes, true);
      FreeAllBlobs(false);
    } else {
      RemoveTextWords(bytes);
    }
    FreeRecord(record);
    record.Modified = true;
  } catch (...) {
    Quietly([&] { selection.Restore(*this); });
    throw;
  }
  selection.Restore(*this);
}

}  // namespace molvex
