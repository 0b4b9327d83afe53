/*
 * Pairs two line lists read from the installation, labels and field names, by position. FieldName
 * goes from a label to the name on the same line, and LineOfName goes from a name to its line
 * number.
 */
#include "app/references/statements/field_map.h"

#include "app/citation/text_helpers.h"
#include "platform/data/strings.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/string_list_file.h"

namespace lumora::references {

namespace {

std::vector<std::string> ReadList(const std::string& path) {
  TStringList list;
  sys::LoadStringList(path, list);
  std::vector<std::string> lines;
  // Lines are copied in file order, so line i of one list matches line i of the other.
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

}  // namespace

FieldMap::FieldMap(std::vector<std::string> labels, std::vector<std::string> names)
    : labels_(std::move(labels)), names_(std::move(names)) {}

FieldMap FieldMap::Load(const sys::InstallPaths& paths) {
  return LoadFiles(paths.resolve("Global\\fields.txt", sys::InstallPaths::Read),
                   paths.resolve("Global\\fldFldName.txt", sys::InstallPaths::Read));
}

FieldMap FieldMap::LoadFiles(const std::string& labelsFile, const std::string& namesFile) {
  return FieldMap(ReadList(labelsFile), ReadList(namesFile));
}

std::string FieldMap::FieldName(std::string_view label) const {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    // The first equal label wins, compared with case; a names list shorter than the labels gives
    // "".
    if (labels_[i] == label) return i < names_.size() ? names_[i] : std::string();
  }
  return {};
}

int FieldMap::LineOfName(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // Names are compared through SameText, whereas FieldName compares labels exactly.
    if (citation::SameText(names_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace lumora::references
