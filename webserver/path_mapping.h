#pragma once
// Maps a request's URL path to a file or folder under the web root, and
// keeps every answer inside the root.
//
// The path is taken segment by segment under the root's canonical path:
//   1. "\" counts as "/"; a NUL byte refuses the path (400). Empty
//      segments are skipped, so "//etc/passwd" is "etc/passwd" under the
//      root.
//   2. A segment that starts with "." is hidden (403); ".." is one of them,
//      so no path climbs out.
//   3. Each segment names an entry of the folder reached so far: the exact
//      name first, otherwise the entry equal to it without regard to case
//      (the system store's disk-name look-up, the smallest name in byte
//      order when several match). A missing entry answers 404.
//   4. A file ends the walk: it is the target, and the segments after it,
//      joined with "/" and led by "/", are the extra path
//      ("/tool.exe/extra/part": target tool.exe, extra path "/extra/part").
//   5. A folder at the end is the target unless it holds DefaultFile as a
//      file, which is then the target.
//   6. The canonical path of every symbolic link passed and of the target
//      must lie inside the root's: a link leading out answers 403.
// The translated path is the extra path after a walk that stopped at a file,
// otherwise the target's path (a folder's with a trailing "/").
//
// Serving a target is decided elsewhere (the static allow-list); a target
// is found here even when it is not served, so that the actions above see
// it in the translated path.

#include <string>
#include <string_view>

namespace lumora::web {

struct TPathMapping {
  int status = 0;  // 0 when mapped; otherwise 400, 403 or 404
  std::string target;  // the file or folder found
  bool isFolder = false;
  std::string extraPath;
  std::string translatedPath;
};

// The canonical form of root (no symbolic links, no trailing "/"), or
// empty when it does not name a folder.
std::string CanonicalRoot(std::string_view root);

// Maps urlPath (already URL-decoded) under canonicalRoot.
TPathMapping MapUrlPath(const std::string& canonicalRoot, std::string_view urlPath, std::string_view defaultFile);

// Whether the canonical path of path lies inside canonicalRoot (or is it).
bool LiesInsideRoot(const std::string& canonicalRoot, const std::string& path);

}  // namespace lumora::web
