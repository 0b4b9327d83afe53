/*
 * Implements the file-name rules declared beside it, plus the private temporary folder.
 * ResolveDiskFileName normalises delimiters and keeps the name when lstat finds it or fails for a
 * reason other than ENOENT. Otherwise it asks FindEntryIgnoringCase for a case-insensitive match
 * of the last component only. MakePrivateTempDirectory picks the folder, creates it when missing,
 * then runs CheckPrivateDirectory on it whether it was just made or already existed.
 */
#include "platform/sys/disk_names.h"
#include "platform/sys/private_folder.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/data/utf8_text.h"

namespace lumora::sys {

namespace {

// Names of the private folder keep the engine's short-string limit.
constexpr std::size_t kMaxPrivateDirBytes = 255;

}  // namespace

std::string NormalizePathDelimiters(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Compares byte by byte with '\' read as '/'. So a\b and a/b match, but A/b and a/b do not.
bool SamePath(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] == '\\' ? '/' : a[i];
    const char y = b[i] == '\\' ? '/' : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string FindEntryIgnoringCase(const std::string& folder, std::string_view component) {
  if (component.empty()) return {};
  const std::string dir = folder.empty() ? "." : folder;
  struct stat st {};
  const std::string exact = (dir.back() == '/' ? dir : dir + "/") + std::string(component);
  // Uses lstat so that a symbolic link with the exact name is returned even when its target is
  // missing.
  if (::lstat(exact.c_str(), &st) == 0) return std::string(component);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // Keeps the smallest match in byte order, so the result does not depend on readdir's order.
    if (SameNameText(entry, component) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

std::string ResolveDiskFileName(std::string_view name) {
  std::string path = NormalizePathDelimiters(name);
  struct stat st {};
  // Only ENOENT leads to the case-insensitive search; any other error, such as EACCES, returns the
  // path unchanged.
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return path;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string best = leaf.empty() ? std::string() : FindEntryIgnoringCase(dir, leaf);
  // Reset because the folder search may have changed errno; ENOENT must hold afterwards whenever
  // the exact name was missing.
  errno = ENOENT;
  if (best.empty()) return path;
  return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}

int MakePrivateTempDirectory(std::string& dir) {
  dir.clear();
  if (const char* runtime = ::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
      dir = runtime;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      dir += "/lumora";
    }
  }
  if (dir.empty()) dir = "/tmp/lumora-" + std::to_string(::getuid());
  // Room is kept for the trailing '/' that is appended on success.
  if (dir.size() + 1 > kMaxPrivateDirBytes) return ENAMETOOLONG;
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the folder must be 0700.
    ::chmod(dir.c_str(), 0700);
  } else if (errno != EEXIST) {
    return errno;
  }
  if (const int error = CheckPrivateDirectory(dir)) return error;
  dir += "/";
  return 0;
}

int CheckPrivateDirectory(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return errno;
  // lstat makes a symbolic link fail S_ISDIR. The mode check covers setuid, setgid and sticky bits
  // too, so only exactly 0700 passes.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 07777) != 0700) return EACCES;
  return 0;
}

}  // namespace lumora::sys
