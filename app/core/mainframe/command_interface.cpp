/*
 * Carries out the command texts that reach the main frame. execute passes each text to
 * HandleParameter, which shows the text in the status bar, decodes it and hands it to
 * ExecuteCommand. ExecuteCommand tries, in order: an import extension, "refimp", the record
 * families in kFamilies, the folder commands, and finally the shell; the first match ends the
 * search. Every effect goes through the services in s_, which hold the frame, the lookups, the
 * dialogs, the shell, the open-form registry and the import windows. ExecuteFile is separate: it
 * turns a shell result into a numeric code.
 */
#include "app/core/mainframe/command_interface.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <filesystem>

#include "app/core/mainframe/url_params.h"
#include "app/core/records/record_text.h"
#include "engine/sql/statement_guard.h"
#include "platform/data/app_exception.h"
#include "platform/sys/shell.h"
#include "platform/sys/sys_error.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

IImportWindow::~IImportWindow() = default;
IImportWindows::~IImportWindows() = default;
ICommandFrame::~ICommandFrame() = default;
ICommandData::~ICommandData() = default;

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // Each byte goes to tolower as an unsigned char, so bytes above 127 never reach it as negative
  // values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string Trim(std::string_view text) {
  // Any byte at or below the space counts as blank, so tabs, line breaks and other control bytes
  // are trimmed as well.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// substr stops at the end of the text, so a prefix longer than the text never matches.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Returns -1 for anything that is not a hexadecimal digit, which DecodeCommandText turns into
// ECommandEncoding.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The record families in the order rule 3 tests them.
struct TFamily {
  const char* Prefix;
  const char* Kind;
  const char* IdStatement;
  GoItem Item;
};

// RunFamily takes the first family whose prefix the lower-case text starts with, so this order
// decides which family a text joins.
constexpr std::array<TFamily, 5> kFamilies = {{
    {"ref", "Reference", "select Ref_ID from bib where Ref_ID=", GoItem::kReference},
    {"note", "Note", "select Note_ID from note where Note_ID=", GoItem::kNotes},
    {"task", "Task", "select Task_ID from task where Task_ID=", GoItem::kTask},
    {"chart", "Chart", "select Chart_ID from chart where Chart_ID=", GoItem::kChart},
    {"cat", "Category", "select Category_ID from category where Category_ID=", GoItem::kCategories},
}};

struct TImportFilter {
  const char* Extension;
  const char* Filter;
};

// CommandExtension keeps everything after the last '.', so "list.ris-rm8" yields ".ris-rm8". Both
// ".ris" and ".ris-rm8" use the same filter.
constexpr std::array<TImportFilter, 7> kImportFilters = {{
    {".lrf", "EndNote -- Refer"},
    {".enw", "EndNote -- Refer"},
    {".ltf", "Lumora Tag File"},
    {".ciw", "ISI -- Web of Science Export Format"},
    {".ris", "RIS -- Reference Manager"},
    {".ris-rm8", "RIS -- Reference Manager"},
    {".ovd", "OVID -- ovd for EndNote"},
}};

}  // namespace

ECommandEncoding::ECommandEncoding(std::string command)
    : message_(std::string(kInvalidEncodingPrefix) + command + ".") {}

std::string DecodeCommandText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Trace: "a+b%41%%" gives "a bA%": '+' becomes a blank, "%41" becomes 4*16+1 = 65, and "%%"
  // becomes one '%'.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 2 >= text.size()) {
      // Fewer than two characters follow: kept as it stands.
      out += c;
    } else {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      // The exception carries the whole received text, not only the broken pair.
      if (high < 0 || low < 0) throw ECommandEncoding(std::string(text));
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

std::string DecodeCommand(std::string_view text) {
  // Text that is not an address is decoded as it came, without trimming.
  if (!IsUrlText(text)) return DecodeCommandText(text);
  std::string decoded = DecodeCommandText(Trim(text));
  const std::size_t at = decoded.find("://");
  if (at != std::string::npos) decoded.erase(0, at + 3);
  if (!decoded.empty() && decoded.back() == '/') decoded.pop_back();
  return decoded;
}

bool ParseRecordID(std::string_view text, int& id) {
  std::string_view digits = text;
  bool negative = false;
  // Accepts a single leading sign; "+-5" fails the digit check below.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // The all-digit test rejects blanks, "0x" and text that has digits only at its start, all of
  // which from_chars would partly read.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // More digits than a long long holds make from_chars report an error, so the text is refused
  // rather than wrapped.
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  // Negation is safe in long long; the range check then refuses "-2147483649" and accepts
  // "-2147483648".
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return false;
  if (value == kInvalidRecordID) return false;
  id = static_cast<int>(value);
  return true;
}

std::string CommandExtension(std::string_view text) {
  // The last '.', '\\', '/' or ':' decides: "c:\\a.d\\file" ends at '\\' and has no extension,
  // while "x.RIS" gives ".ris".
  const std::size_t at = text.find_last_of(".\\/:");
  if (at == std::string_view::npos || text[at] != '.') return {};
  return Lower(text.substr(at));
}

bool ImportFilterOf(std::string_view lowerExtension, std::string& filter, std::string& missingMessage) {
  for (const TImportFilter& row : kImportFilters) {
    if (lowerExtension != row.Extension) continue;
    filter = row.Filter;
    missingMessage = std::string("Import filter \"") + row.Filter + "\" is not available.";
    return true;
  }
  return false;
}

int ExecuteFile(sys::IShell& shell, const std::string& file, const std::string& parameters,
                const std::string& workingDir) {
  sys::ShellResult result;
  // With parameters, the file and the split words form the argument vector. Without them, text
  // with a URL scheme opens as an address, and anything else opens as a document.
  if (!parameters.empty()) {
    std::vector<std::string> argv = {file};
    for (std::string& word : sys::SplitCommandLine(parameters)) argv.push_back(std::move(word));
    result = shell.startProgram(argv, workingDir);
  } else if (!sys::UrlScheme(file).empty()) {
    result = shell.openUrl(file, sys::ShellOrigin::kUserClick);
  } else {
    result = shell.openDocument(file, sys::ShellOrigin::kUserClick);
  }
  switch (result) {
    case sys::ShellResult::kOpened:
    case sys::ShellResult::kIgnored:
      // Opened and ignored both count as started; 42 is above 32.
      return 42;
    case sys::ShellResult::kRefused:
    case sys::ShellResult::kDeclined:
      return 5;
    case sys::ShellResult::kFailed:
      break;
  }
  // kFailed, and any result the switch does not list, give 2.
  return 2;
}

CommandInterface::CommandInterface(TCommandServices services) : s_(std::move(services)) {
  // With no logger supplied, refusals go to the system log.
  if (!s_.Log) s_.Log = [](const std::string& line) { sys::SysLog(line); };
}

void CommandInterface::execute(const std::string& text, const std::string& origin) {
  (void)origin;  // every origin gets the same rules: our own previews embed data too
  // Every exception, including a broken encoding, is passed as current_exception to
  // HandleApplicationException.
  try {
    HandleParameter(text);
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

void CommandInterface::HandleParameter(const std::string& text) {
  // The status text is set before decoding, so a text that fails to decode is still shown.
  s_.Frame->SetStatusText(ui::DoubleAmpersands(text));
  ExecuteCommand(DecodeCommand(text));
}

void CommandInterface::Inform(const std::string& text) {
  s_.Dialogs->MessageDlg(text, ui::TMsgDlgType::mtInformation, ui::mbOK);
}

void CommandInterface::ExecuteCommand(const std::string& command) {
  // Prefixes are tested on the lower-case copy, and values are cut from the text as received.
  const std::string lower = Lower(command);
  // 1. An import file.
  const std::string extension = CommandExtension(command);
  std::string filter, missing;
  // Only the extension decides; a path whose extension is in kImportFilters is imported without
  // any other test.
  if (ImportFilterOf(extension, filter, missing)) {
    Import(command, extension);
    return;
  }
  // 2.
  if (StartsWith(lower, "refimp")) return;
  // 3. and 4.
  if (RunFamily(command, lower)) return;
  if (RunFolder(command, lower)) return;
  // 5.
  OpenInShell(command);
}

bool CommandInterface::RunFamily(const std::string& command, const std::string& lower) {
  const TFamily* family = nullptr;
  for (const TFamily& f : kFamilies)
    if (StartsWith(lower, f.Prefix)) {
      family = &f;
      break;
    }
  if (!family) return false;
  const std::string prefix = family->Prefix;
  if (StartsWith(lower, prefix + "id=")) {
    int id = 0;
    // The value starts after prefix plus "id=": in "noteid=12" that is 4+3 = 7, which gives "12".
    if (!ParseRecordID(std::string_view(command).substr(prefix.size() + 3), id)) {
      Inform(kInvalidRecordIDMessage);
      return true;
    }
    // The parsed integer, never the received text, goes into the statement.
    int found = 0;
    // The found value is not used. The row's existence decides, and openRecWin gets the parsed ID.
    if (s_.Data->FirstInteger(family->IdStatement + std::to_string(id), found))
      s_.Frame->openRecWin(family->Kind, id);
    else
      Inform(kRecordNotFoundMessage);
  } else if (StartsWith(lower, prefix + "fastsearch=")) {
    s_.Frame->goToMod(family->Item);
    // 11 is the length of "fastsearch="; the search text keeps its case.
    s_.Frame->RunFastSearch(family->Item, command.substr(prefix.size() + 11));
  } else if (StartsWith(lower, prefix + "sql=")) {
    std::string sqlPart = command;
    std::string words;
    bool highlight = false;
    // Only when an '&' is present is the statement cut there, and the words are everything after
    // the first "hiwords=". "refsql=select * from bib&hiwords=ice" gives the statement "select *
    // from bib" and the words "ice".
    const std::size_t amp = command.find('&');
    if (amp != std::string::npos) {
      sqlPart = command.substr(0, amp);
      const std::size_t hi = command.find("hiwords=");
      if (hi != std::string::npos) {
        highlight = true;
        words = command.substr(hi + 8);
      }
    }
    // 4 is the length of "sql="; the statement comes from sqlPart, so the '&' tail is never part
    // of it.
    const std::string statement = sqlPart.substr(prefix.size() + 4);
    // Before any module switch: a refused statement changes nothing.
    if (!molvex::sql::IsSingleSelect(statement)) {
      s_.Log("command refused, not a single SELECT: " + statement);
      Inform(kSingleSelectOnlyMessage);
      return true;
    }
    s_.Frame->goToMod(family->Item);
    if (highlight) s_.Frame->SetHighlightText(family->Item, words);
    s_.Frame->RunListSQL(family->Item, statement);
  } else if (prefix == "cat" && StartsWith(lower, "catname=")) {
    // 8 is the length of "catname="; "Home_Work" is looked up as 'Home Work', quoted by
    // QuotedLiteral.
    std::string name = command.substr(8);
    std::replace(name.begin(), name.end(), '_', ' ');
    int id = 0;
    if (s_.Data->FirstInteger("select Category_ID from category where Category=" + QuotedLiteral(name), id))
      s_.Frame->openRecWin("Category", id);
    else
      Inform(kRecordNotFoundMessage);
  }
  // True even when none of the commands matched, so a family text never falls through to the
  // folder or shell rules.
  return true;
}

bool CommandInterface::RunFolder(const std::string& command, const std::string& lower) {
  if (!StartsWith(lower, "folder")) return false;
  std::string filter;
  if (StartsWith(lower, "folderid=")) {
    int id = 0;
    // Any text but an integer names no folder (and never reaches a filter).
    if (!ParseRecordID(std::string_view(command).substr(9), id)) {
      Inform(kFolderNotFoundMessage);
      return true;
    }
    filter = "Folder_ID=" + std::to_string(id);
  } else if (StartsWith(lower, "foldername=")) {
    // 11 is the length of "foldername="; the name goes into the filter only as a quoted literal.
    filter = "Folder=" + QuotedLiteral(std::string_view(command).substr(11));
  } else {
    return true;
  }
  // FolderClick runs only inside WithFolder when a folder matched; otherwise the user is told none
  // was found.
  if (!s_.Data->WithFolder(filter, [this] { s_.Frame->FolderClick(); })) Inform(kFolderNotFoundMessage);
  return true;
}

void CommandInterface::Import(const std::string& path, const std::string& lowerExtension) {
  if (!s_.Imports) {
    Inform(kImportUnavailableMessage);
    return;
  }
  ui::FormRegistry& forms = *s_.OpenFormNames;
  // 1.
  if (!forms.Contains("form_main")) s_.Frame->goToMod(GoItem::kReference);
  // 2.
  IImportWindow* window = nullptr;
  // A new import window is made when none is open; otherwise the open one is reused.
  if (!forms.Contains("form_import_export")) {
    window = s_.Imports->CreateImportWindow("Reference");
    if (window) {
      window->SetCaption(kImportCaption);
      window->Show();
    }
  } else {
    window = s_.Imports->ImportWindow();
  }
  // A null window from either path ends the import with the unavailable message.
  if (!window) {
    Inform(kImportUnavailableMessage);
    return;
  }
  // 3.
  window->SetStartedByCommand();
  window->SetImportPath(path);
  window->SelectTaggedPage();
  window->SetImportFolder(s_.Frame->LastReferenceFolder());
  // 4. and 5.
  std::string filter, missing, row;
  // ExecuteCommand calls Import only after ImportFilterOf matched this extension, so filter and
  // missing are both filled here.
  ImportFilterOf(lowerExtension, filter, missing);
  if (s_.Data->FindImportFilter(filter, row)) {
    window->SetFilter(row);
    // Start returns when the import has ended, so the window closed below is closed after the
    // import.
    window->Button_imp_startClick();
  } else {
    Inform(missing);
  }
  // 6.
  if (forms.Contains("form_import_export")) {
    if (IImportWindow* open = s_.Imports->ImportWindow()) open->Close();
  }
}

void CommandInterface::OpenInShell(const std::string& command) {
  // A leftover "hiwords=" text does nothing.
  if (StartsWith(Lower(command), "hiwords=")) return;
  // A database file starts a window of its own, as opening it would.
  std::error_code ec;
  // The error_code overload makes an unreadable path count as no file instead of throwing.
  if (IsDatabaseArgument(command) && std::filesystem::is_regular_file(command, ec)) {
    const std::string question = "Open the database \"" + command + "\" in a new Lumora window?";
    // A new process starts only after Yes and when ProgramPath is set; in every case the command
    // ends here.
    if (s_.Dialogs->MessageDlg(question, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) == ui::mrYes &&
        !s_.ProgramPath.empty())
      s_.Shell->startProgram({s_.ProgramPath, command}, "");
    return;
  }
  const std::string scheme = sys::UrlScheme(command);
  // Only http, https and mailto open; any other scheme, or none, is logged and refused with a
  // warning.
  if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    s_.Shell->openUrl(command, sys::ShellOrigin::kExternalCommand);
    return;
  }
  s_.Log("command refused, not a web or mail address: " + command);
  s_.Dialogs->MessageDlg(kShellRefusedMessage, ui::TMsgDlgType::mtWarning, ui::mbOK);
}

}  // namespace lumora::core
