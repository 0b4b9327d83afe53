#pragma once
// Field labels and bib field names, line by line: "global\fields.txt"
// holds the labels the pickers show, "global\fldFldName.txt" the field of
// each label at the same line number.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::sys {
class InstallPaths;
}

namespace lumora::references {

class FieldMap {
 public:
  FieldMap() = default;
  FieldMap(std::vector<std::string> labels, std::vector<std::string> names);
  // The two lists of the installation (a missing list reads as empty).
  static FieldMap Load(const sys::InstallPaths& paths);
  // The two lists from the files named.
  static FieldMap LoadFiles(const std::string& labelsFile, const std::string& namesFile);

  // The field name at the label's line; "" for a label not in the list or
  // past the end of the name list.
  std::string FieldName(std::string_view label) const;
  // The zero-based line of a field name (compared without regard to case),
  // -1 when absent.
  int LineOfName(std::string_view name) const;
  const std::vector<std::string>& Labels() const { return labels_; }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::vector<std::string> labels_;
  std::vector<std::string> names_;
};

}  // namespace lumora::references
