// The Export page's logic: the page switches of the path box and of the
// page control, Browse, the checks and the dispatch of Start through a
// recording fake of the writers and scripted dialogs, and the wizard's
// statement.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/importexport/export/bibtex_export.h"
#include "app/importexport/export/export_page.h"
#include "app/importexport/export/tagged_export.h"
#include "app/importexport/tests/export_fixture.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;
using P = ExportPage;

// Fake writers that record each call as one string through Add, so a test compares the exact call
// and its arguments. BibTeX returns bibtexStyle; with false the page shows
// kMissingBibTeXStyleMessage (see the test at 264).
struct RecordingWriters : ExportWriters {
  void Tagged(const std::string& format, const std::string& path) override { Add("tagged " + format + " " + path); }
  bool BibTeX(const std::string& path) override {
    Add("bibtex " + path);
    return bibtexStyle;
  }
  void Delimited(const std::string& path, const std::string& separator) override {
    Add("delimited " + separator + " " + path);
  }
  void Rtf(const std::string& style, const std::string& path) override { Add("rtf " + style + " " + path); }
  void Html(const std::string& style, const std::string& path, bool summary) override {
    Add("html " + style + (summary ? " summary " : " ") + path);
  }
  void Lumopad(const std::string& path) override { Add("lumopad " + path); }
  void Wizard(const std::string& statement, const std::string& path) override {
    Add("wizard " + statement + " | " + path);
  }
  void CopyNotesRtf(const std::string& path) override { Add("copy notes " + path); }
  std::string ListStatement() override { return list; }
  // The folder ID "7" is why the wizard cases expect "Folder_ID=7" where the list had
  // ":Folder_ID".
  std::string CurrentFolderID() override { return "7"; }

  // The call is recorded before the throw, so a failing writer still shows in calls. A non-empty
  // failWith makes every writer throw std::runtime_error with that text, which the test at 320
  // expects to see in the Error message.
  void Add(std::string call) {
    calls.push_back(std::move(call));
    if (!failWith.empty()) throw std::runtime_error(failWith);
  }
  std::vector<std::string> calls;
  bool bibtexStyle = true;
  std::string failWith;
  // The default list statement for References; the wizard case at 220 expects it rewritten to
  // "select bib.* from bib where Folder_ID=7".
  std::string list = "select * from bib where Folder_ID=:Folder_ID";
};

// Each test gets a fresh temporary folder, scripted dialogs, recording writers and page state. The
// handler set in SetUp turns any prompt the script did not queue into a test failure, so each test
// must Expect every message it causes, in order.
struct ExportPageTest : ::testing::Test {
  void SetUp() override {
    dialogs.OnUnexpected = [](const ui::TPrompt& prompt, const std::string& why) {
      ADD_FAILURE() << "unexpected prompt: " << prompt.Text << " (" << why << ")";
    };
  }
  // Runs the Start button handler with this fixture's dialogs and writers; the outcome says
  // whether the export dialog closes or stays open.
  StartOutcome Start() { return state.Button_exp_startClick(dialogs, writers); }
  std::string Dir() const { return dir.path().string(); }

  lumora::testing::TempDir dir;
  ui::ScriptedDialogs dialogs;
  RecordingWriters writers;
  ExportPageState state;
};

// Typing a path switches the page by its ending. ".htm" gives HTML, ".txt" gives the tagged page
// from RTF or HTML, ".csv" gives Delimited and ".rtf" gives RTF from HTML. ".html", an upper-case
// ".RTF" and ".bib" leave the page as it was, as do the Delimited, Lumopad and wizard pages on
// ".txt". A bare "rtf" with no dot still switches to RTF, and an empty path changes nothing.
TEST_F(ExportPageTest, PathEndingsSwitchThePage) {
  const struct {
    P from;
    const char* path;
    P to;
  } cases[] = {
      {P::kTaggedText, "/d/x.htm", P::kHtml},   {P::kTaggedText, "/d/x.html", P::kTaggedText},
      {P::kRtf, "/d/x.html", P::kRtf},          {P::kRtf, "/d/x.txt", P::kTaggedText},
      {P::kHtml, "/d/x.txt", P::kTaggedText},   {P::kDelimited, "/d/x.txt", P::kDelimited},
      {P::kLumopad, "/d/x.txt", P::kLumopad},   {P::kWizard, "/d/x.txt", P::kWizard},
      {P::kTaggedText, "/d/x.csv", P::kDelimited}, {P::kHtml, "/d/x.rtf", P::kRtf},
      {P::kTaggedText, "/d/x.RTF", P::kTaggedText}, {P::kRtf, "/d/x.bib", P::kRtf},
      {P::kTaggedText, "rtf", P::kRtf},         {P::kHtml, "", P::kHtml},
  };
  for (const auto& c : cases) {
    ExportPageState s;
    s.page = c.from;
    // Options starts hidden so the check below proves SetExportPath never turns it on.
    s.optionsVisible = false;
    s.SetExportPath(c.path);
    EXPECT_EQ(s.page, c.to) << ExportPageCaption(c.from) << " + " << c.path;
    // The path box never shows or hides the Options page.
    EXPECT_FALSE(s.optionsVisible) << c.path;
  }
}

// One state is reused: the tagged page shows Options first and every later page must hide it
// again.
TEST_F(ExportPageTest, OptionsPageOnlyWithTheTaggedPage) {
  for (const P page : {P::kTaggedText, P::kWizard, P::kDelimited, P::kRtf, P::kHtml, P::kLumopad}) {
    state.PageControl_expChange(page);
    EXPECT_EQ(state.optionsVisible, page == P::kTaggedText) << ExportPageCaption(page);
  }
}

// Browse's filter index per page: tagged gives 1, or 5 for BibTeX; Delimited gives 2 for Comma and
// 1 for Tab; RTF gives 3, HTML 4 and Lumopad 1. A page ignores choices that belong to other pages.
TEST_F(ExportPageTest, BrowseStartsOnThePagesFilter) {
  const struct {
    P page;
    const char* tagged;
    const char* delimited;
    int index;
  } cases[] = {
      {P::kTaggedText, "Lumora Tag File", "Tab", 1}, {P::kTaggedText, "BibTeX -- LaTeX", "Tab", 5},
      {P::kDelimited, "Lumora Tag File", "Comma", 2}, {P::kDelimited, "Lumora Tag File", "Tab", 1},
      {P::kRtf, "BibTeX -- LaTeX", "Comma", 3},     {P::kHtml, "Lumora Tag File", "Tab", 4},
      {P::kLumopad, "Lumora Tag File", "Tab", 1},
  };
  for (const auto& c : cases) {
    ExportPageState s;
    s.page = c.page;
    s.taggedFormat = c.tagged;
    s.delimitedChoice = c.delimited;
    EXPECT_EQ(s.BrowseFilterIndex(), c.index) << ExportPageCaption(c.page) << " " << c.tagged << " " << c.delimited;
  }

  // What the save dialog is given, and what the chosen name does.
  struct Seen : ui::ScriptedDialogs {
    // Keeps a copy of each save request as it arrives, before the scripted answer fills it in.
    bool SaveFile(ui::TFileDialogRequest& request) override {
      requests.push_back(request);
      return ScriptedDialogs::SaveFile(request);
    }
    std::vector<ui::TFileDialogRequest> requests;
  } seen;
  // On the Lumopad page the chosen name "mine.txt" is replaced by "Lumopad.txt" in the chosen
  // folder, and the dialog is offered that name with extension "txt" and filter 1.
  state.page = P::kLumopad;
  seen.Expect(TPromptKind::kSaveFile, "", TScriptAnswer::Choose({"/data/out/mine.txt"}));
  ASSERT_TRUE(state.SpeedButton_expClick(seen));
  EXPECT_EQ(state.exportPath, "/data/out/Lumopad.txt");
  EXPECT_EQ(state.page, P::kLumopad);
  ASSERT_EQ(seen.requests.size(), 1u);
  EXPECT_EQ(seen.requests[0].Filter, std::string(kExportFileFilter));
  EXPECT_EQ(seen.requests[0].DefaultExt, "txt");
  EXPECT_EQ(seen.requests[0].FileName, "Lumopad.txt");
  EXPECT_EQ(seen.requests[0].FilterIndex, 1);
  // Chosen on the RTF page: an ".htm" name switches to HTML; Cancel keeps all.
  state.page = P::kRtf;
  // The backslashes of the chosen name become slashes in exportPath, and its ".htm" ending moves
  // the page from RTF to HTML.
  seen.Expect(TPromptKind::kSaveFile, "", TScriptAnswer::Choose({"C:\\refs\\x.htm"}));
  ASSERT_TRUE(state.SpeedButton_expClick(seen));
  EXPECT_EQ(state.exportPath, "C:/refs/x.htm");
  EXPECT_EQ(state.page, P::kHtml);
  // Filter index 3 comes from the RTF page, which was current when Browse opened.
  EXPECT_EQ(seen.requests[1].FilterIndex, 3);
  EXPECT_TRUE(seen.requests[1].FileName.empty() || seen.requests[1].FileName == "C:\\refs\\x.htm");
  // Cancel returns false and leaves both the path and the page unchanged.
  seen.Expect(TPromptKind::kSaveFile, "", TScriptAnswer::Cancel());
  EXPECT_FALSE(state.SpeedButton_expClick(seen));
  EXPECT_EQ(state.exportPath, "C:/refs/x.htm");
}

// Each page calls exactly one writer with its style and path and then closes. Delimited with "Tab"
// renames "a.csv" to "a.txt". The wizard gets the list statement with its columns replaced by
// "bib.*" and ":Folder_ID" replaced by folder 7.
TEST_F(ExportPageTest, StartDispatchesByPage) {
  const std::string d = Dir();
  const struct {
    P page;
    std::string path;
    std::string call;
  } cases[] = {
      {P::kTaggedText, d + "/a.ris", "tagged RIS -- Reference Manager " + d + "/a.ris"},
      {P::kRtf, d + "/a.rtf", "rtf APA " + d + "/a.rtf"},
      {P::kHtml, d + "/a.htm", "html Harvard summary " + d + "/a.htm"},
      // "Tab" writes a ".csv" name ending "txt"; "Comma" keeps it.
      {P::kDelimited, d + "/a.csv", "delimited Tab " + d + "/a.txt"},
      {P::kLumopad, d + "/Lumopad.txt", "lumopad " + d + "/Lumopad.txt"},
      {P::kWizard, d + "/a.xls", "wizard select bib.* from bib where Folder_ID=7 | " + d + "/a.xls"},
  };
  for (const auto& c : cases) {
    // The writers outlive the loop, so each case clears the earlier calls.
    writers.calls.clear();
    state.page = c.page;
    state.exportPath = c.path;
    state.taggedFormat = "RIS -- Reference Manager";
    state.rtfStyle = "APA";
    state.htmlStyle = "Harvard";
    state.citationSummary = true;
    EXPECT_EQ(Start(), StartOutcome::kClose) << c.call;
    EXPECT_EQ(writers.calls, std::vector<std::string>{c.call});
  }
  // No questions arise because the temporary folder exists and the fake writers never create the
  // files.
  EXPECT_TRUE(dialogs.Prompts().empty());
  writers.calls.clear();
  // With "Comma" the ".csv" name is kept as typed.
  state.page = P::kDelimited;
  state.delimitedChoice = "Comma";
  state.exportPath = d + "/a.csv";
  Start();
  EXPECT_EQ(writers.calls, std::vector<std::string>{"delimited Comma " + d + "/a.csv"});
}

// A Lumopad export under any other name shows the rename message, then writes "Lumopad.txt" in the
// same folder with the backslash separator normalized to "/".
TEST_F(ExportPageTest, LumopadNameIsForcedWithAMessage) {
  state.page = P::kLumopad;
  state.exportPath = Dir() + "\\mine.txt";
  dialogs.Expect(TPromptKind::kMessage, std::string(kLumopadRenameMessage), TScriptAnswer::Button(ui::mrOk));
  EXPECT_EQ(Start(), StartOutcome::kClose);
  EXPECT_EQ(writers.calls, std::vector<std::string>{"lumopad " + Dir() + "/Lumopad.txt"});
  // Nothing is left in the script queue, so the message was shown exactly as expected.
  EXPECT_EQ(dialogs.Pending(), 0u);
}

// When BibTeX returns false, the page shows the missing-style message with caption "Information"
// and still closes.
TEST_F(ExportPageTest, BibTeXWithoutItsStyleShowsTheMessage) {
  state.page = P::kTaggedText;
  state.taggedFormat = std::string(kBibTeXLaTeX);
  // Options starts hidden to show that the message path leaves it hidden.
  state.optionsVisible = false;
  state.exportPath = Dir() + "/refs.bib";
  writers.bibtexStyle = false;
  dialogs.Expect(TPromptKind::kMessage, std::string(kMissingBibTeXStyleMessage), TScriptAnswer::Button(ui::mrOk));
  EXPECT_EQ(Start(), StartOutcome::kClose);
  EXPECT_EQ(writers.calls, std::vector<std::string>{"bibtex " + Dir() + "/refs.bib"});
  EXPECT_EQ(dialogs.Pending(), 0u);
  EXPECT_EQ(dialogs.Prompts().at(0).Caption, "Information");
  // The tagged page stays, the Options page as it was.
  EXPECT_EQ(state.page, P::kTaggedText);
  EXPECT_FALSE(state.optionsVisible);
  // The fake writes nothing, so this confirms that the page itself made no file.
  EXPECT_FALSE(std::filesystem::exists(Dir() + "/refs.bib"));
}

TEST_F(ExportPageTest, FolderAndReplaceQuestions) {
  state.page = P::kRtf;
  state.rtfStyle = "APA";
  // A missing folder, declined: nothing runs, nothing is made.
  state.exportPath = Dir() + "/new/a.rtf";
  // Declining the folder question keeps the dialog open, runs no writer and makes no folder.
  dialogs.Expect(TPromptKind::kMessage, std::string(kCreateFolderQuestion), TScriptAnswer::Button(ui::mrNo));
  EXPECT_EQ(Start(), StartOutcome::kStayOpen);
  EXPECT_TRUE(writers.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(Dir() + "/new"));
  // Accepted: one level is made.
  dialogs.Expect(TPromptKind::kMessage, std::string(kCreateFolderQuestion), TScriptAnswer::Button(ui::mrYes));
  EXPECT_EQ(Start(), StartOutcome::kClose);
  EXPECT_TRUE(std::filesystem::is_directory(Dir() + "/new"));
  EXPECT_EQ(writers.calls.size(), 1u);
  // Two levels missing: the error is shown, the dialog stays open.
  state.exportPath = Dir() + "/x/y/a.rtf";
  dialogs.Expect(TPromptKind::kMessage, std::string(kCreateFolderQuestion), TScriptAnswer::Button(ui::mrYes));
  dialogs.Expect(TPromptKind::kMessage, "cannot be created", TScriptAnswer::Button(ui::mrOk));
  EXPECT_EQ(Start(), StartOutcome::kStayOpen);
  EXPECT_EQ(writers.calls.size(), 1u);
  // An existing file, declined: it stays as it was.
  std::ofstream(Dir() + "/old.rtf") << "old";
  state.exportPath = Dir() + "/old.rtf";
  dialogs.Expect(TPromptKind::kMessage, std::string(kReplaceFileQuestion), TScriptAnswer::Button(ui::mrNo));
  EXPECT_EQ(Start(), StartOutcome::kStayOpen);
  EXPECT_EQ(writers.calls.size(), 1u);
  EXPECT_EQ(testing::ReadBytes(Dir() + "/old.rtf"), "old");
  // Accepted: the writer runs; the old file is left to the writer to replace.
  dialogs.Expect(TPromptKind::kMessage, std::string(kReplaceFileQuestion), TScriptAnswer::Button(ui::mrYes));
  EXPECT_EQ(Start(), StartOutcome::kClose);
  EXPECT_EQ(writers.calls.back(), "rtf APA " + Dir() + "/old.rtf");
  EXPECT_EQ(dialogs.Pending(), 0u);
  // Every folder and replace question, which is every prompt except the "cannot" error, uses
  // caption "Information" and two buttons.
  for (const ui::TPrompt& prompt : dialogs.Prompts())
    if (prompt.Text != "" && prompt.Text.find("cannot") == std::string::npos) {
      EXPECT_EQ(prompt.Caption, "Information") << prompt.Text;
      EXPECT_EQ(prompt.Buttons.size(), 2u) << prompt.Text;
    }
}

// A writer's exception is shown with caption "Error" and its text, and the dialog stays open for
// another try.
TEST_F(ExportPageTest, WriterFailureIsShownAndTheDialogStaysOpen) {
  state.page = P::kHtml;
  state.htmlStyle = "APA";
  state.exportPath = Dir() + "/a.htm";
  writers.failWith = "The file \"a.htm\" cannot be written: No space left on device.";
  dialogs.Expect(TPromptKind::kMessage, "No space left", TScriptAnswer::Button(ui::mrOk));
  EXPECT_EQ(Start(), StartOutcome::kStayOpen);
  EXPECT_EQ(dialogs.Prompts().at(0).Caption, "Error");
}

// Record kinds other than Reference skip the folder and replace checks, so a path in a missing
// folder raises no prompt. A Note on RTF copies notes. A Note on the wizard rewrites its columns
// to "note.*" and fills in folder 7. A Note on HTML calls no writer yet still closes. Task and
// Category lists pass through unchanged, ":Folder_ID" included.
TEST_F(ExportPageTest, OtherRecordKindsRunWithoutChecks) {
  const struct {
    const char* kind;
    P page;
    const char* list;
    std::vector<std::string> calls;
  } cases[] = {
      {"Note", P::kRtf, "", {"copy notes /no/such/folder/n.rtf"}},
      {"Note", P::kWizard, "select note.Title from note where note.Folder_ID=:Folder_ID",
       {"wizard select note.* from note where note.Folder_ID=7 | /no/such/folder/n.rtf"}},
      {"Note", P::kHtml, "", {}},
      {"Task", P::kWizard, "select * from task where Folder_ID=:Folder_ID",
       {"wizard select * from task where Folder_ID=:Folder_ID | /no/such/folder/n.rtf"}},
      {"Category", P::kWizard, "select * from category", {"wizard select * from category | /no/such/folder/n.rtf"}},
  };
  for (const auto& c : cases) {
    ExportPageState s;
    s.ImportExportKind = c.kind;
    s.page = c.page;
    s.exportPath = "/no/such/folder/n.rtf";
    writers.calls.clear();
    writers.list = c.list;
    EXPECT_EQ(s.Button_exp_startClick(dialogs, writers), StartOutcome::kClose) << c.kind;
    EXPECT_EQ(writers.calls, c.calls) << c.kind;
  }
  EXPECT_TRUE(dialogs.Prompts().empty());
}

// For Reference and Note, wizardStatement replaces everything between "select" and the first whole
// word "from" with "<table>.*". It writes "select" in lower case but keeps the case of the rest,
// such as "FROM". It fills ":Folder_ID" with the given ID. "fromage" is not a cut point, a newline
// before "from" becomes one space, and a statement without that shape gives "". Task and Chart
// lists come back unchanged.
TEST(ExportPageWizard, StatementKeepsCaseAndCutsAtFrom) {
  const struct {
    const char* kind;
    const char* list;
    const char* statement;
  } cases[] = {
      {"Reference", "select Ref_ID, Title from bib where Folder_ID=:Folder_ID and Title = 'DNA' order by Title",
       "select bib.* from bib where Folder_ID=12 and Title = 'DNA' order by Title"},
      {"Reference", "SELECT bib.Ref_ID FROM bib, link_rec WHERE link_rec.Link_to_ID=bib.Ref_ID",
       "select bib.* FROM bib, link_rec WHERE link_rec.Link_to_ID=bib.Ref_ID"},
      {"Reference", "select Ref_ID\nfrom bib where Title='Wins from the west'",
       "select bib.* from bib where Title='Wins from the west'"},
      {"Note", "select Title from note where Folder_ID=:Folder_ID", "select note.* from note where Folder_ID=12"},
      {"Reference", "select fromage from bib", "select bib.* from bib"},
      {"Reference", "show tables", ""},
      {"Task", "select * from task where Folder_ID=:Folder_ID", "select * from task where Folder_ID=:Folder_ID"},
      {"Chart", "SELECT * FROM chart", "SELECT * FROM chart"},
  };
  for (const auto& c : cases) EXPECT_EQ(wizardStatement(c.kind, c.list, "12"), c.statement) << c.list;
}

// References offer four pages with Options shown. Notes start on RTF with Options and the RTF
// style hidden. Task, Chart and Category offer only the wizard, and Folder has no opener.
TEST(ExportPageOpeners, TableOfOpeners) {
  const ExportOpener* references = FindExportOpener("Reference");
  ASSERT_NE(references, nullptr);
  EXPECT_EQ(references->caption, "Export References");
  EXPECT_EQ(references->pages, (std::vector<P>{P::kTaggedText, P::kWizard, P::kRtf, P::kHtml}));
  EXPECT_FALSE(references->optionsHidden);
  const ExportOpener* notes = FindExportOpener("Note");
  ASSERT_NE(notes, nullptr);
  EXPECT_TRUE(notes->activeRtf && notes->optionsHidden && notes->rtfStyleHidden);
  for (const char* kind : {"Task", "Chart", "Category"})
    EXPECT_EQ(FindExportOpener(kind)->pages, std::vector<P>{P::kWizard}) << kind;
  EXPECT_EQ(FindExportOpener("Folder"), nullptr);
}

}  // namespace
}  // namespace lumora::importexport
