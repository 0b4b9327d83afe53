#pragma once
// TTambaThread: one connection, served by a worker of the server's pool
// from accept to close. Handlers (the events and the processor) see it.
//
// Life of a connection:
//   1. accepted: the settings are copied; the life deadline is the accept
//      time plus the life limit (Timeout seconds, 100 s below 6), and the
//      header deadline the accept time plus HeaderTimeout.
//   2. reading: bytes go to the request parser until it has a complete
//      request or refuses it (the refusal's error page, then close). At the
//      header deadline with the headers unfinished: the 408 page. At the
//      life deadline: closed unanswered.
//   3. processing: the path is mapped, OnBeforeProcess, the processor,
//      OnAfterProcess; without an answer from the processor, the built-in
//      answer.
//   4. sending: every send ends at the life deadline.
//   5. closing: the sending side is shut, input is drained for at most a
//      second (so a client still sending sees the answer, not a reset),
//      and the connection is closed.
// Every wait ends at the life deadline, so no connection outlives it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/listen_socket.h"
#include "webserver/path_mapping.h"
#include "webserver/request_parser.h"

namespace lumora::web {

class TTamba;
struct TTambaSettings;

class TTambaThread {
 public:
  TTambaThread(TTamba& server, int fd, std::string remoteAddress, std::shared_ptr<const TTambaSettings> settings,
               std::chrono::steady_clock::time_point accepted);
  ~TTambaThread();
  TTambaThread(const TTambaThread&) = delete;
  TTambaThread& operator=(const TTambaThread&) = delete;

  // Serves the connection to its end (on the calling worker).
  void Run();

  TTamba& Server() { return server_; }
  net::TConnectionSocket& Socket() { return socket_; }
  const std::string& DefaultFile() const;
  const std::string& ServerRoot() const;
  const TTambaSettings& Settings() const { return *settings_; }
  const std::string& RemoteAddress() const { return remoteAddress_; }
  // The parsed request: method, decoded path, raw query, version, body.
  const THttpRequestParser& Request() const { return parser_; }
  // The header list: "remote-address" with the peer's address first, then
  // the client's headers (lower-case names) in the order they came.
  const THeaderList& Headers() const { return headers_; }
  const std::string& Body() const { return parser_.Body(); }
  const TPathMapping& Mapping() const { return mapping_; }
  // The canonical path of the web root (empty when it names no folder).
  const std::string& RootPath() const { return canonicalRoot_; }
  const std::string& TranslatedPath() const { return mapping_.translatedPath; }
  // The status the built-in answer wrote (0: none yet).
  int Status() const { return status_; }
  // The end of this connection's life: every wait ends here.
  net::TDeadline Deadline() const { return lifeDeadline_; }
  // A text slot the application may use for the request (its status text).
  std::string StatusText;

  // Sends bytes on the connection within the life deadline; false when not
  // every byte went out.
  bool Send(std::string_view bytes, bool more = false);
  // Ends the connection from another thread (server stop).
  void Abort() { socket_.ShutdownBoth(); }

 private:
  bool ReadRequest();
  void Process();
  void BuiltInAnswer();
  void SendErrorPage(int code, bool withBody = true);
  void ServeFile(bool withBody);
  void ServeFolder(bool withBody);
  void SendAnswer(const std::string& bytes);
  void Finish();
  int OpenCount() const;

  TTamba& server_;
  net::TConnectionSocket socket_;
  std::string remoteAddress_;
  std::shared_ptr<const TTambaSettings> settings_;
  std::string canonicalRoot_;
  net::TDeadline lifeDeadline_;
  net::TDeadline headerDeadline_;
  THttpRequestParser parser_;
  THeaderList headers_;
  TPathMapping mapping_;
  int status_ = 0;
  bool finished_ = false;
};

// The answer to an exception that escaped the processor: "EXCEPTION: " and
// the message, HTML-escaped, with status 500 (200 with the legacy status).
std::string ExceptionAnswer(std::string_view message, bool legacyErrorStatus);

}  // namespace lumora::web
