#pragma once
// What the main frame's toolbar boxes need of the module windows. The
// windows come in through IToolbarWindows, which answers nullptr for a
// window that does not exist (its name is not in OpenFormNames) or does not
// offer that side; toolbar_fakes.h holds recording fakes.
//
// | interface          | windows                                        |
// |--------------------|------------------------------------------------|
// | IFastSearchWindow  | TForm_main, TForm_note, TForm_task, TForm_chart,|
// |                    | TForm_categories, TForm_deleted                |
// | IViewWindow        | the windows of the "Current View" boxes        |
// | IWriterWindow      | TForm_note_record while it is "form_writer"    |
// | IStylePreview      | TForm_main's formatted preview                 |
// | ICompositionBoxes  | TForm_comp                                     |
// | ILibraryPages      | TForm_lib                                      |

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::sys {
class IniFile;
}

namespace lumora::core {

class IFastSearchWindow {
 public:
  virtual ~IFastSearchWindow();
  // runRefFastSrch, runNoteFastSrch ...: the list searched for text.
  virtual void runFastSrch(const std::string& text) = 0;
  // The routine for an empty box: the whole list again.
  virtual void retrieveAll() = 0;
  // The window's own ComboBox_fastSrch takes the toolbar box's items and
  // text.
  virtual void SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) = 0;
  // The notes window's indexed (full-text) search, runNoteIdxSrch.
  virtual void runIdxSrch(const std::string&) {}
  // The mark and priority commands, given the item chosen in the frame's
  // box ("Red" ... "Silver", "" for none; "Level 0" ... "Low", "").
  virtual void markExecute(const std::string&) {}
  virtual void setPriorityExecute(const std::string&) {}
};

class IViewWindow {
 public:
  virtual ~IViewWindow();
  // The page control's active page (dxTabSheet_noteTree ...).
  virtual bool PageActive(const std::string& page) const = 0;
  virtual void ActivatePage(const std::string& page) = 0;
  // The grid's layout load from a saved view (its section: the grid's
  // layout section name, else the form name, "_" and the grid name).
  virtual void LoadGridView(const std::string& grid, const sys::IniFile& view) = 0;
};

class IWriterWindow {
 public:
  virtual ~IWriterWindow();
  // The update flag: set while the editor copies the caret's character
  // attributes into the frame's boxes.
  virtual bool UpdatingBoxes() const = 0;
  virtual void SetFontName(const std::string& name) = 0;
  virtual void SetFontSize(int points) = 0;
  // Colours as 0xRRGGBB; the editor converts them through its colour
  // table (as text colour, as background colour).
  virtual void SetTextColour(std::uint32_t rgb) = 0;
  virtual void SetBackgroundColour(std::uint32_t rgb) = 0;
  // Action_ln_zoomExecute: "Page Width" or a percentage ("75%").
  virtual void Action_ln_zoomExecute(const std::string& zoom) = 0;
};

class IStylePreview {
 public:
  virtual ~IStylePreview();
  // The preview page control shows dxTabSheet_bibFmt ("Formatted").
  virtual bool FormattedSheetShown() const = 0;
  // menu_view_formattedClick (Action_rvPrevFmt): the preview formatted
  // again in the output style.
  virtual void menu_view_formattedClick(const std::string& style) = 0;
};

class ICompositionBoxes {
 public:
  virtual ~ICompositionBoxes();
  // Action_findNextExecute with the find box's text.
  virtual void Action_findNextExecute(const std::string& text) = 0;
  // Selected nodes of dxDBTreeList_outline.
  virtual int SelectedOutlineCount() const = 0;
  // Prints the active one of the two preview panes.
  virtual void PrintActivePane() = 0;
  // ComboBox_compDraftSel's item ("All", "All Exportable", "All
  // UnExportable", "Selected").
  virtual void SetDraftScope(int index) = 0;
  virtual void SpeedButton_compDraftGenClick() = 0;
  virtual void SpeedButton_compDraftPrintClick() = 0;
};

class ILibraryPages {
 public:
  virtual ~ILibraryPages();
  // showPanel of a page by its module number (8 catalog ... 14 suppliers).
  virtual void ShowPage(int moduleNumber) = 0;
};

class IToolbarWindows {
 public:
  virtual ~IToolbarWindows();
  // The name is in OpenFormNames.
  virtual bool Exists(const std::string& windowName) const = 0;
  virtual IFastSearchWindow* FastSearch(const std::string& windowName) = 0;
  virtual IViewWindow* Views(const std::string& windowName) = 0;
  // The note editor acting as word processor, while "form_writer" exists.
  virtual IWriterWindow* Writer() = 0;
  virtual IStylePreview* StylePreview() = 0;
  virtual ICompositionBoxes* Composition() = 0;
  virtual ILibraryPages* Library() = 0;
};

}  // namespace lumora::core
