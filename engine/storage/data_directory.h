#pragma once
// TDataDirectory: one session's open database. A database is a directory
// on disk, whose tables are its "*.DAT" files with their ".IDX" and ".BLB"
// companions, or the process-wide in-memory store under the reserved name
// "Memory". Which store a table lives in is the opening cursor's choice
// (its in-memory flag), not the database's.
//
// The session opens a database (TDataSession::OpenDirectory), shares it
// among the opens of the same directory and counts them in RefCount; the
// last close frees it.
//
// A remote database lives on the server: the object then holds the
// server's handle and forwards table listing, existence checks and the
// transaction steps through the session's link.
//
// Transactions, states of InTransaction:
//  1. false --StartTransaction--> true;
//  2. true --Commit or Rollback--> false.
// While true, every table opened through this database joins the
// transaction when it opens.
//
// No critical section: the database belongs to its session, which serves
// one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/session_settings.h"

namespace molvex {

class TDataCursor;
class TDataSession;
class TQueryStatement;

// The calling thread's id, as MakeTempTableName takes it (tests inject
// their own).
using TThreadIdFunction = std::int32_t (*)();
std::int32_t CurrentThreadId();

// Most names MakeTempTableName tries: its counter is 16-bit.
inline constexpr std::int32_t kMaxTempTableNameTries = 65536;

class TDataDirectory {
 public:
  // A database of session, with no name or directory yet, RefCount 0 and no
  // transaction. The cursor and statement lists are kept for host sessions
  // only.
  explicit TDataDirectory(TDataSession& session);
  // A local database rolls back a running transaction (errors are
  // swallowed: a destructor cannot raise them).
  ~TDataDirectory();
  TDataDirectory(const TDataDirectory&) = delete;
  TDataDirectory& operator=(const TDataDirectory&) = delete;

  TDataSession& Session() const { return session_; }
  bool IsRemote() const;
  const TSessionSettings& SessionSettings() const;

  // The name the database was opened under ("Memory", a server database or
  // the name a directory was opened under).
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(std::string_view name);
  // The directory with a trailing "/"; empty for a remote database and for
  // "Memory" opened without a directory.
  const std::string& DirectoryName() const { return directoryName_; }
  void SetDirectoryName(std::string_view directory) { directoryName_ = directory; }
  // The server's handle of a remote database.
  std::int32_t RemoteHandle() const { return remoteHandle_; }
  void SetRemoteHandle(std::int32_t handle) { remoteHandle_ = handle; }
  // Set by a host hook when the SQL engine opens the database; stays false
  // in these programs.
  bool HostFlag() const { return hostFlag_; }
  void SetHostFlag(bool on) { hostFlag_ = on; }

  // 32 bits, so that no number of opens can wrap it to 0 and free a
  // database still in use.
  std::uint32_t RefCount() const { return refCount_; }
  void IncRef() { ++refCount_; }
  void DecRef();

  // For messages: DatabaseName for remote and host sessions, else
  // DirectoryName.
  const std::string& GetDatabaseName() const;

  // Host sessions only, else nothing. Removing a missing object does
  // nothing.
  void AddCursor(TDataCursor* cursor);
  void RemoveCursor(TDataCursor* cursor);
  void AddStatement(TQueryStatement* statement);
  void RemoveStatement(TQueryStatement* statement);
  const std::vector<TDataCursor*>& Cursors() const { return cursors_; }
  const std::vector<TQueryStatement*>& Statements() const { return statements_; }

  // The names of the database's tables, without ".DAT": from the in-memory
  // store when DatabaseName is "Memory" (case ignored), else from the disk.
  void GetTableNames(std::vector<std::string>& names);
  // Whether the table exists in the store of that kind (name with or
  // without ".DAT").
  bool TableExists(std::string_view tableName, bool inMemory);
  // A table name with ".DAT" that no table of that store has: the first
  // five digits of the calling thread's id (taken as a signed number,
  // without its sign) and a counter from 0. Raises 11013 when every
  // counter value is taken.
  std::string MakeTempTableName(bool inMemory);
  void SetThreadIdFunction(TThreadIdFunction function) { threadId_ = function; }

  // --- Transactions -----------------------------------------------------------
  // localOnly: the server has carried the step out already (the SQL engine
  // mirrors a statement run there); no request is sent.
  bool InTransaction() const { return inTransaction_; }
  void StartTransaction(bool localOnly);
  void Commit(bool end, bool forceFlush, bool localOnly);
  void Rollback(bool localOnly);

 private:
  // Remote and a request is to be sent.
  bool SendsRequests(bool localOnly) const { return IsRemote() && !localOnly; }

  TDataSession& session_;
  std::int32_t remoteHandle_ = 0;
  std::string databaseName_;
  std::string directoryName_;
  std::vector<TDataCursor*> cursors_;
  std::vector<TQueryStatement*> statements_;
  std::uint32_t refCount_ = 0;
  bool inTransaction_ = false;
  bool hostFlag_ = false;
  TThreadIdFunction threadId_ = CurrentThreadId;
};

}  // namespace molvex
