/*
 * Reads, edits and writes the line list shared by database markers and the reopen record. It also
 * converts the first two lines between the installation-relative form and paths of this machine.
 * Load normalizes delimiters. Callers apply ResolvePaths after loading and StorePaths before
 * saving, so the relative form is what lands on disk.
 */
#include "app/core/database_marker.h"

#include <cerrno>
#include <charconv>
#include <filesystem>

#include "platform/sys/disk_names.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/sys_error.h"
#include "platform/sys/text_file.h"

namespace lumora::core {

DatabaseMarker::DatabaseMarker(std::vector<std::string> lines) : lines_(std::move(lines)) {}

void DatabaseMarker::Load(const std::string& path) {
  std::vector<std::string> lines;
  if (!sys::ReadTextFileLines(path, lines)) {
    throw sys::ESysFileError("Cannot open file \"" + path + "\".");
  }
  for (std::size_t i = 0; i < lines.size() && i < 2; ++i) lines[i] = sys::NormalizePathDelimiters(lines[i]);
  lines_ = std::move(lines);
}

void DatabaseMarker::Save(const std::string& path) const {
  if (!sys::WriteFileAtomically(path, sys::JoinTextLines(lines_, "\r\n"))) sys::RaiseCannotCreate(path, errno);
}

std::string ResolveMarkerPath(const std::string& line, const sys::InstallPaths& paths) {
  // A leading slash marks an absolute line, which is returned as it is, like an empty one.
  if (line.empty() || line.front() == '/') return line;
  try {
    return paths.resolve(line, sys::InstallPaths::Read);
  } catch (const sys::ESysFileError&) {
    return line;  // not a name inside the installation
  }
}

void DatabaseMarker::ResolvePaths(const sys::InstallPaths& paths) {
  for (std::size_t i = 0; i < lines_.size() && i < 2; ++i) lines_[i] = ResolveMarkerPath(lines_[i], paths);
}

std::string StoredMarkerPath(const std::string& path, const sys::InstallPaths& paths) {
  // A line without a leading slash is already in the stored form.
  if (path.empty() || path.front() != '/') return path;
  const std::filesystem::path full = std::filesystem::path(path).lexically_normal();
  // The instance root is tried before the program folder, so a path under both is stored relative
  // to the instance root.
  for (const std::string& root : {paths.InstanceRootFolder(), paths.ProgramFolder()}) {
    if (root.empty()) continue;
    const std::filesystem::path relative = full.lexically_relative(std::filesystem::path(root).lexically_normal());
    // Example: with root /opt/app, /opt/app/Sample/sample.lsl gives Sample/sample.lsl.
    // /opt/other/x gives ../other/x and the root itself gives "."; both are skipped.
    if (relative.empty() || relative == "." || *relative.begin() == "..") continue;
    return relative.generic_string();
  }
  return path;
}

void DatabaseMarker::StorePaths(const sys::InstallPaths& paths) {
  for (std::size_t i = 0; i < lines_.size() && i < 2; ++i) lines_[i] = StoredMarkerPath(lines_[i], paths);
}

std::string DatabaseMarker::Line(int n) const {
  // A line past the end reads as empty text.
  return n < Count() ? lines_[static_cast<std::size_t>(n)] : std::string();
}

void DatabaseMarker::SetLine(int n, const std::string& text) {
  if (Count() <= n) lines_.resize(static_cast<std::size_t>(n) + 1);
  lines_[static_cast<std::size_t>(n)] = text;
}

int DatabaseMarker::schemaVersion() const {
  if (Count() < 3) return kUnversionedSchema;
  const std::string& text = lines_[2];
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole line must be a number: "80" gives 80, while "80 ", "v80" and an empty line give 30.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return kUnversionedSchema;
  return value;
}

void DatabaseMarker::setSchemaVersion(int version) {
  while (Count() < 2) lines_.emplace_back();
  if (Count() == 2) lines_.push_back(std::to_string(version));
  else lines_[2] = std::to_string(version);
}

}  // namespace lumora::core
