/*
 * Loads the two relationship lists of the record-choice dialog and reads or stores its
 * bi-direction setting. Each list comes from its own file. A missing file is first written with
 * defaults built from the two paired default arrays. The link-type box keeps the name before "=",
 * and blank lines are dropped from both boxes.
 */
#include "app/core/listwindows/record_choice.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/core/settings.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/text_file.h"

namespace lumora::core {

// The two arrays are paired by index: entry i of the second is the reverse of entry i of the
// first.
const std::array<const char*, 8> kDefaultLinkRelationships = {
    "Cites", "Contradicts", "Discussion", "Includes", "Related", "Reprint Of", "Reviews", "Supports"};
const std::array<const char*, 8> kDefaultReverseRelationships = {
    "Cited By", "Contradicts", "Discussion", "Included In", "Related", "Reprinted As", "Reviewed By", "Supported By"};

namespace {

// The read and write paths are resolved separately. When the read path is not a regular file, or
// the check fails, the defaults are written and returned without being read back.
std::vector<std::string> ReadOrWrite(const sys::InstallPaths& paths, const char* name,
                                     const std::vector<std::string>& defaults) {
  const std::string readPath = paths.resolve(name, sys::InstallPaths::Read);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(readPath, ec)) {
    const std::string writePath = paths.resolve(name, sys::InstallPaths::Write);
    if (!sys::WriteFileAtomically(writePath, sys::JoinTextLines(defaults)))
      throw std::runtime_error("Cannot create file \"" + writePath + "\". " + std::strerror(errno));
    return defaults;
  }
  std::vector<std::string> lines;
  if (!sys::ReadTextFileLines(readPath, lines))
    throw std::runtime_error("Cannot open file \"" + readPath + "\". " + std::strerror(errno));
  return lines;
}

}  // namespace

TRelationshipLists LoadRelationshipLists(const sys::InstallPaths& paths) {
  std::vector<std::string> pairs, reverses;
  // Builds pairs such as "Cites=Cited By" for the link file's defaults.
  for (std::size_t i = 0; i < kDefaultLinkRelationships.size(); ++i) {
    pairs.push_back(std::string(kDefaultLinkRelationships[i]) + "=" + kDefaultReverseRelationships[i]);
    reverses.emplace_back(kDefaultReverseRelationships[i]);
  }
  TRelationshipLists lists;
  for (const std::string& line : ReadOrWrite(paths, kRelationshipFile, pairs)) {
    // "Cites=Cited By" yields "Cites"; a line without "=" keeps the whole line, since substr stops
    // at npos.
    const std::string name = line.substr(0, line.find('='));
    if (!name.empty()) lists.Names.push_back(name);
  }
  for (const std::string& line : ReadOrWrite(paths, kReverseRelationshipFile, reverses))
    if (!line.empty()) lists.Reverses.push_back(line);
  return lists;
}

// Inserts "yes" when the key is missing; the result is whatever Settings::EqualsYes accepts as
// yes.
bool ReadBiDirection(Settings& ini) { return Settings::EqualsYes(ini.readOrInsert(kBiDirectionKey, "yes")); }

// Always writes one of the two words "yes" or "no".
void StoreBiDirection(Settings& ini, bool on) { ini.updateOrInsert(kBiDirectionKey, on ? "yes" : "no"); }

}  // namespace lumora::core
