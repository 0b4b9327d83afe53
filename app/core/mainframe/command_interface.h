#pragma once
// CommandInterface: the main frame's command sink. Start-up arguments,
// handed-over arguments and lumora:// links clicked in previews all arrive
// at execute() (HandleParameter) as one command text each.
//
// HandleParameter:
//  1. the text into the status label with every "&" doubled;
//  2. an address (IsUrlText) is trimmed, decoded, cut through its first
//     "://" and one trailing "/"; any other text is decoded as received.
//     Decoding follows the form-value rules: "+" a blank, "%" and two
//     hexadecimal digits that byte, "%%" a "%". A "%" with fewer than two
//     characters after it is kept; "%" and two characters that are not
//     both hexadecimal digits end the command with kInvalidEncodingMessage.
//  3. ExecuteCommand.
//
// ExecuteCommand, the first rule that matches decides; prefixes are tested
// on the lower-case text at its first character, values are taken as
// received:
//  1. an import extension (kImportFilters): the import steps below;
//  2. "refimp": nothing;
//  3. the families "ref", "note", "task", "chart", "cat", in this order:
//     "id=" (an integer with an optional sign, 999999999 refused),
//     "fastsearch=", "sql=" (with "&hiwords=" setting the module's
//     highlight text) and, for "cat", "catname=" ("_" read as a blank);
//     a text of a family that is none of its commands does nothing;
//  4. "folder": "folderid=" (an integer) and "foldername=";
//  5. anything else goes to the shell, which opens web and mail addresses
//     only; "hiwords=..." does nothing; an existing database file starts a
//     new lumora process after a question; everything else is refused.
//
// SQL from outside only reads: every statement this class builds takes an
// integer or a quoted literal with its quotes doubled, and a "sql="
// statement runs only when the statement guard calls it one SELECT, which
// is checked before any module switch.
//
// Import of a file: (1) the references module when "form_main" is not
// open; (2) the import window made when "form_import_export" is not open
// (record kind "Reference", caption "Import References", shown); (3) its
// start marked as by command, the path, the "Tagged Plain Text" page and
// the last references folder; (4) the filter by extension; (5) the
// filter's row in imp_type: its first field into the filter box and
// Start, else the filter's message; (6) the window closed. Until the
// import module registers its window, kImportUnavailableMessage and
// nothing else.

#include <functional>
#include <string>
#include <string_view>

#include "app/core/mainframe/module_table.h"
#include "platform/ui/model/controls/command_sink.h"

namespace lumora::sys {
class IShell;
}
namespace lumora::ui {
class FormRegistry;
class IDialogs;
}  // namespace lumora::ui

namespace lumora::core {

inline constexpr const char* kInvalidRecordIDMessage = "Please enter a valid integer for record ID.";
inline constexpr const char* kRecordNotFoundMessage = "The requested record is not found in this database.";
inline constexpr const char* kFolderNotFoundMessage = "The requested folder is not found in this database.";
inline constexpr const char* kSingleSelectOnlyMessage =
    "Only a single SELECT statement can be run from a link or the command line.";
inline constexpr const char* kShellRefusedMessage =
    "The command could not be run: only web and mail addresses can be opened this way.";
inline constexpr const char* kImportUnavailableMessage = "Importing files is not available in this version.";
// "Invalid encoding in the command: " + the command + ".".
inline constexpr const char* kInvalidEncodingPrefix = "Invalid encoding in the command: ";
inline constexpr const char* kImportCaption = "Import References";
// The value the record ID falls back to; the ID itself is refused too.
inline constexpr int kInvalidRecordID = 999999999;

// The error that ends a command whose "%" encoding is broken.
class ECommandEncoding : public std::exception {
 public:
  explicit ECommandEncoding(std::string command);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Step 2's decoding of one text; throws ECommandEncoding.
std::string DecodeCommandText(std::string_view text);
// Steps 1 and 2: what ExecuteCommand gets from a received text.
std::string DecodeCommand(std::string_view text);
// A record ID: a decimal integer with an optional sign, nothing else, in
// range and not kInvalidRecordID.
bool ParseRecordID(std::string_view text, int& id);
// The lower-case extension of a command (".ris"), "" when none.
std::string CommandExtension(std::string_view text);
// The import filter of an extension and its message when missing; false
// when the extension is no import extension.
bool ImportFilterOf(std::string_view lowerExtension, std::string& filter, std::string& missingMessage);

// ExecuteFile: the main frame's open of a file through the shell service,
// as the user's own action. Without parameters the file (or address) opens
// with its default program; with parameters it is started as a program,
// file and the parameters' words as its argument vector, in workingDir.
// The shell's result: above 32 when started, 2 when it could not be, 5
// when the policy or the user refused it.
int ExecuteFile(sys::IShell& shell, const std::string& file, const std::string& parameters,
                const std::string& workingDir);

// The import window (TForm_import_export) as the command drives it.
class IImportWindow {
 public:
  virtual ~IImportWindow();
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void Show() = 0;
  // Button_imp_start's tag 1: closing then keeps the last filter used.
  virtual void SetStartedByCommand() = 0;
  virtual void SetImportPath(const std::string& path) = 0;     // Edit_import_path
  virtual void SelectTaggedPage() = 0;                         // TabSheet_imp_tagged
  virtual void SetImportFolder(const std::string& folder) = 0;  // ComboBox_impFolder
  virtual void SetFilter(const std::string& filter) = 0;       // DBLookupComboPlus_imp_tagged
  // Button_imp_startClick: returns when the import has ended.
  virtual void Button_imp_startClick() = 0;
  virtual void Close() = 0;
};

// Where the import window comes from; the import module fills it in.
class IImportWindows {
 public:
  virtual ~IImportWindows();
  // Sets the window's record kind, then makes it (it adds
  // "form_import_export" to the open windows).
  virtual IImportWindow* CreateImportWindow(const std::string& recordKind) = 0;
  // The window while "form_import_export" is open.
  virtual IImportWindow* ImportWindow() = 0;
};

// What the commands need of the frame and its module windows.
class ICommandFrame {
 public:
  virtual ~ICommandFrame();
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void goToMod(GoItem item) = 0;
  virtual void SetHighlightText(GoItem item, const std::string& words) = 0;
  // The module window's statement runner (runBibSQL, runNoteSQL ...).
  virtual void RunListSQL(GoItem item, const std::string& sql) = 0;
  // The search sheet made active, text into ComboBox_fastSrch and the
  // fast-search button pressed.
  virtual void RunFastSearch(GoItem item, const std::string& text) = 0;
  virtual void openRecWin(const std::string& kind, int id) = 0;
  // The folder tree's click on the current folder.
  virtual void FolderClick() = 0;
  // "lastRefFld" of LastFolderPerModule.
  virtual std::string LastReferenceFolder() = 0;
};

// The lookups, on the data module's scratch and folder queries.
class ICommandData {
 public:
  virtual ~ICommandData();
  // Runs a select this class built; true with the first column of the
  // first row as an integer when there is a row.
  virtual bool FirstInteger(const std::string& sql, int& value) = 0;
  // Folder lookup by a filter text: the folder query's filter is
  // remembered, set to filter, and the first matching folder made current;
  // whenFound runs then, and the remembered filter is put back in every
  // case. False when no folder matches.
  virtual bool WithFolder(const std::string& filter, const std::function<void()>& whenFound) = 0;
  // The first field of the import filter's row in imp_type.
  virtual bool FindImportFilter(const std::string& name, std::string& firstField) = 0;
};

struct TCommandServices {
  ICommandFrame* Frame = nullptr;    // required
  ICommandData* Data = nullptr;      // required
  ui::IDialogs* Dialogs = nullptr;   // required
  sys::IShell* Shell = nullptr;      // required
  ui::FormRegistry* OpenFormNames = nullptr;  // required
  IImportWindows* Imports = nullptr;  // none until the import module lands
  // The program started for a database file in rule 5 (argv[0]).
  std::string ProgramPath;
  // Where refusals are written (the system log by default).
  std::function<void(const std::string& line)> Log;
};

class CommandInterface : public ui::ICommandSink {
 public:
  explicit CommandInterface(TCommandServices services);

  // ICommandSink: HandleParameter with every error shown through the
  // application's handler; the origin does not widen what may run.
  void execute(const std::string& text, const std::string& origin) override;

  // Throws what ExecuteCommand throws (a broken encoding, an SQL error).
  void HandleParameter(const std::string& text);
  void ExecuteCommand(const std::string& command);
  void SetImportWindows(IImportWindows* imports) { s_.Imports = imports; }

 private:
  bool RunFamily(const std::string& command, const std::string& lower);
  bool RunFolder(const std::string& command, const std::string& lower);
  void Import(const std::string& path, const std::string& lowerExtension);
  void OpenInShell(const std::string& command);
  void Inform(const std::string& text);

  TCommandServices s_;
};

}  // namespace lumora::core
