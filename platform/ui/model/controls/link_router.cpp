/*
 * Sorts a clicked link into one route and carries it out. ClassifyLink decides from the trimmed
 * text alone, and LinkRouter::Route acts on that decision through whichever of the command sink,
 * shell, anchor function or log is set. A decision starts as refused, so any text that matches no
 * branch, or whose file path comes out empty, is refused.
 */
#include "platform/ui/model/controls/link_router.h"

#include <cctype>
#include <filesystem>

#include "platform/data/text.h"
#include "platform/sys/shell.h"
#include "platform/sys/sys_error.h"
#include "platform/ui/model/controls/command_sink.h"

namespace lumora::ui {

ICommandSink::~ICommandSink() = default;

TLinkDecision ClassifyLink(std::string_view href, std::string_view baseFolder) {
  while (!href.empty() && std::isspace(static_cast<unsigned char>(href.front()))) href.remove_prefix(1);
  while (!href.empty() && std::isspace(static_cast<unsigned char>(href.back()))) href.remove_suffix(1);
  TLinkDecision decision;
  if (href.empty()) return decision;
  // A leading '#' is an in-page anchor with no scheme test: "#top" gives the target "top".
  if (href.front() == '#') {
    decision.Route = TLinkRoute::lrAnchor;
    decision.Target = std::string(href.substr(1));
    return decision;
  }
  const std::string scheme = sys::UrlScheme(href);
  if (scheme == "lumora") {
    decision.Route = TLinkRoute::lrCommand;
    decision.Target = std::string(href);
  } else if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    decision.Route = TLinkRoute::lrWeb;
    decision.Target = std::string(href);
  } else if (scheme == "file" || scheme.empty()) {
    std::string path;
    if (scheme == "file") {
      // substr(5) skips "file:"; "file:/x" has no "//" and keeps "/x" as it stands.
      std::string_view rest = href.substr(5);
      // file:///x and file://localhost/x; another host is not ours.
      if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return decision;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
      }
      path = text::PercentDecoded(rest);
    } else {
      // A relative address ("other.htm#x"): below the page's folder.
      std::string_view local = href.substr(0, href.find_first_of("?#"));
      if (local.empty()) return decision;
      std::filesystem::path target(text::PercentDecoded(local));
      if (target.is_relative()) target = std::filesystem::path(baseFolder) / target;
      path = target.lexically_normal().string();
    }
    if (path.empty()) return decision;
    decision.Route = TLinkRoute::lrFile;
    decision.Target = path;
  }
  return decision;
}

LinkRouter::LinkRouter(ICommandSink* commands, sys::IShell* shell) : commands_(commands), shell_(shell) {}

TLinkDecision LinkRouter::Route(const std::string& href) {
  TLinkDecision decision = ClassifyLink(href, baseFolder_);
  // Each route does nothing when its receiver is unset, but the decision is still returned to the
  // caller.
  switch (decision.Route) {
    case TLinkRoute::lrCommand:
      if (commands_ != nullptr) commands_->execute(decision.Target, "preview");
      break;
    case TLinkRoute::lrWeb:
      if (shell_ != nullptr) shell_->openUrl(decision.Target, sys::ShellOrigin::kUserClick);
      break;
    case TLinkRoute::lrFile:
      if (shell_ != nullptr) shell_->openDocument(decision.Target, sys::ShellOrigin::kDataLink);
      break;
    case TLinkRoute::lrAnchor:
      if (scroll_) scroll_(decision.Target);
      break;
    case TLinkRoute::lrRefused: {
      const std::string line = "preview link refused: " + href;
      if (log_) log_(line);
      else sys::SysLog(line);
      break;
    }
  }
  return decision;
}

}  // namespace lumora::ui
