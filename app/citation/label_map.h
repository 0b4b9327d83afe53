#pragma once
// The generic template labels and the bib field that holds each one: the
// parallel lines of RefTypesDir/generic.txt (labels) and
// RefTypesDir/genFldName.txt (field names). A label is found by whole line
// without regard to case (simple case mapping, so labels in any script
// work); its field is the line of the same number in the field list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::citation {

class LabelMap {
 public:
  // The file names inside RefTypesDir.
  static constexpr const char* kGenericLabelsFile = "generic.txt";
  static constexpr const char* kGenericFieldNamesFile = "genFldName.txt";

  LabelMap() = default;
  LabelMap(std::vector<std::string> labels, std::vector<std::string> fieldNames);

  // Reads the two files of refTypesDir through the system store's list
  // files; a file name is found without regard to case. Missing files give
  // empty lists. Raises ESysFileError when a file exists but cannot be read.
  static LabelMap Load(const std::string& refTypesDir);
  // Reads two list files named directly.
  static LabelMap LoadFiles(const std::string& labelsFile, const std::string& fieldNamesFile);

  // The bib field of label; none when the label is not listed or its line
  // has no field name.
  std::optional<std::string> Find(std::string_view label) const;

  const std::vector<std::string>& Labels() const { return labels_; }
  const std::vector<std::string>& FieldNames() const { return fieldNames_; }

 private:
  std::vector<std::string> labels_;
  std::vector<std::string> fieldNames_;
};

}  // namespace lumora::citation
