/*
 * Holds the Export page's logic without a window. A path ending or a picked page selects the
 * active ExportPage, and Browse builds a save request whose chosen path is fed back through the
 * same path handling. Start for references first checks the folder and the file, then calls the
 * ExportWriters method for the page. Other kinds call their writer directly. Every writer runs
 * inside Run, which turns a std::exception into an error box and the kStayOpen outcome.
 * wizardStatement rewrites the module's list statement into the wizard's query.
 */
#include "app/importexport/export/export_page.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "app/importexport/delimited_transfer.h"
#include "app/importexport/export/bibtex_export.h"
#include "app/importexport/export/handheld_file.h"
#include "app/importexport/export/tagged_export.h"
#include "platform/sys/disk_names.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::importexport {

namespace {

namespace fs = std::filesystem;

// Compared case-sensitively, so "a.TXT" does not match "txt", and "x.html" ends in "tml" and so
// matches nothing.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The folder part of a path (before its last "/"), empty when it has none.
std::string FolderOf(const std::string& path) {
  // Root is kept as "/", so "/a.txt" gives "/" and "a/b/c.txt" gives "a/b". A bare "c.txt" gives
  // "", which skips the folder check at Start.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// Only an mrYes result counts as consent; any other result of the dialog is treated as No.
bool Ask(ui::IDialogs& dialogs, std::string_view question) {
  return dialogs.MessageDlg(std::string(question), ui::TMsgDlgType::mtInformation, ui::mbYesNo) == ui::mrYes;
}

// Runs a writer; its failure shown as an error (the dialog stays open).
template <typename Writer>
StartOutcome Run(ui::IDialogs& dialogs, Writer writer) {
  // Only std::exception is caught; anything else propagates to the window. A writer that returns
  // normally yields kClose.
  try {
    writer();
  } catch (const std::exception& e) {
    dialogs.MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
    return StartOutcome::kStayOpen;
  }
  return StartOutcome::kClose;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The position of the first "from" standing between white space, without
// regard to case (its leading white space included); npos when none.
std::size_t FindFrom(std::string_view sql) {
  // Starting at 1 requires a blank before "from", and i + 5 < size requires one more character
  // after the blank that follows it. So "select * from t" matches at the blank at 8, but a text
  // ending in "from " does not.
  for (std::size_t i = 1; i + 5 < sql.size(); ++i) {
    if (!IsBlank(sql[i - 1]) || !IsBlank(sql[i + 4])) continue;
    bool same = true;
    for (std::size_t k = 0; k < 4 && same; ++k)
      same = std::tolower(static_cast<unsigned char>(sql[i + k])) == "from"[k];
    // Returns the blank's position, so the caller's substr(from + 1) begins exactly at "from".
    if (same) return i - 1;
  }
  return std::string_view::npos;
}

// The wizard's statement, or the error of a list statement it cannot use.
std::string WizardStatementOf(std::string_view kind, ExportWriters& writers) {
  // Thrown errors here reach Run, so a statement without FROM is shown as an error and the dialog
  // stays open.
  const std::string list = writers.ListStatement();
  std::string statement = wizardStatement(kind, list, writers.CurrentFolderID());
  // Any empty result raises, including an empty list statement for the kinds that return it
  // unchanged.
  if (statement.empty()) throw std::runtime_error("The list's statement \"" + list + "\" has no FROM clause.");
  return statement;
}

}  // namespace

ExportWriters::~ExportWriters() = default;

std::string_view ExportPageCaption(ExportPage page) {
  switch (page) {
    case ExportPage::kTaggedText: return "Tagged Plain Text";
    case ExportPage::kWizard: return "Delimited / Spreadsheet / DB Table";
    case ExportPage::kDelimited: return "Delimited";
    case ExportPage::kRtf: return "RTF";
    case ExportPage::kHtml: return "HTML";
    case ExportPage::kLumopad: return "Lumopad";
  }
  // Reached only for a value outside the enum's named pages.
  return {};
}

const std::vector<ExportOpener>& ExportOpeners() {
  using P = ExportPage;
  // Built once on first call. The four flags follow the field order: activeRtf, optionsHidden,
  // rtfStyleHidden, storeRecordCount. So "Note" opens on RTF with Options and the RTF style
  // hidden, and only "Reference" stores the record count.
  static const std::vector<ExportOpener> openers = {
      {"Reference", "Export References", {P::kTaggedText, P::kWizard, P::kRtf, P::kHtml}, false, false, false, true},
      {"Note", "Export Notes", {P::kWizard, P::kRtf}, true, true, true, false},
      {"Task", "Export Tasks", {P::kWizard}, false, true, false, false},
      {"Chart", "Export Charts", {P::kWizard}, false, true, false, false},
      {"Category", "Export Categories", {P::kWizard}, false, true, false, false},
  };
  return openers;
}

const ExportOpener* FindExportOpener(std::string_view kind) {
  // Linear scan with exact, case-sensitive kind comparison.
  for (const ExportOpener& opener : ExportOpeners())
    if (opener.kind == kind) return &opener;
  return nullptr;
}

void ExportPageState::SetExportPath(std::string path) {
  // Typed text and Browse both go through the same page switching.
  exportPath = std::move(path);
  Edit_export_pathChange();
}

void ExportPageState::Edit_export_pathChange() {
  // "txt" only leaves RTF or HTML; on Wizard, Delimited or Lumopad the page stays. None of these
  // switches touch optionsVisible.
  if (EndsWith(exportPath, "txt")) {
    if (page == ExportPage::kRtf || page == ExportPage::kHtml) page = ExportPage::kTaggedText;
  } else if (EndsWith(exportPath, "csv")) {
    page = ExportPage::kDelimited;
  } else if (EndsWith(exportPath, "rtf")) {
    page = ExportPage::kRtf;
  } else if (EndsWith(exportPath, "htm")) {
    page = ExportPage::kHtml;
  }
}

void ExportPageState::PageControl_expChange(ExportPage picked) {
  page = picked;
  optionsVisible = page == ExportPage::kTaggedText;
}

// Indices are 1-based into kExportFileFilter. Delimited with "Tab" starts on the txt filter (1),
// and "Comma" starts on csv (2).
int ExportPageState::BrowseFilterIndex() const {
  switch (page) {
    case ExportPage::kTaggedText: return taggedFormat == kBibTeXLaTeX ? 5 : 1;
    case ExportPage::kDelimited: return delimitedChoice == "Comma" ? 2 : 1;
    case ExportPage::kRtf: return 3;
    case ExportPage::kHtml: return 4;
    case ExportPage::kLumopad:
    case ExportPage::kWizard: return 1;
  }
  return 1;
}

bool ExportPageState::SpeedButton_expClick(ui::IDialogs& dialogs) {
  // A request per click: the filter and default extension live only as
  // long as this dialog.
  ui::TFileDialogRequest request;
  request.Filter = std::string(kExportFileFilter);
  request.DefaultExt = "txt";
  request.FilterIndex = BrowseFilterIndex();
  // Lumopad pre-fills the handheld file name in the dialog.
  if (page == ExportPage::kLumopad) request.FileName = std::string(kHandheldFileName);
  if (!dialogs.SaveFile(request)) return false;
  // Backslashes are turned into "/" before the handheld renaming and before the path's ending is
  // read.
  std::string chosen = sys::NormalizePathDelimiters(request.FileName);
  if (page == ExportPage::kLumopad) {
    bool renamed = false;
    // The renamed flag is unused here. Start calls HandheldExportPath again and shows
    // kLumopadRenameMessage when that call renames.
    chosen = HandheldExportPath(chosen, renamed);
  }
  // Also switches the page by the chosen ending, so picking "out.csv" while on RTF makes Delimited
  // active.
  SetExportPath(std::move(chosen));
  return true;
}

StartOutcome ExportPageState::Button_exp_startClick(ui::IDialogs& dialogs, ExportWriters& writers) {
  // Only references get the folder and replace checks. Other kinds still have their failures shown
  // through Run.
  if (ImportExportKind == "Reference") return StartReference(dialogs, writers);
  return Run(dialogs, [&] { StartOtherKind(writers); });
}

StartOutcome ExportPageState::StartReference(ui::IDialogs& dialogs, ExportWriters& writers) {
  const std::string path = sys::NormalizePathDelimiters(exportPath);
  // With ec, is_directory and exists report failure as false instead of throwing. An unreadable
  // folder is therefore treated as missing.
  std::error_code ec;
  const std::string folder = FolderOf(path);
  // The replace question is asked only when no folder was created, that is when the folder exists
  // or the path has none.
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    if (!Ask(dialogs, kCreateFolderQuestion)) return StartOutcome::kStayOpen;
    // One level only: a missing parent is an error the user sees.
    if (!fs::create_directory(folder, ec) && !fs::is_directory(folder)) {
      // ec carries create_directory's reason, for example a missing parent folder.
      dialogs.MessageDlg("The directory \"" + folder + "\" cannot be created: " + ec.message() + ".",
                         ui::TMsgDlgType::mtError, ui::mbOK);
      return StartOutcome::kStayOpen;
    }
  } else if (!path.empty() && fs::exists(path, ec)) {
    if (!Ask(dialogs, kReplaceFileQuestion)) return StartOutcome::kStayOpen;
  }
  switch (page) {
    case ExportPage::kTaggedText:
      if (taggedFormat == kBibTeXLaTeX) {
        return Run(dialogs, [&] {
          // A false return shows the missing-style message, but Run still returns kClose, so the
          // dialog closes.
          if (!writers.BibTeX(path)) dialogs.ShowMessage(std::string(kMissingBibTeXStyleMessage));
          // The BibTeX export works through the HTML page; the tagged page
          // stays active, the Options page as it was.
          page = ExportPage::kTaggedText;
        });
      }
      return Run(dialogs, [&] { writers.Tagged(taggedFormat, path); });
    case ExportPage::kDelimited:
      // The writer gets the path as DelimitedExportPath makes it for the separator choice, not the
      // text in the box.
      return Run(dialogs, [&] { writers.Delimited(DelimitedExportPath(path, delimitedChoice), delimitedChoice); });
    case ExportPage::kRtf: return Run(dialogs, [&] { writers.Rtf(rtfStyle, path); });
    case ExportPage::kHtml: return Run(dialogs, [&] { writers.Html(htmlStyle, path, citationSummary); });
    // The handheld path is recomputed at Start, and the rename notice comes before the writer
    // runs.
    case ExportPage::kLumopad:
      return Run(dialogs, [&] {
        bool renamed = false;
        const std::string target = HandheldExportPath(path, renamed);
        if (renamed) dialogs.ShowMessage(std::string(kLumopadRenameMessage));
        writers.Lumopad(target);
      });
    case ExportPage::kWizard:
      return Run(dialogs, [&] {
        // The statement is built inside Run, so a list statement without FROM becomes a shown
        // error.
        writers.Wizard(WizardStatementOf("Reference", writers), path);
      });
  }
  // Reached only for a page value outside the enum.
  return StartOutcome::kClose;
}

// Exceptions from these writers pass out to the Run in Button_exp_startClick. A Note on any page
// but Wizard or RTF, or an unknown kind, writes nothing and still closes.
StartOutcome ExportPageState::StartOtherKind(ExportWriters& writers) {
  const std::string path = sys::NormalizePathDelimiters(exportPath);
  if (ImportExportKind == "Note") {
    if (page == ExportPage::kWizard)
      writers.Wizard(WizardStatementOf("Note", writers), path);
    else if (page == ExportPage::kRtf)
      writers.CopyNotesRtf(path);
    return StartOutcome::kClose;
  }
  if (ImportExportKind == "Task" || ImportExportKind == "Chart" || ImportExportKind == "Category")
    writers.Wizard(WizardStatementOf(ImportExportKind, writers), path);
  return StartOutcome::kClose;
}

std::string wizardStatement(std::string_view kind, std::string_view listStatement, std::string_view folderID) {
  std::string head;
  if (kind == "Reference")
    head = "select bib.*";
  else if (kind == "Note")
    head = "select note.*";
  else
    return std::string(listStatement);
  std::string sql(listStatement);
  constexpr std::string_view marker = ":Folder_ID";
  // Advancing past the inserted ID keeps an ID that contains the marker from being rescanned. With
  // an empty ID the search restarts at the same spot, which no longer holds the marker.
  for (std::size_t at = 0; (at = sql.find(marker, at)) != std::string::npos; at += folderID.size())
    sql.replace(at, marker.size(), folderID);
  const std::size_t from = FindFrom(sql);
  if (from == std::string::npos) return {};
  // Example: "select bib.Title from bib where Folder_ID = :Folder_ID" with ID "7" gives "select
  // bib.* from bib where Folder_ID = 7".
  return head + " " + sql.substr(from + 1);
}

}  // namespace lumora::importexport
