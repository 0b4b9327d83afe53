/*
 * Drives one remote cursor's side of each request and reply. SendRequest sends the request the
 * connection has built and, when KeepsLastRequest allows, copies that request's header into
 * lastRequest_. ReceiveReply loops over incoming replies and hands each callback status to
 * ServeCallback, which reads the callback's values, calls the matching user callback and, for the
 * password, filter and data-loss kinds, sends an answer through Answer. Exchange wraps the two
 * with one reconnect and resend on an engine error, unless callbackFailed_ shows that the failure
 * came from serving a callback.
 */
#include "engine/storage/remote_cursor.h"

#include <algorithm>
#include <string>

#include "engine/support/engine_error.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// A text of a callback: cut to a short string, as the callbacks take it.
std::string CallbackText(TRemoteConnection& connection) {
  const std::span<const std::uint8_t> bytes = connection.ReadReplyBytes();
  return ShortString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int Percent(TRemoteConnection& connection) { return connection.ReadReplyInt32(); }

}  // namespace

// The listed cases and the three inclusive ranges give false and every other code gives true; for
// example REQUEST_LOCKSEMAPHORE (43) lies in 41 to 45 and gives false, while REQUEST_GETNEXTRECORD
// (26) gives true.
bool KeepsLastRequest(std::uint16_t code) {
  switch (code) {
    case REQUEST_CLONECURSOR:
    case REQUEST_FLUSHBUFFERS:
    case REQUEST_FLUSHOSBUFFERS:
    case REQUEST_TABLEISLOCKED:
    case REQUEST_RECORDISLOCKED:
    case REQUEST_CALLBACKRESPONSE:
    case REQUEST_TEXTINDEXPARAMS:
      return false;
    default:
      break;
  }
  // By the enum values the ranges are 41 to 45, 61 to 70 and 83 to 85, both ends included.
  const bool unlocksToHeader = code >= REQUEST_WRITEUNLOCKTABLE && code <= REQUEST_GETDATAHEADER;
  const bool blobsAndFilters = code >= REQUEST_SUPPRESSAUTOINC && code <= REQUEST_ADDCALLBACKFILTER;
  const bool bufferLoads = code >= REQUEST_BEGINBUFFERLOAD && code <= REQUEST_BEGINBUFFERSAVE;
  return !unlocksToHeader && !blobsAndFilters && !bufferLoads;
}

TRemoteCursorLink::TRemoteCursorLink(TRemoteConnection& connection, TDataCursor* cursor)
    : connection_(connection), cursor_(cursor) {}

std::uint16_t TRemoteCursorLink::LastRequestCode() const {
  // The code sits at header offset 4 as a little-endian 16-bit value, so byte 4 is the low half;
  // before any request has been kept the array is zero-initialised and this gives 0.
  return static_cast<std::uint16_t>(lastRequest_[4] | (lastRequest_[5] << 8));
}

void TRemoteCursorLink::SendRequest() {
  connection_.SendRequest();
  const TRemoteMessage& request = connection_.Request();
  // Only the header bytes are kept, not the values, read from the request buffer after it was sent
  // and so already finished.
  if (KeepsLastRequest(request.Code())) std::copy_n(request.Data(), kMessageHeaderSize, lastRequest_.begin());
}

void TRemoteCursorLink::Answer(std::initializer_list<std::uint8_t> bytes) {
  // SetCode may come before Init because Init leaves Header.Code alone; each byte then becomes a
  // one-byte value of its own, so a data-loss answer carries two values.
  answer_.SetCode(REQUEST_CALLBACKRESPONSE);
  answer_.Init();
  for (std::uint8_t b : bytes) answer_.AddParam(&b, 1);
  // The answer is compressed exactly when the connection compresses, the same as the requests.
  answer_.Finish(connection_.Compressing());
  connection_.SendMessage(answer_);
}

void TRemoteCursorLink::ServeCallback() {
  TRemoteConnection& c = connection_;
  const TRemoteCursorCallbacks& k = Callbacks;
  const auto percentTo = [&](const TProgressCallback& callback) {
    const int percent = Percent(c);
    if (callback) callback(cursor_, percent);
  };
  const auto stepTo = [&](const TVerifyProgressCallback& callback) {
    const std::string step = CallbackText(c);
    const int percent = Percent(c);
    if (callback) callback(cursor_, step, percent);
  };
  const auto messageTo = [&](const TVerifyLogCallback& callback) {
    const std::string message = CallbackText(c);
    if (callback) callback(cursor_, message);
  };

  // The kind is read as a signed value and reinterpreted, so a negative one matches no case and
  // falls to default.
  const std::uint32_t kind = static_cast<std::uint32_t>(c.ReadReplyInt32());
  switch (kind) {
    case scPassword:
      Answer({static_cast<std::uint8_t>(k.Password && k.Password(cursor_) ? 1 : 0)});
      break;
    case scFilter: {
      if (!k.Filter) {
        // The record and the number are left unread in the reply; nothing else is read from it
        // afterwards.
        Answer({0});
        break;
      }
      const std::span<const std::uint8_t> record = c.ReadReplyBytes();
      // A wrong length raises inside ServeCallback, so ReceiveReply closes the connection and
      // Exchange does not retry.
      if (record.size() != RecordSize) RaiseEngineError(MOLVEX_UNCOMPRESS, c.GetServerName());
      const auto number = static_cast<std::uint32_t>(c.ReadReplyInt32());
      Answer({static_cast<std::uint8_t>(k.Filter(cursor_, record.data(), number) ? 1 : 0)});
      break;
    }
    case scVerifyProgress:
      stepTo(k.VerifyProgress);
      break;
    case scUpgradeProgress:
      stepTo(k.UpgradeProgress);
      break;
    case scVerifyLog:
      messageTo(k.VerifyLog);
      break;
    case scUpgradeLog:
      messageTo(k.UpgradeLog);
      break;
    case scIndexProgress:
      percentTo(k.IndexProgress);
      break;
    case scCopyProgress:
      percentTo(k.CopyProgress);
      break;
    case scOptimizeProgress:
      percentTo(k.OptimizeProgress);
      break;
    case scRestructureProgress:
      percentTo(k.RestructureProgress);
      break;
    case scProgress15:
      percentTo(k.Progress15);
      break;
    case scProgress16:
      percentTo(k.Progress16);
      break;
    case scDataLoss: {
      const int cause = c.ReadReplyInt32();
      const std::string context = CallbackText(c);
      // The flags arrive with the server's values, and whatever they hold after the callback is
      // answered, so without DataLoss the server gets its own values back.
      bool stopAsking = c.ReadReplyBool();
      bool goOn = c.ReadReplyBool();
      if (k.DataLoss) k.DataLoss(cursor_, cause, stopAsking, goOn, context);
      Answer({static_cast<std::uint8_t>(stopAsking ? 1 : 0), static_cast<std::uint8_t>(goOn ? 1 : 0)});
      break;
    }
    // Unknown kinds read nothing more and send no answer.
    default:
      break;
  }
}

std::uint16_t TRemoteCursorLink::ReceiveReply() {
  // Reset on each call, so Exchange sees only whether this receive failed in a callback.
  callbackFailed_ = false;
  for (;;) {
    connection_.ReceiveReply();
    const std::uint16_t status = connection_.GetReplyStatus();
    // Success and error statuses alike end the loop; only the caller decides what an error status
    // means.
    if (status != MOLVEX_REMOTECALLBACK) return status;
    try {
      ServeCallback();
    } catch (...) {
      // A lost connection (sending the answer) is Exchange's to retry. A
      // callback or its values failed otherwise: the server is in the
      // middle of the request and may wait for an answer, and only a new
      // connection brings both sides in step again.
      if (connection_.Connected) {
        callbackFailed_ = true;
        connection_.Disconnect();
      }
      throw;
    }
  }
}

std::uint16_t TRemoteCursorLink::Exchange() {
  try {
    SendRequest();
    return ReceiveReply();
  } catch (const EMolvexEngineError&) {
    // A failed callback is not retried; any other engine error falls through to the reconnect
    // below, and exceptions of other types leave Exchange untouched.
    if (callbackFailed_) throw;
  }
  // The retry has no catch, so a second failure of either step propagates to the caller.
  connection_.Reconnect();
  SendRequest();
  return ReceiveReply();
}

}  // namespace molvex
