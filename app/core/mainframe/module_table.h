#pragma once
// The main frame's modules: the thirteen panels, the eleven Go-menu items
// and, per item, its module number, window, panel and folder-type filter.
//
// | Go item              | caption        | module | window              | panel               | filter                |
// |----------------------|----------------|--------|---------------------|---------------------|-----------------------|
// | menu_go_reference    | "&References"  | 1      | "form_main"         | Panel_main          | References Only       |
// | menu_go_internet     | "&Internet"    | 3      | "form_main_browser" | Panel_main_browser  | (goToMod directly)    |
// | menu_go_notes        | "&Notes"       | 4      | "form_note"         | Panel_note          | Notes Only            |
// | menu_go_task         | "&Tasks"       | 5      | "form_task"         | Panel_task          | Tasks Only            |
// | menu_go_chart        | "&Charts"      | 6      | "form_chart"        | Panel_chart         | Charts Only           |
// | menu_go_library      | "&Library"     | 8-14   | "form_lib"          | Panel_lib           | (goToMod directly)    |
// | menu_go_categories   | "Cate&gories"  | 15     | "form_categories"   | Panel_categories    | Categories Only       |
// | menu_go_link         | "Links"        | 16     | "form_link"         | Panel_link          | (goToMod directly)    |
// | menu_go_deleted      | "Deleted"      | 17     | "form_deleted"      | Panel_deleted       | All Projects          |
// | menu_go_folder       | "Folder List"  | -1     | (none)              | Panel_folder_record | All Projects          |
// | menu_go_comp         | "Compositions" | 18     | "form_comp"         | Panel_comp          | Compositions Only     |

#include <array>
#include <string>
#include <string_view>

namespace lumora::core {

// In the order showPanel hides them.
enum class FramePanel {
  Panel_main,
  Panel_main_record,
  Panel_note,
  Panel_main_browser,
  Panel_writer,
  Panel_task,
  Panel_lib,
  Panel_chart,
  Panel_categories,
  Panel_link,
  Panel_deleted,
  Panel_folder_record,
  Panel_comp,
};
inline constexpr int kFramePanelCount = 13;
const char* FramePanelName(FramePanel panel);

enum class GoItem { kReference, kInternet, kNotes, kTask, kChart, kLibrary, kCategories, kLink, kDeleted, kFolder, kComp };
inline constexpr int kGoItemCount = 11;

struct ModuleRow {
  GoItem Item;
  const char* MenuName;    // "menu_go_reference"
  const char* Caption;     // "&References"
  int ModuleNumber;        // the library's first page for the library
  const char* WindowName;  // "" for the folder list
  const char* ClassName;   // "TForm_main"
  FramePanel Panel;
  // The folder-type condition of menu_goClick ("" none) and the folder
  // filter box's text; both empty for the items that go straight to
  // goToMod.
  const char* FolderCondition;
  const char* FilterText;
  // The "last module" word that selects this item at start-up.
  const char* LastModuleWord;
};

// In Go-menu order (the order of the module tabs).
extern const std::array<ModuleRow, kGoItemCount> kModuleRows;
const ModuleRow& ModuleRowOf(GoItem item);
// The row of a window name; nullptr for other names.
const ModuleRow* ModuleRowOfWindow(std::string_view windowName);
// The item a "last module" word selects at start-up; false for any other
// word ("Container", "Lumopen" ...).
bool GoItemOfLastModule(std::string_view word, GoItem& item);
// The item a folder of type fldType opens in; false for types without a
// module of their own ("Container", "Folder").
bool GoItemOfFolderType(std::string_view fldType, GoItem& item);

// The order in which shut-down closes the module windows.
inline constexpr std::array<const char*, 10> kModuleCloseOrder = {
    "form_main", "form_main_browser", "form_note", "form_chart",   "form_task",
    "form_lib",  "form_categories",   "form_link", "form_deleted", "form_comp"};

// The statement menu_goClick reopens the folder query with.
std::string FolderQueryStatement(const ModuleRow& row);

}  // namespace lumora::core
