// The loopback server's filter handlers: expression filters (trees of the
// argument-list form, or the linked form for servers before 30400, bound
// to the server cursor's columns), callback
// filters that ask the client through callback kind 1 whenever the server
// evaluates them, and drop, activate and deactivate by handle.

#include <optional>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/filter.h"
#include "engine/storage/remote_cursor.h"
#include "engine/storage/tests/loopback_engine_server.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_clone.h"
#include "engine/support/expression_tree.h"

namespace lumora::testing {

using namespace molvex;

namespace {

std::int32_t NextHandle(const TDataCursor& cursor) {
  std::int32_t last = 0;
  for (const auto& f : cursor.Filters) last = std::max(last, f->RemoteHandle);
  return last + 1;
}

// The filter of a handle; nullptr for 0 (all). 10050 for an unknown one.
TFilter* FilterOf(TDataCursor& cursor, std::int32_t handle) {
  if (handle == 0) return nullptr;
  for (const auto& f : cursor.Filters) {
    if (f->RemoteHandle == handle) return f.get();
  }
  RaiseEngineError(MOLVEX_NOSUCHFILTER, {}, {}, {}, cursor.TableName);
}

void ServeAddExpressionFilter(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  const std::int32_t length = call.Int32();
  const std::span<const std::uint8_t> bytes = call.Next();
  const std::vector<std::uint8_t> tree(bytes.begin(), bytes.end());
  call.Bool();  // the server's copy is always its own
  const bool afterOthers = call.Bool();
  const bool costBased = call.Bool();
  const bool estimates = call.ServerVersion() >= kServerVersionBlobBuffers ? call.Bool() : false;
  if (length < 0 || static_cast<std::size_t>(length) != tree.size())
    RaiseEngineError(MOLVEX_INVALIDFILTER, {}, {}, {}, cursor.TableName);
  // Servers before 30400 receive the linked form: its links go back into
  // argument lists before the tree is bound.
  TExpToken* read = nullptr;
  const bool linked = call.ServerVersion() < kServerVersionLockProtocol;
  const std::int32_t used = linked ? ReadLinkedExpressionTree(tree.data(), tree.size(), read)
                                   : ReadExpressionTree(tree.data(), tree.size(), read);
  TExpTreeGuard guard(read);
  if (read == nullptr || used != length) RaiseEngineError(MOLVEX_INVALIDFILTER, {}, {}, {}, cursor.TableName);
  TCloneOptions options;
  TExpToken* bound =
      CloneExpression(read, &cursor, &TDataCursor::FetchColumnValue, options, cursor.LanguageId, cursor.SortId);
  TFilter* filter = cursor.AddFilter({}, std::nullopt, bound, true, afterOthers, estimates, costBased, false, false);
  filter->RemoteHandle = NextHandle(cursor);
  call.AddInt32(filter->RemoteHandle);
  call.AddByte(filter->OptimizeLevel);
}

void ServeAddCallbackFilter(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  const bool afterOthers = call.Bool();
  const bool costBased = call.Bool();
  const bool estimates = call.ServerVersion() >= kServerVersionBlobBuffers ? call.Bool() : false;
  // Asks the client in the middle of whichever request evaluates it.
  TFilterCallback ask = [](TDataCursor* c, const std::uint8_t* record, std::uint32_t number) {
    TLoopbackCall* now = TLoopbackCall::Current();
    if (now == nullptr) return false;
    std::vector<std::uint8_t> n(4);
    for (int i = 0; i < 4; ++i) n[i] = static_cast<std::uint8_t>(number >> (8 * i));
    const auto answer =
        now->Callback(scFilter, {std::vector<std::uint8_t>(record, record + c->RecordSize), n}, 1);
    return !answer.empty() && !answer[0].empty() && answer[0][0] != 0;
  };
  TFilter* filter = cursor.AddFilter(std::move(ask), std::nullopt, nullptr, false, afterOthers, estimates, costBased,
                                     false, false);
  filter->RemoteHandle = NextHandle(cursor);
  call.AddInt32(filter->RemoteHandle);
}

void ServeFilterChange(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  TFilter* filter = FilterOf(cursor, call.Int32());
  switch (call.Code()) {
    case REQUEST_DROPFILTER:
      cursor.DropFilter(filter);
      break;
    case REQUEST_ACTIVATEFILTER:
      cursor.ActivateFilter(filter);
      break;
    default:
      cursor.DeactivateFilter(filter);
      break;
  }
  call.AddCursorState(cursor);
}

const TLoopbackHandlers kFilterHandlers({
    {REQUEST_ADDEXPRFILTER, &ServeAddExpressionFilter},
    {REQUEST_ADDCALLBACKFILTER, &ServeAddCallbackFilter},
    {REQUEST_DROPFILTER, &ServeFilterChange},
    {REQUEST_ACTIVATEFILTER, &ServeFilterChange},
    {REQUEST_DEACTIVATEFILTER, &ServeFilterChange},
});

}  // namespace

}  // namespace lumora::testing
