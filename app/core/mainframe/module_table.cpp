/*
 * Builds the module table and the lookups over it. kModuleRows has one row per GoItem in enum
 * order, so ModuleRowOf indexes it directly. The other lookups scan a table linearly and report a
 * miss through nullptr or false. FolderQueryStatement turns a row's folder condition into the
 * folder query's SQL.
 */
#include "app/core/mainframe/module_table.h"

namespace lumora::core {

// Rows must stay in GoItem order because ModuleRowOf indexes by the enum value: GoItem::kChart is
// 4, which selects the fifth row, the chart row. The folder-list row has module -1 and empty
// window and class names.
const std::array<ModuleRow, kGoItemCount> kModuleRows = {{
    {GoItem::kReference, "menu_go_reference", "&References", 1, "form_main", "TForm_main", FramePanel::Panel_main,
     "(Fld_type='References' or Fld_type='Folder')", "References Only", "References"},
    {GoItem::kInternet, "menu_go_internet", "&Internet", 3, "form_main_browser", "TForm_main_browser",
     FramePanel::Panel_main_browser, "", "", "Internet"},
    {GoItem::kNotes, "menu_go_notes", "&Notes", 4, "form_note", "TForm_note", FramePanel::Panel_note,
     "(Fld_type='Notes' or Fld_type='Folder')", "Notes Only", "Notes"},
    {GoItem::kTask, "menu_go_task", "&Tasks", 5, "form_task", "TForm_task", FramePanel::Panel_task,
     "(Fld_type='Tasks' or Fld_type='Folder')", "Tasks Only", "Tasks"},
    {GoItem::kChart, "menu_go_chart", "&Charts", 6, "form_chart", "TForm_chart", FramePanel::Panel_chart,
     "(Fld_type='Charts' or Fld_type='Folder')", "Charts Only", "Charts"},
    {GoItem::kLibrary, "menu_go_library", "&Library", 8, "form_lib", "TForm_lib", FramePanel::Panel_lib, "", "",
     "Library"},
    {GoItem::kCategories, "menu_go_categories", "Cate&gories", 15, "form_categories", "TForm_categories",
     FramePanel::Panel_categories, "(Fld_type='Categories' or Fld_type='Folder')", "Categories Only", "Categories"},
    {GoItem::kLink, "menu_go_link", "Links", 16, "form_link", "TForm_link", FramePanel::Panel_link, "", "", "Links"},
    {GoItem::kDeleted, "menu_go_deleted", "Deleted", 17, "form_deleted", "TForm_deleted", FramePanel::Panel_deleted,
     "", "All Projects", "Deleted"},
    {GoItem::kFolder, "menu_go_folder", "Folder List", -1, "", "", FramePanel::Panel_folder_record, "", "All Projects",
     "Folder"},
    {GoItem::kComp, "menu_go_comp", "Compositions", 18, "form_comp", "TForm_comp", FramePanel::Panel_comp,
     "(Fld_type='Composition' or Fld_type='Folder')", "Compositions Only", "Composition"},
}};

const char* FramePanelName(FramePanel panel) {
  // Names follow the FramePanel enum order and are indexed by its value, so Panel_lib (6) gives
  // "Panel_lib". Adding a panel means adding its name at the same position.
  static constexpr const char* kNames[kFramePanelCount] = {
      "Panel_main",       "Panel_main_record", "Panel_note", "Panel_main_browser",  "Panel_writer",
      "Panel_task",       "Panel_lib",         "Panel_chart", "Panel_categories",   "Panel_link",
      "Panel_deleted",    "Panel_folder_record", "Panel_comp"};
  return kNames[static_cast<int>(panel)];
}

const ModuleRow& ModuleRowOf(GoItem item) { return kModuleRows[static_cast<std::size_t>(item)]; }

const ModuleRow* ModuleRowOfWindow(std::string_view windowName) {
  // The empty check is needed because the folder-list row's WindowName is "". Without it, an empty
  // name would return that row.
  if (windowName.empty()) return nullptr;
  for (const ModuleRow& row : kModuleRows)
    if (windowName == row.WindowName) return &row;
  return nullptr;
}

bool GoItemOfLastModule(std::string_view word, GoItem& item) {
  // On a match the first row's item is written; on a miss item is left untouched, so callers must
  // check the result.
  for (const ModuleRow& row : kModuleRows)
    if (word == row.LastModuleWord) {
      item = row.Item;
      return true;
    }
  return false;
}

bool GoItemOfFolderType(std::string_view fldType, GoItem& item) {
  struct Pair {
    const char* Type;
    GoItem Item;
  };
  // Two types, "Internet" and "Web Sites", lead to the internet module. Types not listed, such as
  // "Folder", fall through to false with item unchanged.
  static constexpr Pair kTypes[] = {
      {"References", GoItem::kReference}, {"Notes", GoItem::kNotes},        {"Tasks", GoItem::kTask},
      {"Charts", GoItem::kChart},         {"Categories", GoItem::kCategories}, {"Composition", GoItem::kComp},
      {"Internet", GoItem::kInternet},    {"Web Sites", GoItem::kInternet},  {"Library", GoItem::kLibrary},
      {"Links", GoItem::kLink},           {"Deleted", GoItem::kDeleted}};
  for (const Pair& p : kTypes)
    if (fldType == p.Type) {
      item = p.Item;
      return true;
    }
  return false;
}

std::string FolderQueryStatement(const ModuleRow& row) {
  // Every row sets FolderCondition to at least "", so this conversion always has a string to copy.
  const std::string condition = row.FolderCondition;
  if (condition.empty()) return "select * from folder where Deleted<>'T' order by Parent_order";
  // The conditions carry their own parentheses, so the added "and" applies to the whole or-clause.
  // For the notes row this gives "select * from folder where (Fld_type='Notes' or
  // Fld_type='Folder') and Deleted<>'T' order by Parent_order".
  return "select * from folder where " + condition + " and Deleted<>'T' order by Parent_order";
}

}  // namespace lumora::core
