/*
 * Tests the word-processor bridge, first through its pure text functions for requests, commands,
 * paths and macros, then through BridgeController wired to recording fakes. Every fake appends to
 * one shared Log, so a test can compare the exact order of opens, macro runs, messages, formatter
 * runs and window calls. Format commands run on real files in a temporary folder through
 * TDiskBridgeFiles, and the tests check the document, its backup and its _tmp file after each run
 * outcome.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/citation/memory_stores.h"
#include "app/references/citetext/bridge_controller.h"
#include "app/references/citetext/bridge_texts.h"
#include "app/references/citetext/temp_citation_copier.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

TEST(BridgeTextsTest, Requests) {
  // Request names must match exactly: a trailing space or "getcit" in lower case gives None.
  EXPECT_EQ(parseRequest("getGen").kind, BridgeRequestKind::General);
  EXPECT_EQ(parseRequest("getGen ").kind, BridgeRequestKind::None);
  EXPECT_EQ(parseRequest("getcit ref_id(1)ref_id").kind, BridgeRequestKind::None);
  // Arguments are written as name(value)name, and the value keeps its own brackets.
  BridgeRequest cit = parseRequest("getCit ref_id(12)ref_id cit_raw([Smith 2000 #12])cit_raw");
  EXPECT_EQ(cit.kind, BridgeRequestKind::Citation);
  EXPECT_EQ(cit.refId, "12");
  EXPECT_EQ(cit.citRaw, "[Smith 2000 #12]");
  BridgeRequest bib = parseRequest("getBib ref_id(12)ref_id cit_num(3)cit_num");
  EXPECT_EQ(bib.kind, BridgeRequestKind::Bibliography);
  EXPECT_EQ(bib.citNum, "3");
  // "getCit" is tested before "getNatCit", and "getNatCit" holds no "getCit".
  EXPECT_EQ(parseRequest("getNatCit nat_cit(growth rate)nat_cit").natCit, "growth rate");
  EXPECT_EQ(parseRequest("getNatCit nat_cit(growth rate)nat_cit").kind, BridgeRequestKind::NaturalCitation);
  // The first occurrence wins; a closer before the opener, or no closer, gives "".
  EXPECT_EQ(bridgeArgument("ref_id(12)ref_id ref_id(13)ref_id", "ref_id"), "12");
  EXPECT_EQ(bridgeArgument(")ref_id ref_id(12", "ref_id"), "");
  EXPECT_EQ(bridgeArgument("ref_id(12", "ref_id"), "");
  // The first two values are wrapped as cn(..)cn and bs(..)bs, and the third follows after a
  // space.
  EXPECT_EQ(generalSettingsReply("yes", "no", "bp=(;ap=)"), "cn(yes)cn bs(no)bs bp=(;ap=)");
}

TEST(BridgeTextsTest, CommandsAndNames) {
  // Commands split on "; " into target, command and the rest as argument, so "smith; 2000" stays
  // whole; "rtfToRtf;x" has no "; " and leaves target and command empty.
  BridgeCommand format = parseCommand("word; rtfToRtf; C:\\Docs\\paper.rtf");
  EXPECT_EQ(format.kind, BridgeCommandKind::Format);
  EXPECT_EQ(format.target, "word");
  EXPECT_EQ(format.command, "rtfToRtf");
  EXPECT_EQ(format.argument, "C:\\Docs\\paper.rtf");
  BridgeCommand search = parseCommand("WPWin; addTag; smith; 2000");
  EXPECT_EQ(search.kind, BridgeCommandKind::Search);
  EXPECT_EQ(search.argument, "smith; 2000");
  EXPECT_EQ(parseCommand("word; unformatHtmlToHtml; x.htm").kind, BridgeCommandKind::Format);
  BridgeCommand bare = parseCommand("rtfToRtf;x");
  EXPECT_EQ(bare.target, "");
  EXPECT_EQ(bare.command, "");
  EXPECT_FALSE(isFormatCommand(bare.command));
  EXPECT_EQ(parseCommand("hello").kind, BridgeCommandKind::None);

  // "_backup" goes before the file name's last extension only; dots in folder names are ignored,
  // and a name without an extension just gets the suffix.
  struct Case {
    const char* f;
    const char* backup;
    const char* base;
  } cases[] = {
      {"C:\\Docs\\paper.rtf", "C:\\Docs\\paper_backup.rtf", "C:\\Docs\\paper"},
      {"C:\\Docs\\paper.html", "C:\\Docs\\paper_backup.html", "C:\\Docs\\paper"},
      {"C:\\x.rtf.files\\paper.rtf", "C:\\x.rtf.files\\paper_backup.rtf", "C:\\x.rtf.files\\paper"},
      {"/home/a.b/paper", "/home/a.b/paper_backup", "/home/a.b/paper"},
      {"/home/a/paper.v2.rtf", "/home/a/paper.v2_backup.rtf", "/home/a/paper.v2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backupPath(c.f), c.backup) << c.f;
    EXPECT_EQ(basePath(c.f), c.base) << c.f;
  }
  EXPECT_EQ(tmpPath("C:\\Docs\\paper.rtf"), "C:\\Docs\\paper.rtf_tmp");
}

TEST(BridgeTextsTest, Macros) {
  EXPECT_EQ(wordOpenMacro("C:\\Docs\\paper.rtf"), "[FileOpen \"C:\\Docs\\paper.rtf\"]");
  // The Word save goes beside the file as .doc; WordPerfect saves RTF as .wpd and HTML as .htm.
  EXPECT_EQ(wordSaveAsMacro("C:\\x.rtf.files\\paper.rtf"), "[FileSaveAs .Name = \"C:\\x.rtf.files\\paper.doc\" .Format = 0]");
  EXPECT_EQ(wordPerfectRtfMacro("C:\\x.rtf.files\\paper.rtf"),
            "FileOpen(Filename: \"C:\\x.rtf.files\\paper.rtf\"; Format: RTF!) FileSave(Filename: "
            "\"C:\\x.rtf.files\\paper.wpd\"; ExportType: WordPerfect_7!; Overwrite: Yes!) WPActivate()");
  EXPECT_EQ(wordPerfectHtmlMacro("C:\\Docs\\paper.html"),
            "FileOpen(Filename: \"C:\\Docs\\paper.html\"; Format: HTML!) FileSave(Filename: \"C:\\Docs\\paper.htm\"; "
            "ExportType: HTML!; Overwrite: Yes!) WPActivate()");
  EXPECT_EQ(wordInsertMacro("see"), "[Insert \"see\"]");
  EXPECT_EQ(wordPerfectTypeMacro("see"), "Type (Text: \"see\")");
  EXPECT_EQ(kWordPaste, "[EditPaste]");
  EXPECT_EQ(kWordPerfectPaste, "EditPaste WPActivate()");

  // Per the cases, the copy kind sets how many back-deletes follow the paste (citation one,
  // bibliography entry two, temporary citation none); endnotes use NoteType 1 and footnotes 0.
  struct Case {
    ShootAction action;
    bool noteStyle;
    ShootCopy copy;
    const char* word;
    const char* wordPerfect;
  } cases[] = {
      {ShootAction::CitToWp, false, ShootCopy::InTextCitation, "[EditPaste][DeleteBackWord]",
       "EditPaste DeleteCharPrevious() WPActivate()"},
      {ShootAction::BibToEndnote, true, ShootCopy::InTextCitation,
       "[InsertFootnote .NoteType = 1, .Reference = \"\"][EditPaste][DeleteBackWord][firstwin$ = WindowName$()]"
       "[Activate firstwin$]",
       "EndnoteCreate() EditPaste DeleteCharPrevious() WPActivate() SubstructureExit()"},
      {ShootAction::BibToEndnote, false, ShootCopy::BibliographyEntry,
       "[InsertFootnote .NoteType = 1, .Reference = \"\"][EditPaste][DeleteBackWord][DeleteBackWord]"
       "[firstwin$ = WindowName$()][Activate firstwin$]",
       "EndnoteCreate() EditPaste DeleteCharPrevious() DeleteCharPrevious() WPActivate() SubstructureExit()"},
      {ShootAction::BibToFootnote, true, ShootCopy::InTextCitation,
       "[InsertFootnote .NoteType = 0, .Reference = \"\"][EditPaste][DeleteBackWord][firstwin$ = WindowName$()]"
       "[Activate firstwin$]",
       "FootnoteCreate() EditPaste DeleteCharPrevious() WPActivate() SubstructureExit()"},
      {ShootAction::BibToFootnote, false, ShootCopy::BibliographyEntry,
       "[InsertFootnote .NoteType = 0, .Reference = \"\"][EditPaste][DeleteBackWord][DeleteBackWord]"
       "[firstwin$ = WindowName$()][Activate firstwin$]",
       "FootnoteCreate() EditPaste DeleteCharPrevious() DeleteCharPrevious() WPActivate() SubstructureExit()"},
      {ShootAction::ShootFormatted, false, ShootCopy::BibliographyEntry, "[EditPaste][DeleteBackWord][DeleteBackWord]",
       "EditPaste DeleteCharPrevious() DeleteCharPrevious()"},
      {ShootAction::TmpCitToEndnote, false, ShootCopy::TemporaryCitation,
       "[InsertFootnote .NoteType = 1, .Reference = \"\"][EditPaste][firstwin$ = WindowName$()][Activate firstwin$]",
       "EndnoteCreate() EditPaste WPActivate() SubstructureExit()"},
      {ShootAction::TmpCitToFootnote, true, ShootCopy::TemporaryCitation,
       "[InsertFootnote .NoteType = 0, .Reference = \"\"][EditPaste][firstwin$ = WindowName$()][Activate firstwin$]",
       "FootnoteCreate() EditPaste WPActivate() SubstructureExit()"},
  };
  for (const Case& c : cases) {
    ShootMacro m = shootMacro(c.action, c.noteStyle);
    EXPECT_EQ(m.copy, c.copy) << c.word;
    EXPECT_EQ(m.word, c.word);
    EXPECT_EQ(m.wordPerfect, c.wordPerfect);
  }
  // Per these cases, "*Chicago notes" counts as a note style and "Chicago" does not.
  EXPECT_TRUE(isNoteStyle("*Chicago notes"));
  EXPECT_FALSE(isNoteStyle("Chicago"));
  // With the footnote tag "yes" and a false flag the number becomes -1; otherwise the given number
  // is kept.
  EXPECT_EQ(shootCitationNumber(shootSetsFootnoteTag("yes"), false, 1), -1);
  EXPECT_EQ(shootCitationNumber(shootSetsFootnoteTag("yes"), true, 3), 3);
  EXPECT_EQ(shootCitationNumber(shootSetsFootnoteTag("no"), false, 1), 1);
}

// Recording fakes of everything the controller reaches.
struct Log {
  std::vector<std::string> events;
};

// Only reference 12 is known; NaturalCitation answers 20 for "growth" and 0 otherwise, which the
// controller reports as "No reference found".
struct FakeCitations : IBridgeCitationService {
  Log& log;
  explicit FakeCitations(Log& l) : log(l) {}
  StyleGeneralSettings GeneralSettings() override { return {"yes", "no", "bp=;"}; }
  std::optional<std::string> Citation(long long refId, const std::string& raw) override {
    if (refId != 12) return std::nullopt;
    return "(Smith 2000)" + raw;
  }
  std::optional<std::string> Bibliography(long long refId, int n) override {
    log.events.push_back("bib " + std::to_string(refId) + " " + std::to_string(n));
    if (refId != 12) return std::nullopt;
    return "entry " + std::to_string(n);
  }
  long long NaturalCitation(const std::string& key, const std::string& citation, const std::string& context) override {
    log.events.push_back("nat " + key + "|" + citation + "|" + context);
    return key == "growth" ? 20 : 0;
  }
};

// Unknown words go through operator[], which inserts an empty list, so they find no hits.
struct FakeSearch : IReferenceSearch {
  std::map<std::string, std::vector<long long>> hits;
  std::vector<long long> Search(const std::string& words) override { return hits[words]; }
};

// running decides whether Open succeeds and refuse whether Execute does.
struct FakeClient : IWordProcessorClient {
  Log& log;
  bool running = true;
  bool refuse = false;
  explicit FakeClient(Log& l) : log(l) {}
  bool Open(std::string_view service, std::string_view topic) override {
    log.events.push_back("open " + std::string(service) + "/" + std::string(topic));
    return running;
  }
  bool Execute(const std::string& macro) override {
    log.events.push_back("exec " + macro);
    return !refuse;
  }
  void Close() override { log.events.push_back("close"); }
  void BringToFront(std::string_view windowClass) override {
    log.events.push_back("front " + std::string(windowClass));
  }
};

// Writes "formatted " plus the input argument to the output even when the outcome is not
// Completed, so tests see whether the controller keeps or discards that output.
struct FakeRunner : IManuscriptRunner {
  Log& log;
  citation::RunOutcome outcome = citation::RunOutcome::Completed;
  explicit FakeRunner(Log& l) : log(l) {}
  void Show() override { log.events.push_back("show"); }
  citation::RunStatus Run(std::string_view command, const std::string& input, const std::string& output) override {
    log.events.push_back("run " + std::string(command));
    // Like the formatter, the output is written (partly, when stopped).
    std::ofstream(output, std::ios::binary) << "formatted " << input;
    return {outcome, {}};
  }
  bool HasErrors() override { return false; }
  void CloseWindow() override { log.events.push_back("close window"); }
};

struct FakeMessages : IBridgeMessages {
  Log& log;
  explicit FakeMessages(Log& l) : log(l) {}
  void Show(const std::string& text) override { log.events.push_back("message " + text); }
  void BringProgramToFront() override { log.events.push_back("program front"); }
};

// One object serves the copier's four interfaces; only reference 12 can be read, and the clipboard
// is a plain string.
struct FakeWindow : ISelectionRows, IReferenceRecords, ICategoryTagger, IClipboard {
  std::string clipboard;
  std::vector<long long> SelectedRefIds() override { return {}; }
  long long CurrentRefId() override { return 0; }
  std::optional<CitedReference> Read(long long refId) override {
    if (refId != 12) return std::nullopt;
    return CitedReference{12, "Smith, J.", "2000", "Growth", "", ""};
  }
  void PostCategories(long long, const std::string&) override {}
  void SetText(const std::string& text) override { clipboard = text; }
  std::string Text() override { return clipboard; }
};

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BridgeControllerTest : public ::testing::Test {
 protected:
  // These symbols shape the pasted tag, e.g. "[Smith, 2000 #12]" in the search test.
  BridgeControllerTest() {
    settings.Put("startSymbol", "[");
    settings.Put("endSymbol", "]");
    settings.Put("numberSymbol", "#");
  }
  std::string Manuscript(const std::string& name, const std::string& bytes = "original") {
    std::filesystem::path p = dir.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  lumora::testing::TempDir dir;
  Log log;
  citation::MemorySettingsStore settings;
  FakeWindow window;
  // Members are built in declaration order, so the copier gets window and settings already built,
  // and the controller comes last after every fake.
  TempCitationCopier copier{{window, window, settings, window, window}, {}, ""};
  FakeCitations citations{log};
  FakeSearch search;
  FakeClient client{log};
  FakeRunner runner{log};
  TDiskBridgeFiles files;
  FakeMessages messages{log};
  BridgeController controller{{citations, search, copier, client, runner, files, messages}};
};

// A malformed request or a non-request command comes back unchanged as the answer.
TEST_F(BridgeControllerTest, RequestsAreAnswered) {
  EXPECT_EQ(controller.poke("getGen"), "cn(yes)cn bs(no)bs bp=;");
  EXPECT_EQ(controller.poke("getGen "), "getGen ");
  EXPECT_EQ(controller.poke("getCit ref_id(12)ref_id cit_raw([Smith 2000 #12])cit_raw"),
            "(Smith 2000)[Smith 2000 #12]");
  EXPECT_EQ(controller.poke("getCit ref_id(13)ref_id cit_raw([x #13])cit_raw"), "No reference found");
  // The fake knows only reference 12, so this id is also answered as not found.
  EXPECT_EQ(controller.poke("getCit ref_id(99999999999)ref_id cit_raw(x)cit_raw"), "No reference found");
  EXPECT_EQ(controller.poke("getBib ref_id(12)ref_id cit_num(3)cit_num"), "entry 3");
  // A citation number that is no whole number is answered, not raised.
  EXPECT_EQ(controller.poke("getBib ref_id(12)ref_id cit_num(x)cit_num"), "No reference found");
  EXPECT_EQ(controller.poke("getNatCit nat_cit(growth)nat_cit"), "20");
  EXPECT_EQ(controller.poke("getNatCit nat_cit(nothing)nat_cit"), "No reference found");
  // Only Bibliography and NaturalCitation log, and the natural request is passed its text as key
  // and citation plus the fixed request context.
  EXPECT_EQ(log.events, (std::vector<std::string>{
                            "bib 12 3",
                            "nat growth|growth|" + std::string(kNatCitRequestContext),
                            "nat nothing|nothing|" + std::string(kNatCitRequestContext),
                        }));
  EXPECT_EQ(controller.poke("word; searchRef; smith"), "word; searchRef; smith");
}

// One hit puts the tag on the clipboard, pastes it through Word and brings Word to the front; a
// refused paste gives a message and a close; two hits or none skip pasting and bring the program
// to the front, with a message when there are none.
TEST_F(BridgeControllerTest, SearchCommandPastesOneHit) {
  search.hits["smith 2000"] = {12};
  search.hits["two"] = {12, 7};
  controller.close("word; searchRef; smith 2000");
  EXPECT_EQ(window.clipboard, "[Smith, 2000 #12]");
  EXPECT_EQ(log.events, (std::vector<std::string>{"open WinWord/System", "exec [EditPaste]", "close", "front OpusApp"}));
  log.events.clear();
  client.refuse = true;
  controller.close("WPWin; addTag; smith 2000");
  EXPECT_EQ(log.events, (std::vector<std::string>{"open WPWin/COMMANDS", "exec EditPaste WPActivate()",
                                                  "message Can not make WordPerfect paste the record tag.", "close"}));
  log.events.clear();
  controller.close("word; searchRef; two");
  EXPECT_EQ(log.events, (std::vector<std::string>{"program front"}));
  log.events.clear();
  controller.close("word; searchRef; none");
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"message There is no record matching your query.", "program front"}));
}

// A completed run replaces the document with the output, keeps the original in the _backup file,
// removes _tmp, reopens and saves the document through Word, then brings Word to the front.
TEST_F(BridgeControllerTest, FormatCommandReplacesTheDocumentOnlyWhenCompleted) {
  std::string f = Manuscript("paper.rtf");
  controller.close("word; rtfToRtf; " + f);
  EXPECT_EQ(Slurp(f), "formatted " + f);
  EXPECT_EQ(Slurp(dir.path() / "paper_backup.rtf"), "original");
  EXPECT_FALSE(std::filesystem::exists(f + "_tmp"));
  std::string base = (dir.path() / "paper").string();
  EXPECT_EQ(log.events, (std::vector<std::string>{
                            "show", "run rtfToRtf", "open WinWord/System", "exec [FileOpen \"" + f + "\"]",
                            "exec [FileSaveAs .Name = \"" + base + ".doc\" .Format = 0]", "close", "close window",
                            "front OpusApp"}));

  // Any other outcome leaves the document as it was, still with a backup and no _tmp, and only
  // brings the program to the front.
  for (citation::RunOutcome outcome : {citation::RunOutcome::Stopped, citation::RunOutcome::Declined,
                                       citation::RunOutcome::Failed}) {
    std::string g = Manuscript("draft.html", "<p>draft</p>");
    runner.outcome = outcome;
    log.events.clear();
    controller.close("WPWin; htmlToHtml; " + g);
    EXPECT_EQ(Slurp(g), "<p>draft</p>") << citation::OutcomeName(outcome);
    EXPECT_EQ(Slurp(dir.path() / "draft_backup.html"), "<p>draft</p>");
    EXPECT_FALSE(std::filesystem::exists(g + "_tmp"));
    EXPECT_EQ(log.events, (std::vector<std::string>{"show", "run htmlToHtml", "program front"}));
  }
  EXPECT_FALSE(controller.Busy());
}

// A folder named .rtf, a text file, HTML given to an RTF command and a missing file are each
// refused with one message naming the path.
TEST_F(BridgeControllerTest, FormatCommandRefusesWhatIsNotAManuscriptOfItsKind) {
  std::filesystem::create_directory(dir.path() / "folder.rtf");
  std::string text = Manuscript("notes.txt");
  std::string html = Manuscript("page.html");
  const std::string refused[] = {
      "word; rtfToRtf; " + (dir.path() / "folder.rtf").string(),
      "word; rtfToRtf; " + text,
      "word; unformatRtfToRtf; " + html,
      "word; rtfToRtf; " + (dir.path() / "missing.rtf").string(),
  };
  for (const std::string& command : refused) {
    log.events.clear();
    controller.close(command);
    std::string path = command.substr(command.rfind("; ") + 2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"message The file can not be formatted: " + path})) << command;
  }
  // Nothing was written beside them.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.rtf", "notes.txt", "page.html"}));
  // An unknown command touches nothing and says nothing.
  log.events.clear();
  // "xtfToRtf" is no known command, so the controller does nothing and shows nothing.
  controller.close("word; xtfToRtf; " + text);
  EXPECT_TRUE(log.events.empty());
}

// The formatted document is kept when reopening fails: a refused macro adds a message after the
// FileOpen run, while an Open that fails adds no message.
TEST_F(BridgeControllerTest, ReopenFailuresAreReportedAndTheDocumentStaysFormatted) {
  std::string f = Manuscript("paper.rtf");
  client.refuse = true;
  controller.close("word; unformatRtfToRtf; " + f);
  EXPECT_EQ(Slurp(f), "formatted " + f);
  EXPECT_EQ(log.events[3], "exec [FileOpen \"" + f + "\"]");
  EXPECT_EQ(log.events[4], "message Can not make word open the formatted document.");
  log.events.clear();
  client.running = false;
  std::string g = Manuscript("page.htm");
  controller.close("WPWin; unformatHtmlToHtml; " + g);
  EXPECT_EQ(Slurp(g), "formatted " + g);
  EXPECT_EQ(log.events, (std::vector<std::string>{"show", "run unformatHtmlToHtml", "open WPWin/COMMANDS",
                                                  "close window"}));
}

}  // namespace
}  // namespace lumora::references
