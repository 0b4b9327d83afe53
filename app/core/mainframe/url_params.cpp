/*
 * Reads command-line arguments either as given or, when the first one is an address, as the
 * "&"-separated parts of that address. IsUrlText decides between the two readings, StripUrl cuts
 * the address down to its parameter text, and both the count and the indexed reader split that
 * text the same way. UrlParams combines the two to produce the whole list.
 */
#include "app/core/mainframe/url_params.h"

#include <algorithm>
#include <cctype>

namespace lumora::core {

namespace {

// Every byte up to and including space counts as blank, control characters included, at both ends.
std::string Trim(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

bool IsUrlText(std::string_view text) { return text.find("://") == kSchemeWord.size(); }

std::string StripUrl(std::string_view text) {
  std::string rest = Trim(text);
  const std::size_t at = rest.find("://");
  // Trimming comes first, so leading blanks do not shift the "://" looked for here.
  if (at != std::string::npos) rest.erase(0, at + 3);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  return rest;
}

int UrlParamCount(const std::vector<std::string>& args) {
  if (args.empty() || !IsUrlText(args[0])) return static_cast<int>(args.size());
  const std::string rest = StripUrl(args[0]);
  if (rest.empty()) return 0;
  // "a&b&" gives 1 + 2 = 3, although UrlParamStr yields only two pieces.
  return 1 + static_cast<int>(std::count(rest.begin(), rest.end(), '&'));
}

std::string UrlParamStr(const std::vector<std::string>& args, int index) {
  if (index < 1) return {};
  if (args.empty() || !IsUrlText(args[0]))
    return static_cast<std::size_t>(index) <= args.size() ? args[static_cast<std::size_t>(index) - 1] : std::string();
  const std::string rest = StripUrl(args[0]);
  std::vector<std::string> pieces;
  std::size_t from = 0;
  // A piece before each "&" is always kept, even when empty: "a&&b" gives "a", "" and "b".
  for (std::size_t amp = rest.find('&'); amp != std::string::npos; amp = rest.find('&', from)) {
    pieces.push_back(rest.substr(from, amp - from));
    from = amp + 1;
  }
  if (from < rest.size()) pieces.push_back(rest.substr(from));
  return static_cast<std::size_t>(index) <= pieces.size() ? pieces[static_cast<std::size_t>(index) - 1]
                                                           : std::string();
}

std::vector<std::string> UrlParams(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  const int count = UrlParamCount(args);
  for (int i = 1; i <= count; ++i) out.push_back(UrlParamStr(args, i));
  return out;
}

bool IsDatabaseArgument(std::string_view arg) {
  const std::size_t dot = arg.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::size_t slash = arg.find_last_of("/\\");
  // A slash after the last dot means the dot belongs to a folder name, as in "dir.lsl/file".
  if (slash != std::string_view::npos && slash > dot) return false;
  const std::string ext = Lower(arg.substr(dot));
  return ext == ".lsl" || ext == ".lsr";
}

}  // namespace lumora::core
