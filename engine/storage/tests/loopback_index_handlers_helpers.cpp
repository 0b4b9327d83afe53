// The loopback server's index handlers: adding a primary or a secondary
// index (its build's progress reaches the client through callback kind 4
// when the client wants it) and deleting an index by name.

#include "engine/storage/data_cursor.h"
#include "engine/storage/index_header.h"
#include "engine/storage/tests/loopback_engine_server.h"

namespace lumora::testing {

using namespace molvex;

namespace {

void ServeAddIndex(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  TIndexDesc descriptor;
  const std::vector<std::uint8_t> bytes = call.Bytes(kIndexDescSize);
  std::copy(bytes.begin(), bytes.end(), descriptor.Data());
  const bool wantProgress = call.Bool();
  // A client that wants no progress hears none.
  if (!wantProgress) cursor.IndexProgressCallback = nullptr;
  if (call.Code() == REQUEST_ADDPRIMARYINDEX) {
    cursor.AddPrimaryIndex(descriptor, wantProgress);
  } else {
    cursor.AddSecondaryIndex(descriptor, wantProgress);
  }
  call.AddCursorState(cursor);
}

void ServeDeleteIndex(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  const std::string name = call.Text();
  cursor.DeleteIndex(name, call.Bool());
  call.AddByte(cursor.IndexNumber);
  call.AddCursorState(cursor);
}

const TLoopbackHandlers kIndexHandlers({
    {REQUEST_ADDPRIMARYINDEX, &ServeAddIndex},
    {REQUEST_ADDSECONDARYINDEX, &ServeAddIndex},
    {REQUEST_DELETEINDEX, &ServeDeleteIndex},
});

}  // namespace

}  // namespace lumora::testing
