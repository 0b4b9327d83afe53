#pragma once
// The windows the data module calls up into: the main frame and the module
// windows that later subsystems build. The data module reaches them only
// through these small interfaces, so it builds and runs without them;
// recording_fakes.h holds recording fakes for tests. Later windows add the
// methods they need.
//
// | interface          | window (name)                 | what the data module uses        |
// |--------------------|-------------------------------|----------------------------------|
// | IMainFrame         | TForm_center                  | caption, application title, the  |
// |                    |                               | File menu state, the folder tree |
// | IReferencesWindow  | TForm_main ("form_main")      | its shared values, the dynamic-  |
// |                    |                               | search filter tree, category     |
// |                    |                               | tabs, reference-type field lists,|
// |                    |                               | runBibSQL                        |
// | IModuleWindow      | TForm_note, TForm_task,       | category tabs, the list's run    |
// |                    | TForm_chart ("form_note" ...) | routine                          |
// | TImportTarget      | TForm_import_export           | the categories and flags of a    |
// |                    |                               | running import                   |
// | ICitationPreview   | TForm_scan_rtf                | the per-record working lists     |
// | ICompositionWindow | TForm_comp ("form_comp")      | its note inspector, unbound when |
// |                    |                               | the composition datasets close   |

#include <string>
#include <vector>

namespace lumora::core {

class IMainFrame {
 public:
  virtual ~IMainFrame();
  // The main frame's window caption.
  virtual void SetCaption(const std::string& caption) = 0;
  // The application's title (task bar).
  virtual void SetApplicationTitle(const std::string& title) = 0;
  // The File menu's state: "local" or "sql" (a remote database).
  virtual void localSqlChange(const std::string& state) = 0;
  // Reloads the folder tree from Query_folder.
  virtual void fldRefresh() = 0;
};

// The values the references window shares with the data module and the
// main frame.
struct TReferencesWindowValues {
  // Set while the window has been shown and not closed.
  bool WindowLive = false;
  // "" or a grid column name followed by " ASC" or " DESC".
  std::string CurrentSort;
  // ", " followed by each non-empty line of Global/bibGridFlds.txt.
  std::string GridColumns;
  // Emptied by the data module when the list statement is not a
  // full-text statement.
  std::string HighlightWords;
  // Newest first, at most 10.
  std::vector<std::string> StatementHistory;
  int HistoryPosition = 0;
  bool Navigating = false;
  // Stored by the window before it reopens Query_bib.
  std::string LastStatement;
  // Stored by the data module after each open.
  std::string ShownStatement;
  // The editable reference was put into edit by the spell check; cleared
  // after each post of a reference.
  bool SpellCheckEdit = false;
  bool SpellCheckEditMain = false;
};

class IReferencesWindow {
 public:
  virtual ~IReferencesWindow();
  virtual TReferencesWindowValues& Values() = 0;
  // Stores the dynamic-search box's expression into the current node of
  // its filter tree and saves the tree to Global/coolSrch.dxt.
  virtual void StoreDynamicSearchFilter() = 0;
  // Reloads the category tab pane from the open category data.
  virtual void loadTabCat() = 0;
  // Reloads the two reference-type field lists from RefTypesDir
  // ("generic.txt" and "genFldName.txt") after the database's own
  // reference-type folder went away. A window without those lists has
  // nothing to reload.
  virtual void loadRefTypeFieldLists() {}
  // Stores the statement as the last one run and reopens Query_bib on it.
  virtual void runBibSQL(const std::string& sql) = 0;
};

// The notes, tasks and charts windows, as far as the data module goes.
class IModuleWindow {
 public:
  virtual ~IModuleWindow();
  virtual void loadTabCat() = 0;
  // The window's runNoteSQL, runTaskSQL or runChartSQL: its list query
  // reopened on the statement.
  virtual void runListSQL(const std::string& sql) = 0;
};

// What an import running in TForm_import_export hands the before-post
// handlers besides the data module's ImportFolderName and ImportFolderID;
// outside an import empty and off.
struct TImportTarget {
  std::string Categories;
  bool PostingNewReferences = false;
  bool SkipPreview = false;
};

class ICitationPreview {
 public:
  virtual ~ICitationPreview();
  // Empties the four per-record working lists of the citation engine.
  virtual void ClearRecordLists() = 0;
};

// The compositions window, as far as the data module goes.
class ICompositionWindow {
 public:
  virtual ~ICompositionWindow();
  // Unbinds the note inspector from the pane's note table, so that it no
  // longer reads a table that is about to close; the window binds it again
  // when a pane shows a note.
  virtual void DetachNoteInspector() = 0;
};

// The module windows of a program; a null pointer stands for a window that
// this program does not have. Whether a window exists is asked of the
// open-window registry, never of these pointers.
struct TModuleWindows {
  IReferencesWindow* Main = nullptr;
  IModuleWindow* Note = nullptr;
  IModuleWindow* Task = nullptr;
  IModuleWindow* Chart = nullptr;
  ICitationPreview* ScanRtf = nullptr;
  ICompositionWindow* Comp = nullptr;
};

}  // namespace lumora::core
