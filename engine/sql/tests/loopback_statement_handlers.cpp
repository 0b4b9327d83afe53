// The loopback server's statement handlers: REQUEST_CREATESTMT to
// REQUEST_FREESTMT run a local sql::TQueryStatement of the server session,
// and the statement's hooks call back to the client (password 11,
// progress 12, the next statement of a script 13). A SELECT's result
// cursor is lent to the session under a cursor id, so the client reads it
// through the cursor handlers. The values are laid out as
// engine/sql/remote_statement.cpp describes them.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/tests/loopback_engine_server.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_tree.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {

using namespace molvex;

namespace {

constexpr std::int64_t kVersionSelectStar = 30600;
constexpr std::int64_t kVersionInlineParameters = 30900;
constexpr std::int64_t kVersionParameterCount = 32800;

struct TServerStatement final : TLoopbackObject {
  std::unique_ptr<sql::TQueryStatement> Statement;
  // The id the master's result cursor is lent under (0: none).
  std::int32_t ResultId = 0;
  bool Running = false;
  // Parameters of request 78, for the next execute.
  std::vector<TFieldDesc> Descriptors;
  std::vector<std::uint8_t> Buffer;
  std::vector<std::string> BlobValues;

  ~TServerStatement() override {
    if (ResultId != 0 && TLoopbackCall::Current() != nullptr) TLoopbackCall::Current()->ForgetCursor(ResultId);
  }
};

std::vector<std::uint8_t> Byte(std::uint8_t value) { return {value}; }

std::vector<std::uint8_t> Int32(std::int32_t value) {
  std::vector<std::uint8_t> bytes(4);
  PutLE32(bytes.data(), static_cast<std::uint32_t>(value));
  return bytes;
}

[[noreturn]] void Damaged() { RaiseEngineError(MOLVEX_UNCOMPRESS, "loopback"); }

TServerStatement& StatementOf(TLoopbackCall& call) {
  auto* statement = dynamic_cast<TServerStatement*>(&call.Object(call.Int32()));
  if (statement == nullptr) Damaged();
  return *statement;
}

// The master's result cursor lent anew: the queries that held the old one
// may be gone already, so the old id is forgotten without a look at it.
void LendResult(TLoopbackCall& call, TServerStatement& s) {
  if (s.ResultId != 0) call.ForgetCursor(s.ResultId);
  s.ResultId = 0;
  sql::TDataQuery* master = s.Statement->MasterQuery();
  if (s.Statement->Kind == sql::skSelect && master != nullptr && master->ResultDataCursor != nullptr) {
    s.ResultId = call.LendCursor(master->ResultDataCursor);
  }
}

void AddResult(TLoopbackCall& call, TServerStatement& s) {
  sql::TQueryStatement& statement = *s.Statement;
  TDataCursor& cursor = call.Cursor(s.ResultId);
  const bool live = statement.LiveResultA;
  const std::int64_t version = call.ServerVersion();
  // A live result is the source table's cursor in the statement's own
  // database: the client opens it there.
  if (version >= kVersionSelectStar && live) call.AddText(statement.Database()->DatabaseName());
  call.AddInt32(s.ResultId);
  call.AddText(cursor.TableName);
  call.AddBool(cursor.Exclusive);
  call.AddBool(cursor.InMemory);
  call.AddBool(cursor.Temporary);
  call.AddBool(true);
  call.AddBool(cursor.QuerySource);
  call.AddOpenReply(cursor, true);
  if (!live || (version >= kVersionSelectStar && statement.SelectStar)) return;
  call.AddWord(static_cast<std::uint16_t>(cursor.FieldDescs.size()));
  std::uint8_t image[kFieldDescSize];
  for (std::size_t i = 0; i < cursor.FieldDescs.size(); ++i) {
    const TFieldDesc& desc = cursor.FieldDescs[i];
    desc.Store(image);
    call.Add(image, kFieldDescSize);
    if (version < kServerVersionReadOnlyFlag || !desc.Calculated()) continue;
    std::vector<std::uint8_t> tree;
    const TExpToken* expression = cursor.FieldExpression(static_cast<std::uint16_t>(i + 1));
    const std::int32_t length =
        expression != nullptr ? WriteExpressionTree(const_cast<TExpToken*>(expression), tree) : 0;
    call.AddInt32(length);
    call.Add(tree.data(), static_cast<std::size_t>(length));
  }
}

void AddPrepared(TLoopbackCall& call, const sql::TQueryStatement& statement) {
  call.AddByte(statement.Kind);
  call.AddBool(statement.LiveResultA);
  call.AddBool(statement.LiveResultB);
  if (call.ServerVersion() >= kVersionSelectStar) call.AddBool(statement.SelectStar);
}

// The parameter block: the count, the descriptors, each slot, a BLOB's
// bytes after its slot. The slots go back to their offsets in a buffer of
// their own; a BLOB slot's index is made to name the value read here.
void ReadParameters(TLoopbackCall& call, TServerStatement& s) {
  const std::uint16_t count = call.Word();
  s.Descriptors.assign(count, TFieldDesc{});
  s.Buffer.clear();
  s.BlobValues.clear();
  for (TFieldDesc& desc : s.Descriptors) {
    const std::span<const std::uint8_t> image = call.Next();
    if (image.size() != kFieldDescSize) Damaged();
    desc.Load(image.data());
  }
  for (const TFieldDesc& desc : s.Descriptors) {
    const bool blob = desc.DataType() == dtBlob;
    const std::size_t size = (blob ? 8 : desc.PhysicalSize()) + 1;
    const std::span<const std::uint8_t> slot = call.Next();
    if (slot.size() != size) Damaged();
    const std::size_t at = desc.FieldOffset();
    if (s.Buffer.size() < at + size) s.Buffer.resize(at + size, 0);
    std::memcpy(s.Buffer.data() + at, slot.data(), size);
    if (blob && slot[0] != 0) {
      const std::span<const std::uint8_t> bytes = call.Next();
      if (bytes.size() != GetLE32(slot.data() + 1)) Damaged();
      PutLE32(s.Buffer.data() + at + 5, static_cast<std::uint32_t>(s.BlobValues.size()));
      s.BlobValues.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  }
}

void ServeCreate(TLoopbackCall& call) {
  TDataDirectory& database = call.Database(call.Int32());
  auto made = std::make_unique<TServerStatement>();
  TServerStatement* s = made.get();
  s->Statement = std::make_unique<sql::TQueryStatement>(&database);
  sql::TQueryStatement& statement = *s->Statement;
  statement.PasswordHook = [](TDataCursor*) {
    TLoopbackCall* current = TLoopbackCall::Current();
    if (current == nullptr) return false;
    const auto answer = current->StatementCallback(11, {}, 1);
    return !answer[0].empty() && answer[0][0] != 0;
  };
  statement.PreparedHook = [s](std::uint8_t, bool, bool, bool) {
    TLoopbackCall* current = TLoopbackCall::Current();
    if (current == nullptr) return;
    LendResult(*current, *s);
    if (!s->Running || !s->Statement->ScriptContinued) return;
    // The next statement of a script: the client learns its kind, and from
    // 30900 its result, before it runs.
    TLoopbackCall& call = *current;
    const sql::TQueryStatement& st = *s->Statement;
    std::vector<std::vector<std::uint8_t>> values = {Byte(st.Kind), Byte(st.LiveResultA), Byte(st.LiveResultB)};
    if (call.ServerVersion() >= kVersionSelectStar) values.push_back(Byte(st.SelectStar));
    if (st.Kind == sql::skSelect && call.ServerVersion() >= kVersionInlineParameters) {
      // The result's values follow the flags in the same message.
      const std::uint32_t mark = call.Reply().Position;
      AddResult(call, *s);
      for (auto& value : call.TakeReplyValues(mark)) values.push_back(std::move(value));
    }
    call.StatementCallback(13, values, 0);
  };
  call.AddInt32(call.AddObject(std::move(made)));
}

void ServePrepare(TLoopbackCall& call) {
  TServerStatement& s = StatementOf(call);
  const std::int32_t length = call.Int32();
  const std::string text = call.Text();
  if (length < 0 || static_cast<std::size_t>(length) != text.size()) Damaged();
  sql::TQueryStatement& statement = *s.Statement;
  statement.RequestLive = call.Bool();
  statement.SetMaximumRows(call.Int32());
  statement.Prepare(text);
  LendResult(call, s);
  AddPrepared(call, statement);
  if (call.ServerVersion() >= kVersionParameterCount) call.AddInt32(statement.ParameterCount());
  if (statement.Kind == sql::skSelect && call.ServerVersion() >= kVersionInlineParameters) AddResult(call, s);
}

void ServeSetParameters(TLoopbackCall& call) { ReadParameters(call, StatementOf(call)); }

void ServeExecute(TLoopbackCall& call) {
  TServerStatement& s = StatementOf(call);
  if (call.ServerVersion() >= kVersionInlineParameters) ReadParameters(call, s);
  sql::TQueryStatement& statement = *s.Statement;
  if (call.Bool()) {
    statement.ProgressHook = [](int percent, bool& abort) {
      TLoopbackCall* current = TLoopbackCall::Current();
      if (current == nullptr) return;
      const auto answer = current->StatementCallback(12, {Int32(percent), Byte(abort ? 1 : 0)}, 1);
      abort = !answer[0].empty() && answer[0][0] != 0;
    };
  } else {
    statement.ProgressHook = nullptr;
  }
  s.Running = true;
  try {
    statement.Run(s.Descriptors, s.Buffer, s.BlobValues);
  } catch (...) {
    s.Running = false;
    LendResult(call, s);
    throw;
  }
  s.Running = false;
  call.AddDouble(statement.Elapsed);
  call.AddInt32(statement.AffectedRows);
  if (statement.Kind != sql::skSelect) return;
  if (call.ServerVersion() >= kVersionInlineParameters) {
    call.AddCursorState(call.Cursor(s.ResultId));
  } else {
    AddResult(call, s);
  }
}

void ServeFree(TLoopbackCall& call) {
  const std::int32_t id = call.Int32();
  auto* s = dynamic_cast<TServerStatement*>(&call.Object(id));
  if (s == nullptr) Damaged();
  if (s->ResultId != 0) call.ForgetCursor(s->ResultId);
  s->ResultId = 0;
  call.FreeObject(id);
}

const TLoopbackHandlers kStatementHandlers({
    {REQUEST_CREATESTMT, &ServeCreate},
    {REQUEST_PREPARESTMT, &ServePrepare},
    {REQUEST_SETSTMTPARAMS, &ServeSetParameters},
    {REQUEST_EXECUTESTMT, &ServeExecute},
    {REQUEST_FREESTMT, &ServeFree},
});

}  // namespace

}  // namespace lumora::testing
