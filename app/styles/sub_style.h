#pragma once
// The reference types of a style: its sub-styles, one format row per type,
// and the logic of the choices dialog that adds and deletes them. Every
// move between the dialog's two lists stores its change at once; a new
// sub-style copies the style's current one, or for a style without
// sub-styles takes fixed defaults with a default bibliography template.

#include <string>
#include <string_view>
#include <vector>

#include "app/styles/format_row.h"

namespace lumora::styles {

class FormatStore;

// The defaults of a style's first sub-style.
FormatRow defaultFirstSubStyle(std::string_view style, std::string_view refType);
// The default detail of a sequence: one entry per label, with the codes of
// a new style's bibliography (not those of fieldDefault: some differ).
std::string fieldsDefFormat(std::string_view sequence);

// Appends and posts a sub-style of the style for the type: fields 2 to 8
// copied from the current sub-style when the style has one, else the
// defaults. The new row becomes the current sub-style.
void addRefType(FormatStore& store, std::string_view style, std::string_view refType);
// Deletes every sub-style of the style with that type.
void delRefType(FormatStore& store, std::string_view style, std::string_view refType);

struct DualListButtons {
  bool add = false, addAll = false, remove = false, removeAll = false;  // ">", ">>", "<", "<<"
  bool operator==(const DualListButtons&) const = default;
};

// The choices dialog's lists of one style: "Available Reference Types"
// (kept sorted without regard to case) and "Included Reference Types",
// each with several items selectable.
class DualList {
 public:
  // Available: the lines of refTypes.txt of the reference-type folder, less
  // the types the style has; included: the style's sub-styles in order.
  DualList(FormatStore& store, std::string style, std::string refTypesDir);
  DualList(FormatStore& store, std::string style, std::vector<std::string> allTypes);

  const std::vector<std::string>& Available() const { return available_; }
  const std::vector<std::string>& Included() const { return included_; }
  const std::vector<bool>& AvailableSelected() const { return availableSel_; }
  const std::vector<bool>& IncludedSelected() const { return includedSel_; }
  void SelectAvailable(const std::vector<std::string>& names);
  void SelectIncluded(const std::vector<std::string>& names);

  DualListButtons SetButtons() const;

  // ">" (or a double click in "Available"), "<" (or one in "Included").
  void Include();
  void Exclude();
  // ">>", "<<".
  void IncludeAll();
  void ExcludeAll();
  // A drag from one list dropped on the other, on item dropOn (-1 or past
  // the last: below the items). `toIncluded` names the target list; a drop
  // on the list the drag came from does nothing.
  void Drop(bool fromIncluded, bool toIncluded, int dropOn);

 private:
  void Fill(std::vector<std::string> allTypes);
  // Adds the type to "Available" at its sorted place; its position.
  std::size_t AddAvailable(const std::string& name);

  FormatStore& store_;
  std::string style_;
  std::vector<std::string> available_, included_;
  std::vector<bool> availableSel_, includedSel_;
};

}  // namespace lumora::styles
