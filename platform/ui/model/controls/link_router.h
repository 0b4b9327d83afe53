#pragma once
// Where a link clicked in a read-only HTML view goes, by its scheme:
//
//   lumora:                 the command sink, unchanged, origin "preview"
//   http, https, mailto     IShell::openUrl as a user click
//   file: or a relative     IShell::openDocument under the data-link
//     path (to the page's   policy (it may name any file a record holds;
//     base folder)          the shell asks before it runs a program)
//   "#name"                 the view scrolls to the anchor
//   anything else           refused and logged (javascript:, data:, ftp:,
//                           unknown schemes)
//
// A preview never reaches the network itself and never runs anything
// without the shell's policy.

#include <functional>
#include <string>
#include <string_view>

namespace lumora::sys {
class IShell;
}

namespace lumora::ui {

class ICommandSink;

enum class TLinkRoute { lrCommand, lrWeb, lrFile, lrAnchor, lrRefused };

struct TLinkDecision {
  TLinkRoute Route = TLinkRoute::lrRefused;
  std::string Target;  // the address, the file's path or the anchor's name
};

// The decision alone; baseFolder resolves relative paths.
TLinkDecision ClassifyLink(std::string_view href, std::string_view baseFolder);

class LinkRouter {
 public:
  using TAnchorFunction = std::function<void(const std::string& name)>;
  using TLogFunction = std::function<void(const std::string& line)>;

  explicit LinkRouter(ICommandSink* commands = nullptr, sys::IShell* shell = nullptr);

  void SetCommandSink(ICommandSink* commands) { commands_ = commands; }
  void SetShell(sys::IShell* shell) { shell_ = shell; }
  void SetBaseFolder(std::string folder) { baseFolder_ = std::move(folder); }
  const std::string& BaseFolder() const { return baseFolder_; }
  void SetAnchorFunction(TAnchorFunction scroll) { scroll_ = std::move(scroll); }
  // Where refusals are written (the system log by default).
  void SetLog(TLogFunction log) { log_ = std::move(log); }

  // Routes href; its decision.
  TLinkDecision Route(const std::string& href);

 private:
  ICommandSink* commands_;
  sys::IShell* shell_;
  std::string baseFolder_;
  TAnchorFunction scroll_;
  TLogFunction log_;
};

}  // namespace lumora::ui
