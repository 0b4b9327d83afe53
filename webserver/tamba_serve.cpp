// tamba_serve: the HTTP server core on its own, for curl, the fixture
// scripts and the benchmark. It serves a web root with the built-in answers
// and answers /echo through the processor seam with the parsed request as
// text/plain. SIGTERM or SIGINT stops it (open connections get 3 s).
//
//   tamba_serve --root DIR [--port N] [--bind ADDR] [--timeout S]
//               [--max-threads N] [--max-body BYTES] [--head-timeout S]
//               [--listing] [--legacy-error-status] [--timeout-ms MS]

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "webserver/tamba.h"
#include "webserver/tamba_processor.h"
#include "webserver/tamba_thread.h"

namespace {

using lumora::web::TTamba;
using lumora::web::TTambaThread;

class TEchoProcessor : public lumora::web::ITambaProcessor {
 public:
  bool Process(TTamba&, TTambaThread& thread, std::string& answer) override {
    const auto& request = thread.Request();
    if (request.Path() != "/echo") return false;
    std::string text = "method=" + request.Method() + "\npath=" + request.Path() + "\nquery=" + request.Query() +
                       "\nversion=" + request.Version() + "\n";
    for (const auto& [name, value] : thread.Headers()) text += "header " + name + "=" + value + "\n";
    text += "body=" + request.Body() + "\n";
    answer = "HTTP/1.0 200 OK\r\nConnection: close\r\nContent-type: text/plain\r\nContent-Length: " +
             std::to_string(text.size()) + "\r\n\r\n" + text;
    return true;
  }
};

int Usage() {
  std::cerr << "usage: tamba_serve --root DIR [--port N] [--bind ADDR] [--timeout S] [--max-threads N]\n"
               "                   [--max-body BYTES] [--head-timeout S] [--listing]\n"
               "                   [--legacy-error-status] [--timeout-ms MS]\n";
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
            headTimeout = 10, timeoutMs = 0;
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
                 (arg == "--head-timeout" && take(headTimeout)) || (arg == "--timeout-ms" && take(timeoutMs)))) {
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
  TEchoProcessor echo;
  server.SetProcessor(&echo);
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
