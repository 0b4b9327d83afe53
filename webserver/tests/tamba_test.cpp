// The server over real loopback connections: built-in answers, limits,
// deadlines, the worker pool, the processor seam, events and activation.
#include "webserver/tamba.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"
#include "webserver/tamba_processor.h"
#include "webserver/tamba_thread.h"
#include "webserver/tests/http_client_helpers.h"

namespace lumora::web {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::BodyOf;
using testing::Exchange;
using testing::HeaderOf;
using testing::StatusOf;

// The tests run a TTamba on a loopback port chosen by the OS, over a temporary document root, and
// talk to it through real sockets with the client helpers, checking status lines, headers and
// bodies. SetUp writes the root's files and sets port 0; Start activates the server and only then
// reads back the port it bound, so every exchange must come after Start. UpdateSettings also
// changes a running server between requests. Tests whose callbacks capture locals stop the server
// before returning. kIndex is the default file's text, and its length is the expected
// Content-Length.
const std::string kIndex = "<html><body>index</body></html>\n";

class Tamba : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "root";
    // docs holds one file for the listing tests; Lumonet.ini sits in the root so a request for it
    // can be refused.
    fs::create_directories(root_ / "docs");
    std::ofstream(root_ / "index.htm") << kIndex;
    std::ofstream(root_ / "page.htm") << "page";
    std::ofstream(root_ / "Lumonet.ini") << "[Defaults]\n";
    std::ofstream(root_ / "docs" / "a.txt") << "text";
    server_.SetServerRoot(root_.string());
    // Port 0 lets the OS choose a free port; Start reads the real one back.
    server_.SetServerPort(0);
    server_.UpdateSettings([](TTambaSettings& s) { s.bindAddress = "127.0.0.1"; });
  }
  void Start() {
    server_.SetActive(true);
    port_ = server_.ServerPort();
  }
  std::string Get(const std::string& path) { return Exchange(port_, "GET " + path + " HTTP/1.0\r\n\r\n"); }

  lumora::testing::TempDir dir_;
  fs::path root_;
  TTamba server_;
  int port_ = 0;
};

TEST_F(Tamba, ServesTheDefaultFileWithItsHeaders) {
  Start();
  const std::string answer = Get("/");
  ASSERT_EQ(answer.substr(0, 17), "HTTP/1.0 200 OK\r\n");
  EXPECT_EQ(HeaderOf(answer, "Content-type"), "text/html");
  EXPECT_EQ(HeaderOf(answer, "Content-Length"), std::to_string(kIndex.size()));
  EXPECT_EQ(HeaderOf(answer, "Connection"), "close");
  // An HTTP date is 29 characters, as in "Sun, 06 Nov 1994 08:49:37 GMT", so from offset 25 only "
  // GMT" remains.
  EXPECT_EQ(HeaderOf(answer, "Date").substr(25), " GMT");
  EXPECT_NE(HeaderOf(answer, "Last-Modified"), "<none>");
  EXPECT_EQ(BodyOf(answer), kIndex);

  const std::string head = Exchange(port_, "HEAD /index.htm HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusOf(head), 200);
  EXPECT_EQ(HeaderOf(head, "Content-Length"), std::to_string(kIndex.size()));
  EXPECT_EQ(BodyOf(head), "");

  // Path segments after an existing file still serve that file.
  EXPECT_EQ(BodyOf(Get("/page.htm/extra/part")), "page");
  // Without a version the answer still comes once the header block ends.
  EXPECT_EQ(BodyOf(Exchange(port_, "GET /page.htm\r\n\r\n")), "page");
}

TEST_F(Tamba, ErrorPagesCarryTheirStatusOrTheLegacyOne) {
  struct Row {
    const char* request;
    int status;
  };
  // Each row pairs a request with the status its error page names: a missing file or folder 404,
  // PUT or POST on an existing file 501, a path climbing out of the root or the ini file 403, an
  // encoded NUL 400.
  const Row rows[] = {
      {"GET /missing/sub/file.htm HTTP/1.0\r\n\r\n", 404},
      {"PUT /index.htm HTTP/1.0\r\nContent-Length: 1\r\n\r\nx", 501},
      {"POST /index.htm HTTP/1.0\r\nContent-Length: 3\r\n\r\na=1", 501},
      {"POST /nothing.htm HTTP/1.0\r\nContent-Length: 3\r\n\r\na=1", 404},
      {"GET /docs/ HTTP/1.0\r\n\r\n", 403},  // no listing
      {"GET /Lumonet.ini HTTP/1.0\r\n\r\n", 403},
      {"GET /../index.htm HTTP/1.0\r\n\r\n", 403},
      {"GET /%00 HTTP/1.0\r\n\r\n", 400},
  };
  server_.SetDirectoryListing(false);
  Start();
  // With legacyErrorStatus the status line says 200 while the body still names the real code, so
  // the body is checked in both modes.
  for (const bool legacy : {false, true}) {
    server_.UpdateSettings([&](TTambaSettings& s) { s.legacyErrorStatus = legacy; });
    for (const Row& row : rows) {
      SCOPED_TRACE(row.request);
      const std::string answer = Exchange(port_, row.request);
      EXPECT_EQ(StatusOf(answer), legacy ? 200 : row.status);
      EXPECT_NE(BodyOf(answer).find("ERROR : " + std::to_string(row.status)), std::string::npos) << answer;
    }
  }
}

TEST_F(Tamba, ListsAFolderWhenAsked) {
  server_.SetDirectoryListing(true);
  Start();
  const std::string answer = Get("/docs/");
  EXPECT_EQ(StatusOf(answer), 200);
  // The link joins the folder's URL path and the file name.
  EXPECT_NE(answer.find("<a href=\"/docs/a.txt\">a.txt</a>"), std::string::npos) << answer;
}

TEST_F(Tamba, OversizedAndMalformedRequestsAreRefused) {
  Start();
  // A request line of 9000 bytes gets 400, while a header line as long gets 431.
  EXPECT_EQ(StatusOf(Get("/" + std::string(9000, 'a'))), 400);
  EXPECT_EQ(StatusOf(Exchange(port_, "GET / HTTP/1.0\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n")), 431);
  // A negative Content-Length is malformed, 400; chunked transfer is not supported, 501.
  EXPECT_EQ(StatusOf(Exchange(port_, "POST / HTTP/1.0\r\nContent-Length: -1\r\n\r\n")), 400);
  EXPECT_EQ(StatusOf(Exchange(port_, "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n")), 501);

  // 413 comes as soon as the headers end, before any body byte is sent.
  const int fd = testing::Connect(port_);
  ASSERT_TRUE(testing::SendRaw(fd, "POST /up HTTP/1.0\r\nContent-Length: 999999999999\r\n\r\n"));
  // The bounded wait ends the test if the server waited for a body instead of answering.
  const std::string answer = testing::ReadToClose(fd, 3000);
  ::close(fd);
  EXPECT_EQ(StatusOf(answer), 413);
}

TEST_F(Tamba, AClientStillSendingSeesTheRefusalNotAReset) {
  server_.UpdateSettings([](TTambaSettings& s) { s.maxBodyBytes = 1000; });
  Start();
  const int fd = testing::Connect(port_);
  // The whole oversized body goes out with the headers.
  const std::string request = "POST /up HTTP/1.0\r\nContent-Length: 200000\r\n\r\n" + std::string(200000, 'x');
  testing::SendRaw(fd, request);
  const std::string answer = testing::ReadToClose(fd, 3000);
  ::close(fd);
  EXPECT_EQ(StatusOf(answer), 413);
}

// Records what the worker thread exposes, answers /answer itself, throws for /raise and returns
// false for any other path so the built-in handling runs. The mutex is needed because Process runs
// on a worker thread while the test reads the fields.
class TRecordingProcessor : public ITambaProcessor {
 public:
  bool Process(TTamba&, TTambaThread& thread, std::string& answer) override {
    std::lock_guard<std::mutex> guard(lock);
    const std::string& path = thread.Request().Path();
    headers = thread.Headers();
    translated = thread.TranslatedPath();
    body = thread.Body();
    if (path == "/raise") throw std::runtime_error("bad <input>");
    if (path != "/answer") return false;
    // The answer is written raw, so the processor supplies the whole response, status line
    // included.
    answer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
    return true;
  }
  std::mutex lock;
  THeaderList headers;
  std::string translated;
  std::string body;
};

TEST_F(Tamba, ProcessorSeamAndEventsInOrder) {
  TRecordingProcessor processor;
  server_.SetProcessor(&processor);
  std::mutex lock;
  std::vector<std::string> events;
  auto note = [&](std::string e) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(std::move(e));
  };
  server_.OnRequest = [&](int open, const std::string& remote, const std::string& path) {
    note("request " + std::to_string(open) + " " + remote + " " + path);
  };
  server_.OnRequestDone = [&](int open, std::uint64_t n) { note("request-done " + std::to_string(n)); };
  server_.OnBeforeProcess = [&](TTamba&, TTambaThread&) { note("before"); };
  server_.OnAfterProcess = [&](TTamba&, TTambaThread&) { note("after"); };
  server_.OnResponse = [&](int open, std::string_view bytes) { note("response " + std::to_string(bytes.size())); };
  server_.OnResponseDone = [&](int open, std::uint64_t n) { note("response-done " + std::to_string(n)); };
  Start();

  const std::string request = "GET /answer HTTP/1.0\r\nRemote-Address: 6.6.6.6\r\nX-A: b\r\n\r\n";
  EXPECT_EQ(Exchange(port_, request), "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
  {
    std::lock_guard<std::mutex> guard(lock);
    // OnRequest comes first with one open connection, the peer address and the path, then
    // OnRequestDone with the bytes read, the processor between before and after, then OnResponse
    // and OnResponseDone with the answer's 40 bytes: 17 for the status line, 19 for
    // Content-Length, 2 for the blank line and 2 for "ok".
    EXPECT_EQ(events, (std::vector<std::string>{"request 1 127.0.0.1 /answer",
                                                "request-done " + std::to_string(request.size()), "before",
                                                "after", "response 40", "response-done 40"}));
  }
  {
    std::lock_guard<std::mutex> guard(processor.lock);
    // Header names reach the processor lowercased, and remote-address carries the connection's
    // real peer.
    EXPECT_EQ(processor.headers,
              (THeaderList{{"remote-address", "127.0.0.1"}, {"x-a", "b"}}));  // the forged one is dropped
  }

  // Not handled: the built-in answer; the translated path is the walk's.
  EXPECT_EQ(BodyOf(Get("/page.htm/extra")), "page");
  {
    std::lock_guard<std::mutex> guard(processor.lock);
    // page.htm is the file found, and the rest of the path, /extra, is what TranslatedPath holds.
    EXPECT_EQ(processor.translated, "/extra");
  }

  const std::string raised = Get("/raise");
  EXPECT_EQ(StatusOf(raised), 500);
  // The exception text is HTML-escaped into a 500 body; with legacyErrorStatus the status line
  // becomes 200.
  EXPECT_EQ(BodyOf(raised), "EXCEPTION: bad &lt;input&gt;");
  server_.UpdateSettings([](TTambaSettings& s) { s.legacyErrorStatus = true; });
  EXPECT_EQ(StatusOf(Get("/raise")), 200);
  // The events refer to this test's locals: the workers end first.
  server_.Stop(0ms);
}

TEST_F(Tamba, ExpectContinueGetsAnInterimAnswer) {
  TRecordingProcessor processor;
  server_.SetProcessor(&processor);
  Start();
  const int fd = testing::Connect(port_);
  ASSERT_TRUE(testing::SendRaw(fd, "POST /answer HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
  char interim[25] = {};
  // Exactly 25 bytes, "HTTP/1.1 100 Continue" and a blank line; MSG_WAITALL makes recv wait for
  // all of them before the body is sent.
  ASSERT_EQ(::recv(fd, interim, sizeof interim, MSG_WAITALL), 25);
  EXPECT_EQ(std::string(interim, 25), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(testing::SendRaw(fd, "body"));
  EXPECT_EQ(BodyOf(testing::ReadToClose(fd)), "ok");
  ::close(fd);
  // Stopping first means the worker has finished with processor.body before it is read without the
  // lock.
  server_.Stop(0ms);
  EXPECT_EQ(processor.body, "body");
}

TEST_F(Tamba, OnGetMimeTypeIsAskedFirst) {
  // The extension comes without its dot; leaving mime unchanged falls back to the built-in type,
  // text/plain for txt.
  server_.OnGetMimeType = [](TTamba&, const std::string& extension, std::string& mime) {
    if (extension == "htm") mime = "application/xhtml+xml";
  };
  Start();
  EXPECT_EQ(HeaderOf(Get("/page.htm"), "Content-type"), "application/xhtml+xml");
  EXPECT_EQ(HeaderOf(Get("/docs/a.txt"), "Content-type"), "text/plain");
}

TEST_F(Tamba, InactiveServerAnswers503) {
  // Deactivating during the request makes that same request get 503.
  server_.OnBeforeProcess = [](TTamba& sender, TTambaThread&) { sender.SetActive(false); };
  Start();
  EXPECT_EQ(StatusOf(Get("/index.htm")), 503);
  EXPECT_FALSE(server_.Active());
}

TEST_F(Tamba, ASilentConnectionEndsUnansweredAtItsLifeDeadline) {
  server_.UpdateSettings([](TTambaSettings& s) { s.timeoutMs = 300; });
  Start();
  const int fd = testing::Connect(port_);
  const auto started = std::chrono::steady_clock::now();
  const std::string answer = testing::ReadToClose(fd, 5000);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ::close(fd);
  // Nothing at all is sent: the life deadline closes the connection unanswered, while the header
  // deadline answers 408.
  EXPECT_EQ(answer, "");
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 3000ms);
}

TEST_F(Tamba, ASlowHeaderGets408AtTheHeaderDeadline) {
  // timeoutMs is far above headerTimeoutMs, so the 408 can come only from the header deadline; the
  // header block below is left unfinished.
  server_.UpdateSettings([](TTambaSettings& s) {
    s.timeoutMs = 10000;
    s.headerTimeoutMs = 200;
  });
  Start();
  const int fd = testing::Connect(port_);
  ASSERT_TRUE(testing::SendRaw(fd, "GET / HTTP/1.0\r\nHost: x"));
  const auto started = std::chrono::steady_clock::now();
  const std::string answer = testing::ReadToClose(fd, 5000);
  ::close(fd);
  EXPECT_EQ(StatusOf(answer), 408);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3000ms);
}

TEST_F(Tamba, MaxThreadBoundsTheWorkersAndRefusesTheRest) {
  server_.SetMaxThread(2);
  server_.UpdateSettings([](TTambaSettings& s) { s.timeoutMs = 10000; });
  Start();
  // Two holders keep both workers reading.
  int holders[2];
  for (int& fd : holders) {
    fd = testing::Connect(port_);
    // A request line with no blank line keeps each connection reading headers and holds a worker.
    ASSERT_TRUE(testing::SendRaw(fd, "GET / HTTP/1.0\r\n"));
  }
  for (int i = 0; i < 200 && server_.OpenConnections() < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server_.OpenConnections(), 2);
  const auto started = std::chrono::steady_clock::now();
  // With both workers held, a third connection is refused with 503 at once, within 2000ms, rather
  // than queued.
  const std::string refused = Get("/index.htm");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2000ms);
  EXPECT_EQ(StatusOf(refused), 503);
  EXPECT_NE(refused.find("ERROR : 503 Service Unvailable"), std::string::npos);
  // The pool did not grow past the two set by SetMaxThread.
  EXPECT_EQ(server_.WorkerThreads(), 2);
  // The holders finish; their workers serve the next requests.
  for (const int fd : holders) {
    // The blank line completes each held request.
    testing::SendRaw(fd, "\r\n");
    EXPECT_EQ(StatusOf(testing::ReadToClose(fd)), 200);
    ::close(fd);
  }
  for (int i = 0; i < 200 && server_.OpenConnections() > 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(StatusOf(Get("/index.htm")), 200);
  // Workers are reused: still two after serving.
  EXPECT_EQ(server_.WorkerThreads(), 2);
}

TEST_F(Tamba, StopEndsHeldConnectionsAfterTheGrace) {
  server_.UpdateSettings([](TTambaSettings& s) { s.timeoutMs = 30000; });
  Start();
  const int fd = testing::Connect(port_);
  // Half a request line with a 30-second timeout, so only Stop's 100ms grace can end this
  // connection.
  ASSERT_TRUE(testing::SendRaw(fd, "GET / HT"));
  for (int i = 0; i < 200 && server_.OpenConnections() < 1; ++i) std::this_thread::sleep_for(5ms);
  const auto started = std::chrono::steady_clock::now();
  server_.Stop(100ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3000ms);
  EXPECT_EQ(server_.OpenConnections(), 0);
  EXPECT_EQ(server_.WorkerThreads(), 0);
  EXPECT_FALSE(server_.Active());
  // The held connection is closed with no answer, and the listener is gone, so a new connect
  // returns -1.
  EXPECT_EQ(testing::ReadToClose(fd, 2000), "");
  ::close(fd);
  EXPECT_EQ(testing::Connect(port_), -1);
}

TEST_F(Tamba, StopLetsAcceptedRequestsFinishWithinTheGrace) {
  Start();
  const int fd = testing::Connect(port_);
  ASSERT_TRUE(testing::SendRaw(fd, "GET /index.htm HTTP/1.0\r\n"));
  for (int i = 0; i < 200 && server_.OpenConnections() < 1; ++i) std::this_thread::sleep_for(5ms);
  const auto started = std::chrono::steady_clock::now();
  // Stop runs on another thread while the request is half sent; the request finished 50ms later
  // still gets its full answer, since the 5000ms grace has not run out, and Stop returns once it
  // is done.
  std::thread stopper([&] { server_.Stop(5000ms); });
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(testing::SendRaw(fd, "\r\n"));
  const std::string answer = testing::ReadToClose(fd);
  ::close(fd);
  stopper.join();
  EXPECT_EQ(StatusOf(answer), 200);
  EXPECT_EQ(BodyOf(answer), kIndex);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4000ms);
}

TEST_F(Tamba, ActivationErrorsPortChangesAndTheFallback) {
  Start();
  TTamba second;
  second.SetServerRoot(root_.string());
  second.UpdateSettings([](TTambaSettings& s) { s.bindAddress = "127.0.0.1"; });
  second.SetServerPort(port_);
  try {
    // A second server on the bound port fails with ETambaError and stays inactive.
    second.SetActive(true);
    FAIL() << "a second listener on the same port";
  } catch (const ETambaError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to activate listening on port [" + std::to_string(port_) + "]");
  }
  EXPECT_FALSE(second.Active());

  // ActivateWithFallback tries the next port and returns a message naming both ports.
  const std::string message = second.ActivateWithFallback();
  if (!second.Active()) GTEST_SKIP() << "the next port is taken on this machine";
  EXPECT_EQ(message, "Port  " + std::to_string(port_) + "  is not available, Lumonet server will use port  " +
                         std::to_string(port_ + 1) + "  instead.");
  EXPECT_EQ(second.ServerPort(), port_ + 1);
  EXPECT_EQ(StatusOf(Exchange(port_ + 1, "GET / HTTP/1.0\r\n\r\n")), 200);

  // A third finds both taken: the fallback fails too.
  TTamba third;
  third.UpdateSettings([](TTambaSettings& s) { s.bindAddress = "127.0.0.1"; });
  third.SetServerPort(port_);
  // With the port and the next one both taken, the fallback throws.
  EXPECT_THROW(third.ActivateWithFallback(), ETambaError);

  // An active server moves to a new port at once.
  second.Stop(0ms);
  // Changing the port of an active server rebinds it: the old port refuses connections and the
  // freed next port answers.
  server_.SetServerPort(port_ + 1);
  EXPECT_TRUE(server_.Active());
  EXPECT_EQ(StatusOf(Exchange(port_ + 1, "GET / HTTP/1.0\r\n\r\n")), 200);
  EXPECT_EQ(testing::Connect(port_), -1);
}

}  // namespace
}  // namespace lumora::web
