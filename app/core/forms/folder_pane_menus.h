#pragma once
// The folder pane's pop-up menus in their order. PopupMenu_fld holds:
// "New Folder...", "New Collection...", -, "Delete", "Rename", -, "Move
// Left", "Move Up", "Move Down", -, "Field Chooser...", "Remove Sorting",
// "Search All Modules", -, "Project Filters", -, "Properties...".
// Its items are actions named after their commands (Action_Fld_newChild
// ...); whoever builds an item adds its action to the menu under that name
// and ArrangeFolderMenu puts every item in its place. An item whose action
// nobody added yet stands there disabled, so the order never changes.

#include <string>
#include <vector>

class QMenu;

namespace lumora::core {

struct FolderMenuItem {
  const char* Action;   // the action's object name; "" a separator
  const char* Caption;
};
const std::vector<FolderMenuItem>& FolderMenuItems();

// Puts the actions of menu in the order of FolderMenuItems(), separators
// between the groups; actions of other names follow at the end.
void ArrangeFolderMenu(QMenu& menu);

// The captions of a menu's items in order, "-" for a separator.
std::vector<std::string> MenuCaptions(const QMenu& menu);

}  // namespace lumora::core
