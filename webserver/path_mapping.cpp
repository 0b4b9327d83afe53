/*
 * Resolves a decoded URL path against a canonical web root. CanonicalRoot fixes the root once, and
 * MapUrlPath walks the path one segment at a time through the folders on disk. LiesInsideRoot uses
 * realpath to check that each symbolic link passed, and the default file, resolve under the root.
 * The result carries either a refusing status or the target with its extra and translated paths.
 */
#include "webserver/path_mapping.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/sys/disk_names.h"

namespace lumora::web {

std::string CanonicalRoot(std::string_view root) {
  std::string text(root.empty() ? "." : root);
  std::unique_ptr<char, void (*)(void*)> real(::realpath(text.c_str(), nullptr), std::free);
  if (!real) return {};
  struct stat info{};
  if (::stat(real.get(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  std::string result = real.get();
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

bool LiesInsideRoot(const std::string& canonicalRoot, const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
  // A path that does not exist, or that realpath cannot resolve, counts as outside.
  if (!real) return false;
  const std::string_view resolved = real.get();
  if (resolved == canonicalRoot) return true;
  // The added "/" keeps a root "/srv/web" from admitting "/srv/web2/x".
  const std::string prefix = canonicalRoot == "/" ? "/" : canonicalRoot + "/";
  return resolved.substr(0, prefix.size()) == prefix;
}

TPathMapping MapUrlPath(const std::string& canonicalRoot, std::string_view urlPath, std::string_view defaultFile) {
  TPathMapping result;
  if (canonicalRoot.empty()) {
    result.status = 404;
    return result;
  }
  if (urlPath.find('\0') != std::string_view::npos) {
    result.status = 400;
    return result;
  }
  std::vector<std::string> segments;
  std::string segment;
  for (const char c : urlPath) {
    if (c == '/' || c == '\\') {
      if (!segment.empty()) segments.push_back(std::move(segment));
      segment.clear();
    } else {
      segment += c;
    }
  }
  if (!segment.empty()) segments.push_back(std::move(segment));
  for (const std::string& s : segments) {
    // Every segment is checked before any disk access, so "/a/../b" is refused with 403 even when
    // a exists.
    if (s.front() == '.') {
      result.status = 403;
      return result;
    }
  }

  std::string current = canonicalRoot;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string name = sys::FindEntryIgnoringCase(current, segments[i]);
    if (name.empty()) {
      result.status = 404;
      return result;
    }
    const std::string next = current + "/" + name;
    struct stat link{};
    struct stat info{};
    // lstat sees the entry itself and stat sees what a link leads to; both must succeed.
    if (::lstat(next.c_str(), &link) != 0 || ::stat(next.c_str(), &info) != 0) {
      // A dangling link, or an entry that went away.
      result.status = 404;
      return result;
    }
    if (S_ISLNK(link.st_mode) && !LiesInsideRoot(canonicalRoot, next)) {
      result.status = 403;
      return result;
    }
    if (S_ISREG(info.st_mode)) {
      result.target = next;
      for (std::size_t k = i + 1; k < segments.size(); ++k) result.extraPath += "/" + segments[k];
      // For "/tool.exe/extra/part" the translated path is "/extra/part". For "/tool.exe" alone it
      // is the file's full path.
      result.translatedPath = result.extraPath.empty() ? next : result.extraPath;
      return result;
    }
    if (!S_ISDIR(info.st_mode)) {
      result.status = 403;  // a device, pipe or socket is never served
      return result;
    }
    current = next;
  }

  // A folder: its default file when it holds one.
  if (!defaultFile.empty()) {
    const std::string name = sys::FindEntryIgnoringCase(current, defaultFile);
    struct stat info{};
    // The default file must not be hidden and must be a regular file once links are followed. One
    // that leads outside the root refuses the folder with 403 rather than falling back to the
    // folder itself.
    if (!name.empty() && name.front() != '.' && ::stat((current + "/" + name).c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
      const std::string file = current + "/" + name;
      if (!LiesInsideRoot(canonicalRoot, file)) {
        result.status = 403;
        return result;
      }
      result.target = file;
      result.translatedPath = file;
      return result;
    }
  }
  result.target = current;
  result.isFolder = true;
  result.translatedPath = current + "/";
  return result;
}

}  // namespace lumora::web
