#pragma once
// The Export page of the Import/Export dialog without the window: which
// export page is active, what the path box and Browse do to it, and what
// Start checks and runs. The window shows this state and forwards its
// handlers here; the writers behind Start are reached through
// ExportWriters, which the window binds to the real exports (tests use a
// recording fake).
//
// Page switches:
//   - Edit_export_pathChange looks at the last three characters of the
//     path, compared exactly: "txt" makes "Tagged Plain Text" active when
//     "RTF" or "HTML" was, "csv" makes "Delimited", "rtf" "RTF" and "htm"
//     "HTML" active ("x.html" switches nothing);
//   - PageControl_expChange (the user picks a page) shows the "Options"
//     page only with "Tagged Plain Text"; the switches of the path box and
//     of the BibTeX export leave it as it was.
//
// Start for references:
//   1. a "\" in the path is read as "/";
//   2. a missing folder (the part before the last "/"): the question
//      kCreateFolderQuestion; No returns with the dialog open, Yes makes
//      that one folder level;
//   3. an existing file: kReplaceFileQuestion; No returns with the dialog
//      open. Yes keeps the old file until the export replaces it, so a
//      failed export or a missing BibTeX style loses nothing;
//   4. the writer of the page runs; its failure is shown as an error and
//      the dialog stays open; else the dialog closes.
// Other record kinds run their writer without the checks.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::ui {
class IDialogs;
}

namespace lumora::importexport {

// The pages of PageControl_exp, in order.
enum class ExportPage { kTaggedText, kWizard, kDelimited, kRtf, kHtml, kLumopad };
// The page's caption ("Tagged Plain Text", "Delimited / Spreadsheet / DB
// Table", "Delimited", "RTF", "HTML", "Lumopad").
std::string_view ExportPageCaption(ExportPage page);

inline constexpr std::string_view kCreateFolderQuestion =
    "The directory you specified does not exist. Do you want to create it?";
inline constexpr std::string_view kReplaceFileQuestion =
    "The file you specified already exists. Do you want to replace it?";
inline constexpr std::string_view kLumopadRenameMessage = "The export file name is changed to \"Lumopad.txt\".";
// Browse's filter; its indices (from 1): txt, csv, rtf, htm, bib.
inline constexpr std::string_view kExportFileFilter =
    "Text file (*.txt)|*.txt|Comma Delimited File (*.csv)|*.csv|Rich Text Format (*.rtf)|*.rtf|"
    "HTML file (*.htm)|*.htm|BibTeX file (*.bib)|*.bib";

// How a module opens the dialog for an export: the openers' table, which
// the window reads.
struct ExportOpener {
  std::string_view kind;      // ImportExportKind
  std::string_view caption;
  std::vector<ExportPage> pages;  // the export pages left visible
  bool activeRtf = false;         // "RTF" made the active page
  bool optionsHidden = false;     // the dialog's "Options" page
  bool rtfStyleHidden = false;    // the RTF page's style label and box
  bool storeRecordCount = false;  // the list's count into the folder's Rec_count afterwards
};
const std::vector<ExportOpener>& ExportOpeners();
// The opener of a kind; nullptr for an unknown kind.
const ExportOpener* FindExportOpener(std::string_view kind);

// The writers that Start runs. A writer raises std::exception with the
// message to show when it fails.
class ExportWriters {
 public:
  virtual ~ExportWriters();
  // "Tagged Plain Text" with any format but "BibTeX -- LaTeX" (expSaveTxt
  // with the Options page's fields and keywords).
  virtual void Tagged(const std::string& format, const std::string& path) = 0;
  // "BibTeX -- LaTeX"; false when the style "BibTeX for HTML" is missing
  // (nothing written).
  virtual bool BibTeX(const std::string& path) = 0;
  // "Delimited": separator "Comma" or "Tab", the path already with the
  // ending it is written with.
  virtual void Delimited(const std::string& path, const std::string& separatorChoice) = 0;
  virtual void Rtf(const std::string& style, const std::string& path) = 0;
  virtual void Html(const std::string& style, const std::string& path, bool summary) = 0;
  // The handheld export to a path whose file name is "Lumopad.txt".
  virtual void Lumopad(const std::string& path) = 0;
  // The export wizard over a statement's rows (path: its file name, may
  // be empty).
  virtual void Wizard(const std::string& statement, const std::string& path) = 0;
  // Notes, "RTF" page: the notes window's Copy Notes, pasted into the
  // dialog's rich-text box and saved to the path.
  virtual void CopyNotesRtf(const std::string& path) = 0;
  // The list statement of the module that opened the dialog, and the
  // current folder's ID (its ":Folder_ID").
  virtual std::string ListStatement() = 0;
  virtual std::string CurrentFolderID() = 0;
};

// What Start did.
enum class StartOutcome {
  kClose,     // the export ran (or had nothing to do): the dialog closes
  kStayOpen,  // a question was declined or the export failed
};

class ExportPageState {
 public:
  // The record kind of the opener ("Reference", "Note", "Task", "Chart",
  // "Category").
  std::string ImportExportKind = "Reference";
  ExportPage page = ExportPage::kTaggedText;
  bool optionsVisible = true;
  std::string exportPath;                         // Edit_export_path
  std::string taggedFormat = "Lumora Tag File";   // ComboBox_exp_txt
  std::string delimitedChoice = "Tab";            // RadioGroup_exp_delimited
  std::string rtfStyle;                           // DBLookupComboPlus_expRTF_journal
  std::string htmlStyle;                          // DBLookupComboPlus_expHTML_journal
  bool citationSummary = false;                   // CheckBox_hyper_citSum

  // The path box's text changed (typed, or set by Browse).
  void SetExportPath(std::string path);
  void Edit_export_pathChange();
  // The user picked a page.
  void PageControl_expChange(ExportPage picked);
  // Browse: the save dialog set up for the page; false when cancelled.
  bool SpeedButton_expClick(ui::IDialogs& dialogs);
  // The filter index Browse starts on for the current page.
  int BrowseFilterIndex() const;
  // Start.
  StartOutcome Button_exp_startClick(ui::IDialogs& dialogs, ExportWriters& writers);

 private:
  StartOutcome StartReference(ui::IDialogs& dialogs, ExportWriters& writers);
  StartOutcome StartOtherKind(ExportWriters& writers);
};

// The wizard's statement for a record kind: references and notes take
// "select bib.*" or "select note.*" and the list statement from its first
// " from " on (found without regard to case, any white space around it),
// after ":Folder_ID" is replaced by the folder's ID; the text keeps its
// case, so a condition on a text value finds what the list shows. Tasks,
// charts and categories take the list statement as it stands. Empty when a
// reference or note statement has no " from ".
std::string wizardStatement(std::string_view kind, std::string_view listStatement, std::string_view folderID);

}  // namespace lumora::importexport
