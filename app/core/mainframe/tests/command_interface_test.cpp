// The command interface over recording fakes: decoding, the dispatcher's
// rules in order, the statement guard before any module switch, literals
// and integers in the statements it builds, the shell's narrow door, and
// the import steps.
#include "app/core/mainframe/command_interface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/core/mainframe/url_params.h"
#include "platform/data/app_exception.h"
#include "platform/sys/shell.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

using Calls = std::vector<std::string>;

// Names each module by its window name, so that recorded calls read like "goToMod form_note".
const char* ItemWord(GoItem item) { return ModuleRowOf(item).WindowName; }

// Appends each frame call to the shared call list in order, and keeps the status text apart,
// because tests check it separately from the call order.
class FakeFrame : public ICommandFrame {
 public:
  explicit FakeFrame(Calls& calls) : calls_(calls) {}
  void SetStatusText(const std::string& text) override { Status = text; }
  void goToMod(GoItem item) override { calls_.push_back(std::string("goToMod ") + ItemWord(item)); }
  void SetHighlightText(GoItem item, const std::string& words) override {
    calls_.push_back(std::string("highlight ") + ItemWord(item) + " " + words);
  }
  void RunListSQL(GoItem item, const std::string& sql) override {
    calls_.push_back(std::string("run ") + ItemWord(item) + " " + sql);
  }
  void RunFastSearch(GoItem item, const std::string& text) override {
    calls_.push_back(std::string("fast ") + ItemWord(item) + " " + text);
  }
  void openRecWin(const std::string& kind, int id) override {
    calls_.push_back("open " + kind + " " + std::to_string(id));
  }
  void FolderClick() override { calls_.push_back("folder click"); }
  // A fixed folder, which the import steps must pass on as "import folder Inbox".
  std::string LastReferenceFolder() override { return "Inbox"; }
  std::string Status;

 private:
  Calls& calls_;
};

// Records 12 of every kind and the category "Cell biology" and "O'Brien"
// exist; folders by the filter texts a real filter would match.
class FakeData : public ICommandData {
 public:
  explicit FakeData(Calls& calls) : calls_(calls) {}
  // Logs every statement before the lookup. A case that expects only a message therefore proves
  // that no statement ran. Only an exact statement in the table returns a row, so "Note_ID=13"
  // misses and the caller reports that the record was not found.
  bool FirstInteger(const std::string& sql, int& value) override {
    calls_.push_back("sql " + sql);
    // The "-3" row lets a signed ID pass all the way to openRecWin.
    static const std::map<std::string, int> rows = {
        {"select Ref_ID from bib where Ref_ID=12", 12},
        {"select Note_ID from note where Note_ID=12", 12},
        {"select Ref_ID from bib where Ref_ID=-3", -3},
        {"select Category_ID from category where Category='Cell biology'", 4},
        {"select Category_ID from category where Category='O''Brien'", 9}};
    const auto it = rows.find(sql);
    if (it == rows.end()) return false;
    value = it->second;
    return true;
  }
  // Runs whenFound only on a match, and it always logs "filter back" afterwards. Expected lists
  // therefore show a folder click between the two lines, and for a missing folder the message
  // comes after "filter back".
  bool WithFolder(const std::string& filter, const std::function<void()>& whenFound) override {
    calls_.push_back("filter " + filter);
    const bool found = filter == "Folder_ID=1" || filter == "Folder='O''Brien'";
    if (found) whenFound();
    calls_.push_back("filter back");
    return found;
  }
  // Only the RIS filter exists, so any other extension reaches the "not available" path.
  bool FindImportFilter(const std::string& name, std::string& firstField) override {
    if (name != "RIS -- Reference Manager") return false;
    firstField = name;
    return true;
  }

 private:
  Calls& calls_;
};

// Close removes the form name from the registry, so ImportWindow() returns null again once the
// window has closed.
class FakeImportWindow : public IImportWindow {
 public:
  FakeImportWindow(Calls& calls, ui::FormRegistry& forms) : calls_(calls), forms_(forms) {}
  void SetCaption(const std::string& caption) override { calls_.push_back("import caption " + caption); }
  void Show() override { calls_.push_back("import show"); }
  void SetStartedByCommand() override { calls_.push_back("import by command"); }
  void SetImportPath(const std::string& path) override { calls_.push_back("import path " + path); }
  void SelectTaggedPage() override { calls_.push_back("import tagged page"); }
  void SetImportFolder(const std::string& folder) override { calls_.push_back("import folder " + folder); }
  void SetFilter(const std::string& filter) override { calls_.push_back("import filter " + filter); }
  void Button_imp_startClick() override { calls_.push_back("import start"); }
  void Close() override {
    calls_.push_back("import close");
    forms_.Remove("form_import_export");
  }

 private:
  Calls& calls_;
  ui::FormRegistry& forms_;
};

class FakeImports : public IImportWindows {
 public:
  FakeImports(Calls& calls, ui::FormRegistry& forms) : window_(calls, forms), calls_(calls), forms_(forms) {}
  // Registers the form name and then returns the single shared window; a later create hands back
  // the same object.
  IImportWindow* CreateImportWindow(const std::string& kind) override {
    calls_.push_back("import create " + kind);
    forms_.Add("form_import_export");
    return &window_;
  }
  // The window is visible only while its form name stays registered.
  IImportWindow* ImportWindow() override { return forms_.Contains("form_import_export") ? &window_ : nullptr; }

 private:
  FakeImportWindow window_;
  Calls& calls_;
  ui::FormRegistry& forms_;
};

class CommandInterfaceTest : public ::testing::Test {
 protected:
  // Builds a fresh CommandInterface on every call, with dialogs that give the chosen answer. When
  // withImports is false, Imports stays null, which is the case of a missing import module.
  CommandInterface& Commands(ui::TAutoAnswer answer = ui::TAutoAnswer::kOk, bool withImports = false) {
    dialogs_ = std::make_unique<ui::AutoAnswerDialogs>(answer, [this](const std::string& line) {
      // kind, caption, text, buttons, answer
      const std::size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
      calls.push_back("message " + line.substr(b + 1, c - b - 1));
    });
    TCommandServices s;
    s.Frame = &frame;
    s.Data = &data;
    s.Dialogs = dialogs_.get();
    s.Shell = &shell;
    // The same registry that the fake import windows add to and remove from, so the interface sees
    // their windows as open forms.
    s.OpenFormNames = &forms;
    s.Imports = withImports ? &imports : nullptr;
    // The program path reappears in the new-window shell call as "program
    // /opt/lumora/lumora|file".
    s.ProgramPath = "/opt/lumora/lumora";
    s.Log = [this](const std::string& line) { logged.push_back(line); };
    commands_ = std::make_unique<CommandInterface>(std::move(s));
    return *commands_;
  }

  // Declared before frame, data and imports, which keep references to it, so the list is
  // constructed first; forms comes before imports for the same reason.
  Calls calls;
  Calls logged;
  FakeFrame frame{calls};
  FakeData data{calls};
  ui::FormRegistry forms;
  FakeImports imports{calls, forms};
  sys::RecordingShell shell;
  std::unique_ptr<ui::AutoAnswerDialogs> dialogs_;
  std::unique_ptr<CommandInterface> commands_;
};

struct DispatchCase {
  const char* Name;
  const char* Input;
  Calls Expected;
};

// Each case lists every frame, data and dialog call in order. An empty list means that the input
// is ignored without a message.
TEST_F(CommandInterfaceTest, DispatchTable) {
  const std::string integerMessage = std::string("message ") + kInvalidRecordIDMessage;
  const std::string notFound = std::string("message ") + kRecordNotFoundMessage;
  const std::string noFolder = std::string("message ") + kFolderNotFoundMessage;
  const std::string guard = std::string("message ") + kSingleSelectOnlyMessage;
  // The cases show that each integer check happens before any statement: "refid=12 or 1=1" and
  // "refid=999999999" get only the message. Names and quotes are built as literals, with "_" read
  // as a space and "'" doubled. Statement commands switch the module before they run, but the
  // guard refuses them before any switch. "catid=7" shows that the statement is built and that the
  // missing row gives notFound.
  const DispatchCase cases[] = {
      {"address with a trailing slash", "lumora://refid=12/",
       {"sql select Ref_ID from bib where Ref_ID=12", "open Reference 12"}},
      {"prefix and scheme in capitals", "LUMORA://REFID=12",
       {"sql select Ref_ID from bib where Ref_ID=12", "open Reference 12"}},
      {"a sign is allowed", "refid=-3", {"sql select Ref_ID from bib where Ref_ID=-3", "open Reference -3"}},
      {"letters", "refid=abc", {integerMessage}},
      {"the fallback value itself", "refid=999999999", {integerMessage}},
      {"trailing SQL never reaches a statement", "refid=12 or 1=1", {integerMessage}},
      {"out of range", "refid=99999999999", {integerMessage}},
      {"empty", "refid=", {integerMessage}},
      {"a record that is not there", "noteid=13", {"sql select Note_ID from note where Note_ID=13", notFound}},
      {"the ref family, no command of it", "Ref_ID=5", {}},
      {"a bare file of the ref family", "references.txt", {}},
      {"the cat family", "category", {}},
      {"refimp does nothing", "refimport=x", {}},
      {"category name with underscores", "catname=Cell_biology",
       {"sql select Category_ID from category where Category='Cell biology'", "open Category 4"}},
      {"category name with a quote", "catname=O'Brien",
       {"sql select Category_ID from category where Category='O''Brien'", "open Category 9"}},
      {"category id", "catid=7", {"sql select Category_ID from category where Category_ID=7", notFound}},
      {"notes statement with highlight words", "notesql=select note.* from note&hiwords=cell",
       {"goToMod form_note", "highlight form_note cell", "run form_note select note.* from note"}},
      {"reference statement", "lumora://refsql=select bib.* from bib where Year_pub > 2000",
       {"goToMod form_main", "run form_main select bib.* from bib where Year_pub > 2000"}},
      {"encoded statement", "lumora://tasksql=select+*+from+task",
       {"goToMod form_task", "run form_task select * from task"}},
      {"delete is refused before the switch", "lumora://refsql=delete from bib", {guard}},
      {"two statements", "refsql=select * from bib; drop table bib", {guard}},
      {"select into", "refsql=select * into x from bib", {guard}},
      {"update in the categories", "catsql=update category set Deleted='T'", {guard}},
      {"fast search", "chartfastsearch=Mitosis", {"goToMod form_chart", "fast form_chart Mitosis"}},
      {"folder by id", "folderid=1", {"filter Folder_ID=1", "folder click", "filter back"}},
      {"folder id with SQL", "folderid=1 or 1=1", {noFolder}},
      {"folder id missing", "folderid=5", {"filter Folder_ID=5", "filter back", noFolder}},
      {"folder by name with a quote", "foldername=O'Brien",
       {"filter Folder='O''Brien'", "folder click", "filter back"}},
      {"folder family, no command of it", "folders", {}},
  };
  // Clears both logs and makes a new interface, so no case sees state left by the one before.
  for (const DispatchCase& c : cases) {
    calls.clear();
    shell.Calls.clear();
    Commands().HandleParameter(c.Input);
    EXPECT_EQ(calls, c.Expected) << c.Name;
    // None of the dispatch commands may reach the shell.
    EXPECT_TRUE(shell.Calls.empty()) << c.Name;
  }
}

TEST_F(CommandInterfaceTest, DecodingAndTheStatusLabel) {
  const std::pair<const char*, const char*> decoded[] = {
      {"%41", "A"}, {"%%", "%"}, {"a+b", "a b"}, {"ab%4", "ab%4"}, {"ab%", "ab%"}, {"%e2%82%ac", "\xE2\x82\xAC"},
      {"lumora://refid=1/", "refid=1"}, {"lumora://a%26b  ", "a&b"}, {" lumora://a", " lumora://a"}, {"x/", "x/"}};
  for (const auto& [in, out] : decoded) EXPECT_EQ(DecodeCommand(in), out) << in;
  EXPECT_THROW(DecodeCommand("refid=%zz"), ECommandEncoding);
  EXPECT_THROW(DecodeCommand("a%4g"), ECommandEncoding);
  // The message quotes the whole command, including the characters before the broken escape.
  try {
    DecodeCommand("x%zz");
  } catch (const ECommandEncoding& e) {
    EXPECT_STREQ(e.what(), "Invalid encoding in the command: x%zz.");
  }
  // The reader of the command line splits the same address into pieces.
  EXPECT_EQ(UrlParamCount({"lumora://a&b&"}), 3);
  EXPECT_EQ(UrlParamStr({"lumora://a&b&"}, 3), "");

  // A broken encoding ends the command through the application's handler,
  // after the status label has shown it.
  std::string shown;
  // The previous handler is restored right after the call, so the other tests keep the default
  // handling.
  const auto previous = SetApplicationExceptionHandler([&](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      shown = e.what();
    }
  });
  Commands().execute("refsql=%zz&a", "hand-over");
  SetApplicationExceptionHandler(previous);
  EXPECT_EQ(shown, "Invalid encoding in the command: refsql=%zz&a.");
  // The status label receives the raw text with each "&" doubled, before decoding fails; the
  // exception message quotes it undoubled, and no frame call follows.
  EXPECT_EQ(frame.Status, "refsql=%zz&&a");
  EXPECT_TRUE(calls.empty());
}

TEST_F(CommandInterfaceTest, OnlyWebAndMailAddressesReachTheShell) {
  const std::pair<const char*, const char*> refused[] = {
      {"lumora://C:\\Windows\\notepad.exe", "C:\\Windows\\notepad.exe"},
      {"/bin/sh", "/bin/sh"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"ftp://example.org/x", "ftp://example.org/x"},
      {"xterm -e sh", "xterm -e sh"}};
  for (const auto& [input, command] : refused) {
    calls.clear();
    logged.clear();
    Commands().HandleParameter(input);
    EXPECT_TRUE(shell.Calls.empty()) << input;
    EXPECT_EQ(calls, Calls{std::string("message ") + kShellRefusedMessage}) << input;
    ASSERT_EQ(logged.size(), 1u) << input;
    EXPECT_NE(logged[0].find(command), std::string::npos) << logged[0];
  }
  calls.clear();
  // A highlight word with no statement to go with it does nothing at all.
  Commands().HandleParameter("hiwords=x");
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(shell.Calls.empty());

  // Only http, https and mailto addresses reach the shell, and each one reaches it unchanged as an
  // external URL.
  for (const char* address : {"https://example.org", "http://example.org/a?b=c", "mailto:a@example.org"}) {
    shell.Calls.clear();
    Commands().HandleParameter(address);
    EXPECT_EQ(shell.Calls, Calls{std::string("url external ") + address}) << address;
  }
}

TEST_F(CommandInterfaceTest, AnExistingDatabaseFileStartsANewWindowAfterYes) {
  lumora::testing::TempDir dir;
  const std::string marker = (dir.path() / "thesis.lsl").string();
  // The file has to exist on disk for the question to be asked at all.
  std::ofstream(marker) << marker << "\r\n";
  Commands(ui::TAutoAnswer::kNo).HandleParameter(marker);
  EXPECT_TRUE(shell.Calls.empty());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "message Open the database \"" + marker + "\" in a new Lumora window?");
  Commands(ui::TAutoAnswer::kYes).HandleParameter(marker);
  // The recording shell writes "program <folder> <path>|args", so the two spaces mean that no
  // working folder is given and the database is the only argument.
  EXPECT_EQ(shell.Calls, Calls{"program  /opt/lumora/lumora|" + marker});
  // A database file that does not exist is refused like any other text.
  shell.Calls.clear();
  Commands(ui::TAutoAnswer::kYes).HandleParameter((dir.path() / "gone.lsr").string());
  EXPECT_TRUE(shell.Calls.empty());
}

TEST_F(CommandInterfaceTest, ImportStepsThroughTheImportWindow) {
  // Without the import module nothing changes.
  Commands().HandleParameter("/home/u/a&b.ris");
  EXPECT_EQ(calls, Calls{std::string("message ") + kImportUnavailableMessage});
  EXPECT_EQ(frame.Status, "/home/u/a&&b.ris");

  calls.clear();
  Commands(ui::TAutoAnswer::kOk, true).execute("/home/u/a&b.ris", "hand-over");
  // The references window is not open yet, so the module switch comes first. The ".ris" extension
  // picks the RIS filter, and the window is closed after the start.
  const Calls imported = {"goToMod form_main",      "import create Reference", "import caption Import References",
                          "import show",            "import by command",       "import path /home/u/a&b.ris",
                          "import tagged page",     "import folder Inbox",     "import filter RIS -- Reference Manager",
                          "import start",           "import close"};
  EXPECT_EQ(calls, imported);
  EXPECT_EQ(frame.Status, "/home/u/a&&b.ris");

  // With the references window open and a filter that is not installed.
  calls.clear();
  forms.Add("form_main");
  // With form_main open, no switch happens. ".ENW" is matched without regard to case, and its
  // filter is missing, so the message replaces "import start" and the window still closes.
  Commands(ui::TAutoAnswer::kOk, true).HandleParameter("x.ENW");
  const Calls missing = {"import create Reference", "import caption Import References", "import show",
                         "import by command",       "import path x.ENW",               "import tagged page",
                         "import folder Inbox",     "message Import filter \"EndNote -- Refer\" is not available.",
                         "import close"};
  EXPECT_EQ(calls, missing);
}

TEST(CommandText, ExtensionsAndIDs) {
  const std::pair<const char*, const char*> extensions[] = {
      {"a.RIS", ".ris"}, {"a.ris-rm8", ".ris-rm8"}, {"dir.x/file", ""}, {"noext", ""}, {"C:\\a.b\\c", ""}};
  for (const auto& [text, ext] : extensions) EXPECT_EQ(CommandExtension(text), ext) << text;
  int id = 0;
  EXPECT_TRUE(ParseRecordID("+12", id));
  EXPECT_EQ(id, 12);
  EXPECT_TRUE(ParseRecordID("999999998", id));
  // An optional "+" is accepted, but spaces, hex, exponents and trailing text are not.
  // "2147483648" exceeds int, and "999999999" is refused while "999999998" passes.
  for (const char* bad : {"", "+", "1 ", " 1", "0x10", "1e3", "12abc", "2147483648", "999999999"})
    EXPECT_FALSE(ParseRecordID(bad, id)) << bad;
}

TEST(CommandText, ExecuteFileHandsAnArgumentVectorToTheShell) {
  sys::RecordingShell shell;
  // Success is any value above 32. A document path and a URL each go to the shell as a click.
  EXPECT_GT(ExecuteFile(shell, "/home/u/rel.txt", "", ""), 32);
  EXPECT_GT(ExecuteFile(shell, "https://example.org", "", ""), 32);
  // The parameters are split into an argument vector with quotes respected, so "\"a b\"" stays one
  // argument, and the working folder goes first in the record.
  EXPECT_GT(ExecuteFile(shell, "/opt/lumora/lumonet", "--port 80 \"a b\"", "/opt/lumora"), 32);
  const Calls expected = {"document click /home/u/rel.txt", "url click https://example.org",
                          "program /opt/lumora /opt/lumora/lumonet|--port|80|a b"};
  EXPECT_EQ(shell.Calls, expected);
  shell.Result = sys::ShellResult::kFailed;
  EXPECT_LE(ExecuteFile(shell, "/x", "", ""), 32);
}

}  // namespace
}  // namespace lumora::core
