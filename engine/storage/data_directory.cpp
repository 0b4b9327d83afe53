#include "engine/storage/data_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "engine/storage/data_session.h"
#include "engine/storage/table_file_names.h"
#include "engine/support/engine_error.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"
#include "platform/data/text.h"

namespace molvex {

namespace {

template <typename T>
void RemoveFrom(std::vector<T*>& list, T* object) {
  auto found = std::find(list.begin(), list.end(), object);
  if (found != list.end()) list.erase(found);
}

// The registry's name: trimmed, without a ".DAT" extension.
std::string TableKey(std::string_view tableName) { return RemoveFileExt(lumora::text::Trimmed(tableName), kDataFileExt); }

bool InUse(const TDataTable& table) { return table.OpenCount() > 0 || table.InTransaction(); }

// Runs step and keeps its first failure in failure instead of raising it,
// so that a pass over several tables reaches every one of them.
template <typename F>
void KeepFirstFailure(std::exception_ptr& failure, F&& step) {
  try {
    step();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
}

}  // namespace

std::int32_t CurrentThreadId() { return static_cast<std::int32_t>(::gettid()); }

TDataDirectory::TDataDirectory(TDataSession& session) : session_(session) {}

TDataDirectory::~TDataDirectory() {
  if (!IsRemote()) {
    try {
      Rollback(false);
    } catch (...) {
      // Nothing was written during the transaction, so the files are as
      // they were before it; only the buffered changes are lost.
    }
  }
  // The cursors and statements of a host session are their owners' to free
  // (no host session exists in these programs); the lists only forget them.
  while (!tables_.empty()) tables_.pop_back();
}

bool TDataDirectory::IsRemote() const { return session_.Remote(); }

const TSessionSettings& TDataDirectory::SessionSettings() const { return session_.Settings(); }

void TDataDirectory::SetDatabaseName(std::string_view name) { databaseName_ = ShortString(name); }

void TDataDirectory::DecRef() {
  if (refCount_ > 0) --refCount_;
}

const std::string& TDataDirectory::GetDatabaseName() const {
  return IsRemote() || session_.HostSession() ? databaseName_ : directoryName_;
}

void TDataDirectory::AddCursor(TDataCursor* cursor) {
  if (session_.HostSession() && cursor != nullptr) cursors_.push_back(cursor);
}

void TDataDirectory::RemoveCursor(TDataCursor* cursor) {
  if (session_.HostSession()) RemoveFrom(cursors_, cursor);
}

void TDataDirectory::AddStatement(TQueryStatement* statement) {
  if (session_.HostSession() && statement != nullptr) statements_.push_back(statement);
}

void TDataDirectory::RemoveStatement(TQueryStatement* statement) {
  if (session_.HostSession()) RemoveFrom(statements_, statement);
}

void TDataDirectory::GetTableNames(std::vector<std::string>& names) {
  names.clear();
  if (IsRemote()) {
    session_.RequireLink().GetTableNames(remoteHandle_, names);
    return;
  }
  bool inMemory = SameNameText(lumora::text::Trimmed(databaseName_), kMemoryDatabaseName);
  GetFileNames(names, directoryName_ + "*" + std::string(kDataFileExt), inMemory, false);
}

bool TDataDirectory::TableExists(std::string_view tableName, bool inMemory) {
  if (FindTable(tableName, inMemory) != nullptr) return true;
  if (IsRemote()) return session_.RequireLink().TableExists(remoteHandle_, tableName, inMemory);
  return FileExistsInStore(directoryName_ + ReplaceFileExt(tableName, kDataFileExt, kDataFileExt), inMemory);
}

std::string TDataDirectory::MakeTempTableName(bool inMemory) {
  // Taken as a signed number: an id of 0xFFFFFFFA reads as -6 and gives
  // the prefix "6".
  std::int64_t id = threadId_();
  std::string prefix = std::to_string(id < 0 ? -id : id).substr(0, 5);
  std::string candidate;
  // The counter once ran for ever when every name was taken; it stops
  // after its 16-bit range.
  for (std::int32_t n = 0; n < kMaxTempTableNameTries; ++n) {
    candidate = prefix + std::to_string(n) + std::string(kDataFileExt);
    if (!TableExists(candidate, inMemory)) return candidate;
  }
  RaiseEngineError(MOLVEX_OSEACCES, {}, {}, GetDatabaseName(), candidate);
}

// --- Table registry -----------------------------------------------------------

TDataTable* TDataDirectory::FindTable(std::string_view tableName, bool inMemory) const {
  const std::string key = TableKey(tableName);
  for (const auto& table : tables_) {
    if (table->InMemory() == inMemory && SameNameText(TableKey(table->TableName()), key)) return table.get();
  }
  return nullptr;
}

std::vector<std::unique_ptr<TDataTable>>::iterator TDataDirectory::FindEntry(const TDataTable* table) {
  return std::find_if(tables_.begin(), tables_.end(), [&](const auto& entry) { return entry.get() == table; });
}

void TDataDirectory::FreeTable(const TDataTable* table) {
  auto entry = FindEntry(table);
  if (entry == tables_.end()) return;
  // Out of the registry before it is freed.
  std::unique_ptr<TDataTable> gone = std::move(*entry);
  tables_.erase(entry);
}

std::int32_t TDataDirectory::OpenTable(std::string_view tableName, bool counted, bool discardOnClose,
                                       bool inMemory, bool shareAnyway, bool exclusive, TDataTable*& table) {
  table = nullptr;
  TDataTable* found = FindTable(tableName, inMemory);
  if (found != nullptr && InUse(*found)) {
    if (found->OpenCount() > 0 && (found->Exclusive() || exclusive) && !shareAnyway) {
      return -static_cast<std::int32_t>(MOLVEX_OSEACCES);
    }
    // Shared as it is: its own settings stay, and it is in the transaction
    // already if one runs.
    found->Open();
    if (counted) found->IncCursorCount();
    table = found;
    return 0;
  }

  std::unique_ptr<TDataTable> created;
  TDataTable* target = &PrepareTable(found, tableName, exclusive, inMemory, discardOnClose, created);
  target->Open();
  if (counted) target->IncCursorCount();
  if (inTransaction_) {
    try {
      target->StartTransaction();
    } catch (...) {
      // The open is undone, so that no open stays counted for a cursor that
      // never got the table.
      if (counted) target->DecCursorCount();
      try {
        target->Close(true);
      } catch (...) {
        // The first failure is the one to report.
      }
      throw;
    }
  }
  if (created) tables_.push_back(std::move(created));
  table = target;
  return 0;
}

TDataTable& TDataDirectory::PrepareTable(TDataTable* found, std::string_view tableName, bool exclusive,
                                         bool inMemory, bool discardOnClose, std::unique_ptr<TDataTable>& created) {
  TDataTable* target = found;
  if (target == nullptr) {
    created = std::make_unique<TDataTable>(*this);
    created->SetTableName(TableKey(tableName));
    target = created.get();
  }
  target->SetExclusive(exclusive);
  target->SetInMemory(inMemory);
  target->SetDiscardOnClose(discardOnClose);
  return *target;
}

std::int32_t TDataDirectory::CreateTable(std::string_view tableName, bool discardOnClose, bool inMemory,
                                         const TTableCreateParams& params, TDataTable*& table) {
  table = nullptr;
  TDataTable* found = FindTable(tableName, inMemory);
  if (found != nullptr && InUse(*found)) return -static_cast<std::int32_t>(MOLVEX_OSEACCES);
  std::unique_ptr<TDataTable> created;
  TDataTable* target = &PrepareTable(found, tableName, true, inMemory, discardOnClose, created);
  target->CreateTable(params);
  if (created) tables_.push_back(std::move(created));
  table = target;
  return 0;
}

std::int32_t TDataDirectory::ReleaseTable(TDataTable* table, bool discard, bool counted) {
  if (table == nullptr || FindEntry(table) == tables_.end()) return -static_cast<std::int32_t>(MOLVEX_OSENOENT);
  if (table->OpenCount() > 0) table->Close(discard);
  if (table->OpenCount() == 0 && !table->InTransaction()) {
    FreeTable(table);
  } else if (counted) {
    table->DecCursorCount();
  }
  return 0;
}

std::int32_t TDataDirectory::RenameTable(std::string_view tableName, std::string_view newName, bool toBackup,
                                         bool inMemory) {
  if (TDataTable* found = FindTable(tableName, inMemory)) {
    if (InUse(*found)) return -static_cast<std::int32_t>(MOLVEX_OSEACCES);
    found->RenameFiles(newName, toBackup);
    return 0;
  }
  TDataTable passing(*this);
  passing.SetTableName(TableKey(tableName));
  passing.SetInMemory(inMemory);
  passing.RenameFiles(newName, toBackup);
  return 0;
}

std::int32_t TDataDirectory::DeleteTable(std::string_view tableName, bool inMemory) {
  if (TDataTable* found = FindTable(tableName, inMemory)) {
    if (InUse(*found)) return -static_cast<std::int32_t>(MOLVEX_OSEACCES);
    found->DeleteFiles();
    FreeTable(found);
    return 0;
  }
  TDataTable passing(*this);
  passing.SetTableName(TableKey(tableName));
  passing.SetInMemory(inMemory);
  passing.DeleteFiles();
  return 0;
}

// --- Transactions -----------------------------------------------------------------

void TDataDirectory::ReleaseIdleTable(TDataTable* table) {
  // Released as a plain cursor would release it (both flags clear).
  if (table->OpenCount() == 0) ReleaseTable(table, true, CountsAsTableUser(false, false));
}

void TDataDirectory::StartTransaction(bool localOnly) {
  if (inTransaction_) return;
  const bool sent = SendsRequests(localOnly);
  if (sent) session_.RequireLink().StartTransaction(remoteHandle_);
  try {
    for (const auto& table : tables_) {
      if (tableStartHook_) tableStartHook_(*table);
      table->StartTransaction();
    }
  } catch (...) {
    std::exception_ptr ignored;
    for (auto table = tables_.rbegin(); table != tables_.rend(); ++table) {
      KeepFirstFailure(ignored, [&] { (*table)->Rollback(); });
    }
    // The server started its transaction already; it must not keep one the
    // client believes is not running.
    if (sent) KeepFirstFailure(ignored, [&] { session_.RequireLink().Rollback(remoteHandle_); });
    throw;
  }
  inTransaction_ = true;
}

void TDataDirectory::Commit(bool end, bool forceFlush, bool localOnly) {
  if (SendsRequests(localOnly)) session_.RequireLink().Commit(remoteHandle_, end, forceFlush);
  std::exception_ptr failure;
  KeepFirstFailure(failure, [&] {
    for (auto table = tables_.rbegin(); table != tables_.rend(); ++table) (*table)->BeginCommit();
    for (auto table = tables_.rbegin(); table != tables_.rend(); ++table) (*table)->CommitWrite(end, forceFlush);
  });
  // Every table ends its commit, whatever failed before. After a failure
  // the changes not yet written are thrown away: left in the caches, the
  // next write outside the transaction would flush a part of a transaction
  // that was reported as failed. Going from the last table to the first,
  // freeing one leaves the positions still to come as they were.
  const bool failed = failure != nullptr;
  for (std::size_t i = tables_.size(); i-- > 0;) {
    TDataTable* table = tables_[i].get();
    KeepFirstFailure(failure, [&] {
      table->EndCommit(end);
      if (failed) table->DiscardBuffers(true, true);
      ReleaseIdleTable(table);
    });
  }
  // Without end the tables keep their transaction, and so does the
  // database.
  if (end) inTransaction_ = false;
  if (failure) std::rethrow_exception(failure);
}

void TDataDirectory::Rollback(bool localOnly) {
  if (SendsRequests(localOnly)) session_.RequireLink().Rollback(remoteHandle_);
  std::exception_ptr failure;
  for (std::size_t i = tables_.size(); i-- > 0;) {
    TDataTable* table = tables_[i].get();
    KeepFirstFailure(failure, [&] {
      table->Rollback();
      ReleaseIdleTable(table);
    });
  }
  inTransaction_ = false;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace molvex
