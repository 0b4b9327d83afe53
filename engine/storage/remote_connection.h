#pragma once
// TRemoteConnection: the client side of a remote session's one connection
// to a database server. It builds requests and reads replies (the format:
// remote_protocol.h), sends and receives them in chunks, and carries out
// the handshake, reconnection, login, logout and the session parameters.
// A remote TDataSession owns one and hands its request operations to it.
//
// States and the calls that move between them:
//  1. Not connected: Connected false, SessionId 0.
//  2. Connect: the socket opens (Connected), and REQUEST_CONNECTPARAMS
//     gives SessionId and ServerVersion (30300 when the server sends
//     none). A failure leaves state 1.
//  3. Login: LoggedIn.
//  4. SendSessionParams, then any number of requests (Exchange).
//  5. A failed send or receive closes the connection: Connected false,
//     while SessionId, LoggedIn and the settings stay. The next request
//     (CheckConnected), or the single retry inside Exchange, reconnects
//     with REQUEST_RECONNECT under the same SessionId, without a login.
//  6. Logout: LoggedIn false, disconnected.
//
// One request at a time: the request and reply buffers belong to the
// connection, and a request runs to its final reply before the next one is
// built. No lock; the session serves one thread at a time.
//
// Security: the protocol is fixed and servers speak it as it is, so the
// user name, the login password and table passwords travel in clear text
// over an unauthenticated TCP connection. The connection never puts a
// password into a trace text or an error, and zeroes the request bytes
// after each request that carried one.
//
// Untrusted input: a reply's total length is checked against MaxMessageSize
// before its buffer is allocated, the decompressed size against the same
// cap, and every value against the end of the reply and the room of its
// reader (15002).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/storage/remote_protocol.h"
#include "engine/storage/session_settings.h"
#include "platform/net/client_socket.h"

namespace molvex {

// Asked for the login: the user name and password (each at most 255
// bytes, longer answers are cut) may be filled in; true to try them, false
// to give up the login.
using TLoginCallback = std::function<bool(std::string& user, std::string& password)>;
// Receives the trace texts of the connection when RemoteTrace is set.
using TTraceCallback = std::function<void(std::string_view text)>;
// Makes the socket of each connect and reconnect (tests hand in sockets
// that count reads or fail a send).
using TSocketFactory = std::function<std::unique_ptr<lumora::net::TClientSocket>()>;

class TRemoteConnection {
 public:
  TRemoteConnection();
  // Disconnects (without a logout) and zeroes the password.
  ~TRemoteConnection();
  TRemoteConnection(const TRemoteConnection&) = delete;
  TRemoteConnection& operator=(const TRemoteConnection&) = delete;

  // --- Settings, set before Connect ------------------------------------------
  std::string RemoteHost;                  // host name; used when set
  std::string RemoteAddress = "127.0.0.1"; // numeric address otherwise
  std::int32_t RemotePort = 12005;         // used when RemoteService is empty
  std::string RemoteService;               // service name; used when set
  std::string RemoteUser;
  std::string RemotePassword;              // never traced, logged or shown
  bool RemoteTrace = false;
  // Seconds: the wait for room to send, and the period of the wait for a
  // reply, which has no overall limit while the connection stays open.
  // 0 counts as 1.
  std::uint32_t RemoteTimeout = 300;
  bool CompressionOff = true;
  // The largest reply accepted, header included, received and
  // decompressed.
  std::uint32_t MaxMessageSize = kDefaultMaxMessageSize;

  // --- State --------------------------------------------------------------
  std::int32_t SessionId = 0;
  std::int64_t ServerVersion = 0;
  bool Connected = false;
  bool LoggedIn = false;
  // The handshake runs: messages go uncompressed.
  bool Handshaking = false;

  // --- Building a request ---------------------------------------------------
  void SetRequestCode(std::uint16_t code) { request_.SetCode(code); }
  std::uint16_t GetRequestCode() const { return request_.Code(); }
  void InitRequest() { request_.Init(); }
  // One value: a 4-byte length and the bytes. A request that would pass
  // the 32-bit total length raises 11299.
  void AddRequestParam(const void* data, std::uint32_t length);
  void AddRequestText(std::string_view text);
  void AddRequestBool(bool value);
  void AddRequestByte(std::uint8_t value);
  void AddRequestWord(std::uint16_t value);
  void AddRequestInt32(std::int32_t value);
  void AddRequestInt64(std::int64_t value);
  // Compresses the payload unless CompressionOff or Handshaking, and writes
  // the header.
  void FinishRequest();

  // --- Sending and receiving ------------------------------------------------
  // Writes the finished request in chunks of at most 64 KiB. A failure
  // closes the connection and raises 11276.
  void SendRequest() { SendMessage(request_); }
  // The same for a message built elsewhere (a cursor's callback answers,
  // which must not overwrite the request they interrupt).
  void SendMessage(const TRemoteMessage& message);
  // Reads one whole reply, unpacks it and leaves the read position at its
  // first value. Transport failures and a total length outside 10 to
  // MaxMessageSize close the connection and raise 11276; a payload that
  // cannot be decompressed (or would pass the cap) closes it and raises
  // 15002.
  void ReceiveReply();
  // SendRequest and ReceiveReply; when either fails, one Reconnect and
  // both again, and a second failure passes on.
  //
  // The retry sends the same request bytes again. When the first attempt
  // reached the server before the connection broke, a request that is not
  // idempotent (an append, say) runs twice there: the protocol has no
  // request numbers to tell a repeat from a new request, and this is the
  // intended behaviour.
  void Exchange();

  // --- Reading a reply ------------------------------------------------------
  std::uint16_t GetReplyStatus() const { return reply_.Header.Code; }
  bool HasReplyParam() const { return reply_.HasParam(); }
  // The next value into target; a value past the end of the reply or
  // longer than capacity raises 15002.
  std::uint32_t ReadReplyParam(void* target, std::size_t capacity);
  // Numbers and flags: the value may be shorter than the type (it is
  // zero-extended) but not longer.
  bool ReadReplyBool();
  std::uint8_t ReadReplyByte();
  std::uint16_t ReadReplyWord();
  std::int32_t ReadReplyInt32();
  std::int64_t ReadReplyInt64();
  // The next value's bytes in place (15002 past the end).
  std::span<const std::uint8_t> ReadReplyBytes() { return reply_.ReadParamBytes(); }
  // A text of at most maxLength bytes (longer raises 15002).
  std::string ReadReplyText(std::size_t maxLength = 255);
  // A status other than 0 raises it, with the server name and the six
  // context texts that follow in the reply. Missing texts stay empty, so
  // a short error reply still reports the server's code.
  void CheckReplyStatus();
  // Reconnect when not connected.
  void CheckConnected();
  // RemoteHost, or RemoteAddress when that is empty.
  const std::string& GetServerName() const;

  // --- Connection -----------------------------------------------------------
  // Opens the socket (11280 when it cannot be opened) and runs the
  // handshake. Nothing when connected.
  void Connect();
  // Opens the socket again and resumes SessionId with REQUEST_RECONNECT;
  // the request being built or sent is kept. Nothing when connected.
  void Reconnect();
  void Disconnect();
  void SendConnectParams();
  void SendReconnect();
  // Up to three tries; see the algorithm beside the definition. Raises
  // 11287 at the third rejection, or lumora::EAbort (no message) when the
  // login is declined.
  void Login();
  // Sends REQUEST_LOGOUT (no reply), with one reconnect and repeat, then
  // disconnects. Nothing when not connected.
  void Logout();
  // The session's settings as REQUEST_SESSIONPARAMS (LockProtocol only for
  // servers of version 30400 and later).
  void SendSessionParams(const TSessionSettings& settings);
  // Whether to try a login: the credentials are both set, or the login
  // callback asked for them says so.
  bool AskLogin();
  // Whether messages go compressed now: not CompressionOff and not
  // Handshaking.
  bool Compressing() const { return !CompressionOff && !Handshaking; }
  // Hands a text to the trace callback; errors it raises are swallowed.
  void Trace(std::string_view text);
  void SetLoginCallback(TLoginCallback callback) { loginCallback_ = std::move(callback); }
  void SetTraceCallback(TTraceCallback callback) { traceCallback_ = std::move(callback); }
  void SetSocketFactory(TSocketFactory factory);

  // The text that tells the server who connects: the computer name
  // followed by the process id, at most 255 bytes.
  static std::string IdentityText();
  // The calling thread's id as sent in the handshake.
  static std::int32_t ThreadId();

  // The message buffers, for the cursor's requests and for tests.
  TRemoteMessage& Request() { return request_; }
  const TRemoteMessage& Reply() const { return reply_; }

 private:
  // Steps of Connect and Reconnect up to the handshake.
  void OpenSocket(std::string_view traceWord);
  // Opens the socket and runs one handshake request uncompressed.
  void Handshake(std::string_view traceWord, void (TRemoteConnection::*send)());
  // Closes the connection and raises code with the server name, keeping
  // the socket layer's error number for the error record.
  [[noreturn]] void Fail(std::uint16_t code);
  bool ReadReply(std::uint8_t* target, std::size_t length);
  void ReceiveReplyBody();
  int TimeoutMs() const;

  std::unique_ptr<lumora::net::TClientSocket> socket_;
  TSocketFactory socketFactory_;
  TRemoteMessage request_;
  TRemoteMessage reply_;
  TLoginCallback loginCallback_;
  TTraceCallback traceCallback_;
};

// Zeroes a text's bytes before emptying it (passwords).
void WipeText(std::string& text);

}  // namespace molvex
