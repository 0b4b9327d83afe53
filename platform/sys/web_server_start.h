#pragma once
// "Dynamic Web Publishing..." of the desktop program: a web server that
// runs already (its instance guard "Lumonet" is held) is asked to bring its
// window to the front by a raise frame, and no second copy starts;
// otherwise Lumonet/lumonet below the program folder starts with that
// folder as its working folder.

#include <string>

#include "platform/sys/hand_over.h"

namespace lumora::sys {

class IShell;

enum class WebServerStart { kRaised, kStarted, kFailed };

struct WebServerStartOptions {
  std::string RuntimeFolder;   // of the guard; empty: the per-user one
  HandOverOptions HandOver{1, std::chrono::milliseconds(0), {}, std::chrono::milliseconds(2000)};
};

// The web server's folder and program below programFolder, found without
// regard to case ("Lumonet/lumonet").
std::string WebServerFolder(const std::string& programFolder);

WebServerStart StartWebServer(IShell& shell, const std::string& programFolder,
                              const WebServerStartOptions& options = {});

}  // namespace lumora::sys
