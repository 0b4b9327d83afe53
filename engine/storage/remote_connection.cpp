/*
 * Carries out the client side of a remote session over one socket. Requests are built into
 * request_ by the AddRequest helpers, closed by FinishRequest and written in chunks by
 * SendMessage; ReceiveReply reads a 4-byte length, then the rest of the message, and unpacks it
 * into reply_ for the ReadReply readers. Every transport failure goes through Fail, which closes
 * the socket before raising, so Exchange, Logout and CheckConnected can reconnect under the
 * SessionId that was kept. Connect and Reconnect share Handshake, which sends one request
 * uncompressed, and Login wipes its request bytes once they have been sent.
 */
#include "engine/storage/remote_connection.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "engine/support/os_wrappers.h"
#include "engine/support/utf8_text.h"
#include "platform/data/abort.h"

namespace molvex {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is used so that a change of wall-clock time cannot distort the timings in the
// traces.
long long ElapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads a number of up to size bytes, zero-extended.
std::uint64_t ReadNumber(TRemoteConnection& connection, std::size_t size) {
  // The zeroed 8-byte buffer is what zero-extends a short value: a 2-byte value 0x34 0x12 reads as
  // 0x1234, with the upper six bytes left at 0.
  std::uint8_t bytes[8] = {};
  connection.ReadReplyParam(bytes, size);
  return GetLE64(bytes);
}

}  // namespace

void WipeText(std::string& text) {
  // explicit_bzero is a write the compiler may not drop as a dead store, so the old bytes do not
  // linger in the string's buffer; clear then empties the string.
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
  text.clear();
}

TRemoteConnection::TRemoteConnection()
    : socketFactory_([] { return std::make_unique<lumora::net::TClientSocket>(); }) {}

TRemoteConnection::~TRemoteConnection() {
  // Disconnect runs first so that no socket outlives the object; then the password and the request
  // buffer, which may still hold a request that carried a password, are zeroed.
  Disconnect();
  WipeText(RemotePassword);
  request_.Wipe();
}

void TRemoteConnection::SetSocketFactory(TSocketFactory factory) {
  // An empty factory falls back to the default, so that OpenSocket always calls a function that
  // has a target.
  if (factory) {
    socketFactory_ = std::move(factory);
  } else {
    socketFactory_ = [] { return std::make_unique<lumora::net::TClientSocket>(); };
  }
}

std::string TRemoteConnection::IdentityText() {
  // ShortString cuts the computer name and process id to the short-string limit.
  return ShortString(ComputerNameText() + std::to_string(::getpid()));
}

std::int32_t TRemoteConnection::ThreadId() { return static_cast<std::int32_t>(::gettid()); }

const std::string& TRemoteConnection::GetServerName() const {
  return RemoteHost.empty() ? RemoteAddress : RemoteHost;
}

int TRemoteConnection::TimeoutMs() const {
  // Seconds to milliseconds: 0 becomes 1 s, which is 1000 ms. The value is widened to 64 bits
  // before multiplying, so 4294967295 s does not wrap, and it is then clamped to INT_MAX because
  // the socket calls take an int.
  const std::uint64_t ms = std::uint64_t{std::max<std::uint32_t>(RemoteTimeout, 1)} * 1000;
  return static_cast<int>(std::min<std::uint64_t>(ms, INT_MAX));
}

void TRemoteConnection::Fail(std::uint16_t code) {
  // The socket error number is read before Disconnect, because closing the socket may change it;
  // it is stored for the error record, and the raise never returns.
  const int socketError = lumora::net::SocketErrorNumber();
  Disconnect();
  SetLastSocketError(socketError);
  RaiseEngineError(code, GetServerName());
}

void TRemoteConnection::Trace(std::string_view text) {
  if (!traceCallback_) return;
  try {
    traceCallback_(text);
  } catch (...) {
    // A failing trace must not fail the request it describes.
  }
}

// --- Building a request ------------------------------------------------------

void TRemoteConnection::AddRequestParam(const void* data, std::uint32_t length) {
  // AddParam returns false when the value would pass the 32-bit total length.
  if (!request_.AddParam(data, length)) RaiseEngineError(MOLVEX_REMOTEINVREQUEST, GetServerName());
}

void TRemoteConnection::AddRequestText(std::string_view text) {
  // A string_view may be longer than 32 bits can count, so the check keeps the cast below from
  // cutting the length.
  if (text.size() > UINT32_MAX) RaiseEngineError(MOLVEX_REMOTEINVREQUEST, GetServerName());
  AddRequestParam(text.data(), static_cast<std::uint32_t>(text.size()));
}

void TRemoteConnection::AddRequestBool(bool value) { AddRequestByte(value ? 1 : 0); }

void TRemoteConnection::AddRequestByte(std::uint8_t value) { AddRequestParam(&value, 1); }

void TRemoteConnection::AddRequestWord(std::uint16_t value) {
  std::uint8_t bytes[2];
  // Numbers travel little-endian at a fixed width: bool and byte take 1 byte, word 2, Int32 4 and
  // Int64 8, each as one value with its own length prefix.
  PutLE16(bytes, value);
  AddRequestParam(bytes, sizeof bytes);
}

void TRemoteConnection::AddRequestInt32(std::int32_t value) {
  std::uint8_t bytes[4];
  PutLEInt32(bytes, value);
  AddRequestParam(bytes, sizeof bytes);
}

void TRemoteConnection::AddRequestInt64(std::int64_t value) {
  std::uint8_t bytes[8];
  PutLE64(bytes, static_cast<std::uint64_t>(value));
  AddRequestParam(bytes, sizeof bytes);
}

void TRemoteConnection::FinishRequest() {
  // Compressing is read when the request is finished, so a request finished while Handshaking is
  // set goes uncompressed.
  if (!request_.Finish(Compressing())) RaiseEngineError(MOLVEX_REMOTEINVREQUEST, GetServerName());
}

// --- Sending and receiving ----------------------------------------------------

void TRemoteConnection::SendMessage(const TRemoteMessage& message) {
  const Clock::time_point start = Clock::now();
  // The error number is reset so that Fail reports only an error from this send.
  lumora::net::SetSocketErrorNumber(0);
  const std::uint32_t total = message.Size();
  std::uint32_t sent = 0;
  while (Connected && sent < total) {
    // Each Send gets at most kMessageChunkSize bytes and a full TimeoutMs, so a 150 KiB message in
    // 64 KiB chunks takes at least three calls.
    const std::size_t piece = std::min<std::size_t>(total - sent, kMessageChunkSize);
    const std::ptrdiff_t n = socket_->Send(message.Data() + sent, piece, TimeoutMs());
    if (n <= 0) break;
    sent += static_cast<std::uint32_t>(n);
  }
  // A short count fails, including 0 when the connection was already closed; the trace follows
  // only a complete send, because Fail does not return.
  if (sent < total) Fail(MOLVEX_REMOTECOMMLOST);
  if (RemoteTrace) {
    Trace("Send request - Code: " + std::string(RequestName(message.Code())) + " Size: " + std::to_string(total) +
          " Total Time: " + std::to_string(ElapsedMs(start)) + " msecs");
  }
}

// Fills target with length bytes from the socket, waiting for each piece
// in periods of RemoteTimeout for as long as the connection stays open.
bool TRemoteConnection::ReadReply(std::uint8_t* target, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    if (!Connected) return false;
    const lumora::net::TWaitResult wait = socket_->WaitReadable(TimeoutMs());
    // A timeout only starts another wait, so a reply is awaited for as long as the connection
    // stays open; a failed wait, or a receive of 0 or fewer bytes, returns false for the caller to
    // Fail.
    if (wait == lumora::net::TWaitResult::Timeout) continue;
    if (wait == lumora::net::TWaitResult::Failed) return false;
    const std::size_t piece = std::min(length - got, kMessageChunkSize);
    const std::ptrdiff_t n = socket_->Receive(target + got, piece);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void TRemoteConnection::ReceiveReplyBody() {
  std::uint8_t lengthBytes[4];
  // The 4-byte length counts itself, so total - 4 bytes of the message are still to come.
  if (!ReadReply(lengthBytes, sizeof lengthBytes)) Fail(MOLVEX_REMOTECOMMLOST);
  const std::uint32_t total = GetLE32(lengthBytes);
  // The length comes from the peer: check it before allocating for it.
  if (total < kMessageHeaderSize || total > MaxMessageSize) Fail(MOLVEX_REMOTECOMMLOST);
  try {
    // A failed allocation is turned into a lost connection, which also closes the socket.
    SizeBuffer(total, kMessageBufferStep, reply_.Buffer);
  } catch (const EMolvexEngineError&) {
    Fail(MOLVEX_REMOTECOMMLOST);
  }
  // The length bytes already read go to the front of the buffer, so that Unpack sees the whole
  // message.
  std::copy(lengthBytes, lengthBytes + 4, reply_.Buffer.Data());
  // The header is reset before the read, so a read that fails leaves no status from the previous
  // reply behind.
  reply_.Header = TMessageHeader{};
  reply_.Position = 0;
  if (!ReadReply(reply_.Buffer.Data() + 4, total - 4)) Fail(MOLVEX_REMOTECOMMLOST);
  reply_.Header.TotalLength = total;
  try {
    reply_.Unpack(Compressing(), MaxMessageSize);
  } catch (const EMolvexEngineError& e) {
    // The header is cleared again so that GetReplyStatus does not report a half-unpacked status; a
    // decompression error keeps its code, and any other error becomes a lost connection.
    reply_.Header = TMessageHeader{};
    Fail(e.ErrorCode() == MOLVEX_UNCOMPRESS ? MOLVEX_UNCOMPRESS : MOLVEX_REMOTECOMMLOST);
  }
}

void TRemoteConnection::ReceiveReply() {
  const Clock::time_point start = Clock::now();
  lumora::net::SetSocketErrorNumber(0);
  ReceiveReplyBody();
  if (RemoteTrace) {
    Trace("Receive reply - Code: " + ErrorName(GetReplyStatus()) + " Size: " + std::to_string(reply_.Size()) +
          " Total Time: " + std::to_string(ElapsedMs(start)) + " msecs");
  }
}

void TRemoteConnection::Exchange() {
  try {
    SendRequest();
    ReceiveReply();
    return;
  } catch (const EMolvexEngineError&) {
    // Both steps closed the connection before raising.
  }
  // Reconnect keeps request_ intact, so the same finished request is sent again; a second failure
  // passes to the caller.
  Reconnect();
  SendRequest();
  ReceiveReply();
}

// --- Reading a reply -----------------------------------------------------------

std::uint32_t TRemoteConnection::ReadReplyParam(void* target, std::size_t capacity) {
  return reply_.ReadParam(target, capacity);
}

bool TRemoteConnection::ReadReplyBool() { return ReadNumber(*this, 1) != 0; }
std::uint8_t TRemoteConnection::ReadReplyByte() { return static_cast<std::uint8_t>(ReadNumber(*this, 1)); }
std::uint16_t TRemoteConnection::ReadReplyWord() { return static_cast<std::uint16_t>(ReadNumber(*this, 2)); }
std::int32_t TRemoteConnection::ReadReplyInt32() {
  // The cast goes through uint32 first, so 0xFFFFFFFF reads as -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadNumber(*this, 4)));
}
std::int64_t TRemoteConnection::ReadReplyInt64() { return static_cast<std::int64_t>(ReadNumber(*this, 8)); }

std::string TRemoteConnection::ReadReplyText(std::size_t maxLength) {
  // ReadParamBytes moves Position past the 4-byte length and the value's bytes.
  const std::span<const std::uint8_t> bytes = reply_.ReadParamBytes();
  if (bytes.size() > maxLength) {
    // Moves Position back by that amount, so that the value that is too long is still the next one
    // after the error.
    reply_.Position -= static_cast<std::uint32_t>(4 + bytes.size());
    RaiseEngineError(MOLVEX_UNCOMPRESS, GetServerName());
  }
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void TRemoteConnection::CheckReplyStatus() {
  const std::uint16_t status = GetReplyStatus();
  if (status == kReplyOk) return;
  // Up to six texts are read from the reply; the loop stops at the first one that cannot be read,
  // and the rest stay empty.
  std::string_view context[6];
  for (std::string_view& text : context) {
    std::span<const std::uint8_t> bytes;
    if (!reply_.TryReadParamBytes(bytes)) break;
    text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  RaiseEngineError(status, GetServerName(), context[0], context[1], context[2], context[3], context[4],
                   context[5]);
}

void TRemoteConnection::CheckConnected() {
  if (!Connected) Reconnect();
}

// --- Connection ---------------------------------------------------------------

void TRemoteConnection::OpenSocket(std::string_view traceWord) {
  const Clock::time_point start = Clock::now();
  lumora::net::SetSocketErrorNumber(0);
  // Each connect gets a new socket from the factory, and a null socket is treated like one that
  // cannot be opened.
  socket_ = socketFactory_();
  if (!socket_ || !socket_->Open(GetServerName(), RemoteService, RemotePort)) Fail(MOLVEX_REMOTECONNECT);
  // Connected is set only after the socket has opened, because Fail does not return.
  Connected = true;
  if (RemoteTrace) {
    const std::string what = RemoteService.empty() ? "port " + std::to_string(RemotePort) : "service " + RemoteService;
    Trace(std::string(traceWord) + " to " + what + " at host " + GetServerName() + " completed in " +
          std::to_string(ElapsedMs(start)) + " msecs");
  }
}

void TRemoteConnection::Handshake(std::string_view traceWord, void (TRemoteConnection::*send)()) {
  OpenSocket(traceWord);
  // Handshaking is cleared on every path, including an exception, so that later requests compress
  // again when CompressionOff is false.
  Handshaking = true;
  try {
    (this->*send)();
  } catch (...) {
    Handshaking = false;
    throw;
  }
  Handshaking = false;
}

void TRemoteConnection::Connect() {
  if (Connected) return;
  // Connect starts a new session: SessionId is set to 0 before the handshake, so a failed connect
  // leaves the state not connected.
  SessionId = 0;
  Handshake("Connection", &TRemoteConnection::SendConnectParams);
}

void TRemoteConnection::SendConnectParams() {
  SetRequestCode(REQUEST_CONNECTPARAMS);
  InitRequest();
  AddRequestInt64(kClientEngineVersion);
  AddRequestBool(CompressionOff);
  AddRequestText(IdentityText());
  AddRequestInt32(ThreadId());
  FinishRequest();
  SendRequest();
  ReceiveReply();
  const std::uint16_t status = GetReplyStatus();
  // The status is checked before the reply's values are read, because an error reply carries no
  // session.
  if (status != kReplyOk) {
    Disconnect();
    RaiseEngineError(status, GetServerName());
  }
  try {
    SessionId = ReadReplyInt32();
    // When fewer than 4 bytes are left, the reply carries no version, and kOldestServerVersion is
    // used instead.
    ServerVersion = reply_.Remaining() < 4 ? kOldestServerVersion : ReadReplyInt64();
  } catch (...) {
    // A handshake that cannot be read leaves no half-open session behind.
    SessionId = 0;
    Disconnect();
    throw;
  }
}

void TRemoteConnection::Reconnect() {
  if (Connected) return;
  // Unlike Connect, SessionId stays: the server resumes the session by it.
  Handshake("Re-connection", &TRemoteConnection::SendReconnect);
}

void TRemoteConnection::SendReconnect() {
  // The interrupted request waits in a spare buffer while the reconnect
  // request is built, and comes back whatever happens, so that the caller
  // can send it again.
  TRemoteMessage saved;
  // The swaps move the interrupted request out without copying it; the destructor of TRestore
  // swaps it back on every way out, a throw included.
  saved.Buffer.Swap(request_.Buffer);
  std::swap(saved.Header, request_.Header);
  std::swap(saved.Position, request_.Position);
  struct TRestore {
    TRemoteMessage& request;
    TRemoteMessage& saved;
    ~TRestore() {
      request.Buffer.Swap(saved.Buffer);
      std::swap(request.Header, saved.Header);
      std::swap(request.Position, saved.Position);
    }
  } restore{request_, saved};

  SetRequestCode(REQUEST_RECONNECT);
  InitRequest();
  AddRequestInt64(kClientEngineVersion);
  // SessionId follows the version, so that the server resumes that session rather than opening a
  // new one.
  AddRequestInt32(SessionId);
  AddRequestBool(CompressionOff);
  AddRequestText(IdentityText());
  AddRequestInt32(ThreadId());
  FinishRequest();
  SendRequest();
  ReceiveReply();
  const std::uint16_t status = GetReplyStatus();
  if (status != kReplyOk) {
    Disconnect();
    RaiseEngineError(status, GetServerName());
  }
}

void TRemoteConnection::Disconnect() {
  // Disconnect can be called again: with no socket it only clears Connected.
  if (socket_) socket_->Close();
  socket_.reset();
  Connected = false;
}

bool TRemoteConnection::AskLogin() {
  // When both credentials are set, they are tried without asking.
  if (!RemoteUser.empty() && !RemotePassword.empty()) return true;
  if (!loginCallback_) return false;
  const bool goOn = loginCallback_(RemoteUser, RemotePassword);
  // Answers longer than the short-string limit are cut; a long password is copied cut, and the old
  // buffer is wiped before it is replaced.
  if (RemoteUser.size() > kShortStringMax) RemoteUser = ShortString(RemoteUser);
  if (RemotePassword.size() > kShortStringMax) {
    std::string cut = ShortString(RemotePassword);
    WipeText(RemotePassword);
    RemotePassword = std::move(cut);
  }
  return goOn;
}

// Login:
//  1. While a login is to be tried (AskLogin: the credentials are set, or
//     the login callback fills them in), send REQUEST_LOGIN with the user
//     name and password, without the reconnect of Exchange.
//  2. Status 0: LoggedIn.
//  3. 11287 (rejected): both credentials are emptied and counted; the
//     third rejection disconnects and raises 11287.
//  4. Any other status disconnects and raises it with the user name.
//  5. A login that is not tried (no credentials and no callback, or the
//     callback declines) disconnects and aborts without a message.
void TRemoteConnection::Login() {
  int failures = 0;
  while (AskLogin()) {
    SetRequestCode(REQUEST_LOGIN);
    InitRequest();
    AddRequestText(RemoteUser);
    AddRequestText(RemotePassword);
    FinishRequest();
    try {
      // The request that holds the password is wiped whether the send succeeds or throws.
      SendRequest();
    } catch (...) {
      request_.Wipe();
      throw;
    }
    request_.Wipe();
    ReceiveReply();
    const std::uint16_t status = GetReplyStatus();
    if (status == kReplyOk) {
      LoggedIn = true;
      return;
    }
    if (status == MOLVEX_REMOTEINVLOGIN) {
      WipeText(RemoteUser);
      WipeText(RemotePassword);
      if (++failures <= 2) continue;
      Disconnect();
      RaiseEngineError(MOLVEX_REMOTEINVLOGIN, GetServerName(), RemoteUser);
    }
    const std::string user = RemoteUser;
    Disconnect();
    RaiseEngineError(status, GetServerName(), user);
  }
  // Reached when AskLogin declines; lumora::Abort ends the login without a message.
  Disconnect();
  lumora::Abort();
}

void TRemoteConnection::Logout() {
  if (!Connected) return;
  SetRequestCode(REQUEST_LOGOUT);
  InitRequest();
  FinishRequest();
  try {
    // No reply is read for the logout. If the send fails, it reconnects once and sends again; a
    // second failure passes on before LoggedIn is cleared.
    SendRequest();
  } catch (const EMolvexEngineError&) {
    Reconnect();
    SendRequest();
  }
  LoggedIn = false;
  Disconnect();
}

void TRemoteConnection::SendSessionParams(const TSessionSettings& settings) {
  // Reconnects first if an earlier request left the connection closed.
  CheckConnected();
  SetRequestCode(REQUEST_SESSIONPARAMS);
  InitRequest();
  AddRequestBool(settings.ForceBufferFlush);
  AddRequestBool(settings.StrictChangeDetection);
  AddRequestByte(settings.LockRetryCount);
  AddRequestWord(settings.LockWaitTime);
  // ServerVersion from the handshake decides the layout: older servers get the request without the
  // LockProtocol byte.
  if (ServerVersion >= kServerVersionLockProtocol) AddRequestByte(settings.LockProtocol);
  AddRequestWord(settings.ProgressSteps);
  FinishRequest();
  Exchange();
  CheckReplyStatus();
}

}  // namespace molvex
