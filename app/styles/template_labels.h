#pragma once
// The labels of template fields. Templates store generic labels (the lines
// of generic.txt in the reference-type folder); the editor shows the labels
// of its reference type (the type's label file, type name + ".txt", line
// for line with generic.txt, an empty line where the type does not use the
// field). Label look-ups ignore case; the first matching line wins.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::styles {

// The lines of a text file of the reference-type folder. Paths may use "\"
// as the separator. A missing or unreadable file raises sys::ESysFileError
// "Cannot open file "<path>". <reason>".
std::vector<std::string> ReadLabelFile(const std::string& path);

// path + "/" + name, with "\" separators turned into "/".
std::string JoinLabelPath(std::string_view dir, std::string_view name);

class TemplateLabels {
 public:
  // Reads generic.txt of the folder (raises as ReadLabelFile).
  explicit TemplateLabels(std::string refTypesDir);
  // From the two lists directly (tests, tools without files).
  TemplateLabels(std::vector<std::string> generic, std::vector<std::string> typeLabels);

  // Reads the type's label file: its empty lines, and the lines it lacks,
  // take the generic label of the same line. Raises as ReadLabelFile, and
  // then keeps the previous type.
  void loadAvlFld(std::string_view refType);

  const std::string& RefType() const { return refType_; }
  // The reference-type folder; empty for labels made from lists.
  const std::string& Dir() const { return dir_; }
  const std::vector<std::string>& Generic() const { return generic_; }
  const std::vector<std::string>& TypeLabels() const { return typeLabels_; }
  // "Citation Number", the non-empty lines of the type file in order, then
  // "New Line", "New Paragraph", "Tab", "Static Text", "Cited Pages",
  // "Reference Type", "Folder".
  const std::vector<std::string>& AvailableFields() const { return available_; }

  // A shown label to the generic label that templates store.
  std::string selToGenericField(std::string_view label) const;
  // A stored generic label to the label shown.
  std::string genericToSelField(std::string_view label) const;

 private:
  void SetTypeLines(const std::vector<std::string>& lines);

  std::string dir_, refType_;
  std::vector<std::string> generic_, typeLabels_, available_;
};

}  // namespace lumora::styles
