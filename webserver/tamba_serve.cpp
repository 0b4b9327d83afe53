// tamba_serve: the HTTP server with a set of test actions, for curl, the
// fixture scripts, the browser tests and the benchmark. It serves a web
// root with the built-in answers; SIGTERM or SIGINT stops it (open
// connections get 3 s).
//
//   tamba_serve --root DIR [--port N] [--bind ADDR] [--timeout S]
//               [--max-threads N] [--max-body BYTES] [--head-timeout S]
//               [--listing] [--legacy-error-status] [--timeout-ms MS]
//               [--session-idle-seconds N]
//   tamba_serve --help | --version
//
// A web root that is not a folder stops it at once (exit code 1); wrong
// arguments, a port outside 1-65535 among them, give the message and the
// usage with exit code 2.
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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/stream.h"
#include "platform/sys/clock.h"
#include "platform/sys/program_usage.h"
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

constexpr lumora::sys::ProgramUsage kUsage{
    "tamba_serve",
    "usage: tamba_serve --root DIR [options]\n"
    "  --root DIR                  the web root (must exist)\n"
    "  --port N                    the port, 1 to 65535 (8080)\n"
    "  --bind ADDR                 the address to listen on (127.0.0.1)\n"
    "  --timeout S                 seconds a connection may stay idle (100)\n"
    "  --max-threads N             connections served at once (100)\n"
    "  --max-body BYTES            the largest request body\n"
    "  --head-timeout S            seconds for a request's head (10)\n"
    "  --timeout-ms MS             an idle time in milliseconds, over --timeout (0: none)\n"
    "  --session-idle-seconds N    seconds a session lives unused (0: the default)\n"
    "  --listing                   list folders without an index page\n"
    "  --legacy-error-status       answer errors with the old status codes\n"
    "  --help                      this text\n"
    "  --version                   the program's version\n"};

constexpr long long kLowestPort = 1;
constexpr long long kHighestPort = 65535;

bool ToNumber(const std::string& text, long long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
  value = std::stoll(text);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::optional<int> answered = lumora::sys::AnswerHelpOrVersion(kUsage, args, std::cout)) return *answered;
  std::string root;
  std::string bind = "127.0.0.1";
  long long port = 8080, timeout = 100, maxThreads = 100, maxBody = lumora::web::kDefaultMaxBodyBytes,
            headTimeout = 10, timeoutMs = 0, sessionIdleSeconds = 0;
  bool listing = false, legacy = false;
  const std::pair<const char*, long long*> numbers[] = {
      {"--port", &port},           {"--timeout", &timeout},       {"--max-threads", &maxThreads},
      {"--max-body", &maxBody},     {"--head-timeout", &headTimeout}, {"--timeout-ms", &timeoutMs},
      {"--session-idle-seconds", &sessionIdleSeconds}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Every option but the two flags takes a value, never one that is an
    // option itself.
    const bool flag = arg == "--listing" || arg == "--legacy-error-status";
    const auto number = std::find_if(std::begin(numbers), std::end(numbers),
                                     [&](const auto& n) { return arg == n.first; });
    const bool known = flag || arg == "--root" || arg == "--bind" || number != std::end(numbers);
    if (!known) {
      return lumora::sys::IsOption(arg) ? lumora::sys::RefuseUnknownOption(kUsage, arg, std::cerr)
                                        : lumora::sys::RefuseArguments(kUsage, "unexpected argument " + arg, std::cerr);
    }
    if (flag) {
      (arg == "--listing" ? listing : legacy) = true;
      continue;
    }
    if (i + 1 >= args.size() || args[i + 1].starts_with("--"))
      return lumora::sys::RefuseArguments(kUsage, arg + " needs a value", std::cerr);
    const std::string& value = args[++i];
    if (arg == "--root") {
      root = value;
    } else if (arg == "--bind") {
      bind = value;
    } else if (!ToNumber(value, *number->second)) {
      return lumora::sys::RefuseArguments(kUsage, arg + " takes a whole number, not " + value, std::cerr);
    }
  }
  if (root.empty()) return lumora::sys::RefuseArguments(kUsage, "give the web root with --root DIR", std::cerr);
  if (port < kLowestPort || port > kHighestPort) {
    return lumora::sys::RefuseArguments(
        kUsage, "the port " + std::to_string(port) + " is outside 1-65535", std::cerr);
  }
  // The web root is named as missing before anything listens.
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    std::cerr << "tamba_serve: the web root " << root << " does not exist\n";
    return 1;
  }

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
