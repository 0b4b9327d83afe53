#pragma once
// The "Current View" boxes of the toolbars: choosing a view makes the
// box's page active (unless it is) and loads the view's saved layout,
// "Global/view_<kind>_<name>.ini", into the module's grid when the file
// exists; without the file nothing else happens. The names of a box come
// from "Global/view_<kind>.txt".
//
// A view name becomes part of a file name, so a name that is empty or holds
// "/", "\", ".." or a control character is refused before anything is
// opened or changed (the modules' view saving uses the same check,
// ui::ValidViewName).
//
// | box                          | kind        | window            | grid                 | page first            |
// |------------------------------|-------------|-------------------|----------------------|-----------------------|
// | dxBarCombo_bib_gridView      | "ref"       | "form_main"       | dxDBGrid1            |                       |
// | dxBarCombo_note_gridView     | "noteTable" | "form_note"       | dxDBGrid_note        | dxTabSheet_noteTable  |
// | dxBarCombo_noteTree_gridView | "noteTree"  | "form_note"       | dxDBTreeList_note    | dxTabSheet_noteTree   |
// | dxBarCombo_task_gridView     | "taskTable" | "form_task"       | dxDBGrid_task        | dxTabSheet_tasksTable |
// | dxBarCombo_taskTree_GridView | "taskTree"  | "form_task"       | dxDBTreeList_task    | dxTabSheet_tasksTree  |
// | dxBarCombo_catTable_gridView | "catTable"  | "form_categories" | dxDBGrid_cat         | dxTabSheet_catTable   |
// | dxBarCombo_catTree_gridView  | "catTree"   | "form_categories" | dxDBTreeList_cat     | dxTabSheet_catTree    |
// | dxBarCombo_link_gridView     | "link"      | "form_link"       | dxDBGrid_link        |                       |
// | dxBarCombo_deleted_gridView  | "deleted"   | "form_deleted"    | dxDBGrid_deleted     |                       |
// | dxBarCombo_catalog_gridView  | "catalog"   | "form_lib"        | dxDBGrid_catalog     |                       |
// | dxBarCombo_serial_gridView   | "serial"    | "form_lib"        | dxDBGrid_serial_d    |                       |
// | dxBarCombo_circul_gridView   | "circul"    | "form_lib"        | dxDBGrid_circul      |                       |
// | dxBarCombo_interlib_gridView | "interlib"  | "form_lib"        | dxDBGrid_interlib    |                       |
// | dxBarCombo_borrower_gridView | "borrower"  | "form_lib"        | dxDBGrid_borrower    |                       |
// | dxBarCombo_lender_gridView   | "lender"    | "form_lib"        | dxDBGrid_lender      |                       |
// | dxBarCombo_supplier_gridView | "supplier"  | "form_lib"        | dxDBGrid_supplier    |                       |

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/ini_file.h"

namespace lumora::sys {
class InstallPaths;
}

namespace lumora::core {

class IToolbarWindows;

struct ViewBoxRow {
  const char* Box;
  const char* Kind;
  const char* Window;
  const char* Grid;
  const char* Page;  // "" when the grid has no page to activate
};
extern const std::array<ViewBoxRow, 16> kViewBoxes;
const ViewBoxRow* ViewBoxOf(const std::string& box);

// The installation's Global/ files, by installation-relative name.
class IGlobalFiles {
 public:
  virtual ~IGlobalFiles();
  // The ini file; nullopt when it does not exist.
  virtual std::optional<sys::IniFile> ReadIni(const std::string& name) = 0;
  // The file's lines; none when it does not exist.
  virtual std::vector<std::string> ReadLines(const std::string& name) = 0;
};

// Over the installation paths: reads look in the instance root, then the
// program folder.
class InstallGlobalFiles : public IGlobalFiles {
 public:
  explicit InstallGlobalFiles(const sys::InstallPaths& paths) : paths_(paths) {}
  std::optional<sys::IniFile> ReadIni(const std::string& name) override;
  std::vector<std::string> ReadLines(const std::string& name) override;

 private:
  const sys::InstallPaths& paths_;
};

enum class ViewChange { Loaded, NoFile, Refused, NoWindow, UnknownBox };

class ViewBoxes {
 public:
  ViewBoxes(IToolbarWindows& windows, IGlobalFiles& files) : windows_(windows), files_(files) {}

  // The box's text changed to name.
  ViewChange Change(const std::string& box, const std::string& name);
  // The box's view names (names that could not be file names left out).
  std::vector<std::string> ViewNames(const std::string& box);

 private:
  IToolbarWindows& windows_;
  IGlobalFiles& files_;
};

}  // namespace lumora::core
