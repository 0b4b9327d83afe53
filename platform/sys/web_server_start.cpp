/*
 * Starts the web server program, or, when another process already holds the web server's instance
 * guard, sends that process a raise frame instead of starting a second copy. WebServerFolder finds
 * the server's folder below the program folder by a case-insensitive lookup, and StartWebServer
 * finds the program inside that folder the same way before asking the shell to start it there.
 */
#include "platform/sys/web_server_start.h"

#include "platform/sys/disk_names.h"
#include "platform/sys/instance_guard.h"
#include "platform/sys/shell.h"

namespace lumora::sys {

std::string WebServerFolder(const std::string& programFolder) {
  std::string folder = programFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string found = FindEntryIgnoringCase(folder, "Lumonet");
  // When no entry matches, the lookup gives an empty name and the default spelling is used, so a
  // path is returned even when the folder is missing.
  return folder + "/" + (found.empty() ? std::string("Lumonet") : found);
}

WebServerStart StartWebServer(IShell& shell, const std::string& programFolder,
                              const WebServerStartOptions& options) {
  if (InstanceGuard::IsHeldElsewhere(kWebServerInstanceName, options.RuntimeFolder)) {
    InstanceGuard guard(kWebServerInstanceName, options.RuntimeFolder);
    // When the holder's socket cannot be located, no second copy is started and the result is
    // kFailed.
    if (!guard.locate()) return WebServerStart::kFailed;
    HandOverSender sender(guard.SocketPath(), options.HandOver);
    return sender.sendRaise() == HandOverResult::kDelivered ? WebServerStart::kRaised : WebServerStart::kFailed;
  }
  const std::string folder = WebServerFolder(programFolder);
  const std::string found = FindEntryIgnoringCase(folder, "lumonet");
  const std::string program = folder + "/" + (found.empty() ? std::string("lumonet") : found);
  return shell.startProgram({program}, folder) == ShellResult::kOpened ? WebServerStart::kStarted
                                                                         : WebServerStart::kFailed;
}

}  // namespace lumora::sys
