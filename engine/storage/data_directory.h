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
// The table registry holds one shared table object (TDataTable) per table
// name and store; the database owns them. The key is the name without a
// ".DAT" extension, trimmed and compared without regard to case, and the
// in-memory flag. The registry operations return 0 or a negated engine
// code (-11013 access denied, -11010 not registered) instead of raising;
// the cursor raises the code's absolute value with the table's name.
// Errors of the file operations they call are raised.
//
// A table object is "in use" while cursors hold it (OpenCount above 0) or
// a transaction does (InTransaction). An idle object is freed when the
// last cursor lets it go; one whose last cursor closes during a
// transaction stays registered, open and buffered until the transaction
// ends.
//
// A remote database lives on the server: the object then holds the
// server's handle and forwards table listing, existence checks and the
// transaction steps through the session's link; the registry still keeps
// the client-side table objects.
//
// Transactions, states of InTransaction:
//  1. false --StartTransaction--> true: every registered table starts
//     (StartTransaction); when one fails, all are rolled back and the state
//     stays false;
//  2. true: every table opened through this database joins at its open;
//  3. true --Commit (end)--> false: three passes over the registry, each
//     from the last table to the first: BeginCommit, CommitWrite, then
//     always EndCommit, also after a failure, which then passes on; tables
//     no cursor holds any more are freed;
//  4. true --Rollback--> false: every table throws its buffered changes
//     away (last to first); tables no cursor holds are freed.
// A commit over several tables is not atomic: a failure in the write pass
// leaves the tables written before it written.
//
// No critical section: the database belongs to its session, which serves
// one thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/data_table.h"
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

// Whether a cursor with these flags counts as a user of its table: both
// clear or both set.
constexpr bool CountsAsTableUser(bool queryResult, bool querySource) { return queryResult == querySource; }

class TDataDirectory final {
 public:
  // A database of session, with no name or directory yet, RefCount 0 and no
  // transaction. The cursor and statement lists are kept for host sessions
  // only.
  explicit TDataDirectory(TDataSession& session);
  // A local database rolls back a running transaction (errors are
  // swallowed: a destructor cannot raise them); then every table object is
  // freed.
  ~TDataDirectory();
  TDataDirectory(const TDataDirectory&) = delete;
  TDataDirectory& operator=(const TDataDirectory&) = delete;

  TDataSession& Session() const { return session_; }
  bool IsRemote() const;
  // The settings of the session, which the tables read.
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
  // without ".DAT"). A registered table exists, even when another program
  // deleted its files.
  bool TableExists(std::string_view tableName, bool inMemory);
  // A table name with ".DAT" that no table of that store has: the first
  // five digits of the calling thread's id (taken as a signed number,
  // without its sign) and a counter from 0. Raises 11013 when every
  // counter value is taken.
  std::string MakeTempTableName(bool inMemory);
  void SetThreadIdFunction(TThreadIdFunction function) { threadId_ = function; }

  // --- Table registry ---------------------------------------------------------
  // The registered table object of that name and store; nil when none.
  TDataTable* FindTable(std::string_view tableName, bool inMemory) const;
  const std::vector<std::unique_ptr<TDataTable>>& Tables() const { return tables_; }

  // A cursor's open. An object in use is shared as it is, unless cursors
  // hold it and it or the request is exclusive: then -11013, except for a
  // clone of an open cursor (shareAnyway). An idle or new object takes the
  // request's exclusive, in-memory and discard-on-close settings. The table
  // is opened (one open counted), the cursor counted when counted, and it
  // joins a running transaction. On a failure nothing of the open stays: a
  // new object is freed. Result 0 and table, or -11013.
  std::int32_t OpenTable(std::string_view tableName, bool counted, bool discardOnClose, bool inMemory,
                         bool shareAnyway, bool exclusive, TDataTable*& table);
  // Creates the table's files, exclusively, counting one open; the object
  // does not join a running transaction. -11013 when the table is in use;
  // a new object is registered only when the creation succeeded.
  std::int32_t CreateTable(std::string_view tableName, bool discardOnClose, bool inMemory,
                           const TTableCreateParams& params, TDataTable*& table);
  // A cursor's close: closes one open (throwing an exclusive table's
  // buffered changes away with discard); an object with no opens left and
  // no transaction is freed, else a counted cursor is uncounted. -11010 when
  // the object is not registered. table is not to be used after a release.
  std::int32_t ReleaseTable(TDataTable* table, bool discard, bool counted);
  // Renames the table's files to newName (toBackup: to its ".DBK", ".IBK"
  // and ".BBK" backups); a registered object keeps its name. Deletes the
  // table's files and frees its object. Both give -11013 for a table in
  // use: its files are open.
  std::int32_t RenameTable(std::string_view tableName, std::string_view newName, bool toBackup,
                           bool inMemory);
  std::int32_t DeleteTable(std::string_view tableName, bool inMemory);

  // --- Transactions -----------------------------------------------------------
  // localOnly: the server has carried the step out already (the SQL engine
  // mirrors a statement run there); no request is sent. Commit without end
  // keeps the transaction (the tables keep theirs and their header locks).
  bool InTransaction() const { return inTransaction_; }
  void StartTransaction(bool localOnly);
  void Commit(bool end, bool forceFlush, bool localOnly);
  void Rollback(bool localOnly);
  // Tests only: runs on each table just before it starts its transaction.
  // The tables of a remote database take no locks, so nothing else makes
  // the local part of a remote start fail.
  using TTableStartHook = std::function<void(TDataTable& table)>;
  void SetTableStartHook(TTableStartHook hook) { tableStartHook_ = std::move(hook); }

 private:
  // The table object an open or create works on: the one found, or a new
  // one held in created until that work succeeds; set up with the open's
  // options.
  TDataTable& PrepareTable(TDataTable* found, std::string_view tableName, bool exclusive, bool inMemory,
                           bool discardOnClose, std::unique_ptr<TDataTable>& created);
  // Remote and a request is to be sent.
  bool SendsRequests(bool localOnly) const { return IsRemote() && !localOnly; }
  std::vector<std::unique_ptr<TDataTable>>::iterator FindEntry(const TDataTable* table);
  // Removes the registered object and frees it.
  void FreeTable(const TDataTable* table);
  // The last passes of Commit and Rollback: tables that no cursor holds any
  // more go.
  void ReleaseIdleTable(TDataTable* table);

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
  TTableStartHook tableStartHook_;
  // Last member: the tables are freed first and may still ask the database
  // for its name and settings on their way out.
  std::vector<std::unique_ptr<TDataTable>> tables_;
};

}  // namespace molvex
