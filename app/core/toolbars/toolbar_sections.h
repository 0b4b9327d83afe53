#pragma once
// The main frame's toolbar choice per module: which categories, items and
// bars a module shows (UpdateToolBar), and the user's choice of bars kept
// in Global/toolbars.ini per section (saveToolbarsToIni, GetActSecName).
//
// Module numbers, extra visible categories and sections:
// | module | categories | section                                         |
// |--------|------------|-------------------------------------------------|
// | -1, 0  | none       | none (the folder list, no module)               |
// | 1      | 7          | "References" ("Reference" while a reference     |
// |        |            | editor is docked, whatever the number)          |
// | 2      | 8, 9, 10   | "Lumoscribe"                                    |
// | 3      | 11         | "Web"                                           |
// | 4      | 12         | "Notes"                                         |
// | 5      | 13         | "Tasks"                                         |
// | 6      | 14         | "Charts"                                        |
// | 7      | 15         | "Library"                                       |
// | 8-14   | 15, 8+m    | "Catalog", "Serials", "Circulation",            |
// |        |            | "Interlibrary Loan", "Borrowers", "Lenders",    |
// |        |            | "Suppliers"                                     |
// | 15-18  | 8+m        | "Categories", "Links", "Deleted", "Composition" |
// Categories 0 to 6 (the menus) are visible for every module.
//
// UpdateToolBar(m), in this order:
//  1. categories by the table;
//  2. an item tagged neither 0 nor m is hidden, every other item shown;
//  3. for m = 2 the Edit menu's Undo, Cut, Copy and Paste are hidden (the
//     word processor has its own);
//  4. every bar but the menu bar hidden and invisible;
//  5. pending changes of toolbars.ini written (when that fails the steps
//     after it still run and the error is raised at the end);
//  6. s + " Hidden" applied (pairs from the last to the first);
//  7. s + " Visible" applied the same way;
//  8. for m from 8 to 14 the "&Library" menu and its seven page buttons
//     shown.
// So a module shows exactly the bars its sections mark not hidden and
// visible; a bar its sections do not name stays hidden. Module numbers
// outside the table read no section.
//
// saveToolbarsToIni: with no section (the folder list) nothing is written.
// Every bar from 1 on that is not hidden is written "false" under
// s + " Hidden" and its visibility under s + " Visible": a designed bar
// under its name, a bar of the user's under its caption, which then
// becomes its name. A user bar whose caption is another bar's name keeps
// its own name and is written under it, so that it never overwrites the
// other bar's choice nor makes two bars of one name.

#include <string>
#include <vector>

#include "app/core/mainframe/module_table.h"

namespace lumora::sys {
class IniFile;
}
namespace lumora::ui {
class BarModel;
}

namespace lumora::core {

// The Edit menu's items that the word processor hides ("&Undo", "Cu&t",
// "&Copy", "&Paste").
inline constexpr const char* kWriterHiddenEditItems[] = {"menu_edit_undo", "menu_edit_cut", "menu_edit_copy",
                                                         "menu_edit_paste"};
// The "&Library" menu and its seven page buttons (catalog ... suppliers,
// module numbers 8 to 14 in order).
inline constexpr const char* kLibraryMenuItem = "dxBarSubItem_library";
inline constexpr const char* kLibraryPageItems[] = {
    "dxBarButton_lib_catalog", "dxBarButton_lib_serial",   "dxBarButton_lib_circul",  "dxBarButton_lib_interlib",
    "dxBarButton_lib_borrower", "dxBarButton_lib_lender", "dxBarButton_lib_supplier"};
inline constexpr const char* kReferenceEditorSection = "Reference";

// The section of a module number ("" for none).
std::string ToolbarSectionOf(int moduleNumber);
// The categories visible for a module number, 0 to 6 first.
std::vector<int> VisibleCategoriesOf(int moduleNumber);

// What the toolbar logic reads of the frame.
class IToolbarFrame {
 public:
  virtual ~IToolbarFrame();
  virtual bool PanelVisible(FramePanel panel) const = 0;
  // The library window's page (8 catalog ... 14 suppliers); asked only
  // while Panel_lib is visible.
  virtual int LibraryModuleNumber() const = 0;
};

class ToolbarSections {
 public:
  ToolbarSections(ui::BarModel& bars, sys::IniFile& toolbarsIni, const IToolbarFrame& frame);

  void UpdateToolBar(int moduleNumber);
  // The section of the visible module panel; "" for the folder list.
  std::string GetActSecName() const;
  void saveToolbarsToIni();

 private:
  ui::BarModel& bars_;
  sys::IniFile& ini_;
  const IToolbarFrame& frame_;
};

}  // namespace lumora::core
