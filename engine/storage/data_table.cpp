// TDataTable: life cycle, files, buffers and transactions. The locks and
// change detection are in table_locks.cpp.

#include "engine/storage/data_table.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <tuple>
#include <utility>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_header_check.h"
#include "engine/storage/index_file.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/storage/table_file_names.h"
#include "engine/support/engine_error.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

constexpr std::string_view kIndexExt = ".IDX";
constexpr std::string_view kBlobExt = ".BLB";
constexpr std::string_view kDataBackupExt = ".DBK";
constexpr std::string_view kIndexBackupExt = ".IBK";
constexpr std::string_view kBlobBackupExt = ".BBK";

}  // namespace

TDataTable::TDataTable(TDataDirectory& directory)
    : directory_(directory),
      dataFile_(std::make_unique<TDataFile>(this)),
      indexFile_(std::make_unique<TIndexFile>(this)),
      blobFile_(std::make_unique<TBlobFile>(this)) {
  lockedRecords_.SetRecordCount(kInitialBitmapRecords);
  cursorLockedRecords_.SetRecordCount(kInitialBitmapRecords);
  deferredUnlocks_.SetRecordCount(kInitialBitmapRecords);
}

TDataTable::~TDataTable() {
  try {
    Close(true);
  } catch (...) {
    // The handlers close their files when they go; what could not be
    // written is lost either way.
  }
}

void TDataTable::RaiseTableError(std::uint16_t code) const {
  RaiseEngineError(code, {}, {}, GetDatabaseName(), tableName_);
}

void TDataTable::SetTableName(std::string_view name) { tableName_ = ShortString(name); }

std::string_view TDataTable::GetDatabaseName() const { return directory_.GetDatabaseName(); }

const TSessionSettings& TDataTable::Settings() const { return directory_.SessionSettings(); }

bool TDataTable::IsRemote() const { return directory_.IsRemote(); }

void TDataTable::DecOpenCount() {
  if (openCount_ > 0) --openCount_;
}

void TDataTable::DecCursorCount() {
  if (cursorCount_ > 0) --cursorCount_;
}

std::int32_t TDataTable::GetRecordCount() const { return dataFile_->GetRecordCount(); }

std::uint64_t TDataTable::ChangeGeneration() const {
  // Both numbers come from the one counter of the process, so the greater
  // is new whenever either is.
  return std::max(generation_, indexFile_->KeyGeneration());
}

bool TDataTable::HasBlobFile() const {
  return dataFile_->IsOpen && dataFile_->GetBlobFieldCount() > 0 && blobFile_->IsOpen;
}

// ---------------------------------------------------------------------------
// Files

std::string TDataTable::FileNameWithExt(std::string_view base, std::string_view ext) const {
  return ReplaceFileExt(base, kDataFileExt, ext);
}

void TDataTable::SetFileNames() {
  const std::string base = directory_.DirectoryName() + tableName_;
  const std::pair<TFileHandler*, std::string_view> files[] = {
      {dataFile_.get(), kDataFileExt}, {indexFile_.get(), kIndexExt}, {blobFile_.get(), kBlobExt}};
  for (const auto& [file, ext] : files) {
    file->FileName = FileNameWithExt(base, ext);
    file->InMemory = inMemory_;
    file->Exclusive = exclusive_;
  }
}

void TDataTable::Open() {
  IncOpenCount();
  if (isOpen_) return;
  NoteChange();
  if (!IsLocal()) {
    isOpen_ = true;
    return;
  }
  try {
    indexRecreated_ = false;
    isOpen_ = true;
    SetFileNames();
    dataFile_->OpenFile();
    indexFile_->SetEncrypted(dataFile_->IsEncrypted());
    indexFile_->SetCollation(dataFile_->GetLanguageId(), dataFile_->GetSortId());
    try {
      indexFile_->OpenFile();
    } catch (const EMolvexEngineError& e) {
      // Only a missing index file is made anew; the data are intact and
      // the opening cursor rebuilds the deleted-records index.
      if (e.ErrorCode() != MOLVEX_OSENOENT) throw;
      indexRecreated_ = true;
      indexFile_->CreateFile();
      indexFile_->WriteHeader(true);
      indexFile_->CloseFile();
      indexFile_->OpenFile();
    }
    if (dataFile_->GetBlobFieldCount() > 0) {
      blobFile_->SetBlockSize(dataFile_->Header().BlobBlockSizeRaw());
      blobFile_->SetEncrypted(dataFile_->IsEncrypted());
      blobFile_->OpenFile();
    }
  } catch (...) {
    CloseFilesUnwritten();
    DecOpenCount();
    isOpen_ = false;
    throw;
  }
  const TFileHandler* files[] = {dataFile_.get(), indexFile_.get(), blobFile_.get()};
  readOnly_ = false;
  readOnlyFile_ = false;
  for (const TFileHandler* file : files) {
    if (!file->IsOpen) continue;
    readOnly_ = readOnly_ || file->ReadOnly;
    readOnlyFile_ = readOnlyFile_ || file->ReadOnlyFile;
  }
  if (readOnlyFile_) readOnly_ = true;
  cursorReadByteIndex_ = cursorReadByteBlob_ = readByteIndex_ = readByteBlob_ = 0;
}

void TDataTable::CloseFilesUnwritten() {
  indexFile_->CloseFile();
  blobFile_->CloseFile();
  dataFile_->CloseFile();
  indexRecreated_ = false;
  hasWritten_ = false;
}

void TDataTable::Close(bool discard) {
  if (!isOpen_) return;
  DecOpenCount();
  // A table whose last cursor closes during a transaction keeps its files
  // and buffered changes until the transaction ends.
  if (inTransaction_ || openCount_ > 0) return;
  try {
    Rollback();
  } catch (...) {
    // Nothing runs here: no transaction is open.
  }
  // The last cursor is gone, so no cursor lock can hold the table lock up.
  cursorLockedRecords_.Clear();
  tableUnlockPending_ = false;
  if (!IsLocal()) {
    UnlockTable();
    UnlockAllRecords(false);
  } else {
    if (exclusive_ && !readOnly_) {
      if (discard && discardOnClose_) {
        DiscardBuffers(true, false);
      } else {
        FlushTable(true, false, false, false, false);
      }
    }
    UnlockTable();
    UnlockAllRecords(false);
    EndCursorRead();
    EndWrite();
    // The statement read lock goes with the files; a flag left set would
    // make the next EndRead give back bytes nobody holds.
    EndRead();
    cursorReadByteIndex_ = cursorReadByteBlob_ = readByteIndex_ = readByteBlob_ = 0;
    indexFile_->CloseFile();
    blobFile_->CloseFile();
    dataFile_->CloseFile();
    indexRecreated_ = false;
    hasWritten_ = false;
  }
  deferredUnlocks_.Clear();
  isOpen_ = false;
  NoteChange();
}

void TDataTable::CreateTable(const TTableCreateParams& params) {
  IncOpenCount();
  isOpen_ = true;
  NoteChange();
  if (!IsLocal()) return;
  try {
    SetFileNames();
    dataFile_->CreateHeader(params.LanguageId, params.SortId, params.Fields, params.BlobBlockSize,
                            params.Description, params.Password, params.Encrypted, params.UserMajorVersion,
                            params.UserMinorVersion);
    indexFile_->SetEncrypted(params.Encrypted);
    indexFile_->SetCollation(params.LanguageId, params.SortId);
    indexFile_->CreateFile();
    indexFile_->DefinePrimaryIndex(params.PrimaryIndex);
    for (const TIndexDesc& index : params.SecondaryIndexes) indexFile_->AddIndex(index);
    indexFile_->RedefineIndex(kSysTextSlot, params.TextIndex);
    if (dataFile_->GetBlobFieldCount() > 0) {
      blobFile_->SetBlockSize(dataFile_->Header().BlobBlockSizeRaw());
      blobFile_->SetEncrypted(params.Encrypted);
      blobFile_->CreateFile();
    }
  } catch (...) {
    CloseFilesUnwritten();
    DecOpenCount();
    isOpen_ = false;
    throw;
  }
  readOnly_ = readOnlyFile_ = false;
}

void TDataTable::DeleteFiles() {
  if (!IsLocal()) return;
  SetFileNames();
  dataFile_->DeleteFile();
  indexFile_->DeleteFile();
  if (blobFile_->FileExists()) blobFile_->DeleteFile();
}

void TDataTable::RenameFiles(std::string_view newName, bool toBackup) {
  if (!IsLocal()) return;
  SetFileNames();
  const std::string base = IsPathName(newName) || inMemory_
                               ? std::string(newName)
                               : directory_.DirectoryName() + std::string(newName);
  const std::tuple<TFileHandler*, std::string_view, std::string_view> files[] = {
      {dataFile_.get(), kDataFileExt, kDataBackupExt},
      {indexFile_.get(), kIndexExt, kIndexBackupExt},
      {blobFile_.get(), kBlobExt, kBlobBackupExt}};
  for (const auto& [file, ext, backupExt] : files) {
    const std::string target = FileNameWithExt(base, toBackup ? backupExt : ext);
    if (toBackup) {
      TFileHandler old;
      old.FileName = target;
      old.InMemory = inMemory_;
      if (old.FileExists()) old.DeleteFile();
    }
    if (file->FileExists()) file->RenameFile(target);
  }
}

void TDataTable::EmptyTable() {
  NoteChange();
  dataFile_->EmptyData();
  indexFile_->DropPages(false);
  indexFile_->EmptyFile();
  if (HasBlobFile()) blobFile_->EmptyFile();
  DiscardBuffers(true, false);
}

void TDataTable::EmptyIndexFile() {
  indexFile_->DropPages(false);
  indexFile_->EmptyFile();
}

void TDataTable::BackupIndexFile() {
  FlushTable(false, false, false, false, false);
  indexFile_->SaveToFile(FileNameWithExt(directory_.DirectoryName() + tableName_, kIndexBackupExt));
}

void TDataTable::RestoreIndexFile(bool keepCurrent, bool deleteBackup) {
  const std::string backup = FileNameWithExt(directory_.DirectoryName() + tableName_, kIndexBackupExt);
  if (!keepCurrent) {
    indexFile_->LoadFromFile(backup);
    // The pages and header held in memory describe the file as it was
    // before; written out later they would damage the restored copy.
    indexFile_->DropPages(false);
    indexFile_->ReadHeader();
  }
  if (deleteBackup) {
    TFileHandler copy;
    copy.FileName = backup;
    copy.InMemory = inMemory_;
    if (copy.FileExists()) copy.DeleteFile();
  }
}

void TDataTable::CheckHeaders() {
  dataFile_->CheckHeader();
  if (!indexRecreated_) indexFile_->CheckHeader();
  if (dataFile_->GetBlobFieldCount() > 0) blobFile_->CheckHeader();
}

THeadersSound TDataTable::VerifyHeaders(TDataCursor* cursor, bool verifyOnly) {
  THeadersSound sound;
  sound.Data = dataFile_->VerifyHeader(cursor, verifyOnly);
  sound.Index = indexFile_->VerifyHeader(cursor, verifyOnly);
  if (dataFile_->GetBlobFieldCount() > 0) sound.Blob = blobFile_->VerifyHeader(cursor, verifyOnly);
  return sound;
}

// ---------------------------------------------------------------------------
// BLOB operations of a table that may have no BLOB file

std::uint32_t TDataTable::GetBlobChangeCount() const {
  return HasBlobFile() ? blobFile_->GetChangeCount() : 0;
}

bool TDataTable::ReadBlock(TDataCursor* cursor, std::uint32_t n, TBlock*& block, std::int32_t hint,
                           bool readAhead) {
  if (!HasBlobFile()) {
    block = nullptr;
    return true;
  }
  return blobFile_->ReadBlock(cursor, n, block, hint, readAhead);
}

void TDataTable::ReleaseBlock(TBlock* block) {
  if (HasBlobFile()) blobFile_->ReleaseBlock(block);
}

bool TDataTable::FreeRecordBlob(TDataCursor* cursor, std::uint32_t& firstBlock, bool fixIds,
                                std::int32_t recordNumber, std::int32_t blobId) {
  if (!HasBlobFile()) return true;
  return blobFile_->FreeRecordBlob(cursor, firstBlock, fixIds, recordNumber, blobId);
}

// ---------------------------------------------------------------------------
// TTableOwner

bool TDataTable::CursorChangedBeforeRead(TDataCursor* cursor) {
  return cursor != nullptr && BeginCursorRead();
}

std::int32_t TDataTable::CursorReadAheadCount(TDataCursor* cursor, std::int32_t recordNumber, std::int32_t limit,
                                              bool backward) {
  std::int32_t n = limit;
  // The cursor knows the run its order visits from its current record on.
  if (cursor != nullptr && cursor->Active && cursor->CurrentRecordNumber == recordNumber) {
    n = std::min(n, cursor->ReadAheadCount(limit, backward));
  }
  if (backward) n = std::min(n, recordNumber);
  return std::max(n, 1);
}

bool TDataTable::CursorStepping(TDataCursor* cursor) const {
  return cursor != nullptr && cursor->Active && cursor->Stepping;
}

bool TDataTable::InternalPrimaryIndex() const { return indexFile_->IsOpen && indexFile_->InternalPrimary(); }

bool TDataTable::TableFieldDesc(std::uint16_t number, TFieldDesc& out) const {
  return dataFile_->FindFieldDescByNumber(number, out);
}

void TDataTable::VerifyLog(TDataCursor* cursor, std::string_view message) {
  if (verifyLog_) verifyLog_(cursor, message);
}

// ---------------------------------------------------------------------------
// Buffers

void TDataTable::FlushTable(bool trim, bool dataHeader, bool indexHeader, bool blobHeader, bool forceFlush) {
  if (readOnly_) return;
  if (inTransaction_) {
    MarkChanged(dataHeader, indexHeader, blobHeader);
    return;
  }
  const bool flushToDevice = forceFlush || Settings().ForceBufferFlush;
  // The order in which the buffers go out leaves a table that a kill at any
  // point of it makes verify find: nothing on disk names what is not there
  // yet, and nothing that a record on disk still names is given up first.
  //   1. BLOB blocks of values, before the records that name them;
  //   2. records (and deleted marks), before the index keys that point at
  //      them;
  //   3. the blocks of values the records gave up (their free-chain links),
  //      once no record on disk names them;
  //   4. index pages;
  //   5. the headers (counts, free chains, roots), last.
  // A kill in between leaves keys without records or records without keys,
  // a header behind its file: faults that verify reports and repair mends,
  // never a committed value overwritten.
  const bool blob = HasBlobFile();
  bool blobWrote = blob && blobFile_->FlushBlocks(TBlobFile::bfValues);
  bool dataWrote = dataFile_->IsOpen && dataFile_->FlushRecords();
  if (blob) blobWrote = blobFile_->FlushBlocks(TBlobFile::bfGivenUp) || blobWrote;
  bool indexWrote = indexFile_->IsOpen && indexFile_->FlushPages(false);
  if (dataFile_->IsOpen) {
    dataWrote = dataFile_->WriteHeader(dataHeader) || dataWrote;
    dataWrote = dataFile_->WriteFieldDescs() || dataWrote;
    if (dataWrote && flushToDevice) dataFile_->FlushBuffers();
    if (trim) dataFile_->TrimRecordCache();
  }
  if (indexFile_->IsOpen) {
    indexWrote = indexFile_->WriteHeader(indexHeader) || indexWrote;
    if (indexWrote && flushToDevice) indexFile_->FlushBuffers();
    if (trim) indexFile_->TrimCache();
  }
  if (blob) {
    blobWrote = blobFile_->WriteHeader(blobHeader) || blobWrote;
    if (blobWrote && flushToDevice) blobFile_->FlushBuffers();
    if (trim) blobFile_->TrimCache();
  }
  if (dataWrote || indexWrote || blobWrote) NoteChange();
}

void TDataTable::MarkChanged(bool data, bool index, bool blob) {
  if (data || index || blob) NoteChange();
  if (data && dataFile_->IsOpen) dataFile_->MarkHeaderChanged();
  if (index && indexFile_->IsOpen) indexFile_->MarkHeaderChanged();
  if (blob && HasBlobFile()) blobFile_->MarkHeaderChanged();
}

void TDataTable::DiscardBuffers(bool trim, bool reload) {
  NoteChange();
  if (dataFile_->IsOpen) {
    dataFile_->DropRecordCache();
    if (trim) dataFile_->TrimRecordCache();
    if (reload) dataFile_->ReadHeader();
  }
  if (indexFile_->IsOpen) {
    indexFile_->DropPages(false);
    if (trim) indexFile_->TrimCache();
    if (reload) indexFile_->ReadHeader();
  }
  if (HasBlobFile()) {
    blobFile_->DropBlocks();
    if (trim) blobFile_->TrimCache();
    if (reload) blobFile_->ReadHeader();
  }
}

// ---------------------------------------------------------------------------
// Transactions

void TDataTable::StartTransaction() {
  if (readOnly_ || inTransaction_) return;
  if (IsLocal()) {
    if (exclusive_) FlushTable(false, false, false, false, false);
    if (indexFile_->IsOpen) indexFile_->FlushPages(true);
  }
  inTransaction_ = true;
  headerLocked_ = false;
  try {
    LockHeader();
  } catch (...) {
    // No transaction without its header lock.
    inTransaction_ = false;
    throw;
  }
}

void TDataTable::Rollback() {
  if (readOnly_ || !inTransaction_) return;
  inTransaction_ = false;
  NoteChange();
  if (IsLocal()) {
    DiscardBuffers(true, true);
    if (indexFile_->IsOpen) indexFile_->DropPages(true);
  }
  UnlockHeader();
}

void TDataTable::BeginCommit() {
  if (readOnly_ || !inTransaction_ || !IsLocal()) return;
  BeginWrite();
}

void TDataTable::CommitWrite(bool trim, bool forceFlush) {
  if (readOnly_ || !inTransaction_ || !IsLocal()) return;
  inTransaction_ = false;
  try {
    FlushTable(trim, false, false, false, forceFlush);
    if (indexFile_->IsOpen) indexFile_->FlushPages(true);
  } catch (...) {
    inTransaction_ = true;
    throw;
  }
  inTransaction_ = true;
}

void TDataTable::EndCommit(bool end) {
  if (readOnly_ || !inTransaction_) return;
  std::exception_ptr failure;
  if (end) {
    // The write lock and the header lock are given back whatever fails.
    if (IsLocal()) {
      try {
        EndWrite();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    try {
      UnlockHeader();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    inTransaction_ = false;
  } else {
    inTransaction_ = false;
    headerLocked_ = false;
    try {
      ReleaseTransactionLocks();
    } catch (...) {
      failure = std::current_exception();
    }
    inTransaction_ = true;
    headerLocked_ = true;
    if (IsLocal()) EndWrite();
  }
  if (failure) std::rethrow_exception(failure);
}

// --- Remote tables -------------------------------------------------------------

void TDataTable::LoadHeaderRemote(TReplyValues& reply, std::int64_t serverVersion) {
  NoteChange();
  const bool readOnly = serverVersion >= kServerVersionReadOnlyFlag ? reply.Bool() : false;
  const bool readOnlyFile = reply.Bool();
  TDataHeader header;
  reply.Read(header.Data(), kDataHeaderSize);
  const std::uint16_t fieldCount = header.FieldCount();
  if (fieldCount > kMaxFields) reply.RaiseDamaged();
  std::vector<TFieldDesc> descs(fieldCount);
  std::vector<std::uint8_t> image(kFieldDescSize);
  for (TFieldDesc& desc : descs) {
    reply.Read(image.data(), image.size());
    desc.Load(image.data());
  }
  // Records and field values are read at the descriptors' offsets: they
  // must lie inside the record the header declares.
  if (!RecordLayoutSound(descs, header.RecordSize())) reply.RaiseDamaged();
  // Everything is read before anything is taken, so that a damaged reply
  // changes nothing.
  std::vector<std::uint8_t> indexImage(kIndexHeaderSize, 0);
  reply.Read(indexImage.data(), indexImage.size());
  TBlobHeader blobHeader;
  reply.Read(blobHeader.Data(), kBlobHeaderSize);

  dataFile_->ReceiveHeader(header, std::move(descs));
  indexFile_->ReceiveHeader(indexImage.data());
  blobFile_->ReceiveHeader(blobHeader);
  readOnly_ = readOnly || readOnlyFile;
  readOnlyFile_ = readOnlyFile;
}

void TDataTable::LoadCountersRemote(TReplyValues& reply, bool kept) {
  NoteChange();
  const std::int32_t highest = reply.Int32();
  const std::int32_t lastAutoInc = reply.Int32();
  const double lastUpdate = reply.Double();
  if (highest < 0 || highest == INT32_MAX) reply.RaiseDamaged();
  // The last value, checked by the index file before the header takes the
  // others.
  if (kept) {
    indexFile_->ReceiveCursorRecordCount(reply);
  } else {
    indexFile_->ReceiveRecordCount(reply);
  }
  TDataHeader& header = dataFile_->MutableHeader();
  header.SetNextRecordNumber(highest + 1);
  header.SetLastAutoIncValue(lastAutoInc);
  header.SetLastUpdate(lastUpdate - kLastUpdateBias);
}

}  // namespace molvex
