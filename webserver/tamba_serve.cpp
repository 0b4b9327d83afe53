// tamba_serve: the HTTP server with a set of test actions, for curl, the
// fixture scripts, the browser tests and the benchmark. It serves a web
// root with the built-in answers; SIGTERM or SIGINT stops it (open
// connections get 3 s).
//
//   tamba_serve --root DIR [--port N] [--bind ADDR] [--timeout S]
//               [--max-threads N] [--max-body BYTES] [--head-timeout S]
//               [--listing] [--legacy-error-status] [--timeout-ms MS]
//               [--session-idle-seconds N]
//
// Actions (text/plain unless said):
//   /echo               the request line, headers, fields ("name = value")
//                       and cookies ("cookie name = value")
//   /echo-file?f=NAME   the bytes of multipart field NAME,
//                       application/octet-stream (404 when missing)
//   /set-cookie?v=V     sets the cookie "echo" to V
//   /set-header?v=V     sets the header "X-Echo" to V
//   /redirect?to=URI    redirects to URI
//   /session-new        starts a session (its cookie on the answer)
//   /session-check      "yes" when the request's cookie names a live
//                       session, else "no"
//   /session-logoff     ends the request's session at once
//   /page               the template list.htm of the root over a 60-row
//                       query (a clone per request) and the request's fields

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

#include "platform/data/stream.h"
#include "platform/sys/clock.h"
#include "webserver/tamba.h"
#include "webserver/tamba_actions.h"
#include "webserver/tamba_request.h"
#include "webserver/tamba_response.h"
#include "webserver/tamba_sessions.h"
#include "webserver/tamba_thread.h"
#include "webserver/templates/fake_query.h"
#include "webserver/templates/page_processor.h"

namespace {

using lumora::web::TTamba;
using lumora::web::TTambaActionItem;
using lumora::web::TTambaRequest;
using lumora::web::TTambaResponse;

void PlainText(TTambaResponse& response, std::string text) {
  response.SetContentType("text/plain");
  response.SetContent(std::move(text));
}

std::string EchoText(TTambaRequest& request) {
  std::string text = "method=" + request.Method() + "\npath=" + request.PathInfo() + "\nquery=" + request.Query() +
                     "\nversion=" + request.ProtocolVersion() + "\n";
  const auto* headers = request.Thread() != nullptr ? &request.Thread()->Headers() : nullptr;
  if (headers != nullptr) {
    for (const auto& [name, value] : *headers) text += "header " + name + "=" + value + "\n";
  }
  // Each field name once, with the value the request gives for it.
  std::set<std::string> seen;
  auto fields = [&](const lumora::web::TFieldList& list) {
    for (const auto& entry : list) {
      if (seen.insert(entry.first).second) text += entry.first + " = " + request.Field(entry.first) + "\n";
    }
  };
  fields(request.QueryFields());
  fields(request.ContentFields());
  for (const auto& [name, value] : request.CookieFields()) text += "cookie " + name + " = " + value + "\n";
  return text;
}

void AddAction(TTamba& server, const char* path, lumora::web::TTambaActionEvent handler) {
  TTambaActionItem& item = server.Actions().Add();
  item.SetPathInfo(path);
  item.OnAction = std::move(handler);
}

// The data module of /page: Query_list over a 60-row fixture table.
struct TPageModule {
  TPageModule() {
    auto tables = std::make_shared<lumora::web::TFakeTables>();
    lumora::web::TFakeTable list;
    list.fields = {{"ID", lumora::TFieldType::ftInteger},
                   {"Title", lumora::TFieldType::ftString},
                   {"Author", lumora::TFieldType::ftString}};
    for (int i = 1; i <= 60; ++i) {
      list.rows.push_back({lumora::Variant(i), lumora::Variant("Reference <" + std::to_string(i) + ">"),
                           lumora::Variant("Author " + std::to_string(i % 7))});
    }
    tables->Add("select ID, Title, Author from bib", list);
    auto* query = new lumora::web::TFakeQuery(&module, tables);
    query->SetName("Query_list");
    query->SetSQL("select ID, Title, Author from bib");
  }
  lumora::TComponent module;
  lumora::web::TFakeQueryCloner cloner;
  lumora::web::TTambaProcessor processor;
};

void AddTestActions(TTamba& server, lumora::web::TTambaSessions& sessions, TPageModule& pages) {
  server.SetQueryCloner(&pages.cloner);
  AddAction(server, "/page", [&server, &pages](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response,
                                              bool& handled) {
    handled = true;
    pages.processor.ProcessFile(&server, request, {&pages.module}, {}, request.TranslateURI("/list.htm"), response);
  });
  AddAction(server, "/echo-file", [](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response, bool& handled) {
    handled = true;
    auto stream = request.GetFieldStream(lumora::web::FindField(request.QueryFields(), "f"));
    if (!stream) {
      response.SetStatusCode(404);
      PlainText(response, "no such field\n");
      return;
    }
    response.SetContentType("application/octet-stream");
    response.SetContentStream(std::move(stream));
  });
  AddAction(server, "/echo", [](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response, bool& handled) {
    handled = true;
    PlainText(response, EchoText(request));
  });
  AddAction(server, "/set-cookie", [](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response, bool& handled) {
    handled = true;
    lumora::web::TCookie cookie;
    cookie.Name = "echo";
    cookie.Value = request.Field("v");
    cookie.Path = "/";
    response.AddCookie(cookie);
    PlainText(response, "cookie set\n");
  });
  AddAction(server, "/set-header", [](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response, bool& handled) {
    handled = true;
    response.SetCustomHeader("X-Echo", request.Field("v"));
    PlainText(response, "header set\n");
  });
  AddAction(server, "/redirect", [](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response, bool& handled) {
    handled = true;
    response.SendRedirect(request.Field("to"));
  });
  AddAction(server, "/session-new", [&sessions](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response,
                                                bool& handled) {
    handled = true;
    PlainText(response, sessions.NewSession(request, response) ? "new\n" : "failed\n");
  });
  AddAction(server, "/session-check", [&sessions](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response,
                                                  bool& handled) {
    handled = true;
    PlainText(response, sessions.GetSession(request, response) ? "yes" : "no");
  });
  AddAction(server, "/session-logoff", [&sessions](TTambaActionItem&, TTambaRequest& request, TTambaResponse& response,
                                                   bool& handled) {
    handled = true;
    if (auto session = sessions.GetSession(request, response)) {
      session->Expire(lumora::sys::DefaultClock().Now() - 1);
    }
    PlainText(response, "bye\n");
  });
}

int Usage() {
  std::cerr << "usage: tamba_serve --root DIR [--port N] [--bind ADDR] [--timeout S] [--max-threads N]\n"
               "                   [--max-body BYTES] [--head-timeout S] [--listing]\n"
               "                   [--legacy-error-status] [--timeout-ms MS] [--session-idle-seconds N]\n";
  return 2;
}

bool ToNumber(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  std::string bind = "127.0.0.1";
  long long port = 8080, timeout = 100, maxThreads = 100, maxBody = lumora::web::kDefaultMaxBodyBytes,
            headTimeout = 10, timeoutMs = 0, sessionIdleSeconds = 0;
  bool listing = false, legacy = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    long long number = 0;
    auto take = [&](long long& target) {
      if (!hasValue || !ToNumber(argv[++i], number)) return false;
      target = number;
      return true;
    };
    if (arg == "--root" && hasValue) {
      root = argv[++i];
    } else if (arg == "--bind" && hasValue) {
      bind = argv[++i];
    } else if (arg == "--listing") {
      listing = true;
    } else if (arg == "--legacy-error-status") {
      legacy = true;
    } else if (!((arg == "--port" && take(port)) || (arg == "--timeout" && take(timeout)) ||
                 (arg == "--max-threads" && take(maxThreads)) || (arg == "--max-body" && take(maxBody)) ||
                 (arg == "--head-timeout" && take(headTimeout)) || (arg == "--timeout-ms" && take(timeoutMs)) ||
                 (arg == "--session-idle-seconds" && take(sessionIdleSeconds)))) {
      return Usage();
    }
  }
  if (root.empty() || port > 65535) return Usage();

  // The signals are taken by sigwait below; every thread started from here
  // on inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TTamba server;
  lumora::web::TTambaSessions sessions;
  if (sessionIdleSeconds > 0) sessions.SetIdleTimeOutMilliseconds(sessionIdleSeconds * 1000);
  TPageModule pages;
  AddTestActions(server, sessions, pages);
  server.SetServerRoot(root);
  server.SetTimeout(static_cast<int>(timeout));
  server.SetMaxThread(static_cast<int>(maxThreads));
  server.SetDirectoryListing(listing);
  server.SetServerPort(static_cast<int>(port));
  server.UpdateSettings([&](lumora::web::TTambaSettings& s) {
    s.bindAddress = bind;
    s.maxBodyBytes = static_cast<std::uint64_t>(maxBody);
    s.headerTimeout = static_cast<int>(headTimeout);
    s.timeoutMs = static_cast<int>(timeoutMs);
    s.legacyErrorStatus = legacy;
    // The listing's dates in the forms of the user's locale.
    const char* locale = std::getenv("LC_ALL");
    if (locale == nullptr || *locale == '\0') locale = std::getenv("LC_TIME");
    if (locale == nullptr || *locale == '\0') locale = std::getenv("LANG");
    s.formatSettings = lumora::sys::FormatSettings::fromLocale(locale != nullptr ? locale : "");
  });
  try {
    const std::string message = server.ActivateWithFallback();
    if (!message.empty()) std::cout << message << "\n";
    std::cout << "Server listening on port " << server.ServerPort() << std::endl;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }

  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.Stop(std::chrono::seconds(3));
  return 0;
}
