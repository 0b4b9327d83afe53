// TDataCursor: verify and repair of a whole table (RepairTable), the header
// checks of its three files and the emptying of its index file.
//
// One driver serves both modes. It reads every physical record through the
// record cache and checks it against the indexes, "Sys Deleted", the BLOB
// file and the word index; then the index trees; then, when the indexes do
// not match the records (or a rebuild was asked for), repair builds them
// again from the records. A verify only reads: it works on copies of the
// records and throws the table's buffers away at close, so the files keep
// every byte.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/index_walk.h"
#include "engine/storage/record.h"
#include "engine/storage/table_restructure.h"
#include "engine/support/buffer_utils.h"
#include "engine/support/collation.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace molvex {

namespace {

// Restarts of one record read before other writers count as a lock
// failure (the cursor is exclusive, so none are expected).
constexpr int kMaxRepairReadRestarts = 100;

// The log's date and time: "YYYY-MM-DD HH:MM:SS", local time.
std::string LogTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The BLOB reference of a field: null byte, then the first block number.
bool BlobPresent(const TFieldDesc& field, const std::uint8_t* record) { return record[field.FieldOffset()] != 0; }
std::int32_t BlobFirstBlock(const TFieldDesc& field, const std::uint8_t* record) {
  return GetLEInt32(record + field.FieldOffset() + 1);
}
void ClearBlobReference(const TFieldDesc& field, std::uint8_t* record) {
  record[field.FieldOffset()] = 0;
  PutLEInt32(record + field.FieldOffset() + 1, 0);
}
void PutBlobFirstBlock(const TFieldDesc& field, std::uint8_t* record, std::uint32_t firstBlock) {
  record[field.FieldOffset()] = firstBlock != 0 ? 1 : 0;
  PutLEInt32(record + field.FieldOffset() + 1, static_cast<std::int32_t>(firstBlock));
}

// One run of verify or repair.
class TRepairRun {
 public:
  TRepairRun(TDataCursor& cursor, bool verifyOnly, bool keepMismatchedBlobs, bool forceIndexRebuild,
             TVerifyLogCallback log, TVerifyProgressCallback progress)
      : cursor_(cursor),
        verifyOnly_(verifyOnly),
        keepMismatchedBlobs_(keepMismatchedBlobs),
        force_(forceIndexRebuild),
        log_(std::move(log)),
        progress_(std::move(progress)) {}

  bool Run();
  // The forced rebuild alone, quietly (an open whose collation changed).
  void RebuildOnly() { RebuildIndexes(); }
  // The first unique index in which two active records have keys that the
  // current collator orders as equal (its name into name); kNoIndex when
  // there is none. Reads records only.
  std::uint8_t FirstCollidingIndex(std::string& name);

 private:
  TDataTable& Table() const { return *cursor_.Table; }
  TDataFile& Data() const { return Table().DataFile(); }
  // The records to walk: the header's count, but never more than the file
  // holds, so that a damaged count does not make a walk over millions of
  // records that are not there.
  std::int32_t RecordCount() {
    if (recordCount_ < 0) {
      recordCount_ = Data().GetRecordCount();
      const std::int64_t size = Data().GetFileSize();
      const std::uint64_t start = kDataHeaderSize + 768ull * Data().GetFieldCount();
      const std::uint32_t recordSize = Data().GetRecordSize();
      if (size >= 0 && recordSize != 0) {
        const std::uint64_t held = static_cast<std::uint64_t>(size) > start
                                       ? (static_cast<std::uint64_t>(size) - start) / recordSize
                                       : 0;
        if (held < static_cast<std::uint64_t>(std::max(recordCount_, 0))) {
          recordCount_ = static_cast<std::int32_t>(held);
        }
      }
    }
    return recordCount_;
  }

  void Log(const std::string& message) {
    if (log_) log_(&cursor_, message);
  }
  // A step's progress reporter: the session's rule with the step's text.
  TRestructureProgress Phase(std::string step) {
    TVerifyProgressCallback callback = progress_;
    return TRestructureProgress(
        [callback, step](TDataCursor* cursor, int percent) {
          if (callback) callback(cursor, step, percent);
          return true;
        },
        &cursor_, std::max<int>(1, cursor_.GetProgressInterval()));
  }
  std::string Step(std::string_view verifying, std::string_view repairing) const {
    return std::string(verifyOnly_ ? verifying : repairing);
  }
  std::string Mode() const { return verifyOnly_ ? "verification" : "repair"; }
  // " error fixed" in repair.
  std::string Fixed(std::string_view message) const {
    return verifyOnly_ ? std::string(message) : std::string(message) + ", error fixed";
  }

  // The indexes whose keys records carry: the table's own primary index
  // and the secondary ones (temporary ones are not the table's).
  std::vector<std::uint8_t> KeyedIndexes() const;
  std::vector<TFieldDesc> BlobFields() const;

  // A pinned cache buffer of record n.
  TRecord* ReadRecord(std::int32_t n);
  void CheckTextParams();
  // The id check; the record gets its new id (in the copy only when
  // verifying). Returns the id the record has now.
  void CheckRecordId(std::int32_t n, std::uint8_t* record, TRecord* cached, bool forceInvalid);
  bool KeyFound(std::uint8_t slot, const std::uint8_t* record, std::int32_t n);
  bool DeletedKeyFound(const std::uint8_t* record, std::int32_t n);
  void CheckDeletedRecord(std::int32_t n, std::uint8_t* record, TRecord* cached);
  void CheckActiveRecord(std::int32_t n, std::uint8_t* record, TRecord* cached);
  void CheckRecords();
  void CheckFreeBlocks();
  void CheckTrees();
  void CheckIndexKeys();
  void RebuildIndexes();
  void RebuildRecord(std::int32_t n, std::int32_t& active);
  void DeleteCollidingRecord(std::int32_t n);
  // Adds record n's "Sys Deleted" key, deleted or not.
  void InsertDeletedKey(const std::uint8_t* record, std::int32_t n);
  void CheckAutoInc();
  void InvalidBlobOffset(std::int32_t n, const TFieldDesc& field, std::uint8_t* record, TRecord* cached);

  TDataCursor& cursor_;
  const bool verifyOnly_;
  const bool keepMismatchedBlobs_;
  const bool force_;
  TVerifyLogCallback log_;
  TVerifyProgressCallback progress_;

  bool result_ = true;
  std::int32_t recordCount_ = -1;
  bool indexesValid_ = true;
  std::int32_t activeCount_ = 0;
  // The ids seen, sorted; the largest; the next id a verify hands out.
  std::vector<std::int32_t> ids_;
  std::int32_t largestId_ = 0;
  std::int32_t nextId_ = 0;
  std::vector<std::uint8_t> key_ = std::vector<std::uint8_t>(kKeyBufferSize, 0);
};

std::vector<std::uint8_t> TRepairRun::KeyedIndexes() const {
  std::vector<std::uint8_t> slots;
  if (!cursor_.HasInternalPrimaryIndex()) slots.push_back(kPrimarySlot);
  for (std::uint8_t slot = 1; slot <= cursor_.GetIndexCount(); ++slot) {
    TIndexDesc descriptor;
    cursor_.GetIndexDescriptor(slot, descriptor);
    if (!descriptor.Temporary()) slots.push_back(slot);
  }
  return slots;
}

std::vector<TFieldDesc> TRepairRun::BlobFields() const {
  std::vector<TFieldDesc> fields;
  for (std::uint16_t i = 1; i <= Data().GetFieldCount(); ++i) {
    TFieldDesc field;
    if (Data().GetFieldDesc(i, field) && field.DataType() == dtBlob) fields.push_back(field);
  }
  return fields;
}

TRecord* TRepairRun::ReadRecord(std::int32_t n) {
  TRecord* record = nullptr;
  for (int tries = 0; record == nullptr; ++tries) {
    if (tries > kMaxRepairReadRestarts) cursor_.CheckResult(MOLVEX_LOCKTIMEOUT, {});
    record = Data().GetRecord(&cursor_, n, rdForward, false, true);
  }
  return record;
}

void TRepairRun::CheckTextParams() {
  try {
    cursor_.LoadTextIndexParams();
    return;
  } catch (const std::exception&) {
  }
  result_ = false;
  if (verifyOnly_) {
    Log("Invalid or corrupt text indexing parameters in index");
    return;
  }
  Log("Invalid or corrupt text indexing parameters in index, error fixed");
  TTextIndexParams defaults;
  defaults.StopWords.LanguageId = cursor_.LanguageId;
  defaults.StopWords.SortId = cursor_.SortId;
  defaults.StopWords.SetSorted(true);
  defaults.StopWords.SetDuplicates(TDuplicates::Ignore);
  defaults.SetDefaults();
  cursor_.SetTextIndexParams(&defaults.StopWords, defaults.SpaceChars, defaults.IncludeChars);
  indexesValid_ = false;
}

void TRepairRun::CheckRecordId(std::int32_t n, std::uint8_t* record, TRecord* cached, bool forceInvalid) {
  std::int32_t id = TDataCursor::GetRecordId(record);
  auto place = std::lower_bound(ids_.begin(), ids_.end(), id);
  const bool invalid = forceInvalid || id == 0 || (place != ids_.end() && *place == id);
  if (invalid) {
    result_ = false;
    Log("Logical record ID for physical record # " + std::to_string(n) + " is " + Fixed("invalid"));
    if (verifyOnly_) {
      nextId_ = NextIdValue(nextId_);
      id = nextId_;
    } else {
      id = Data().NextAutoIncValue();
      cached->SetUniqueId(id);
      cached->Modified = true;
    }
    TDataCursor::SetRecordId(record, id);
    place = std::lower_bound(ids_.begin(), ids_.end(), id);
  }
  if (place == ids_.end() || *place != id) ids_.insert(place, id);
  largestId_ = std::max(largestId_, id);
}

bool TRepairRun::KeyFound(std::uint8_t slot, const std::uint8_t* record, std::int32_t n) {
  cursor_.SelectIndex(slot);
  cursor_.BuildKey(record, key_.data());
  return cursor_.LocateKeyWithRecord(key_.data(), static_cast<std::uint32_t>(n));
}

bool TRepairRun::DeletedKeyFound(const std::uint8_t* record, std::int32_t n) {
  cursor_.SelectIndex(kSysDeletedSlot);
  TDataCursor::BuildDeletedKey(record, key_.data());
  return cursor_.LocateKeyWithRecord(key_.data(), static_cast<std::uint32_t>(n));
}

void TRepairRun::InvalidBlobOffset(std::int32_t n, const TFieldDesc& field, std::uint8_t* record,
                                   TRecord* cached) {
  result_ = false;
  Log(Fixed("Invalid BLOB offset into BLOB file for physical record # " + std::to_string(n)));
  if (verifyOnly_) return;
  ClearBlobReference(field, record);
  ClearBlobReference(field, cached->GetBuffer());
  cached->Modified = true;
}

void TRepairRun::CheckDeletedRecord(std::int32_t n, std::uint8_t* record, TRecord* cached) {
  if (indexesValid_) {
    try {
      for (std::uint8_t slot : KeyedIndexes()) {
        if (KeyFound(slot, record, n)) {
          indexesValid_ = false;
          break;
        }
      }
      if (indexesValid_ && !DeletedKeyFound(record, n)) indexesValid_ = false;
    } catch (const std::exception&) {
      indexesValid_ = false;
    }
  }
  if (!verifyOnly_) {
    // Back in front of the free chain: a chain broken anywhere is whole
    // again once every deleted record has been put there.
    Data().FreeRecord(*cached);
    cached->Modified = true;
  }
  for (const TFieldDesc& field : BlobFields()) {
    if (BlobFirstBlock(field, record) != 0) InvalidBlobOffset(n, field, record, cached);
  }
}

void TRepairRun::CheckActiveRecord(std::int32_t n, std::uint8_t* record, TRecord* cached) {
  ++activeCount_;
  if (indexesValid_) {
    try {
      for (std::uint8_t slot : KeyedIndexes()) {
        if (!KeyFound(slot, record, n)) {
          indexesValid_ = false;
          break;
        }
      }
    } catch (const std::exception&) {
      indexesValid_ = false;
    }
  }
  // A record that "Sys Deleted" does not know is given a new id.
  bool deletedKeyMissing = false;
  try {
    deletedKeyMissing = !DeletedKeyFound(record, n);
  } catch (const std::exception&) {
    deletedKeyMissing = true;
  }
  if (deletedKeyMissing) {
    indexesValid_ = false;
    CheckRecordId(n, record, cached, true);
  }

  const std::uint32_t lastBlock = cursor_.GetBlobBlockCount();
  for (const TFieldDesc& field : BlobFields()) {
    const std::int32_t first = BlobFirstBlock(field, record);
    if (first == 0) continue;
    if (!BlobPresent(field, record) || first < 0 || static_cast<std::uint32_t>(first) > lastBlock) {
      InvalidBlobOffset(n, field, record, cached);
      continue;
    }
    std::uint32_t firstBlock = static_cast<std::uint32_t>(first);
    if (!Table().BlobFile().VerifyRecordBlob(&cursor_, verifyOnly_, keepMismatchedBlobs_, n,
                                             TDataCursor::GetBlobId(field, record), firstBlock,
                                             &cursor_.RepairBlockList)) {
      result_ = false;
    }
    if (!verifyOnly_ && firstBlock != static_cast<std::uint32_t>(first)) {
      PutBlobFirstBlock(field, record, firstBlock);
      PutBlobFirstBlock(field, cached->GetBuffer(), firstBlock);
      cached->Modified = true;
    }
  }

  if (indexesValid_) {
    try {
      if (!cursor_.VerifyTextWords(record)) indexesValid_ = false;
    } catch (const std::exception&) {
      indexesValid_ = false;
    }
  }
}

void TRepairRun::CheckRecords() {
  TRestructureProgress progress = Phase(Step("Verifying record, index, and BLOB data",
                                             "Repairing record, index, and BLOB data"));
  nextId_ = Data().GetLastAutoIncValue();
  // Repair lays the free chain anew from the deleted records it meets, so
  // a damaged chain (a loop, a link to an active record) is not kept.
  if (!verifyOnly_) Data().SetFreeHead(0);
  std::vector<std::uint8_t> copy;
  cursor_.RepairBlockList.clear();
  for (std::int32_t n = 1; n <= RecordCount(); ++n) {
    TRecord* cached = nullptr;
    try {
      cached = ReadRecord(n);
      copy.assign(cached->GetBuffer(), cached->GetBuffer() + Data().GetRecordSize());
      // The record's own number: bytes 1-4 of a deleted one hold its link.
      if (copy[0] != 0) PutLEInt32(copy.data() + 1, n);
      CheckRecordId(n, copy.data(), cached, false);
      if (copy[0] == 0) {
        CheckActiveRecord(n, copy.data(), cached);
      } else {
        CheckDeletedRecord(n, copy.data(), cached);
      }
    } catch (const std::exception& e) {
      result_ = false;
      Log("Unexpected error " + std::to_string(ExceptionErrorCode(e)) + " during " + Mode() +
          " for physical record # " + std::to_string(n) + ", continuing with " + Mode());
    }
    if (cached != nullptr) Data().ReleaseRecord(cached);
    progress.Step(n, RecordCount());
  }
  progress.Finish();
  ids_.clear();
  if (Table().IndexFile().GetRecordCount() != activeCount_) indexesValid_ = false;
}

// After the records: the BLOB file's free chain must not name a block that
// a value holds (RepairBlockList, filled by the record checks).
void TRepairRun::CheckFreeBlocks() {
  std::vector<std::uint32_t>& used = cursor_.RepairBlockList;
  if (Table().HasBlobFile()) {
    std::sort(used.begin(), used.end());
    if (!Table().BlobFile().VerifyFreeChain(&cursor_, verifyOnly_, used)) result_ = false;
  }
  used.clear();
}

void TRepairRun::CheckTrees() {
  TRestructureProgress progress = Phase(Step("Verifying index data", "Repairing index data"));
  const std::vector<std::uint8_t> slots = KeyedIndexes();
  std::int64_t done = 0;
  for (std::uint8_t slot : slots) {
    if (!indexesValid_) break;
    try {
      cursor_.SelectIndex(slot);
      if (Table().IndexFile().RootPageNumber(slot) != 0) {
        TPage* page = nullptr;
        bool restart = false;
        if (!cursor_.FetchRootPage(page, restart) || page == nullptr) {
          indexesValid_ = false;
        } else {
          bool sound = false;
          try {
            sound = cursor_.VerifyIndexSubtree(page, nullptr);
          } catch (...) {
            cursor_.ReleasePage(page);
            throw;
          }
          cursor_.ReleasePage(page);
          if (!sound) indexesValid_ = false;
        }
      }
    } catch (const std::exception&) {
      indexesValid_ = false;
    }
    progress.Step(++done, static_cast<std::int64_t>(slots.size()));
  }
  progress.Finish();
}

// The keys against the records, the other way round from CheckRecords:
// every key of an index names a record of the file that is active ("Sys
// Deleted": any record) and whose key built afresh is this key, and the
// index holds one key per such record. A process killed between the
// writes of a change can leave keys that no record backs, such as an
// append's keys pointing at the deleted record whose slot it was to reuse;
// the record-side checks alone do not see them.
void TRepairRun::CheckIndexKeys() {
  std::vector<std::uint8_t> slots = KeyedIndexes();
  slots.push_back(kSysDeletedSlot);
  const std::int32_t records = RecordCount();
  std::vector<std::uint8_t> fresh(kKeyBufferSize, 0);
  for (std::uint8_t slot : slots) {
    if (!indexesValid_) break;
    try {
      cursor_.SelectIndex(slot);
      const std::string name = slot == kPrimarySlot ? std::string("Primary") : cursor_.IndexName;
      const std::size_t size = cursor_.KeySize;
      const std::int64_t wanted = slot == kSysDeletedSlot ? records : activeCount_;
      std::int64_t keys = 0;
      std::string fault;
      {
        TIndexWalk walk(cursor_);
        bool at = false;
        if (!walk.First(at)) cursor_.CheckResult(MOLVEX_LOCKTIMEOUT, {});
        // A leaf chain that runs on past the records (a loop) ends at one
        // key too many.
        while (at && fault.empty() && keys <= wanted) {
          ++keys;
          const std::int64_t n = walk.Record();
          bool matches = n >= 1 && n <= records;
          if (matches) {
            TRecord* cached = ReadRecord(static_cast<std::int32_t>(n));
            const std::uint8_t* record = cached->GetBuffer();
            const std::uint8_t* key = walk.Key();
            if (slot == kSysDeletedSlot) {
              TDataCursor::BuildDeletedKey(record, fresh.data());
              matches = (fresh[0] != 0) == (key[0] != 0) && std::memcmp(fresh.data() + 1, key + 1, 4) == 0;
            } else {
              matches = record[0] == 0;
              if (matches) {
                cursor_.BuildKey(record, fresh.data());
                matches = std::memcmp(fresh.data(), key, size) == 0;
              }
            }
            Data().ReleaseRecord(cached);
          }
          if (!matches) {
            fault = "Invalid key for physical record # " + std::to_string(n) + " in index " + name;
          } else if (!walk.Step(true, at)) {
            cursor_.CheckResult(MOLVEX_LOCKTIMEOUT, {});
          }
        }
      }
      if (fault.empty() && keys != wanted) {
        fault = "Invalid key count of " + std::to_string(keys) + " for index " + name;
      }
      if (!fault.empty()) {
        Log(fault);
        indexesValid_ = false;
      }
    } catch (const std::exception&) {
      indexesValid_ = false;
    }
  }
}

void TRepairRun::RebuildRecord(std::int32_t n, std::int32_t& active) {
  TRecord* cached = ReadRecord(n);
  try {
    std::uint8_t* record = cached->GetBuffer();
    if (record[0] == 0) {
      // Every unique index is asked first, so that a record refused by one
      // leaves no key in another.
      const std::vector<std::uint8_t> slots = KeyedIndexes();
      for (std::uint8_t slot : slots) {
        cursor_.SelectIndex(slot);
        if (slot != kPrimarySlot && !cursor_.KeyUnique) continue;
        cursor_.BuildKey(record, key_.data());
        if (cursor_.KeyExists(key_.data())) cursor_.RaiseDuplicateKey();
      }
      for (std::uint8_t slot : slots) {
        cursor_.SelectIndex(slot);
        cursor_.BuildKey(record, key_.data());
        cursor_.InsertKey(key_.data(), static_cast<std::uint32_t>(n));
      }
      InsertDeletedKey(record, n);
      cursor_.IndexRecordText(record);
      ++active;
    } else {
      InsertDeletedKey(record, n);
    }
  } catch (...) {
    Data().ReleaseRecord(cached);
    throw;
  }
  Data().ReleaseRecord(cached);
}

void TRepairRun::InsertDeletedKey(const std::uint8_t* record, std::int32_t n) {
  cursor_.SelectIndex(kSysDeletedSlot);
  TDataCursor::BuildDeletedKey(record, key_.data());
  cursor_.InsertKey(key_.data(), static_cast<std::uint32_t>(n));
}

void TRepairRun::DeleteCollidingRecord(std::int32_t n) {
  result_ = false;
  Log("Error rebuilding index keys for physical record # " + std::to_string(n) +
      ", error fixed but physical record deleted");
  TRecord* cached = ReadRecord(n);
  try {
    std::uint8_t* record = cached->GetBuffer();
    // Its keys were never added (the uniqueness checks come first), so only
    // its BLOB chains and its place in the data file are given up.
    for (const TFieldDesc& field : BlobFields()) {
      const std::int32_t first = BlobFirstBlock(field, record);
      if (first > 0) {
        std::uint32_t firstBlock = static_cast<std::uint32_t>(first);
        Table().FreeRecordBlob(&cursor_, firstBlock, false, n, TDataCursor::GetBlobId(field, record));
      }
      ClearBlobReference(field, record);
    }
    Data().FreeRecord(*cached);
    cached->Modified = true;
    InsertDeletedKey(record, n);
  } catch (...) {
    Data().ReleaseRecord(cached);
    throw;
  }
  Data().ReleaseRecord(cached);
}

std::uint8_t TRepairRun::FirstCollidingIndex(std::string& name) {
  const std::uint8_t kept = cursor_.IndexNumber;
  std::uint8_t colliding = kNoIndex;
  std::vector<std::uint8_t> keys;
  for (std::uint8_t slot : KeyedIndexes()) {
    cursor_.SelectIndex(slot);
    if (!cursor_.KeyUnique) continue;
    const std::size_t size = cursor_.KeySize;
    keys.clear();
    for (std::int32_t n = 1; n <= RecordCount(); ++n) {
      TRecord* cached = ReadRecord(n);
      const std::uint8_t* bytes = cached->GetBuffer();
      if (bytes[0] == 0) {
        keys.resize(keys.size() + size);
        cursor_.BuildKey(bytes, keys.data() + keys.size() - size);
      }
      Data().ReleaseRecord(cached);
    }
    const std::size_t count = keys.size() / size;
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    const auto key = [&](std::size_t i) { return keys.data() + i * size; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return cursor_.CompareKeys(key(a), key(b), cursor_.KeySize) < 0;
    });
    for (std::size_t i = 1; i < count && colliding == kNoIndex; ++i) {
      if (cursor_.CompareKeys(key(order[i - 1]), key(order[i]), cursor_.KeySize) == 0) {
        colliding = slot;
        name = cursor_.IndexName;
      }
    }
    if (colliding != kNoIndex) break;
  }
  cursor_.SelectIndex(kept);
  return colliding;
}

void TRepairRun::RebuildIndexes() {
  if (verifyOnly_) {
    if (!force_) Log("Indexes do not match record data and are invalid");
    return;
  }
  cursor_.TextParamsChanged = true;
  if (!force_) Log("Indexes do not match record data and are invalid, starting to fix indexes");
  cursor_.EmptyIndexFile();
  TRestructureProgress progress = Phase(force_ ? "Rebuilding indexes" : "Repairing indexes");
  std::int32_t active = 0;
  for (std::int32_t n = 1; n <= RecordCount(); ++n) {
    try {
      try {
        RebuildRecord(n, active);
      } catch (const std::exception& e) {
        if (ExceptionErrorCode(e) != MOLVEX_KEYVIOL) throw;
        DeleteCollidingRecord(n);
      }
    } catch (const std::exception& e) {
      result_ = false;
      Log("Unexpected error " + std::to_string(ExceptionErrorCode(e)) +
          " during rebuild of index keys for physical record # " + std::to_string(n) +
          ", continuing with repair");
    }
    progress.Step(n, RecordCount());
  }
  progress.Finish();
  Table().IndexFile().SetRecordCount(active);
  if (!force_) Log("Invalid indexes fixed");
}

void TRepairRun::CheckAutoInc() {
  if (verifyOnly_) {
    if (nextId_ < largestId_) {
      Log("Invalid next available record ID (auto-increment)");
      result_ = false;
    }
    return;
  }
  if (Data().GetLastAutoIncValue() < largestId_) {
    Log("Invalid next available record ID (auto-increment), error fixed");
    Data().SetLastAutoIncValue(largestId_);
    result_ = false;
  }
}

bool TRepairRun::Run() {
  const std::string name = cursor_.TableName;
  Log((verifyOnly_ ? "Verification of table " : "Repair of table ") + name + " started at " + LogTimestamp());

  {
    TRestructureProgress headers = Phase(Step("Verifying headers", "Repairing headers"));
    // The first report is 0, which the rule alone would never send.
    if (progress_) progress_(&cursor_, Step("Verifying headers", "Repairing headers"), 0);
    const THeadersSound sound = cursor_.VerifyHeaders(verifyOnly_);
    result_ = sound.Data && sound.Index && sound.Blob;
    indexesValid_ = sound.Index;
    CheckTextParams();
    headers.Finish();
  }
  cursor_.LoadIndexInfo();

  CheckRecords();
  CheckFreeBlocks();
  CheckTrees();
  CheckIndexKeys();
  if (force_ || !indexesValid_) RebuildIndexes();
  if (!indexesValid_) result_ = false;
  CheckAutoInc();

  if (!verifyOnly_) Table().MarkChanged(true, true, Table().HasBlobFile());
  Log((verifyOnly_ ? "Verification of table " : "Repair of table ") + name + " completed at " +
      LogTimestamp());
  return result_;
}

}  // namespace

THeadersSound TDataCursor::VerifyHeaders(bool verifyOnly) {
  RequireOpen();
  return Table->VerifyHeaders(this, verifyOnly);
}

void TDataCursor::EmptyIndexFile() {
  RequireOpen();
  Table->EmptyIndexFile();
}

void TDataCursor::RebuildIndexesIfCollationChanged() {
  if (LanguageId == 0 || IsRemote()) return;
  TIndexFile& index = Table->IndexFile();
  if (index.StoredCollatorVersion() == CollatorVersion(LanguageId, SortId)) return;
  // Keys ordered by another collator version would be searched wrongly;
  // rebuilding them needs the table alone.
  if (!Exclusive || ReadOnly) RaiseTableError(MOLVEX_CANNOTLOADLDDRV);
  // The parameters live in the pages that are emptied; Close writes them.
  LoadTextIndexParams();
  TRepairRun run(*this, false, false, true, {}, {});
  // The rebuild would have to delete a record whose unique key the new
  // collator no longer tells from another's, without a word to anyone:
  // the open is refused instead and the stored version kept, so that a
  // repair (which logs every deletion) can be run.
  std::string colliding;
  if (run.FirstCollidingIndex(colliding) != kNoIndex) RaiseTableError(MOLVEX_KEYVIOL, {}, colliding);
  run.RebuildOnly();
  // Emptying the index file stamped the current version.
  Table->MarkChanged(true, true, Table->HasBlobFile());
}

bool TDataCursor::RepairTable(bool verifyOnly, bool keepMismatchedBlobs, bool forceIndexRebuild,
                              bool logCallbackSet, bool progressCallbackSet) {
  CheckInactive();
  CheckExclusive();
  if (!verifyOnly) CheckWritable();
  if (IsRemote()) {
    return RepairTableRemote(verifyOnly, keepMismatchedBlobs, forceIndexRebuild, logCallbackSet,
                             progressCallbackSet);
  }

  // Close clears the callbacks; the run keeps its own copies.
  TVerifyLogCallback log = logCallbackSet ? RepairLogCallback : TVerifyLogCallback();
  TVerifyProgressCallback progress = progressCallbackSet ? RepairProgressCallback : TVerifyProgressCallback();

  RepairMode = true;
  try {
    Open();
  } catch (...) {
    RepairMode = false;
    throw;
  }
  // The files' own findings go to the same log.
  Table->SetVerifyLog([log](TDataCursor* cursor, std::string_view message) {
    if (log) log(cursor, message);
  });
  // A verify leaves the files as they were: whatever the checks changed in
  // the caches is dropped at close instead of written. The table object
  // goes with the close of its only (exclusive) cursor.
  if (verifyOnly) Table->SetDiscardOnClose(true);

  auto finish = [&]() {
    if (Table != nullptr) Table->SetVerifyLog(nullptr);
    if (verifyOnly) TextParamsChanged = false;
    try {
      Close(true);
    } catch (...) {
      RepairMode = false;
      throw;
    }
    RepairMode = false;
  };

  bool result = false;
  try {
    TRepairRun run(*this, verifyOnly, keepMismatchedBlobs, forceIndexRebuild, log, progress);
    result = run.Run();
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // The run's own error is the one to report.
    }
    throw;
  }
  finish();
  return result;
}

}  // namespace molvex
