// TQueryStatement on a remote database: every step is a request to the
// database server, which parses and runs the statement itself.
//
// | step      | request                | values after the code             | reply values                      |
// |-----------|------------------------|-----------------------------------|-----------------------------------|
// | create    | REQUEST_CREATESTMT 76  | database handle (4)               | statement handle (4)              |
// | prepare   | REQUEST_PREPARESTMT 77 | handle (4), text length (4), text,| kind (1), live A (1), live B (1), |
// |           |                        | request live (1), max rows (4)    | select star (1, from 30600),      |
// |           |                        |                                   | parameter count (4, from 32800),  |
// |           |                        |                                   | a SELECT's result (from 30900)    |
// | parameters| REQUEST_SETSTMTPARAMS 78 | handle (4), parameter block     | none                              |
// | (< 30900, |                        |                                   |                                   |
// | when any) |                        |                                   |                                   |
// | execute   | REQUEST_EXECUTESTMT 79 | handle (4), parameter block (from | elapsed seconds (8, a double),    |
// |           |                        | 30900), progress wanted (1)       | affected rows (4); a SELECT's     |
// |           |                        |                                   | cursor state (from 30900) or its  |
// |           |                        |                                   | result (before)                   |
// | destroy   | REQUEST_FREESTMT 80    | handle (4)                        | none                              |
//
// The parameter block: the count (2), each 768-byte descriptor, then each
// parameter's slot as the value buffer holds it (null byte and value,
// size + 1 bytes; a BLOB's 8-byte slot of length and value-list index as
// it stands), a non-null BLOB's slot followed by the BLOB's bytes.
//
// A result: the result's name (a text, from 30600 and only for a live
// result; "Remote_Query" otherwise), the cursor's id and options
// (TDataCursor::ReadCursorInfo), the reply of its open, and for a live
// result the field descriptors, unless a server from 30600 on said select
// star: then the table's own fields are the result's, their names
// qualified here. The client's side is a cursor in a database named after
// the result, opened without a request.
//
// Server callbacks (status 11284, then a 2-byte code):
//  11 the password hook; its answer (1) in REQUEST_CALLBACKRESPONSE;
//  12 percent (4) and abort flag (1) to the progress hook; the abort flag
//     (1) goes back;
//  13 the next statement of a script: its kind, live flags A and B and
//     (from 30600) select star; the statement before it has run, so the
//     client's record of the transaction follows that one; from 30900 a
//     SELECT's result follows and is opened. No answer;
//  14 a number (4) for the notification hook. No answer;
//  any other code is passed over.
// Each callback is a message of its own from the server, so the loop
// reads one message per turn and ends with the first that is not a
// callback.
//
// Repeats: a request whose sending failed is sent again once after a
// reconnect. One that reached the server is sent again only when it can
// run twice without harm (create, prepare, parameters, free); an execute
// that was sent is never repeated, because an INSERT, UPDATE or DELETE
// must not run twice: its failure reaches the caller.
//
// Nothing here traces, logs or puts into an error the statement's text
// (it may hold a table password after ENCRYPTED WITH).

#include <climits>
#include <cstring>
#include <string>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

namespace {

// Server versions that change the statement requests.
constexpr std::int64_t kVersionSelectStar = 30600;
constexpr std::int64_t kVersionInlineParameters = 30900;
constexpr std::int64_t kVersionParameterCount = 32800;

enum TStatementCallback : std::uint16_t {
  scStatementPassword = 11,
  scStatementProgress = 12,
  scStatementPrepared = 13,
  scStatementNotify = 14,
};

[[noreturn]] void RaiseParameter(const TDataDirectory& database, std::size_t index, std::string_view problem) {
  RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, database.GetDatabaseName(), {}, {}, {},
                   "Parameter " + std::to_string(index + 1) + " " + std::string(problem));
}

}  // namespace

// --- Request steps ------------------------------------------------------------------

TRemoteConnection& TQueryStatement::Connection() {
  TDataSession& session = database_->Session();
  TRemoteConnection* connection = session.RequireLink().CursorConnection();
  if (connection == nullptr) RaiseEngineError(MOLVEX_REMOTECONNECT, session.ServerName());
  return *connection;
}

void TQueryStatement::BeginRequest(std::uint16_t code) {
  TRemoteConnection& connection = Connection();
  database_->Session().RequireLink().CheckConnected();
  connection.SetRequestCode(code);
  connection.InitRequest();
}

void TQueryStatement::CompleteRequest(bool repeatable) {
  TRemoteConnection& connection = Connection();
  connection.FinishRequest();
  // A hook may send requests of its own while it serves a callback (a
  // password added, say); the copy keeps this request's bytes for a
  // repeat.
  TRemoteMessage request;
  request.LoadRaw(connection.Request().Data(), connection.Request().Size());
  request.Header = connection.Request().Header;
  struct TWipe {
    TRemoteMessage& message;
    ~TWipe() { message.Wipe(); }
  } wipe{request};
  callbackFailed_ = false;
  bool sent = false;
  try {
    connection.SendMessage(request);
    sent = true;
    ReceiveFinalReply();
  } catch (const EMolvexEngineError&) {
    if (callbackFailed_ || (sent && !repeatable)) throw;
    database_->Session().RequireLink().CheckConnected();
    connection.SendMessage(request);
    ReceiveFinalReply();
  }
  connection.CheckReplyStatus();
}

void TQueryStatement::ReceiveFinalReply() {
  TRemoteConnection& connection = Connection();
  for (;;) {
    connection.ReceiveReply();
    if (connection.GetReplyStatus() != MOLVEX_REMOTECALLBACK) return;
    try {
      ServeCallback();
    } catch (...) {
      // A lost connection (sending an answer) may be repeated by the
      // caller. A hook or a value that failed leaves the server in the
      // middle of the request: only a new connection brings both sides in
      // step, and the request is not repeated.
      if (connection.Connected) {
        callbackFailed_ = true;
        connection.Disconnect();
      }
      throw;
    }
  }
}

void TQueryStatement::Answer(std::uint8_t value) {
  TRemoteConnection& connection = Connection();
  if (!answer_) answer_ = std::make_unique<TRemoteMessage>();
  answer_->SetCode(REQUEST_CALLBACKRESPONSE);
  answer_->Init();
  answer_->AddParam(&value, 1);
  if (!answer_->Finish(connection.Compressing())) RaiseEngineError(MOLVEX_REMOTEINVREQUEST, connection.GetServerName());
  connection.SendMessage(*answer_);
}

void TQueryStatement::ServeCallback() {
  TConnectionReplyValues reply(Connection());
  switch (reply.Word()) {
    case scStatementPassword:
      Answer(PasswordHook && PasswordHook(remoteCursor_.get()) ? 1 : 0);
      break;
    case scStatementProgress: {
      const int percent = reply.Int32();
      bool abort = reply.Bool();
      if (ProgressHook) ProgressHook(percent, abort);
      Answer(abort ? 1 : 0);
      break;
    }
    case scStatementPrepared: {
      const std::uint8_t ran = Kind;
      ReadPreparedValues(false);
      MirrorTransaction(ran);
      if (Kind == skSelect && database_->Session().ServerVersion() >= kVersionInlineParameters) {
        OpenRemoteResult();
      }
      if (PreparedHook) PreparedHook(Kind, SelectStar, LiveResultB, LiveResultA);
      break;
    }
    case scStatementNotify: {
      const std::int32_t value = reply.Int32();
      if (NotificationHook) NotificationHook(value);
      break;
    }
    default:
      break;
  }
}

void TQueryStatement::ReadPreparedValues(bool withParameterCount) {
  TConnectionReplyValues reply(Connection());
  const std::int64_t version = database_->Session().ServerVersion();
  const std::uint8_t kind = reply.Byte();
  if (kind > skCommit) reply.RaiseDamaged();
  const bool liveA = reply.Bool();
  const bool liveB = reply.Bool();
  const bool selectStar = version >= kVersionSelectStar ? reply.Bool() : false;
  if (withParameterCount && version >= kVersionParameterCount) {
    const std::int32_t count = reply.Int32();
    if (count < 0) reply.RaiseDamaged();
    RemoteParameterCount = count;
  }
  Kind = kind;
  LiveResultA = liveA;
  LiveResultB = liveB;
  SelectStar = selectStar;
}

// --- The remote result --------------------------------------------------------------

void TQueryStatement::OpenRemoteResult() {
  CloseRemoteResult();
  TRemoteConnection& connection = Connection();
  TConnectionReplyValues reply(connection);
  TDataSession& session = database_->Session();
  const std::int64_t version = session.ServerVersion();
  std::string name(kRemoteResultName);
  if (version >= kVersionSelectStar && LiveResultA) {
    std::string given = reply.Text(kShortStringMax);
    if (!given.empty()) name = std::move(given);
  }
  RemoteResultName = name;
  remoteDatabase_ = session.OpenDirectory(name, "", true);
  try {
    auto cursor = std::make_unique<TDataCursor>(remoteDatabase_, true);
    // The server owns the result cursor: the client's never frees or
    // closes it there, not even when reading its values fails.
    cursor->QueryResult = true;
    cursor->ReadCursorInfo();
    cursor->QueryResult = true;
    cursor->Open(true);
    if (LiveResultA) {
      if (version >= kVersionSelectStar && SelectStar) {
        cursor->QualifyFieldNames();
      } else {
        cursor->ReadFieldDescriptors();
      }
    }
    remoteCursor_ = std::move(cursor);
  } catch (...) {
    CloseRemoteResult();
    throw;
  }
}

void TQueryStatement::CloseRemoteResult() noexcept {
  remoteCursor_.reset();
  if (remoteDatabase_ != nullptr) {
    database_->Session().CloseDirectory(remoteDatabase_, true);
    remoteDatabase_ = nullptr;
  }
}

void TQueryStatement::MirrorTransaction(std::uint8_t kind) {
  TDataDirectory& database = *database_;
  switch (kind) {
    case skStartTransaction:
      if (!database.InTransaction()) database.StartTransaction(true);
      break;
    case skRollback:
      if (database.InTransaction()) database.Rollback(true);
      break;
    case skCommit:
      if (database.InTransaction()) database.Commit(true, true, true);
      break;
    default:
      break;
  }
}

// --- Create, prepare, run, free ---------------------------------------------------------

void TQueryStatement::CreateRemote() {
  RemoteResultName = kRemoteResultName;
  BeginRequest(REQUEST_CREATESTMT);
  Connection().AddRequestInt32(database_->RemoteHandle());
  CompleteRequest(true);
  RemoteHandle = TConnectionReplyValues(Connection()).Int32();
}

void TQueryStatement::PrepareRemote(std::string_view text) {
  if (text.size() > INT32_MAX) RaiseEngineError(MOLVEX_REMOTEINVREQUEST, database_->Session().ServerName());
  CloseRemoteResult();
  TRemoteConnection& connection = Connection();
  BeginRequest(REQUEST_PREPARESTMT);
  connection.AddRequestInt32(RemoteHandle);
  connection.AddRequestInt32(static_cast<std::int32_t>(text.size()));
  connection.AddRequestText(text);
  connection.AddRequestBool(RequestLive);
  connection.AddRequestInt32(MaximumRows);
  try {
    CompleteRequest(true);
  } catch (...) {
    connection.Request().Wipe();
    throw;
  }
  connection.Request().Wipe();
  ReadPreparedValues(true);
  preparedKind_ = Kind;
  preparedLiveA_ = LiveResultA;
  preparedLiveB_ = LiveResultB;
  preparedSelectStar_ = SelectStar;
  if (Kind == skSelect && database_->Session().ServerVersion() >= kVersionInlineParameters) OpenRemoteResult();
  if (PreparedHook) PreparedHook(Kind, SelectStar, LiveResultB, LiveResultA);
}

void TQueryStatement::AddParameterBlock(std::span<const TFieldDesc> descriptors,
                                        std::span<const std::uint8_t> buffer,
                                        std::span<const std::string> blobValues) {
  TRemoteConnection& connection = Connection();
  if (descriptors.size() > UINT16_MAX) RaiseParameter(*database_, UINT16_MAX, "is one too many");
  // Every slot is checked before anything is added, so a bad one leaves
  // no half-built block behind.
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    const TFieldDesc& desc = descriptors[i];
    const bool blob = desc.DataType() == dtBlob;
    const std::size_t size = blob ? 8 : desc.PhysicalSize();
    const std::size_t offset = desc.FieldOffset();
    if (offset + 1 + size > buffer.size()) RaiseParameter(*database_, i, "lies outside the value buffer");
    const std::uint8_t* slot = buffer.data() + offset;
    if (blob && slot[0] != 0) {
      const std::uint32_t length = GetLE32(slot + 1);
      const std::uint32_t index = GetLE32(slot + 5);
      if (index >= blobValues.size() || length > blobValues[index].size()) {
        RaiseParameter(*database_, i, "names no BLOB value");
      }
    }
  }
  connection.AddRequestWord(static_cast<std::uint16_t>(descriptors.size()));
  std::uint8_t image[kFieldDescSize];
  for (const TFieldDesc& desc : descriptors) {
    desc.Store(image);
    connection.AddRequestParam(image, kFieldDescSize);
  }
  for (const TFieldDesc& desc : descriptors) {
    const bool blob = desc.DataType() == dtBlob;
    const std::uint32_t size = blob ? 8 : desc.PhysicalSize();
    const std::uint8_t* slot = buffer.data() + desc.FieldOffset();
    connection.AddRequestParam(slot, size + 1);
    if (blob && slot[0] != 0) {
      const std::string& value = blobValues[GetLE32(slot + 5)];
      connection.AddRequestParam(value.data(), GetLE32(slot + 1));
    }
  }
}

TDataCursor* TQueryStatement::RunRemote(std::span<const TFieldDesc> descriptors, std::span<const std::uint8_t> buffer,
                                        std::span<const std::string> blobValues) {
  ScriptContinued = false;
  // The server runs a script from its first statement every time.
  Kind = preparedKind_;
  LiveResultA = preparedLiveA_;
  LiveResultB = preparedLiveB_;
  SelectStar = preparedSelectStar_;
  TRemoteConnection& connection = Connection();
  const std::int64_t version = database_->Session().ServerVersion();
  if (version < kVersionInlineParameters && !descriptors.empty()) {
    BeginRequest(REQUEST_SETSTMTPARAMS);
    connection.AddRequestInt32(RemoteHandle);
    AddParameterBlock(descriptors, buffer, blobValues);
    CompleteRequest(true);
  }
  BeginRequest(REQUEST_EXECUTESTMT);
  connection.AddRequestInt32(RemoteHandle);
  if (version >= kVersionInlineParameters) AddParameterBlock(descriptors, buffer, blobValues);
  connection.AddRequestBool(static_cast<bool>(ProgressHook));
  CompleteRequest(false);

  TConnectionReplyValues reply(connection);
  const double elapsed = reply.Double();
  const std::int32_t rows = reply.Int32();
  Elapsed = elapsed;
  AffectedRows = rows;
  TDataCursor* result = nullptr;
  if (Kind == skSelect) {
    if (version >= kVersionInlineParameters) {
      if (!remoteCursor_) reply.RaiseDamaged();
      remoteCursor_->ReadCursorState();
    } else {
      OpenRemoteResult();
    }
    result = remoteCursor_.get();
  }
  MirrorTransaction(Kind);
  return result;
}

void TQueryStatement::FreeRemote() noexcept {
  try {
    BeginRequest(REQUEST_FREESTMT);
    Connection().AddRequestInt32(RemoteHandle);
    CompleteRequest(true);
  } catch (...) {
    // The server frees its statements with the session.
  }
  CloseRemoteResult();
}

}  // namespace molvex::sql
