/*
 * Builds a LabelMap from two line lists read through the system store and looks a label's field up
 * by matching position. Load joins a directory, whatever its path delimiters, with the two fixed
 * file names. Find scans the labels in order, so the first case-insensitive match decides, even
 * when a later duplicate line has a field.
 */
#include "app/citation/label_map.h"

#include "app/citation/text_helpers.h"
#include "platform/data/strings.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/string_list_file.h"

namespace lumora::citation {

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  TStringList list;
  sys::LoadStringList(sys::ResolveDiskFileName(path), list);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  return lines;
}

}  // namespace

LabelMap::LabelMap(std::vector<std::string> labels, std::vector<std::string> fieldNames)
    : labels_(std::move(labels)), fieldNames_(std::move(fieldNames)) {}

LabelMap LabelMap::Load(const std::string& refTypesDir) {
  std::string dir = sys::NormalizePathDelimiters(refTypesDir);
  // The slash is added only to a non-empty directory, so an empty one yields the bare file names.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return LoadFiles(dir + kGenericLabelsFile, dir + kGenericFieldNamesFile);
}

LabelMap LabelMap::LoadFiles(const std::string& labelsFile, const std::string& fieldNamesFile) {
  return LabelMap(ReadLines(labelsFile), ReadLines(fieldNamesFile));
}

std::optional<std::string> LabelMap::Find(std::string_view label) const {
  if (label.empty()) return std::nullopt;
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    if (!SameText(labels_[i], label)) continue;
    // A field list shorter than the label list leaves the extra labels without a field.
    if (i >= fieldNames_.size() || fieldNames_[i].empty()) return std::nullopt;
    return fieldNames_[i];
  }
  return std::nullopt;
}

}  // namespace lumora::citation
