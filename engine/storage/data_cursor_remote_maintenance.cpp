// TDataCursor, remote forms of the table operations: delete and rename,
// verify and repair, optimise, copy and empty. The checks on the cursor
// run on the client first; the server does the work and reports progress
// and log lines through server callbacks, which reach the cursor's own
// callbacks.
//
// | operation    | request                    | values after the id                 | reply          |
// |--------------|----------------------------|-------------------------------------|----------------|
// | DeleteTable  | REQUEST_DELETETABLE (53)   | table name, InMemory (1)            | -              |
// | RenameTable  | REQUEST_RENAMETABLE (54)   | table name, InMemory (1), new name  | -              |
// | RepairTable  | REQUEST_REPAIRTABLE (50)   | table name, InMemory, verify only,  | result (1)     |
// |              |                            | keep mismatched BLOBs, progress     |                |
// |              |                            | set, log set (1 each); from 30800   |                |
// |              |                            | force index rebuild (1)             |                |
// | OptimizeTable| REQUEST_OPTIMIZETABLE (55) | table name, InMemory (1), index     | -              |
// |              |                            | name, without backup, progress set  |                |
// | CopyTable    | REQUEST_COPYTABLE (56)     | database, table, copy indexes,      | cursor state   |
// |              |                            | progress set (1 each)               |                |
// | EmptyTable   | REQUEST_EMPTYTABLE (52)    | -                                   | cursor state   |

#include "engine/storage/data_cursor.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_reply_values.h"

namespace molvex {

void TDataCursor::DeleteTableRemote() {
  BeginRemoteRequest(REQUEST_DELETETABLE);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestText(TableName);
  connection.AddRequestBool(InMemory);
  CompleteRemoteRequest();
}

void TDataCursor::RenameTableRemote(std::string_view newName) {
  BeginRemoteRequest(REQUEST_RENAMETABLE);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestText(TableName);
  connection.AddRequestBool(InMemory);
  connection.AddRequestText(newName);
  CompleteRemoteRequest();
}

bool TDataCursor::RepairTableRemote(bool verifyOnly, bool keepMismatchedBlobs, bool forceIndexRebuild,
                                    bool logCallbackSet, bool progressCallbackSet) {
  BeginRemoteRequest(REQUEST_REPAIRTABLE);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestText(TableName);
  connection.AddRequestBool(InMemory);
  connection.AddRequestBool(verifyOnly);
  connection.AddRequestBool(keepMismatchedBlobs);
  connection.AddRequestBool(progressCallbackSet);
  connection.AddRequestBool(logCallbackSet);
  if (GetServerVersion() >= kServerVersionReadOnlyFlag) connection.AddRequestBool(forceIndexRebuild);
  CompleteRemoteRequest();
  return RemoteReply().Bool();
}

void TDataCursor::OptimizeTableRemote(std::string_view indexName, bool withoutBackup, bool progressCallbackSet) {
  BeginRemoteRequest(REQUEST_OPTIMIZETABLE);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestText(TableName);
  connection.AddRequestBool(InMemory);
  connection.AddRequestText(indexName);
  connection.AddRequestBool(withoutBackup);
  connection.AddRequestBool(progressCallbackSet);
  CompleteRemoteRequest();
}

void TDataCursor::CopyTableRemote(std::string_view destinationDatabase, std::string_view destinationTable,
                                  bool progressCallbackSet, bool copyIndexes) {
  BeginRemoteRequest(REQUEST_COPYTABLE);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestText(destinationDatabase);
  connection.AddRequestText(destinationTable);
  connection.AddRequestBool(copyIndexes);
  connection.AddRequestBool(progressCallbackSet);
  CompleteRemoteRequest();
  ReadCursorState();
}

void TDataCursor::EmptyTableRemote() {
  BeginRemoteRequest(REQUEST_EMPTYTABLE);
  CompleteRemoteRequest();
  ReadCursorState();
}

}  // namespace molvex
