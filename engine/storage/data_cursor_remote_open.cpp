// TDataCursor, remote forms: the request steps of a cursor, create and
// destroy, open, close, clone, refresh, auto-increment suppression, the
// header of a closed table, the text-index parameters, and the readers of
// result cursors, the cursor state and the saved reply.
//
// | operation            | request                   | values after the id         | reply                          |
// |----------------------|---------------------------|-----------------------------|--------------------------------|
// | construction         | REQUEST_CREATECURSOR (14) | (no id) database handle (4) | new cursor id (4)              |
// | destruction          | REQUEST_FREECURSOR (18)   | -                           | -                              |
// | Open                 | REQUEST_OPENCURSOR (15)   | table name, Exclusive,      | table state (by version and    |
// |                      |                           | ReadOnly, InMemory (1 each) | counts), cursor state, index   |
// |                      |                           |                             | number (1)                     |
// | Close                | REQUEST_CLOSECURSOR (16)  | -                           | -                              |
// | Clone                | REQUEST_CLONECURSOR (17)  | state                       | new cursor id (4)              |
// | Refresh              | REQUEST_REFRESH (33)      | state                       | cursor state                   |
// | SetSuppressAutoInc   | REQUEST_SUPPRESSAUTOINC   | flag (1)                    | -                              |
// | GetDataHeader closed | REQUEST_GETDATAHEADER     | table name, InMemory (1)    | 127-byte header                |
// | LoadTextIndexParams  | REQUEST_TEXTINDEXPARAMS   | - (servers from 30400)      | word count (4), the words,     |
// |                      |                           |                             | space and include sets as text |

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/filter.h"
#include "engine/storage/remote_cursor.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/support/char_set.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_tree.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// A character set as a text holds each of its 256 members at most once.
constexpr std::size_t kCharSetTextMax = 256;

}  // namespace

// --- Request steps -----------------------------------------------------------------

TRemoteConnection& TDataCursor::RemoteConnection() {
  TDataSession& session = Directory->Session();
  TRemoteSessionLink* link = session.RemoteLink();
  TRemoteConnection* connection = link != nullptr ? link->CursorConnection() : nullptr;
  if (connection == nullptr) RaiseEngineError(MOLVEX_REMOTECONNECT, session.ServerName());
  if (!RemoteLink) {
    RemoteLink = std::make_unique<TRemoteCursorLink>(*connection, this);
    remoteReply_ = std::make_unique<TConnectionReplyValues>(*connection);
  }
  return *connection;
}

void TDataCursor::BeginRemoteRequest(std::uint16_t code, bool withId) {
  TRemoteConnection& connection = RemoteConnection();
  connection.CheckConnected();
  connection.SetRequestCode(code);
  connection.InitRequest();
  if (withId) connection.AddRequestInt32(RemoteCursorId);
}

void TDataCursor::AddRemoteState() {
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestParam(RemoteBookmark.data(), std::min<std::uint32_t>(GetBookmarkSize(), kKeyBufferSize));
  connection.AddRequestBool(Bof);
  connection.AddRequestBool(Eof);
}

void TDataCursor::CompleteRemoteRequest() {
  TRemoteConnection& connection = RemoteConnection();
  connection.FinishRequest();
  // The server calls back through the cursor's own callbacks; a callback
  // filter's record must be exactly the cursor's record.
  TRemoteCursorCallbacks& callbacks = RemoteLink->Callbacks;
  callbacks = {};
  callbacks.Password = PasswordCallback;
  for (const auto& filter : Filters) {
    if (filter && filter->Callback) {
      callbacks.Filter = filter->Callback;
      break;
    }
  }
  callbacks.VerifyProgress = RepairProgressCallback;
  callbacks.VerifyLog = RepairLogCallback;
  callbacks.IndexProgress = IndexProgressCallback;
  callbacks.CopyProgress = CopyProgressCallback;
  callbacks.OptimizeProgress = OptimizeProgressCallback;
  callbacks.RestructureProgress = RestructureProgressCallback;
  callbacks.DataLoss = DataLossCallback;
  RemoteLink->RecordSize = RecordSize;
  RemoteLink->Exchange();
  connection.CheckReplyStatus();
}

TReplyValues& TDataCursor::RemoteReply() {
  RemoteConnection();
  return *remoteReply_;
}

std::uint16_t TDataCursor::GetLastRequestCode() const { return RemoteLink ? RemoteLink->LastRequestCode() : 0; }

// --- Create and destroy ---------------------------------------------------------------

void TDataCursor::CreateRemote() {
  BeginRemoteRequest(REQUEST_CREATECURSOR, false);
  RemoteConnection().AddRequestInt32(Directory->RemoteHandle());
  CompleteRemoteRequest();
  RemoteCursorId = RemoteReply().Int32();
}

void TDataCursor::DestroyRemote() noexcept {
  if (QueryResult) return;
  try {
    BeginRemoteRequest(REQUEST_FREECURSOR);
    CompleteRemoteRequest();
  } catch (...) {
    // The server frees its cursors with the session; a lost connection
    // must not stop the client's clean-up.
  }
}

// --- Open and close --------------------------------------------------------------------

bool TDataCursor::OpenReplyHasTableState() const {
  const std::int64_t version = GetServerVersion();
  if (version >= kServerVersionCursorCounts) return !CountsAsTableUser() || Table->CursorCount() == 1;
  if (version >= kServerVersionOpenCounts) return Table->OpenCount() == 1;
  return true;
}

void TDataCursor::OpenRemote(bool alreadyOpenOnServer) {
  if (!alreadyOpenOnServer) {
    BeginRemoteRequest(REQUEST_OPENCURSOR);
    TRemoteConnection& connection = RemoteConnection();
    connection.AddRequestText(TableName);
    connection.AddRequestBool(Exclusive);
    connection.AddRequestBool(ReadOnly);
    connection.AddRequestBool(InMemory);
    CompleteRemoteRequest();
  }
  TReplyValues& reply = RemoteReply();
  if (OpenReplyHasTableState()) Table->LoadHeaderRemote(reply, GetServerVersion());
  if (Table->ReadOnly()) ReadOnly = true;
  ReadOnlyFiles = false;
  if (Table->ReadOnlyFile()) {
    ReadOnlyFiles = true;
    ReadOnly = true;
  }
  ReadCursorStateFrom(reply);
  const std::uint8_t index = reply.Byte();

  const TDataFile& data = Table->DataFile();
  TakeTableLayout(data);
  UseBitmap = false;
  RangeActive = false;
  IndexNumber = index;
  LoadIndexInfo();
  UseBitmap = IsPhysicalOrder();
}

void TDataCursor::CloseRemote() noexcept {
  if (!QueryResult) {
    try {
      BeginRemoteRequest(REQUEST_CLOSECURSOR);
      CompleteRemoteRequest();
    } catch (...) {
      // The client's side closes whatever the server answers.
    }
  }
  OpenBlobs.clear();
  Filters.clear();
  UseBitmap = false;
  RangeActive = false;
  SequenceNumber = 0;
  CurrentRecordNumber = 0;
  RemoteRecordCount = 0;
  RemoteBookmark.fill(0);
  Bof = false;
  Eof = false;
  SavedReply.clear();
  SavedReplyPosition = 0;
  SavedReplyLength = 0;
}

// --- Clone and refresh ------------------------------------------------------------------

std::unique_ptr<TDataCursor> TDataCursor::CloneRemote() {
  BeginRemoteRequest(REQUEST_CLONECURSOR);
  AddRemoteState();
  CompleteRemoteRequest();
  const std::int32_t id = RemoteReply().Int32();

  auto clone = std::make_unique<TDataCursor>(Directory, true);
  clone->RemoteCursorId = id;
  clone->TableName = TableName;
  clone->Exclusive = Exclusive;
  clone->ShareExclusive = Exclusive;
  clone->ReadOnly = ReadOnly;
  clone->InMemory = InMemory;
  clone->QueryResult = QueryResult;
  clone->QuerySource = QuerySource;
  // The server's clone is open: its open reply is the clone request's.
  clone->Open(true);
  return clone;
}

// --- Result cursors ----------------------------------------------------------------------

void TDataCursor::ReadCursorInfo() {
  TReplyValues& reply = RemoteReply();
  const std::int32_t id = reply.Int32();
  std::string name = reply.Text(kShortStringMax);
  const bool exclusive = reply.Bool();
  const bool inMemory = reply.Bool();
  const bool temporary = reply.Bool();
  const bool queryResult = reply.Bool();
  const bool querySource = reply.Bool();
  RemoteCursorId = id;
  TableName = ShortString(name);
  Exclusive = exclusive;
  InMemory = inMemory;
  Temporary = temporary;
  QueryResult = queryResult;
  QuerySource = querySource;
}

void TDataCursor::FreeRemoteExpressions() noexcept {
  for (TExpToken*& tree : remoteExpressions_) FreeExpressionTree(tree);
  remoteExpressions_.clear();
}

void TDataCursor::ReadFieldDescriptors() { ReadFieldDescriptors(RemoteReply()); }

void TDataCursor::ReadFieldDescriptors(TReplyValues& reply) {
  const std::uint16_t count = reply.Word();
  if (count > kMaxFields) reply.RaiseDamaged();
  const bool expressions = GetServerVersion() >= kServerVersionReadOnlyFlag;
  std::vector<TFieldDesc> descs(count);
  std::vector<TExpToken*> trees(count, nullptr);
  std::vector<std::uint8_t> image(kFieldDescSize);
  try {
    for (std::size_t i = 0; i < descs.size(); ++i) {
      reply.Read(image.data(), image.size());
      descs[i].Load(image.data());
      if (!expressions || !descs[i].Calculated()) continue;
      // The expression's length travels as a value of its own before the
      // tree; the tree's own reader checks every node.
      const std::int32_t length = reply.Int32();
      const std::span<const std::uint8_t> bytes = reply.Next();
      if (length < 0 || static_cast<std::size_t>(length) != bytes.size()) reply.RaiseDamaged();
      if (!bytes.empty() && ReadExpressionTree(bytes.data(), bytes.size(), trees[i]) != length) {
        reply.RaiseDamaged();
      }
    }
    std::vector<const TExpToken*> view(trees.begin(), trees.end());
    SetFieldDescriptors(descs, view);
  } catch (...) {
    for (TExpToken*& tree : trees) FreeExpressionTree(tree);
    throw;
  }
  // SetFieldDescriptors freed the trees of the view before.
  remoteExpressions_ = std::move(trees);
}

void TDataCursor::ReadCursorStateFrom(TReplyValues& reply, bool kept) {
  const std::int32_t sequence = reply.Int32();
  const std::int32_t recordNumber = reply.Int32();
  const std::int32_t count = reply.Int32();
  if (Table != nullptr) Table->LoadCountersRemote(reply, kept);
  std::array<std::uint8_t, kKeyBufferSize> bookmark{};
  reply.Read(bookmark.data(), bookmark.size());
  const bool bof = reply.Bool();
  const bool eof = reply.Bool();
  SequenceNumber = sequence;
  CurrentRecordNumber = recordNumber;
  RemoteRecordCount = count;
  RemoteBookmark = bookmark;
  Bof = bof;
  Eof = eof;
}

void TDataCursor::ReadCursorState() { ReadCursorStateFrom(RemoteReply()); }

void TDataCursor::ReadCursorState(TReplyValues& reply) { ReadCursorStateFrom(reply); }

// --- The saved reply ---------------------------------------------------------------------

void TDataCursor::SaveReply() {
  const TRemoteMessage& reply = RemoteConnection().Reply();
  const std::size_t length = reply.Size();
  if (SavedReply.size() < length) {
    // Grown in steps and kept, as the session's buffers are.
    const std::size_t steps = (length + kMessageBufferStep - 1) / kMessageBufferStep;
    SavedReply.resize(steps * kMessageBufferStep);
  }
  std::copy_n(reply.Data(), length, SavedReply.begin());
  std::copy_n(reply.Data(), kMessageHeaderSize, SavedReplyHeader.begin());
  SavedReplyLength = length;
  SavedReplyPosition = kMessageHeaderSize;
}

namespace {

TBufferReplyValues SavedValues(std::vector<std::uint8_t>& saved, std::size_t length, std::size_t& position,
                               std::string_view serverName) {
  return TBufferReplyValues(std::span<const std::uint8_t>(saved.data(), std::min(length, saved.size())), position,
                            serverName);
}

}  // namespace

std::uint32_t TDataCursor::ReadSavedReplyParam(void* target, std::size_t capacity) {
  TBufferReplyValues values =
      SavedValues(SavedReply, SavedReplyLength, SavedReplyPosition, Directory->Session().ServerName());
  return values.Read(target, capacity);
}

std::uint32_t TDataCursor::SkipSavedReplyParam() {
  TBufferReplyValues values =
      SavedValues(SavedReply, SavedReplyLength, SavedReplyPosition, Directory->Session().ServerName());
  return static_cast<std::uint32_t>(values.Next().size());
}

std::size_t TDataCursor::SavedReplyRemaining() const {
  return SavedReplyPosition >= SavedReplyLength ? 0 : SavedReplyLength - SavedReplyPosition;
}

void TDataCursor::ReadSavedCursorState() {
  TBufferReplyValues values =
      SavedValues(SavedReply, SavedReplyLength, SavedReplyPosition, Directory->Session().ServerName());
  ReadCursorStateFrom(values, true);
}

// --- Header of a closed table ------------------------------------------------------------

void TDataCursor::ReadClosedHeaderRemote(TDataHeader& header) {
  BeginRemoteRequest(REQUEST_GETDATAHEADER);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestText(TableName);
  connection.AddRequestBool(InMemory);
  CompleteRemoteRequest();
  TDataHeader received;
  RemoteReply().Read(received.Data(), kDataHeaderSize);
  header = received;
}

// --- Text-index parameters ---------------------------------------------------------------

void TDataCursor::LoadTextIndexParamsRemote() {
  TTextIndexParams params;
  params.StopWords.LanguageId = LanguageId;
  params.StopWords.SortId = SortId;
  params.StopWords.SetSorted(true);
  params.StopWords.SetDuplicates(TDuplicates::Ignore);
  if (GetServerVersion() < kServerVersionLockProtocol) {
    // Older servers keep no parameters of their own to ask for.
    params.SetDefaults();
  } else {
    BeginRemoteRequest(REQUEST_TEXTINDEXPARAMS);
    CompleteRemoteRequest();
    TReplyValues& reply = RemoteReply();
    const std::int32_t count = reply.Int32();
    // Each word is a value of at least its 4-byte length.
    if (count < 0 || static_cast<std::size_t>(count) > reply.Remaining() / 4) reply.RaiseDamaged();
    for (std::int32_t i = 0; i < count; ++i) params.StopWords.Add(reply.Text(kShortStringMax));
    params.SpaceChars = StringToCharSet(reply.Text(kCharSetTextMax));
    params.IncludeChars = StringToCharSet(reply.Text(kCharSetTextMax));
  }
  TextParams = std::move(params);
  TextParamsLoaded = true;
}

// --- Sending the text-index parameters ------------------------------------------------------

void TDataCursor::SendTextIndexParams(const TLanguageStringList* stopWords, const TCharSet& spaceChars,
                                      const TCharSet& includeChars) {
  TRemoteConnection& connection = RemoteConnection();
  if (stopWords == nullptr) {
    connection.AddRequestInt32(-1);
  } else {
    connection.AddRequestInt32(static_cast<std::int32_t>(stopWords->Count()));
    for (std::size_t i = 0; i < stopWords->Count(); ++i) connection.AddRequestText(stopWords->Strings(i));
  }
  connection.AddRequestText(CharSetToString(spaceChars));
  connection.AddRequestText(CharSetToString(includeChars));
}

}  // namespace molvex
