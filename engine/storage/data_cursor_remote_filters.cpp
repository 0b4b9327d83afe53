// TDataCursor, remote forms of the filters. The server evaluates a remote
// cursor's filters; the client keeps the list with each filter's handle on
// the server, and serves the server's questions to a callback filter
// (callback kind 1) with the cursor's first callback filter.
//
// | operation             | request                         | values after the id           | reply                |
// |-----------------------|---------------------------------|-------------------------------|----------------------|
// | AddFilter, expression | REQUEST_ADDEXPRFILTER (69)      | tree length (4), the tree,    | handle (4),          |
// |                       |                                 | OwnsExpression, AfterOthers,  | OptimizeLevel (1)    |
// |                       |                                 | CostBased (1 each); from      |                      |
// |                       |                                 | 31100 EstimateCounts (1)      |                      |
// | AddFilter, callback   | REQUEST_ADDCALLBACKFILTER (70)  | AfterOthers, CostBased (1     | handle (4)           |
// |                       |                                 | each); from 31100             |                      |
// |                       |                                 | EstimateCounts (1)            |                      |
// | DropFilter            | REQUEST_DROPFILTER (71)         | state, handle (4; 0 for all)  | cursor state         |
// | ActivateFilter        | REQUEST_ACTIVATEFILTER (72)     | state, handle (4; 0 for all)  | cursor state         |
// | DeactivateFilter      | REQUEST_DEACTIVATEFILTER (73)   | state, handle (4; 0 for all)  | cursor state         |
//
// Servers before 30400 read trees in the linked form: the arguments of
// functions moved into links, written from a copy so that the cursor's
// own tree keeps its argument lists.

#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/filter.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/support/expression_tree.h"

namespace molvex {

void TDataCursor::AddFilterRemote(TFilter& filter) {
  TRemoteConnection& connection = RemoteConnection();
  const bool estimates = GetServerVersion() >= kServerVersionBlobBuffers;
  if (filter.Expression == nullptr) {
    BeginRemoteRequest(REQUEST_ADDCALLBACKFILTER);
    connection.AddRequestBool(filter.AfterOthers);
    connection.AddRequestBool(filter.CostBased);
    if (estimates) connection.AddRequestBool(filter.EstimateCounts);
    CompleteRemoteRequest();
    filter.RemoteHandle = RemoteReply().Int32();
    filter.OptimizeLevel = 0;
    return;
  }
  std::vector<std::uint8_t> tree;
  std::int32_t length = 0;
  if (GetServerVersion() >= kServerVersionLockProtocol) {
    length = WriteExpressionTree(filter.Expression, tree);
  } else {
    TExpTreeGuard copy(CopyExpressionTree(filter.Expression));
    LinkFunctionArguments(copy.get());
    length = WriteLinkedExpressionTree(copy.get(), tree);
  }
  BeginRemoteRequest(REQUEST_ADDEXPRFILTER);
  connection.AddRequestInt32(length);
  connection.AddRequestParam(tree.data(), static_cast<std::uint32_t>(tree.size()));
  connection.AddRequestBool(filter.OwnsExpression);
  connection.AddRequestBool(filter.AfterOthers);
  connection.AddRequestBool(filter.CostBased);
  if (estimates) connection.AddRequestBool(filter.EstimateCounts);
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const std::int32_t handle = reply.Int32();
  const std::uint8_t level = reply.Byte();
  // Levels are none, partly and fully.
  if (level > 2) reply.RaiseDamaged();
  filter.RemoteHandle = handle;
  filter.OptimizeLevel = level;
}

void TDataCursor::FilterRequestRemote(std::uint16_t code, std::int32_t handle) {
  BeginRemoteRequest(code);
  AddRemoteState();
  RemoteConnection().AddRequestInt32(handle);
  CompleteRemoteRequest();
  ReadCursorState();
}

}  // namespace molvex
