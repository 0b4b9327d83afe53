/*
 * Turns a help topic into a page file in a help folder and opens that file through the shell.
 * HelpPageName reduces the topic to a bare page name, or returns empty for a name that could point
 * outside the folder. FolderHelp::PagePath looks that name up in the folder without regard to case
 * and falls back to index.htm. showTopic percent-encodes the resulting path into a file: URL and
 * hands it to the shell.
 */
#include "platform/sys/help.h"

#include "platform/sys/disk_names.h"
#include "platform/sys/shell.h"

namespace lumora::sys {

IHelp::~IHelp() = default;

std::string HelpPageName(std::string_view topic) {
  // Example: "x.chm::/Page.htm#top" becomes "/Page.htm#top" here, then "Page.htm#top" once the
  // leading slashes go, then "Page.htm" once the anchor is cut.
  if (const std::size_t at = topic.rfind("::"); at != std::string_view::npos) topic.remove_prefix(at + 2);
  while (!topic.empty() && (topic.front() == '/' || topic.front() == '\\')) topic.remove_prefix(1);
  if (const std::size_t hash = topic.find('#'); hash != std::string_view::npos) topic = topic.substr(0, hash);
  const std::string page(topic);
  // The three-byte string holds a NUL as well as both slashes, so "sub/page.htm", "..", "." and
  // names with an embedded NUL all give "".
  if (page.empty() || page == "." || page == ".." || page.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    return {};
  return page;
}

std::string FileUrl(std::string_view absolutePath) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : absolutePath) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url.push_back(ch);
    } else {
      url.push_back('%');
      // The cast to unsigned char keeps both nibbles in 0..15 for bytes above 127. Example: a
      // space (0x20) becomes "%20".
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 15]);
    }
  }
  return url;
}

FolderHelp::FolderHelp(IShell& shell, std::string helpFolder) : shell_(shell), folder_(std::move(helpFolder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string FolderHelp::PagePath(const std::string& topic) const {
  const std::string page = HelpPageName(topic);
  std::string found = page.empty() ? std::string() : FindEntryIgnoringCase(folder_, page);
  // When neither the page nor index.htm is found, the literal name index.htm is still returned.
  if (found.empty()) found = FindEntryIgnoringCase(folder_, "index.htm");
  return folder_ + "/" + (found.empty() ? std::string("index.htm") : found);
}

void FolderHelp::showTopic(const std::string& topic) {
  shell_.openUrl(FileUrl(PagePath(topic)), ShellOrigin::kUserClick);
}

}  // namespace lumora::sys
