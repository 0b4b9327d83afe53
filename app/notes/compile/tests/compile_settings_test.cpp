// The compile settings: the .lcs file written and read, the load's rules
// for missing and damaged values, the list style rule and the Setting box.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/notes/compile/compile_settings.h"
#include "platform/richtext/rtf_document.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "testing/temp_dir.h"

namespace lumora::notes {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using ui::TPromptKind;
using ui::TScriptAnswer;

// Reads in binary so that CRLF line ends stay intact for the byte comparisons.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every box checked and every style on, so a load that clears shows.
notes::CompileSettings AllOn() {
  notes::CompileSettings s;
  s.convertTempCitations = s.includeSuggestedReading = s.includeOutline = s.includeIndex = s.includeGlossary =
      s.useDefinedFormat = true;
  for (auto& row : s.fields) row.fill(true);
  for (TitleBlock& t : s.titles) {
    t.font = {"Georgia", 15, true, true, true};
    t.alignItem = 2;
  }
  s.sample.fontSize = 11;
  s.sample.indentLeft = 100;
  s.notesToCompile = 2;
  return s;
}

// Every test has a Global/ folder with "Book.lcs" (APA) and "Thesis.LCS"
// (Vancouver) and a file of another kind. The suite is named after the
// settings; the type is written notes::CompileSettings here.

struct SettingBox : ::testing::Test {
  // Two settings files whose extensions differ in case, plus one file of another kind. The box
  // tests expect only "Book" and "Thesis" to be listed.
  void SetUp() override {
    notes::CompileSettings a;
    a.citationStyle = "APA";
    saveCompileSettings(dir.file("Book.lcs"), a);
    notes::CompileSettings b;
    b.citationStyle = "Vancouver";
    saveCompileSettings(dir.file("Thesis.LCS"), b);
    std::ofstream(dir.file("notes.txt")) << "x";
  }
  std::string Global() const { return dir.path().string(); }

  lumora::testing::TempDir dir;
  ui::ScriptedDialogs dialogs;
  notes::CompileSettings settings;
};
using CompileSettings = SettingBox;

// A load that reports no bad keys and a save must reproduce the shipped file exactly.
TEST_F(CompileSettings, ShippedBookRoundTripsByteForByte) {
  const std::string path = std::string(LUMORA_DATA_DIR) + "/Global/Book.lcs";
  const std::string shipped = ReadAll(path);
  notes::CompileSettings s;
  EXPECT_TRUE(loadCompileSettings(path, s).empty());
  lumora::testing::TempDir dir;
  saveCompileSettings(dir.file("Book.lcs"), s);
  EXPECT_EQ(ReadAll(dir.file("Book.lcs")), shipped);
}

TEST_F(CompileSettings, WritesSixtyEightKeysInTableOrderWithCrLf) {
  notes::CompileSettings s = AllOn();
  // 255 + 4096 + 65536 = 69887, the value expected on the "default text color" line below.
  s.sample.textColor = 255 + 256 * 16 + 65536 * 1;  // red 255, green 16, blue 1
  s.sample.alignment = rtf::Align::Justify;
  // An alignItem of -1 is written as an empty value, "child note title align=".
  s.titles[3].alignItem = -1;
  lumora::testing::TempDir dir;
  saveCompileSettings(dir.file("x.lcs"), s);
  const std::string text = ReadAll(dir.file("x.lcs"));
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  // Counts CRLF pairs, which gives 68 lines in total.
  EXPECT_EQ(lines, 68u);
  // The first '\n' comes straight after a '\r', so no bare LF precedes it.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  EXPECT_EQ(text.rfind("convert temporary citations=yes\r\n", 0), 0u);
  for (const char* line : {"\r\ndefault text color=69887\r\n", "\r\ndefault alignment=justified\r\n",
                           "\r\nnotes to be compiled=2\r\n", "\r\ninclude child note links=yes\r\n",
                           "\r\nfirst level title align=Center\r\n", "\r\nchild note title align=\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_TRUE(text.ends_with("\r\nchild note title font underline=yes\r\n"));
  notes::CompileSettings back;
  EXPECT_TRUE(loadCompileSettings(dir.file("x.lcs"), back).empty());
  // Loading the written file gives back equal settings with no bad keys.
  EXPECT_EQ(back, s);
}

TEST_F(CompileSettings, OneLineFileLoadsOnAndNamesTheNumbersItLacks) {
  // The program's one-line file: its Boolean and text keys apply, every
  // numeric key keeps its control and is named, and the load goes on, so
  // the field boxes (missing Booleans) clear too.
  notes::CompileSettings s = AllOn();
  const notes::CompileSettings before = s;
  const Lines bad = ApplyCompileSettings({"include index=yes"}, s);
  EXPECT_TRUE(s.includeIndex);
  EXPECT_FALSE(s.convertTempCitations || s.includeSuggestedReading || s.includeOutline || s.includeGlossary ||
               s.useDefinedFormat);
  EXPECT_EQ(s.citationStyle, "");
  EXPECT_EQ(s.suggestedReadingStyle, "");
  EXPECT_EQ(s.suggestedReadingSort, "");
  for (const auto& row : s.fields)
    for (bool on : row) EXPECT_FALSE(on);
  EXPECT_EQ(s.sample.fontSize, 11);
  EXPECT_EQ(s.sample.indentLeft, 100);
  EXPECT_EQ(s.notesToCompile, 2);
  // Line spacing and list style are reset to 240 and 0 even though missing, and they are not among
  // the named keys.
  EXPECT_EQ(s.sample.lineSpacing, 240);
  EXPECT_EQ(s.listStyle, 0);
  for (std::size_t b = 0; b < 4; ++b) {
    EXPECT_EQ(s.titles[b].font, before.titles[b].font) << b;  // name, size kept; styles only ever added
    // Every title's alignment resets to -1 when its key is missing.
    EXPECT_EQ(s.titles[b].alignItem, -1) << b;
  }
  EXPECT_EQ(bad, (Lines{"default size", "default text color", "default paragraph color", "default indent left",
                        "default indent right", "default indent first", "notes to be compiled",
                        "first level title font size", "second level title font size",
                        "parent note title font size", "child note title font size"}));
}

TEST_F(CompileSettings, KeysIgnoreCaseValuesDoNot) {
  notes::CompileSettings s;
  ApplyCompileSettings({"INCLUDE OUTLINE=yes", "Include Index=Yes", "include glossary=YES", "Use Defined Format=yes",
                        "include outline=no", "some other line", "no equals sign", "DEFAULT SIZE=14",
                        "Second Level Title Align=cEnTeR", "first level title align=middle"},
                       s);
  // The later "include outline=no" is ignored. "Include Index=Yes" fails because a Boolean needs
  // exactly "yes".
  EXPECT_TRUE(s.includeOutline);  // the first matching line counts
  EXPECT_FALSE(s.includeIndex);
  EXPECT_FALSE(s.includeGlossary);
  EXPECT_TRUE(s.useDefinedFormat);
  EXPECT_EQ(s.sample.fontSize, 14);
  // An alignment value matches regardless of case, so "cEnTeR" gives item 2. An unknown value such
  // as "middle" leaves -1.
  EXPECT_EQ(s.titles[1].alignItem, 2);
  EXPECT_EQ(s.titles[0].alignItem, -1);
}

TEST_F(CompileSettings, LineSpacingAndListStyleRules) {
  struct Case {
    const char* spacing;
    int twips;
    int box;  // the box starts at item 2 ("Double")
  };
  // 300 twips selects item 2, 360 selects 1 and 240 selects 0. A non-numeric or missing value
  // gives 240 and item 0.
  for (const Case& c : {Case{"default line spacing=300", 300, 2}, Case{"default line spacing=360", 360, 1},
                        Case{"default line spacing=240", 240, 0}, Case{"default line spacing=wide", 240, 0},
                        Case{"other=1", 240, 0}}) {
    notes::CompileSettings s;
    s.lineSpacingItem = 2;
    ApplyCompileSettings({c.spacing}, s);
    EXPECT_EQ(s.sample.lineSpacing, c.twips) << c.spacing;
    EXPECT_EQ(s.lineSpacingItem, c.box) << c.spacing;
  }
  for (const auto& [line, index] : std::vector<std::pair<std::string, int>>{
           {"default list style=5", 5}, {"default list style=x", 0}, {"default list style=9", 0}, {"", 0}}) {
    notes::CompileSettings s;
    s.listStyle = 3;
    ApplyCompileSettings({line}, s);
    EXPECT_EQ(s.listStyle, index) << line;
  }
}

TEST_F(CompileSettings, TitleFontStylesAreOnlyEverAdded) {
  notes::CompileSettings s;
  s.titles[0].font.bold = true;
  ApplyCompileSettings({"first level title font bold=no", "second level title font italic=yes",
                        "child note title font underline=yes", "child note title font name=Courier New",
                        "child note title font size=9"},
                       s);
  // "bold=no" leaves bold set, while name and size are replaced. getStrBool accepts only the exact
  // text "yes".
  EXPECT_TRUE(s.titles[0].font.bold);
  EXPECT_FALSE(s.titles[0].font.italic);
  EXPECT_TRUE(s.titles[1].font.italic);
  EXPECT_FALSE(s.titles[1].font.bold);
  EXPECT_EQ(s.titles[3].font, (FontAttrs{"Courier New", 9, false, false, true}));
  EXPECT_EQ(getBoolFontStyle(s.titles[3].font, "underline"), "yes");
  EXPECT_EQ(getBoolFontStyle(s.titles[3].font, "bold"), "no");
  EXPECT_TRUE(getStrBool("yes"));
  EXPECT_FALSE(getStrBool("Yes"));
  EXPECT_FALSE(getStrBool(" yes"));
}

TEST_F(CompileSettings, UnwritableAndUnreadableFilesNameThePath) {
  lumora::testing::TempDir dir;
  // The folder does not exist, so the save must fail. The error text has to contain the path.
  const std::string path = dir.file("missing/x.lcs");
  notes::CompileSettings s;
  try {
    saveCompileSettings(path, s);
    FAIL() << "saved";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_THROW(loadCompileSettings(path, s), std::runtime_error);
}

// --- The list style rule ---------------------------------------------------------------------

rtf::Document ListDocument() {
  rtf::Document doc;
  doc.lists.push_back({{{rtf::ListKind::Decimal, 1, "."}}});
  rtf::Paragraph plain;
  plain.format.leftIndent = 55;
  rtf::Paragraph listed;
  listed.format.list = 0;
  rtf::Paragraph second = listed;
  second.format.listLevel = 1;
  doc.blocks = {plain, listed, second};
  return doc;
}

TEST_F(CompileSettings, ListStyleRuleGivesListedParagraphsTheNewKind) {
  struct Case {
    int index;
    rtf::ListKind kind;
    const char* text;
    int indent;
  };
  // Indices 1 to 7 each append a second list that listed paragraphs move to. The indent is 300 per
  // level, or 240 for bullets, and level 1 gets twice that. Index 0 leaves the document untouched.
  for (const Case& c : {Case{1, rtf::ListKind::None, "", 300}, Case{2, rtf::ListKind::Bullet, "\xE2\x80\xA2", 240},
                        Case{3, rtf::ListKind::UpperLetter, ".", 300}, Case{4, rtf::ListKind::LowerLetter, ".", 300},
                        Case{5, rtf::ListKind::UpperRoman, ".", 300}, Case{6, rtf::ListKind::LowerRoman, ".", 300},
                        Case{7, rtf::ListKind::Decimal, ".", 300}}) {
    rtf::Document doc = ListDocument();
    setListStyle(doc, c.index);
    ASSERT_EQ(doc.lists.size(), 2u) << c.index;
    EXPECT_EQ(doc.lists[1].levels[0].kind, c.kind) << c.index;
    EXPECT_EQ(doc.lists[1].levels[0].text, c.text) << c.index;
    const auto& plain = std::get<rtf::Paragraph>(doc.blocks[0]);
    const auto& listed = std::get<rtf::Paragraph>(doc.blocks[1]);
    const auto& second = std::get<rtf::Paragraph>(doc.blocks[2]);
    EXPECT_EQ(plain.format.list, -1);
    EXPECT_EQ(plain.format.leftIndent, 55);
    EXPECT_EQ(listed.format.list, 1);
    EXPECT_EQ(listed.format.leftIndent, c.indent);
    EXPECT_EQ(second.format.leftIndent, 2 * c.indent);
  }
  rtf::Document unchanged = ListDocument();
  setListStyle(unchanged, 0);
  EXPECT_EQ(unchanged, ListDocument());
}


TEST_F(CompileSettings, OpenShowsTheStoredNameOrTheFirstAndLoadsIt) {
  CompileSettingBox box(Global(), settings, dialogs);
  box.open(std::string("Thesis"));
  EXPECT_EQ(box.items(), (Lines{"Book", "Thesis"}));
  EXPECT_EQ(box.shown(), "Thesis");
  EXPECT_EQ(settings.citationStyle, "Vancouver");
  // An unknown name falls back to the first listed file and loads it.
  box.open(std::string("Gone"));
  EXPECT_EQ(box.shown(), "Book");
  EXPECT_EQ(settings.citationStyle, "APA");

  lumora::testing::TempDir empty;
  notes::CompileSettings untouched;
  untouched.citationStyle = "Kept";
  dialogs.Expect(TPromptKind::kMessage, kNoCompileSettingsMessage, TScriptAnswer::Button(ui::mrOk));
  CompileSettingBox none(empty.path().string(), untouched, dialogs);
  // An empty folder shows the message once and loads nothing, so the settings keep their values.
  none.open(std::nullopt);
  EXPECT_TRUE(none.items().empty());
  EXPECT_EQ(untouched.citationStyle, "Kept");
  EXPECT_EQ(dialogs.Pending(), 0u);
}

TEST_F(CompileSettings, SwitchingFilesKeepsTheChangesOfTheOneLeft) {
  CompileSettingBox box(Global(), settings, dialogs);
  box.open(std::string("Book"));
  settings.citationStyle = "Harvard";
  box.dropDown();
  EXPECT_TRUE(box.change("Thesis"));
  EXPECT_EQ(settings.citationStyle, "Vancouver");
  // Changing to a name with no file returns false and loads nothing.
  EXPECT_FALSE(box.change("Nowhere"));  // no file: the settings stay
  EXPECT_EQ(settings.citationStyle, "Vancouver");
  box.change("Book");
  // Returning to Book brings back the edit made while it was shown.
  EXPECT_EQ(settings.citationStyle, "Harvard");
}

TEST_F(CompileSettings, SaveAsAsksThenWritesTheTypedName) {
  CompileSettingBox box(Global(), settings, dialogs);
  box.open(std::string("Book"));
  settings.citationStyle = "Harvard";

  // No: only the shown file is saved.
  dialogs.Expect(TPromptKind::kMessage, kSaveAsQuestion, TScriptAnswer::Button(ui::mrNo));
  // Answering No still saves the shown file, which is why Book.lcs now reads Harvard.
  EXPECT_EQ(box.saveAs(), std::nullopt);
  notes::CompileSettings read;
  loadCompileSettings(dir.file("Book.lcs"), read);
  EXPECT_EQ(read.citationStyle, "Harvard");

  // The preset text returned: nothing new.
  dialogs.Expect(TPromptKind::kMessage, kSaveAsQuestion, TScriptAnswer::Button(ui::mrYes));
  // Returning the preset text unchanged writes nothing and returns nullopt.
  dialogs.Expect(TPromptKind::kInput, kSaveAsPrompt, TScriptAnswer::Value(kSaveAsPreset));
  EXPECT_EQ(box.saveAs(), std::nullopt);

  // A name already listed is written and listed again.
  dialogs.Expect(TPromptKind::kMessage, kSaveAsQuestion, TScriptAnswer::Button(ui::mrYes));
  dialogs.Expect(TPromptKind::kInput, kSaveAsPrompt, TScriptAnswer::Value("Thesis"));
  EXPECT_EQ(box.saveAs(), std::string("Thesis"));
  // The written name is appended even though it is already listed, and it becomes the shown item.
  EXPECT_EQ(box.items(), (Lines{"Book", "Thesis", "Thesis"}));
  EXPECT_EQ(box.shown(), "Thesis");
  loadCompileSettings(notes::CompileSettingsPath(Global(), "Thesis"), read);
  EXPECT_EQ(read.citationStyle, "Harvard");
  EXPECT_EQ(dialogs.Pending(), 0u);
}

TEST_F(CompileSettings, SaveAsRefusesNamesThatLeaveGlobal) {
  CompileSettingBox box(Global(), settings, dialogs);
  box.open(std::string("Book"));
  std::size_t files = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  // Names with separators, "..", a control character or nothing at all are each refused with a
  // message. The folder's file count must not change.
  for (const char* name : {"../escape", "sub/name", "back\\slash", "..", "bell\a", ""}) {
    dialogs.Expect(TPromptKind::kMessage, kSaveAsQuestion, TScriptAnswer::Button(ui::mrYes));
    dialogs.Expect(TPromptKind::kInput, kSaveAsPrompt, TScriptAnswer::Value(name));
    dialogs.Expect(TPromptKind::kMessage, "cannot be used for a settings file", TScriptAnswer::Button(ui::mrOk));
    EXPECT_EQ(box.saveAs(), std::nullopt) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(files));
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.lcs"));
  EXPECT_EQ(box.items(), (Lines{"Book", "Thesis"}));
  EXPECT_EQ(dialogs.Pending(), 0u);
  // Building a path from a name that leaves the folder throws as well.
  EXPECT_THROW(notes::CompileSettingsPath(Global(), "../x"), std::invalid_argument);
}

}  // namespace
}  // namespace lumora::notes
