#pragma once
// The main frame's bar manager dxBarManager1, as a bar model: its 27
// categories, its 24 bars and the toolbar items of the frame's own boxes
// (fast searches, marks and priorities, the word processor's boxes, the
// output style, the composition's find and print, the "Current View"
// boxes, the "&Library" menu). Every item carries the module number it
// belongs to as its tag (0: every module). Module windows add their own
// items with RegisterFrameItem.
//
// Categories by index: 0 "File" 1 "Edit" 2 "View" 3 "Go" 4 "Tools" 5 "Help"
// 6 "Menu Bar" 7 "References" 8 "Format" 9 "Table" 10 "Bibliography" 11
// "Web" 12 "Notes" 13 "Tasks" 14 "Charts" 15 "Library" 16 "Catalog" 17
// "Serials" 18 "Circulation" 19 "Interlibrary Loan" 20 "Borrowers" 21
// "Lenders" 22 "Suppliers" 23 "Categories" 24 "Links" 25 "Deleted" 26
// "Composition".
//
// Bars by index (name, caption): 0 "Main Menu", 1 "References Standard"
// "Standard", 2 "References Advanced" "Advanced", 3 "Reference Editor"
// "Editor", 4 "Lumoscribe Standard" "Lumoscribe", 5 "Lumoscribe
// Bibliography" "Bibliography", 6 "Lumoscribe Formatting" "Formatting", 7
// "Lumoscribe Tables" "Tables", and 8 to 23 named as captioned: "Web",
// "Notes", "Tasks", "Charts", "Library", "Catalog", "Serials",
// "Circulation", "Interlibrary Loan", "Borrowers", "Lenders", "Suppliers",
// "Categories", "Links", "Deleted", "Composition". The designed bars start
// hidden; a module's sections of toolbars.ini show them.

#include <array>
#include <string>
#include <vector>

#include "platform/ui/model/bars/bar_model.h"

namespace lumora::ui {
class ActionList;
}

namespace lumora::core {

inline constexpr int kFrameCategoryCount = 27;
extern const std::array<const char*, kFrameCategoryCount> kFrameCategories;

struct FrameBarRow {
  const char* Name;
  const char* Caption;
};
inline constexpr int kFrameBarCount = 24;
extern const std::array<FrameBarRow, kFrameBarCount> kFrameBars;

// The boxes and buttons of this module, for the window that shows them.
struct FrameBoxRow {
  const char* Name;
  ui::BarItemKind Kind;
  const char* Caption;
  int Category;
  int Tag;
  int Bar;  // index into kFrameBars; -1 for a menu item
};
extern const std::vector<FrameBoxRow>& FrameBoxRows();

inline constexpr const char* kRunFastSearchCaption = "Run Fast Search";

// Adds the 27 categories (to an empty model).
void AddFrameCategories(ui::BarModel& bars);
// Adds the items of FrameBoxRows (buttons with an action of their name in
// actions) and the bars 1 to 23 after the menu bar, which must exist; the
// "&Library" menu goes onto the menu bar after "menu_go".
void AddFrameToolbars(ui::BarModel& bars, ui::ActionList& actions);

// How a module window adds an item to the frame's bars: its category and
// its module number as tag, shown on the named bar after its items (an
// empty name: only offered in the customise dialog). Call it before the
// frame loads its saved layout, which refuses items it does not know.
// False when the bar does not exist or the item's name is taken.
bool RegisterFrameItem(ui::BarModel& bars, ui::BarItem item, const std::string& barName = {});

}  // namespace lumora::core
