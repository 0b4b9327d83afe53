/*
 * Maps installation-relative names onto two folders: the program folder with the shipped files,
 * and an instance root for the files the programs write. ForProgram fixes the program folder, and
 * InstanceRoot::Choose then picks the root, which Seed may fill with the missing shipped files and
 * a version line. resolve splits a name with Components, which refuses names that escape. Walk
 * then matches each component under a base without regard to case. Reads try the instance root and
 * then the program folder; otherwise the path is built in the instance root, with the unmatched
 * tail appended as given.
 */
#include "platform/sys/install_paths.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/sys/disk_names.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/sys_error.h"
#include "platform/sys/text_file.h"

#ifndef LUMORA_PROGRAM_VERSION
// With "0", CompareVersions reads any recorded version as equal or newer, so Seed copies only
// while the root has no version line.
#define LUMORA_PROGRAM_VERSION "0"
#endif

namespace lumora::sys {

namespace fs = std::filesystem;

namespace {

// The shipped folders a per-user instance root is seeded with.
constexpr const char* kSeededFolders[] = {"Global", "refTypes", "import", "Reports",
                                          "Template", "Sample", "index"};

// Examples: "/opt/app/bin/" gives "/opt/app", "/bin" gives "/", and "app" or "" gives ".".
std::string Parent(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  const std::size_t slash = f.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : f.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The components of an installation-relative name; raises for one that
// would leave the installation.
std::vector<std::string> Components(std::string_view name) {
  const auto refuse = [&] {
    throw ESysFileError("Invalid installation file name \"" + std::string(name) + "\"");
  };
  if (name.find('\0') != std::string_view::npos) refuse();
  const std::string path = NormalizePathDelimiters(name);
  // The delimiters are normalized first, so a name starting with "\" is refused here as well. The
  // next check refuses "C:foo".
  if (!path.empty() && path.front() == '/') refuse();
  if (path.size() >= 2 && path[1] == ':') refuse();  // a drive letter
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The condition uses <= so that the last piece after the final "/" is read. Empty and "." pieces
  // are dropped, so "Global\.\\fields.txt" yields {Global, fields.txt}.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") refuse();
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// Walks parts below base, each found without regard to case; how many were
// found, with the path so far in path.
std::size_t Walk(const std::string& base, const std::vector<std::string>& parts, std::string& path) {
  path = base;
  std::size_t i = 0;
  for (; i < parts.size(); ++i) {
    const std::string entry = FindEntryIgnoringCase(path, parts[i]);
    // The walk stops at the first component not found. The returned count lets callers append the
    // rest as given.
    if (entry.empty()) break;
    path = Join(path, entry);
  }
  return i;
}

bool IsWritableFolder(const std::string& folder) {
  struct stat st {};
  // Write permission is needed to create entries and execute permission to reach them, so both are
  // required.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Dotted version texts compared part by part as numbers ("8.10" > "8.9").
int CompareVersions(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    auto take = [](std::string_view& s) {
      long value = 0;
      std::size_t i = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9' && value < 1000000000) value = value * 10 + (s[i++] - '0');
      while (i < s.size() && s[i] != '.') ++i;
      s.remove_prefix(i < s.size() ? i + 1 : i);
      return value;
    };
    const long x = take(a), y = take(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Copies the regular files below from into to that to lacks; folders are
// matched without regard to case and made as shipped.
void CopyMissing(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // symlink_status does not follow links, so a link is neither descended into nor copied.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    const std::string existing = FindEntryIgnoringCase(to, name);
    // A folder already present in another case is reused instead of creating a second one.
    const std::string target = Join(to, existing.empty() ? name : existing);
    if (fs::is_directory(status)) {
      CopyMissing(it->path().string(), target);
    } else if (fs::is_regular_file(status) && existing.empty()) {
      fs::copy_file(it->path(), target, fs::copy_options::skip_existing, ec);
      // The error is cleared so that one failed copy does not end the loop for the remaining
      // entries.
      ec.clear();
    }
  }
}

}  // namespace

std::string_view ProgramVersion() { return LUMORA_PROGRAM_VERSION; }

std::string RunningProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string InstallationFolderFor(const std::string& exeFolder, ProgramKind kind) {
  // The web server runs one folder below the installation, the companion
  // from its Tools folder: either way the installation is the parent.
  return kind == ProgramKind::kDesktop ? exeFolder : Parent(exeFolder);
}

std::string InstanceRoot::Choose(const std::string& programFolder, std::string_view version) {
  // A set variable is returned as it is, with no writability check and no seeding.
  if (const char* home = ::getenv("LUMORA_HOME"); home != nullptr && home[0] != '\0') return home;
  if (IsWritableFolder(programFolder)) return programFolder;
  std::string data;
  // XDG_DATA_HOME and HOME are used only when absolute; otherwise /tmp is the base.
  if (const char* xdg = ::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    data = xdg;
  } else if (const char* homeDir = ::getenv("HOME"); homeDir != nullptr && homeDir[0] == '/') {
    data = std::string(homeDir) + "/.local/share";
  } else {
    data = "/tmp";
  }
  const std::string root = Join(data, "Lumora");
  // Seed's result is ignored, so the root is returned even when no version line could be written.
  Seed(programFolder, root, version);
  return root;
}

bool InstanceRoot::Seed(const std::string& programFolder, const std::string& instanceRoot,
                        std::string_view version) {
  const std::string versionFile = Join(instanceRoot, kVersionFileName);
  std::vector<std::string> lines;
  ReadTextFileLines(versionFile, lines);
  // An equal or newer recorded version skips all copying. An absent or empty file leaves lines
  // empty, and seeding proceeds.
  if (!lines.empty() && CompareVersions(lines.front(), version) >= 0) return true;
  std::error_code ec;
  fs::create_directories(instanceRoot, ec);
  for (const char* folder : kSeededFolders) {
    const std::string shipped = FindEntryIgnoringCase(programFolder, folder);
    // A shipped folder that is missing or is not a directory is skipped without error.
    if (shipped.empty() || !fs::is_directory(Join(programFolder, shipped), ec)) continue;
    const std::string existing = FindEntryIgnoringCase(instanceRoot, shipped);
    CopyMissing(Join(programFolder, shipped), Join(instanceRoot, existing.empty() ? shipped : existing));
  }
  return WriteFileAtomically(versionFile, std::string(version) + "\r\n");
}

InstallPaths::InstallPaths(std::string programFolder, std::string instanceRoot)
    : programFolder_(std::move(programFolder)), instanceRoot_(std::move(instanceRoot)) {}

InstallPaths InstallPaths::ForProgram(ProgramKind kind, std::string_view installDir) {
  std::string program(installDir);
  if (program.empty()) {
    if (const char* home = ::getenv("LUMORA_HOME"); home != nullptr && home[0] != '\0') program = home;
  }
  if (program.empty()) program = InstallationFolderFor(RunningProgramFolder(), kind);
  std::string root = InstanceRoot::Choose(program, ProgramVersion());
  return InstallPaths(std::move(program), std::move(root));
}

std::string InstallPaths::resolve(std::string_view name, Access access) const {
  const std::vector<std::string> parts = Components(name);
  std::string path;
  if (access == Read) {
    // For Read, a full match in the instance root wins over one in the program folder. When
    // neither matches completely, the path is built in the instance root below, and that file may
    // not exist.
    if (Walk(instanceRoot_, parts, path) == parts.size()) return path;
    if (programFolder_ != instanceRoot_ && Walk(programFolder_, parts, path) == parts.size()) return path;
  }
  // In the instance root: what exists is taken in its own case, the rest as
  // given; for a write the missing folders are made, the root among them.
  if (access == Write) {
    std::error_code ec;
    fs::create_directories(instanceRoot_, ec);
  }
  std::size_t found = Walk(instanceRoot_, parts, path);
  for (; found < parts.size(); ++found) {
    path = Join(path, parts[found]);
    // Example: for {Global, views, my.txt} with only "global" in the root, Walk returns 1, "views"
    // is made, and "my.txt" is left to the caller. Only intermediate folders are created, and an
    // existing entry is not an error.
    if (access == Write && found + 1 < parts.size() && ::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      RaiseCannotCreate(path, errno);
    }
  }
  return path;
}

std::string InstallPaths::ProgramFile(std::string_view name) const {
  const std::vector<std::string> parts = Components(name);
  std::string path;
  std::size_t found = Walk(programFolder_, parts, path);
  // Nothing is created, and the instance root is never consulted.
  for (; found < parts.size(); ++found) path = Join(path, parts[found]);
  return path;
}

}  // namespace lumora::sys
