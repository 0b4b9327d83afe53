#pragma once
// TRemoteCursorLink: a remote cursor's side of the protocol. It sends the
// cursor's requests through the session's connection, remembers the header
// of the last one (the record-block reads compare its code), and serves
// the callbacks that the server makes in the middle of a request until the
// final reply arrives. The cursor owns one while its session is remote.
//
// A server callback is a reply with status 11284 whose first value is the
// callback's kind:
//
// | kind   | values                                    | served by                  | answer           |
// |--------|-------------------------------------------|----------------------------|------------------|
// | 0      | none                                      | Password                   | its result (1)   |
// | 1      | record (the cursor's record size), number | Filter (the first callback | its result (1);  |
// |        |                                           | filter)                    | 0 without one    |
// | 2, 9   | step text, percent                        | VerifyProgress,            | none             |
// |        |                                           | UpgradeProgress            |                  |
// | 3, 10  | message                                   | VerifyLog, UpgradeLog      | none             |
// | 4 - 7  | percent                                   | IndexProgress,             | none             |
// |        |                                           | CopyProgress,              |                  |
// |        |                                           | OptimizeProgress,          |                  |
// |        |                                           | RestructureProgress        |                  |
// | 8      | cause, context text, stop-asking flag,    | DataLoss                   | the two flags    |
// |        | continue flag                             |                            | (1 each)         |
// | 15, 16 | percent                                   | Progress15, Progress16     | none             |
//
// Other kinds are passed over. Without a callback filter, kind 1 answers 0
// without reading the values. An answer goes back as
// REQUEST_CALLBACKRESPONSE, without a reply of its own. A callback that is
// not set does nothing: the password request answers false, the data-loss
// question the flags as they came.
//
// The answers are built in a buffer of their own, so the request they
// interrupt stays intact: when the connection breaks in the middle, the
// single retry of Exchange sends that request again, not an answer.
//
// A callback that raises, or a callback whose values do not fit (a record
// that is not exactly the cursor's record size, a value past the end),
// leaves the server in the middle of its request: the link closes the
// connection (the next request reconnects) and lets the error pass, without
// the retry.

#include <array>
#include <cstdint>

#include "engine/storage/remote_connection.h"
#include "engine/support/engine_callbacks.h"

namespace molvex {

class TDataCursor;

struct TRemoteCursorCallbacks {
  TPasswordCallback Password;
  // The cursor's first callback filter; empty when it has none.
  TFilterCallback Filter;
  TVerifyProgressCallback VerifyProgress;
  TVerifyLogCallback VerifyLog;
  TIndexProgressCallback IndexProgress;
  TCopyProgressCallback CopyProgress;
  TOptimizeProgressCallback OptimizeProgress;
  TRestructureProgressCallback RestructureProgress;
  TDataLossCallback DataLoss;
  TVerifyProgressCallback UpgradeProgress;
  TVerifyLogCallback UpgradeLog;
  TProgressCallback Progress15;
  TProgressCallback Progress16;
};

// Callback kinds of a server callback reply.
enum TServerCallbackKind : std::uint32_t {
  scPassword = 0,
  scFilter = 1,
  scVerifyProgress = 2,
  scVerifyLog = 3,
  scIndexProgress = 4,
  scCopyProgress = 5,
  scOptimizeProgress = 6,
  scRestructureProgress = 7,
  scDataLoss = 8,
  scUpgradeProgress = 9,
  scUpgradeLog = 10,
  scProgress15 = 15,
  scProgress16 = 16,
};

// Whether a cursor keeps a request's header as its last request. The
// requests that leave the cursor's record-block reading undisturbed
// (clone, flushes, lock queries and unlocks, semaphores, the data header,
// auto-increment suppression, BLOBs, filters, callback answers, buffer
// loads and the text-index parameters) do not.
bool KeepsLastRequest(std::uint16_t code);

class TRemoteCursorLink {
 public:
  // cursor is what the callbacks are called with.
  TRemoteCursorLink(TRemoteConnection& connection, TDataCursor* cursor);

  TRemoteCursorCallbacks Callbacks;
  // The cursor's record size: a callback filter's record must be exactly
  // this long.
  std::uint32_t RecordSize = 0;

  // TDataCursor.SendRequest: the connection's request, then its header
  // kept as the last request unless KeepsLastRequest says otherwise.
  void SendRequest();
  // TDataCursor.ReceiveReply: receives replies, serving server callbacks,
  // until one is not a callback; its status (the caller checks it).
  std::uint16_t ReceiveReply();
  // TDataCursor.Exchange: SendRequest and ReceiveReply with the single
  // reconnect and repeat of TRemoteConnection::Exchange (and the same
  // caveat about requests that run twice).
  std::uint16_t Exchange();

  const std::array<std::uint8_t, kMessageHeaderSize>& LastRequest() const { return lastRequest_; }
  std::uint16_t LastRequestCode() const;

 private:
  void ServeCallback();
  void Answer(std::initializer_list<std::uint8_t> bytes);

  TRemoteConnection& connection_;
  TDataCursor* cursor_;
  std::array<std::uint8_t, kMessageHeaderSize> lastRequest_{};
  TRemoteMessage answer_;
  bool callbackFailed_ = false;
};

}  // namespace molvex
