/*
 * Serves one accepted connection. Run first reads a request through the parser under two
 * deadlines: the life deadline bounds every receive and send, and the header deadline also bounds
 * the head. It then passes the request to the server's hooks and processor, or falls back to
 * built-in file, folder and error answers. The server's events are told when the request line, the
 * full request, each answer and the bytes sent are known. Finish shuts, drains, unregisters and
 * closes, and runs once whether it is reached from Run or from the destructor.
 */
#include "webserver/tamba_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/data/text.h"
#include "webserver/builtin_answers.h"
#include "webserver/reason_text.h"
#include "webserver/tamba.h"
#include "webserver/tamba_processor.h"
#include "webserver/url_text.h"
#include "platform/sys/html_escape.h"

namespace lumora::web {

namespace {

using Clock = std::chrono::steady_clock;

// After the answer, input is read and dropped for at most this long.
constexpr auto kDrainAfterAnswer = std::chrono::seconds(1);

}  // namespace

// settings_ is declared before both deadlines and parser_, so it is already set when they read the
// limits. The connection registers with the server as soon as it exists.
TTambaThread::TTambaThread(TTamba& server, int fd, std::string remoteAddress,
                           std::shared_ptr<const TTambaSettings> settings, Clock::time_point accepted)
    : server_(server),
      socket_(fd),
      remoteAddress_(std::move(remoteAddress)),
      settings_(std::move(settings)),
      lifeDeadline_(accepted + settings_->LifeLimit()),
      headerDeadline_(accepted + settings_->HeaderLimit()),
      parser_(settings_->maxBodyBytes) {
  server_.ConnectionOpened(this);
}

// A connection that never ran still unregisters and closes; finished_ makes this a no-op after
// Run.
TTambaThread::~TTambaThread() { Finish(); }

const std::string& TTambaThread::DefaultFile() const { return settings_->defaultFile; }
const std::string& TTambaThread::ServerRoot() const { return settings_->serverRoot; }

int TTambaThread::OpenCount() const { return server_.OpenConnections(); }

// Exceptions thrown by events in the read or processing path end up here, and Finish runs in every
// case.
void TTambaThread::Run() {
  try {
    if (ReadRequest()) Process();
  } catch (...) {
    // An event that raised: the connection ends; the server goes on.
  }
  Finish();
}

// ServeFile passes more when file bytes will follow the head.
bool TTambaThread::Send(std::string_view bytes, bool more) {
  return socket_.SendAll(bytes.data(), bytes.size(), lifeDeadline_, more);
}

// Loops until the parser holds a complete request or has refused it. Receives wait on the earlier
// of the two deadlines while the head is unfinished, and only on the life deadline after that.
bool TTambaThread::ReadRequest() {
  char buffer[8192];
  bool requestAnnounced = false;
  bool continueSent = false;
  while (parser_.Status() == TParseStatus::NeedMore) {
    const bool inHead = !parser_.HeadersComplete();
    const auto deadline = inHead ? std::min(lifeDeadline_, headerDeadline_) : lifeDeadline_;
    std::size_t got = 0;
    const auto result = socket_.Receive(buffer, sizeof buffer, deadline, got);
    // A 408 is sent only when the head was unfinished, the header deadline was the earlier one and
    // the life deadline has not passed.
    if (result == net::TReadResult::Timeout) {
      // The header deadline passed before the life deadline: the client is
      // told. At the life deadline the connection ends unanswered.
      if (inHead && headerDeadline_ < lifeDeadline_ && Clock::now() < lifeDeadline_) SendErrorPage(408);
      return false;
    }
    // A closed connection or a receive error ends the request with no answer.
    if (result != net::TReadResult::Data) return false;
    parser_.Feed(buffer, got);
    // OnRequest fires once, as soon as the request line is parsed, before any body arrives.
    if (!requestAnnounced && parser_.RequestLineSeen()) {
      requestAnnounced = true;
      if (server_.OnRequest) server_.OnRequest(OpenCount(), remoteAddress_, parser_.Path());
    }
    // The interim 100 is sent at most once, when the head is done, the body is still missing and
    // the client asked for it. A failed send ends the request.
    if (!continueSent && parser_.Status() == TParseStatus::NeedMore && parser_.HeadersComplete() &&
        parser_.ExpectsContinue()) {
      continueSent = true;
      if (!Send("HTTP/1.1 100 Continue\r\n\r\n")) return false;
    }
  }
  // A parser refusal is answered with the status the parser chose.
  if (parser_.Failed()) {
    SendErrorPage(parser_.ErrorStatus());
    return false;
  }
  // One extra slot is reserved because remote-address goes first, ahead of the client's headers.
  headers_.reserve(parser_.Headers().size() + 1);
  headers_.emplace_back("remote-address", remoteAddress_);
  headers_.insert(headers_.end(), parser_.Headers().begin(), parser_.Headers().end());
  if (server_.OnRequestDone) server_.OnRequestDone(OpenCount(), parser_.ReceivedBytes());
  return true;
}

// The root is made canonical per request and the decoded path is mapped against it. Exceptions
// from the processor become an answer, so OnAfterProcess still runs. Exceptions from
// OnBeforeProcess or OnAfterProcess go up to Run and end the connection.
void TTambaThread::Process() {
  canonicalRoot_ = CanonicalRoot(settings_->serverRoot);
  mapping_ = MapUrlPath(canonicalRoot_, parser_.Path(), settings_->defaultFile);

  if (server_.OnBeforeProcess) server_.OnBeforeProcess(server_, *this);
  std::string answer;
  bool handled = false;
  if (ITambaProcessor* processor = server_.Processor()) {
    try {
      handled = processor->Process(server_, *this, answer);
    } catch (const std::exception& e) {
      handled = true;
      answer = ExceptionAnswer(e.what(), settings_->legacyErrorStatus);
    } catch (...) {
      handled = true;
      answer = ExceptionAnswer("unknown exception", settings_->legacyErrorStatus);
    }
  }
  if (server_.OnAfterProcess) server_.OnAfterProcess(server_, *this);

  // A handled request with an empty answer sends nothing, because SendAnswer returns at once.
  if (handled) {
    SendAnswer(answer);
  } else {
    BuiltInAnswer();
  }
}

// OnResponseDone gets 0 when the send did not complete.
void TTambaThread::SendAnswer(const std::string& bytes) {
  if (bytes.empty()) return;
  if (server_.OnResponse) server_.OnResponse(OpenCount(), bytes);
  const bool sent = Send(bytes);
  if (server_.OnResponseDone) server_.OnResponseDone(OpenCount(), sent ? bytes.size() : 0);
}

// A request that carries a body is never served a file: a GET with Content-Length 5 gets 501. A
// HEAD gets a header without a body, including the 503 sent while the server is not serving.
void TTambaThread::BuiltInAnswer() {
  const std::string method = text::AsciiUpperCase(parser_.Method());
  const bool hasBody = parser_.ContentLength() > 0;
  if (!server_.Serving()) {
    SendErrorPage(503, method != "HEAD");
  } else if (!hasBody && (method == "GET" || method == "HEAD")) {
    const bool withBody = method == "GET";
    if (mapping_.status != 0) {
      SendErrorPage(mapping_.status, withBody);
    } else if (mapping_.isFolder) {
      ServeFolder(withBody);
    } else {
      ServeFile(withBody);
    }
  } else if (method == "POST" && mapping_.status != 0) {
    SendErrorPage(mapping_.status);
  } else {
    // Any other method, and a POST that no action answered: at once,
    // rather than leaving the client waiting for the life deadline.
    SendErrorPage(501);
  }
}

// With legacyErrorStatus the status line says 200, but status_ and the page body keep the real
// code. A 404 is sent as 200 with the 404 body.
void TTambaThread::SendErrorPage(int code, bool withBody) {
  status_ = code;
  std::string page = StatusHead(settings_->legacyErrorStatus ? 200 : code, server_.ServerName(), std::time(nullptr));
  page += "\r\n";
  if (withBody) page += ErrorPageBody(code, settings_->footerAddress);
  SendAnswer(page);
}

// When directory listing is off, a folder is refused with 403.
void TTambaThread::ServeFolder(bool withBody) {
  if (!settings_->directoryListing) {
    SendErrorPage(403, withBody);
    return;
  }
  TListingOptions options;
  options.mask = settings_->directoryMask;
  options.staticExtensions = settings_->staticExtensions;
  options.canonicalRoot = canonicalRoot_;
  options.footerAddress = settings_->footerAddress;
  options.formatSettings = settings_->formatSettings;
  status_ = 200;
  std::string page = StatusHead(200, server_.ServerName(), std::time(nullptr)) + "\r\n";
  if (withBody) page += DirectoryListingBody(mapping_.target, parser_.Path(), options);
  SendAnswer(page);
}

// The extension must appear in the allow-list exactly as FileExtension returns it; a path with no
// extension is always refused.
void TTambaThread::ServeFile(bool withBody) {
  // Only the static allow-list is ever served: settings files, private
  // lists and programs in the root stay unread.
  const std::string extension = FileExtension(mapping_.target);
  const auto& allowed = settings_->staticExtensions;
  if (extension.empty() || std::find(allowed.begin(), allowed.end(), extension) == allowed.end()) {
    SendErrorPage(403, withBody);
    return;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO. The S_ISREG check then refuses FIFOs,
  // folders and devices with 503, even when they carry an allowed extension.
  const int file = ::open(mapping_.target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info{};
  if (file < 0 || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (file >= 0) ::close(file);
    SendErrorPage(503, withBody);
    return;
  }
  std::string mimeType;
  // The event may choose the type; an empty result falls back to the built-in table.
  if (server_.OnGetMimeType) server_.OnGetMimeType(server_, extension, mimeType);
  if (mimeType.empty()) mimeType = MimeTypeOf(extension);

  status_ = 200;
  std::string head = StatusHead(200, server_.ServerName(), std::time(nullptr));
  if (!mimeType.empty()) head += "Content-type: " + mimeType + "\r\n";
  // Content-Length comes from fstat, so a HEAD reports the full size without sending any body.
  head += "Content-Length: " + std::to_string(info.st_size) + "\r\n";
  head += "Last-Modified: " + FormatHttpDate(info.st_mtime) + "\r\n\r\n";
  if (server_.OnResponse) server_.OnResponse(OpenCount(), head);
  std::uint64_t sent = 0;
  // sent counts the head plus the file bytes SendFile reports, and stays 0 when the head itself
  // failed.
  if (Send(head, withBody && info.st_size > 0)) {
    sent = head.size();
    std::uint64_t fileSent = 0;
    if (withBody) {
      socket_.SendFile(file, 0, static_cast<std::uint64_t>(info.st_size), lifeDeadline_, fileSent);
    }
    sent += fileSent;
  }
  ::close(file);
  if (server_.OnResponseDone) server_.OnResponseDone(OpenCount(), sent);
}

// Uses HTTP/1.0 with Connection: close. Content-Length counts the escaped body, so a message
// containing "<" is measured after it is expanded.
std::string ExceptionAnswer(std::string_view message, bool legacyErrorStatus) {
  const std::string body = "EXCEPTION: " + sys::EscapeHtml(message);
  return "HTTP/1.0 " + ReasonText(legacyErrorStatus ? 200 : 500) +
         "\r\nConnection: close\r\nContent-type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Shutting the write side first lets the client see the end of the answer. Draining stops after
// one second, or earlier at the life deadline.
void TTambaThread::Finish() {
  if (finished_) return;
  finished_ = true;
  socket_.ShutdownWrite();
  socket_.Drain(std::min(Clock::now() + kDrainAfterAnswer, lifeDeadline_));
  // Unregistered before the descriptor closes, so a server stop never
  // shuts a descriptor number that has been reused.
  server_.ConnectionClosed(this);
  socket_.Close();
}

}  // namespace lumora::web
