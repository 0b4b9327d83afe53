#include "engine/storage/data_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine/storage/data_session.h"
#include "engine/support/engine_error.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

constexpr std::string_view kDataExt = ".DAT";

template <typename T>
void RemoveFrom(std::vector<T*>& list, T* object) {
  auto found = std::find(list.begin(), list.end(), object);
  if (found != list.end()) list.erase(found);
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
  bool inMemory = SameNameText(databaseName_, kMemoryDatabaseName);
  GetFileNames(names, directoryName_ + "*" + std::string(kDataExt), inMemory, false);
}

bool TDataDirectory::TableExists(std::string_view tableName, bool inMemory) {
  if (IsRemote()) return session_.RequireLink().TableExists(remoteHandle_, tableName, inMemory);
  return FileExistsInStore(directoryName_ + ReplaceFileExt(tableName, kDataExt, kDataExt), inMemory);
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
    candidate = prefix + std::to_string(n) + std::string(kDataExt);
    if (!TableExists(candidate, inMemory)) return candidate;
  }
  RaiseEngineError(MOLVEX_OSEACCES, {}, {}, GetDatabaseName(), candidate);
}

void TDataDirectory::StartTransaction(bool localOnly) {
  if (inTransaction_) return;
  if (SendsRequests(localOnly)) session_.RequireLink().StartTransaction(remoteHandle_);
  inTransaction_ = true;
}

void TDataDirectory::Commit(bool end, bool forceFlush, bool localOnly) {
  if (SendsRequests(localOnly)) session_.RequireLink().Commit(remoteHandle_, end, forceFlush);
  inTransaction_ = false;
}

void TDataDirectory::Rollback(bool localOnly) {
  if (SendsRequests(localOnly)) session_.RequireLink().Rollback(remoteHandle_);
  inTransaction_ = false;
}

}  // namespace molvex
