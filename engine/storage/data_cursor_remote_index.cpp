// TDataCursor, remote forms of the index operations: adding a primary or a
// secondary index and deleting an index. The client checks the cursor and
// the definition first (exclusive, writable, key size, the name of the
// index to delete), the server builds or frees the index and reports the
// build's progress through server callback kind 4 (IndexProgressCallback).
//
// | operation         | request                        | values after the id       | reply                      |
// |-------------------|--------------------------------|---------------------------|----------------------------|
// | AddPrimaryIndex   | REQUEST_ADDPRIMARYINDEX (57)   | state, descriptor (120),  | cursor state               |
// |                   |                                | WantProgress (1)          |                            |
// | AddSecondaryIndex | REQUEST_ADDSECONDARYINDEX (58) | state, descriptor (120),  | cursor state               |
// |                   |                                | WantProgress (1)          |                            |
// | DeleteIndex       | REQUEST_DELETEINDEX (59)       | state, index name,        | IndexNumber (1), cursor    |
// |                   |                                | Compact (1)               | state                      |
//
// state is RemoteBookmark (GetBookmarkSize bytes), Bof and Eof.
//
// The proxy table's index header is the server's image: the reply carries
// no new image, so once the server has answered, the client makes the same
// descriptor change to its proxy, and SetIndexName, IndexExists and the
// key description see the index as the server does. A refused request
// changes nothing on the client.

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_reply_values.h"

namespace molvex {

void TDataCursor::AddIndexRemote(std::uint16_t code, const TIndexDesc& descriptor, const TIndexDesc& definition,
                                 bool wantProgress) {
  BeginRemoteRequest(code);
  AddRemoteState();
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestParam(descriptor.Data(), kIndexDescSize);
  connection.AddRequestBool(wantProgress);
  CompleteRemoteRequest();
  // Read before the proxy changes: a damaged reply leaves it as it was.
  ReadCursorState();

  TIndexFile& index = Table->IndexFile();
  if (code == REQUEST_ADDPRIMARYINDEX) {
    index.DefinePrimaryIndex(definition);
  } else {
    index.AddIndex(definition);
  }
  // A primary that replaces the internal one turns slot 0 from physical
  // order into index order: the key description follows.
  LoadIndexInfo();
  UseBitmap = IsPhysicalOrder();
  UpdateCounts();
}

void TDataCursor::DeleteIndexRemote(std::uint8_t slot, std::string_view name, bool compact) {
  BeginRemoteRequest(REQUEST_DELETEINDEX);
  AddRemoteState();
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestText(name);
  connection.AddRequestBool(compact);
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const std::uint8_t index = reply.Byte();
  ReadCursorState();

  // The same removal as the server's: slot 0 turns the table to its
  // internal primary index, a secondary slot goes (compact: the later ones
  // move down).
  Table->IndexFile().DeleteIndex(slot, compact);
  // Where the current index stands after the removal, as a local cursor
  // counts it; the server's answer differs from it when it switched index,
  // which clears the range.
  std::uint8_t current = IndexNumber;
  if (current != kNoIndex && current != kPrimarySlot && current <= kMaxSecondaryIndexes) {
    if (current == slot) {
      current = kNoIndex;
    } else if (compact && current > slot) {
      --current;
    }
  }
  if (index != current) RangeActive = false;
  IndexNumber = index;
  // 255 (physical order) has no description: LoadIndexInfo clears it.
  LoadIndexInfo();
  UseBitmap = IsPhysicalOrder();
  UpdateCounts();
}

}  // namespace molvex
