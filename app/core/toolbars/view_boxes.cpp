/*
 * Maps each toolbar "Current View" box to its view kind, window, grid and page, and turns a chosen
 * view name into a grid layout load. ViewBoxes::Change looks the box up in kViewBoxes, builds the
 * file name, finds the window, activates the page and only then reads the ini through IGlobalFiles
 * and hands it to the window. ViewNames reads the box's list file and drops names that
 * ui::ValidViewName rejects. InstallGlobalFiles resolves every name through InstallPaths for
 * reading.
 */
#include "app/core/toolbars/view_boxes.h"

#include <filesystem>

#include "app/core/toolbars/toolbar_windows.h"
#include "platform/data/strings.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/string_list_file.h"
#include "platform/ui/model/grid/grid_layout.h"

namespace lumora::core {

// ViewBoxOf returns the first row whose Box matches exactly, case included
// (dxBarCombo_taskTree_GridView has a capital G).
const std::array<ViewBoxRow, 16> kViewBoxes = {{
    {"dxBarCombo_bib_gridView", "ref", "form_main", "dxDBGrid1", ""},
    {"dxBarCombo_note_gridView", "noteTable", "form_note", "dxDBGrid_note", "dxTabSheet_noteTable"},
    {"dxBarCombo_noteTree_gridView", "noteTree", "form_note", "dxDBTreeList_note", "dxTabSheet_noteTree"},
    {"dxBarCombo_task_gridView", "taskTable", "form_task", "dxDBGrid_task", "dxTabSheet_tasksTable"},
    {"dxBarCombo_taskTree_GridView", "taskTree", "form_task", "dxDBTreeList_task", "dxTabSheet_tasksTree"},
    {"dxBarCombo_catTable_gridView", "catTable", "form_categories", "dxDBGrid_cat", "dxTabSheet_catTable"},
    {"dxBarCombo_catTree_gridView", "catTree", "form_categories", "dxDBTreeList_cat", "dxTabSheet_catTree"},
    {"dxBarCombo_link_gridView", "link", "form_link", "dxDBGrid_link", ""},
    {"dxBarCombo_deleted_gridView", "deleted", "form_deleted", "dxDBGrid_deleted", ""},
    {"dxBarCombo_catalog_gridView", "catalog", "form_lib", "dxDBGrid_catalog", ""},
    {"dxBarCombo_serial_gridView", "serial", "form_lib", "dxDBGrid_serial_d", ""},
    {"dxBarCombo_circul_gridView", "circul", "form_lib", "dxDBGrid_circul", ""},
    {"dxBarCombo_interlib_gridView", "interlib", "form_lib", "dxDBGrid_interlib", ""},
    {"dxBarCombo_borrower_gridView", "borrower", "form_lib", "dxDBGrid_borrower", ""},
    {"dxBarCombo_lender_gridView", "lender", "form_lib", "dxDBGrid_lender", ""},
    {"dxBarCombo_supplier_gridView", "supplier", "form_lib", "dxDBGrid_supplier", ""},
}};

IGlobalFiles::~IGlobalFiles() = default;

// A linear search over the 16 rows. nullptr for any box not in the table, which Change reports as
// UnknownBox and ViewNames as an empty list.
const ViewBoxRow* ViewBoxOf(const std::string& box) {
  for (const ViewBoxRow& row : kViewBoxes)
    if (box == row.Box) return &row;
  return nullptr;
}

// A missing path, a directory or a failed status check all give nullopt, because the error_code
// overload of is_regular_file does not throw. Only a regular file is opened.
std::optional<sys::IniFile> InstallGlobalFiles::ReadIni(const std::string& name) {
  const std::string path = paths_.resolve(name, sys::InstallPaths::Read);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return sys::IniFile(path);
}

// The path is resolved for reading as in ReadIni, but there is no existence check here. Lines are
// copied out of the TStringList in order.
std::vector<std::string> InstallGlobalFiles::ReadLines(const std::string& name) {
  TStringList lines;
  sys::LoadStringList(paths_.resolve(name, sys::InstallPaths::Read), lines);
  std::vector<std::string> out;
  for (int i = 0; i < lines.Count(); ++i) out.push_back(lines[i]);
  return out;
}

// The checks run in this order: unknown box, refused name, missing window, all before anything
// changes. The page is activated before the file is read, so NoFile still leaves the page
// switched. Example: dxBarCombo_note_gridView with "Wide" switches form_note to
// dxTabSheet_noteTable if needed, then loads Global/view_noteTable_Wide.ini into dxDBGrid_note.
ViewChange ViewBoxes::Change(const std::string& box, const std::string& name) {
  const ViewBoxRow* row = ViewBoxOf(box);
  if (!row) return ViewChange::UnknownBox;
  const std::string file = ui::ViewFileName({}, row->Kind, name);
  // An empty name means ui::ViewFileName rejected the view name. Nothing has been opened or
  // changed yet.
  if (file.empty()) return ViewChange::Refused;
  IViewWindow* window = windows_.Views(row->Window);
  if (!window) return ViewChange::NoWindow;
  // *row->Page tests for a non-empty C string, so rows with "" skip the page step.
  if (*row->Page && !window->PageActive(row->Page)) window->ActivatePage(row->Page);
  std::optional<sys::IniFile> view = files_.ReadIni(file);
  if (!view) return ViewChange::NoFile;
  window->LoadGridView(row->Grid, *view);
  return ViewChange::Loaded;
}

// For dxBarCombo_catalog_gridView this reads Global/view_catalog.txt. The accepted lines keep
// their file order and are moved into the result.
std::vector<std::string> ViewBoxes::ViewNames(const std::string& box) {
  const ViewBoxRow* row = ViewBoxOf(box);
  if (!row) return {};
  std::vector<std::string> names;
  for (std::string& line : files_.ReadLines(std::string("Global/view_") + row->Kind + ".txt"))
    if (ui::ValidViewName(line)) names.push_back(std::move(line));
  return names;
}

}  // namespace lumora::core
