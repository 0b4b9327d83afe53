// The loopback server's table handlers: delete and rename, verify and
// repair, optimise, copy and empty. Progress and log lines reach the client
// through the callbacks RequestCursor installed.

#include "engine/storage/data_cursor.h"
#include "engine/storage/tests/loopback_engine_server.h"

namespace lumora::testing {

using namespace molvex;

namespace {

// The closed cursor of a request on a table by name.
TDataCursor& NamedCursor(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  cursor.SetTableName(call.Text());
  cursor.SetInMemory(call.Bool());
  return cursor;
}

void ServeDeleteTable(TLoopbackCall& call) { NamedCursor(call).DeleteTable(); }

void ServeRenameTable(TLoopbackCall& call) {
  TDataCursor& cursor = NamedCursor(call);
  cursor.RenameTable(call.Text());
}

// The client checked that its cursor is exclusive; the server's takes the
// table the same way.
void ServeRepairTable(TLoopbackCall& call) {
  TDataCursor& cursor = NamedCursor(call);
  cursor.SetExclusive(true);
  const bool verifyOnly = call.Bool();
  const bool keep = call.Bool();
  const bool progress = call.Bool();
  const bool log = call.Bool();
  const bool force = call.ServerVersion() >= kServerVersionReadOnlyFlag ? call.Bool() : false;
  call.AddBool(cursor.RepairTable(verifyOnly, keep, force, log, progress));
}

void ServeOptimizeTable(TLoopbackCall& call) {
  TDataCursor& cursor = NamedCursor(call);
  cursor.SetExclusive(true);
  const std::string index = call.Text();
  const bool withoutBackup = call.Bool();
  cursor.OptimizeTable(index, withoutBackup, call.Bool());
}

void ServeCopyTable(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  const std::string database = call.Text();
  const std::string table = call.Text();
  const bool copyIndexes = call.Bool();
  cursor.CopyTable(database, table, call.Bool(), copyIndexes);
  call.AddCursorState(cursor);
}

void ServeEmptyTable(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  cursor.EmptyTable();
  call.AddCursorState(cursor);
}

const TLoopbackHandlers kTableHandlers({
    {REQUEST_DELETETABLE, &ServeDeleteTable},
    {REQUEST_RENAMETABLE, &ServeRenameTable},
    {REQUEST_REPAIRTABLE, &ServeRepairTable},
    {REQUEST_OPTIMIZETABLE, &ServeOptimizeTable},
    {REQUEST_COPYTABLE, &ServeCopyTable},
    {REQUEST_EMPTYTABLE, &ServeEmptyTable},
});

}  // namespace

}  // namespace lumora::testing
