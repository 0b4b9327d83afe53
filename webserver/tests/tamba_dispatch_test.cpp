// Action items and the dispatch: names, paths and the default item as
// items are edited; which handlers a path reaches and in what order; and
// the answers through a running server (handled, not handled, a handler
// that raises, a header value refused, a malformed upload).
#include "webserver/tamba_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "testing/temp_dir.h"
#include "webserver/http_errors.h"
#include "webserver/tamba.h"
#include "webserver/tamba_request.h"
#include "webserver/tamba_response.h"
#include "webserver/tests/http_client_helpers.h"

namespace lumora::web {
namespace {

using testing::BodyOf;
using testing::Exchange;
using testing::HeaderOf;
using testing::StatusOf;

// Add names an item "TambaActionItem" plus the first number no other item holds. Names are
// compared without case, both for free numbers and for duplicates.
TEST(tamba_dispatch, ItemNamesPathsAndTheDefault) {
  TTambaActionItems items;
  TTambaActionItem& a = items.Add();
  TTambaActionItem& b = items.Add();
  EXPECT_EQ(a.Name(), "TambaActionItem1");
  EXPECT_EQ(b.Name(), "TambaActionItem2");
  EXPECT_TRUE(a.Enabled());
  EXPECT_FALSE(a.Default());

  a.SetName("tambaactionitem3");
  // Number 1 is free again once `a` is renamed, so the new item takes it rather than 3.
  EXPECT_EQ(items.Add().Name(), "TambaActionItem1");  // the first free number
  // Renaming to a case variant of the item's own name keeps the stored spelling and does not count
  // as a duplicate.
  a.SetName("TAMBAACTIONITEM3");  // the same name in other case: unchanged
  EXPECT_EQ(a.Name(), "tambaactionitem3");
  // A name taken by another item without regard to case raises std::runtime_error with this exact
  // message and leaves b's name as it was.
  try {
    b.SetName("TambaActionItem3");
    FAIL() << "a duplicate name was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error: Duplicate Action Name");
  }
  EXPECT_EQ(b.Name(), "TambaActionItem2");

  // Stored paths gain a leading slash, backslashes become slashes, and an empty path becomes "/".
  const std::pair<const char*, const char*> paths[] = {
      {"ln_fld", "/ln_fld"}, {"\\a\\b", "/a/b"}, {"/x", "/x"}, {"", "/"}};
  for (const auto& [given, stored] : paths) {
    a.SetPathInfo(given);
    EXPECT_EQ(a.PathInfo(), stored) << given;
  }
  a.SetPathInfo("/Search");
  a.SetPathInfo("/SEARCH");  // equal without case: kept as it was
  EXPECT_EQ(a.PathInfo(), "/Search");

  // At most one default: making b the default clears a's flag.
  a.SetDefault(true);
  b.SetDefault(true);
  EXPECT_FALSE(a.Default());
  EXPECT_TRUE(b.Default());
}

// Items, a path, and the handlers called in order.
TEST(tamba_dispatch, WhichHandlersAPathReaches) {
  // `handles` is the value the item's handler writes into `handled`; `calls` lists item indices in
  // the order their handlers ran.
  struct ItemSpec {
    const char* path;
    bool enabled;
    bool isDefault;
    bool handles;
  };
  struct Row {
    const char* name;
    std::vector<ItemSpec> items;
    const char* path;
    std::vector<int> calls;
    bool handled;
  };
  // A "/" item matches every path as a prefix, so as the default it runs once as a match and, when
  // nothing handled the request, once more as the fallback. Item paths must be prefixes of the
  // request path, compared without case. Disabled items are skipped as matches but still run as
  // the default. Dispatch stops at the first handler that sets `handled`.
  const Row rows[] = {
      {"a / default before /ln_fld_edit", {{"/", true, true, false}, {"/ln_fld_edit", true, false, true}},
       "/ln_fld_edit", {0, 1}, true},
      {"an unhandled path calls a / default twice", {{"/", true, true, false}, {"/ln_fld_edit", true, false, true}},
       "/other", {0, 0}, false},
      {"prefixes match without case", {{"/ln_search_adv", true, false, true}}, "/LN_SEARCH_ADVANCED", {0}, true},
      {"a longer item path does not match", {{"/ln_search_adv", true, false, true}}, "/ln_search", {}, false},
      {"a disabled match is skipped", {{"/a", false, false, true}, {"/a", true, false, true}}, "/a", {1}, true},
      {"a disabled default is still called", {{"/a", true, false, false}, {"/zzz", false, true, true}}, "/a",
       {0, 1}, true},
      {"the first that handles wins", {{"/a", true, false, true}, {"/a", true, false, true}}, "/a/b", {0}, true},
      {"no items", {}, "/a", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TTambaActionItems items;
    std::vector<int> calls;
    for (std::size_t i = 0; i < row.items.size(); ++i) {
      TTambaActionItem& item = items.Add();
      item.SetPathInfo(row.items[i].path);
      item.SetEnabled(row.items[i].enabled);
      item.SetDefault(row.items[i].isDefault);
      const bool handles = row.items[i].handles;
      // `i` and `handles` are copied into the handler; `calls` is captured by reference and
      // outlives each Dispatch within its row.
      item.OnAction = [&calls, i, handles](TTambaActionItem&, TTambaRequest&, TTambaResponse&, bool& handled) {
        calls.push_back(static_cast<int>(i));
        handled = handles;
      };
    }
    THttpRequestParser parsed;
    parsed.Feed(std::string("GET ") + row.path + " HTTP/1.0\r\n\r\n");
    // The second argument is the peer address that RemoteAddr reports.
    TTambaRequest request(parsed, "127.0.0.1");
    TTambaResponse response(request);
    EXPECT_EQ(items.Dispatch(request, response), row.handled);
    EXPECT_EQ(calls, row.calls);
  }
}

// A running server with its own actions.
class tamba_dispatch_server : public ::testing::Test {
 protected:
  // Port 0 with a loopback bind gives a free local port; the tests connect to whatever
  // ServerPort() reports once the server is active.
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "root");
    std::ofstream(dir_.path() / "root" / "index.htm") << "index";
    server_.SetServerRoot((dir_.path() / "root").string());
    server_.SetServerPort(0);
    server_.UpdateSettings([](TTambaSettings& s) { s.bindAddress = "127.0.0.1"; });
  }
  // Each call adds an item to the server's own list; tests call it before their first request.
  void Add(const char* path, TTambaActionEvent handler) {
    TTambaActionItem& item = server_.Actions().Add();
    item.SetPathInfo(path);
    item.OnAction = std::move(handler);
  }
  // The server is started on the first request only, so all items added in the test body are in
  // place before it runs.
  std::string Get(const std::string& target) {
    if (!server_.Active()) server_.SetActive(true);
    return Exchange(server_.ServerPort(), "GET " + target + " HTTP/1.0\r\n\r\n");
  }

  lumora::testing::TempDir dir_;
  TTamba server_;
};

TEST_F(tamba_dispatch_server, HandledUnhandledAndRaisingHandlers) {
  Add("/page", [](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response, bool& handled) {
    response.SetContent("page " + request.Field("n"));
    handled = true;
  });
  Add("/boom", [](TTambaActionItem&, TTambaRequest&, TTambaResponse&, bool&) {
    throw std::runtime_error("<b>broken</b>");
  });
  Add("/header", [](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response, bool& handled) {
    response.SetCustomHeader("X-Echo", request.Field("v"));
    handled = true;
  });
  Add("/sent", [](TTambaActionItem&, TTambaRequest&, TTambaResponse& response, bool&) {
    response.SendRedirect("/page");  // sent, though not reported handled
  });
  const std::string page = Get("/page?n=7");
  EXPECT_EQ(StatusOf(page), 200);
  EXPECT_EQ(HeaderOf(page, "Content-type"), "text/html");
  EXPECT_EQ(HeaderOf(page, "Date"), "<none>");
  EXPECT_EQ(BodyOf(page), "page 7");

  // Nothing handled it: the built-in answers serve the root.
  EXPECT_EQ(BodyOf(Get("/")), "index");

  // A handler that throws gets a 500 whose body is the exception text, HTML-escaped, after
  // "EXCEPTION: ".
  const std::string boom = Get("/boom");
  EXPECT_EQ(StatusOf(boom), 500);
  EXPECT_EQ(BodyOf(boom), "EXCEPTION: &lt;b&gt;broken&lt;/b&gt;");

  // The decoded value is "a", CR, LF, "X-Evil: 1". Setting it as a header value is refused with a
  // 500, and no line starting "X-Evil" reaches the client.
  const std::string header = Get("/header?v=a%0d%0aX-Evil:%201");
  EXPECT_EQ(StatusOf(header), 500);
  EXPECT_EQ(header.find("\nX-Evil"), std::string::npos);
  EXPECT_NE(BodyOf(header).find("Invalid character in header value"), std::string::npos);

  // A redirect sent by the handler is what the client gets, even though `handled` was left false.
  const std::string sent = Get("/sent");
  EXPECT_EQ(StatusOf(sent), 302);
  EXPECT_EQ(HeaderOf(sent, "Location"), "/page");
}

// The body does not start with the "--b" delimiter, so the handler's first field access fails to
// parse it, and the client gets 400.
TEST_F(tamba_dispatch_server, AMalformedUploadGetsTheBadRequestPage) {
  Add("/up", [](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response, bool& handled) {
    response.SetContent(request.Field("f"));
    handled = true;
  });
  server_.SetActive(true);
  const std::string body = "garbage\r\n";
  const std::string answer =
      Exchange(server_.ServerPort(), "POST /up HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(StatusOf(answer), 400);
}

// Synchronize passes its function through the server's RunOnMainLoop hook; the counter shows the
// hook ran exactly once for the request.
TEST_F(tamba_dispatch_server, SynchronizeRunsOnTheRegisteredMainLoop) {
  int viaLoop = 0;
  server_.RunOnMainLoop = [&viaLoop](const std::function<void()>& fn) {
    ++viaLoop;
    fn();
  };
  Add("/sync", [](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response, bool& handled) {
    request.Synchronize([&response] { response.SetContent("synchronized"); });
    handled = true;
  });
  EXPECT_EQ(BodyOf(Get("/sync")), "synchronized");
  EXPECT_EQ(viaLoop, 1);
}

}  // namespace
}  // namespace lumora::web
