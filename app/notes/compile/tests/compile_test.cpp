// The compile: node classes and their fields, the sections of a note, the
// RTF-only fields, bookmarks and outline levels, the closing sections, the
// runs with their files, and the HTML run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/notes/compile/compile_job.h"
#include "app/notes/compile/tests/compile_fixture.h"
#include "platform/richtext/rtf_reader.h"

namespace lumora::notes::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using CompileRtf = CompileTest;
using CompileHtml = CompileTest;

// Counts non-overlapping matches, because each search resumes just past the previous hit: "aaaa"
// holds "aa" twice, not three times.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// The paragraphs of a document whose text is exactly text.
std::vector<const rtf::Paragraph*> ParagraphsWithText(const rtf::Document& doc, const std::string& text) {
  std::vector<const rtf::Paragraph*> out;
  // Only top-level paragraph blocks are checked, so tables and other blocks are skipped. The text
  // is joined from Text inlines alone, so bookmarks and fields beside the words do not stop a
  // match.
  for (const rtf::Block& b : doc.blocks) {
    const auto* p = std::get_if<rtf::Paragraph>(&b);
    if (!p) continue;
    std::string t;
    for (const rtf::Inline& i : p->items)
      if (i.kind == rtf::InlineKind::Text) t += i.text;
    if (t == text) out.push_back(p);
  }
  return out;
}

// --- Node classes ---------------------------------------------------------------------------

TEST(CompileClasses, ClassesOfANodeByParentAndLevel) {
  // Each case lists the expected classes in enum order, because the loop below tries the values 0
  // to 3 in that order. A parent at level 0 or 1 has its own level class plus OtherParent, a
  // deeper parent has only OtherParent, and a leaf at any level is only Child.
  struct Case {
    bool parent;
    int level;
    std::vector<NodeClass> classes;
  };
  for (const Case& c : {Case{true, 0, {NodeClass::FirstLevel, NodeClass::OtherParent}},
                        Case{true, 1, {NodeClass::SecondLevel, NodeClass::OtherParent}},
                        Case{true, 3, {NodeClass::OtherParent}},
                        Case{false, 0, {NodeClass::Child}},
                        Case{false, 4, {NodeClass::Child}}}) {
    std::vector<NodeClass> got;
    // Casts the integers 0 to 3 to NodeClass, so the check relies on the enum's first four values
    // being the classes tested here.
    for (int k = 0; k < 4; ++k)
      if (InNodeClass(static_cast<NodeClass>(k), c.parent, c.level)) got.push_back(static_cast<NodeClass>(k));
    EXPECT_EQ(got, c.classes) << c.parent << " " << c.level;
  }
}

TEST(CompileClasses, FieldsJoinMatchingRowsAndTheTitleTakesTheFirstCheckedRow) {
  CompileSettings s;
  // Ticks one box in the class-by-field grid, which is indexed by the enums' integer values.
  auto set = [&](NodeClass c, NoteField f) { s.fields[static_cast<int>(c)][static_cast<int>(f)] = true; };
  set(NodeClass::OtherParent, NoteField::Title);
  set(NodeClass::OtherParent, NoteField::Links);
  set(NodeClass::FirstLevel, NoteField::Note);
  set(NodeClass::SecondLevel, NoteField::Title);
  set(NodeClass::Child, NoteField::Abstract);

  // A first-level parent with its own Title box clear: the parent row's
  // title and links, its own note.
  NodeFields first = FieldsOfNode(s, true, 0);
  // FirstLevel has no Title box set, so the title falls through to the next class the node belongs
  // to, OtherParent. Note comes from the FirstLevel row, and Links and Title come from the
  // OtherParent row.
  EXPECT_EQ(first.titleClass, NodeClass::OtherParent);
  EXPECT_TRUE(first.has(NoteField::Note) && first.has(NoteField::Links) && first.has(NoteField::Title));
  EXPECT_FALSE(first.has(NoteField::Abstract));
  // A second-level parent: its own row comes before "Other parent notes".
  EXPECT_EQ(FieldsOfNode(s, true, 1).titleClass, NodeClass::SecondLevel);
  // A level-0 leaf is a child: no title, the child row's abstract.
  NodeFields leaf = FieldsOfNode(s, false, 0);
  EXPECT_EQ(leaf.titleClass, std::nullopt);
  EXPECT_TRUE(leaf.has(NoteField::Abstract));
  EXPECT_FALSE(leaf.has(NoteField::Note));
}

TEST(CompileClasses, TextsOfLinksMetadataAndKeywords) {
  struct Case {
    const char* to;
    const char* line;
  };
  // Chart, Category and Folder lines end with a space before the closing parenthesis, while
  // Reference, Note and Task lines do not. Web and File lines carry no link target at all.
  for (const Case& c : {Case{"Reference", "*Reference: R (lumora://RefID=7)"}, Case{"Note", "*Note: R (lumora://NoteID=7)"},
                        Case{"Task", "*Task: R (lumora://TaskID=7)"}, Case{"Chart", "*Chart: R (lumora://ChartID=7 )"},
                        Case{"Category", "*Category: R (lumora://CategoryID=7 )"},
                        Case{"Folder", "*Folder: R (lumora://FolderID=7 )"}, Case{"Web", "*Web: R"},
                        Case{"File", "*File: R"}})
    EXPECT_EQ(LinkLine(c.to, "R", "7"), c.line) << c.to;

  // A trailing separator yields an empty last term, while an empty string yields no terms at all.
  EXPECT_EQ(KeywordTerms("Art: Modern; Rivers"), (Lines{"Art: Modern", "Rivers"}));
  EXPECT_EQ(KeywordTerms("Art: Modern; Rivers; "), (Lines{"Art: Modern", "Rivers", ""}));
  EXPECT_EQ(KeywordTerms("one"), (Lines{"one"}));
  EXPECT_EQ(KeywordTerms(""), Lines{});

  // Only four fields are given, yet all six lines appear: a missing field prints as its label with
  // nothing after it. Underscored names become spaced labels, so "Date_created" shows as "Date
  // Created", and labels on one line are joined by "  |  ".
  FieldTexts note = {{"Created_by", "Ann"}, {"Date_created", "01/02/2020"}, {"Keywords", "k"}, {"Status", "Draft"}};
  EXPECT_EQ(MetadataLines(note),
            (Lines{"Created by: Ann  |  Date Created: 01/02/2020", "Modified by:   |  Date Modified: ",
                   "Folder:   |  Note type: ", "Keywords: k",
                   "Mark:   |  Priority:   |  Label:   |  Date Target:   |  Web Post Hide: ",
                   "Status: Draft  |  Wordcount:   |  Target Wordcount:   |  Progress Wordcount: "}));
}

TEST(CompileClasses, ManuscriptStemsStayInsideTheFolder) {
  struct Case {
    const char* name;
    const char* stem;
  };
  // "../x:y" becomes "__x_y": the ".." collapses to one underscore, and "/" and ":" each become
  // one. "what?<now>|\"*" gives "what__now____", one underscore per character. "." and "" both
  // fall back to "composition", while an inner dot as in "v1.2" stays.
  for (const Case& c : {Case{"Field Guide", "Field Guide"}, Case{"../x:y", "__x_y"}, Case{"a/b\\c", "a_b_c"},
                        Case{"..", "_"}, Case{"", "composition"}, Case{".", "composition"},
                        Case{"what?<now>|\"*", "what__now____"}, Case{"tab\there", "tab_here"},
                        Case{"v1.2", "v1.2"}})
    EXPECT_EQ(ManuscriptStem(c.name), c.stem) << c.name;
  // 300 ASCII bytes are cut down to exactly the byte limit.
  const std::string longName(300, 'a');
  EXPECT_EQ(ManuscriptStem(longName).size(), kMaxManuscriptStemBytes);
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";  // é: a cut never splits it
  // 150 two-byte characters make 300 bytes, and the stem still comes out at exactly the limit.
  EXPECT_EQ(ManuscriptStem(accents).size(), kMaxManuscriptStemBytes);
}

// --- The RTF compile ------------------------------------------------------------------------

TEST_F(CompileRtf, NotesInOutlineOrderWithTheirSections) {
  const CompiledDocument c = Compile(Everything(), true);
  const std::string text = TextOf(c.document);
  EXPECT_EQ(c.noteIds, (std::vector<int>{NoteId("Intro"), NoteId("Background"), NoteId("Scope"), NoteId("Methods"),
                                         NoteId("Appendix"), NoteId("Results")}));
  // Each part is searched from the previous hit, so the loop checks the order of the whole
  // sequence and not just that every part is present.
  std::size_t at = 0;
  for (const char* part : {"Table of Contents", "Intro", kAbstractHead, "Abstract: Where the rivers run.", kMiscHead,
                           "Misc of the intro.", kMetadataHead, "Created by: Ann  |  Date Created: ",
                           "Categories: Delta", kLinksHead, "The rivers of the plain.", "First bank", "Background",
                           "As shown in [Brown, 2005 #1] the delta grows.", "Scope", "Depth\tWidth",
                           "What the guide covers.", "Results", "Glossary", "Delta: Definition of Delta",
                           "Glacier: Definition of Glacier", "Index"}) {
    const std::size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << text;
    at = found;
  }
  EXPECT_EQ(text.find("Web URL: "), std::string::npos);  // empty: no line
  EXPECT_EQ(Occurrences(text, kAbstractHead), 1u);             // empty abstracts: no section
}

TEST_F(CompileRtf, LinkLinesOfEveryKindAndNoDeletedLink) {
  const std::string text = TextOf(Compile(Everything(), true).document);
  for (const char* line : {"*Category: Delta (lumora://CategoryID=1 )", "*Chart: River map (lumora://ChartID=5 )",
                           "*File: maps/delta.pdf", "*Folder: Field Guide (lumora://FolderID=11 )",
                           "*Note: Scope (lumora://NoteID=3)",
                           "*Reference: Smith, John 2001  (Journal Article) Glaciers of the north (lumora://RefID=2)",
                           "*Task: Field trip (lumora://TaskID=4)", "*Web: https://example.org/rivers"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The name must not appear anywhere, matching the rule that deleted links are not listed.
  EXPECT_EQ(text.find("Old trip"), std::string::npos);
  // Ordered by Link_to.
  EXPECT_LT(text.find("*Category:"), text.find("*Web:"));
}

TEST_F(CompileRtf, FieldsBookmarksAndOutlineLevelsAreWrittenByTheWriter) {
  const CompiledDocument c = Compile(Everything(), true);
  const std::string rtf = RtfOf(c.document);
  // There is one bookmark start per bookmarked note, and six in all, which is every note the
  // outline compiles.
  EXPECT_EQ(Occurrences(rtf, "{\\*\\bkmkstart bkmkNoteID"), c.bookmarkedNotes.size());
  EXPECT_EQ(c.bookmarkedNotes.size(), 6u);
  EXPECT_EQ(Occurrences(rtf, "{\\*\\bkmkend bkmkNoteID"), 6u);
  // The field switches appear with doubled backslashes because a literal backslash inside RTF text
  // is escaped. The TOC covers outline levels "1-5".
  EXPECT_NE(rtf.find("{\\field{\\*\\fldinst  TOC \\\\o \"1-5\" \\\\h \\\\z \\\\u }{\\fldrslt }}"), std::string::npos);
  EXPECT_NE(rtf.find("{\\field{\\*\\fldinst  INDEX \\\\c \"2\" \\\\z \"1033\" }{\\fldrslt }}"), std::string::npos);

  // Results' keywords "Art: Modern; Rivers; ": three entries, the colon as
  // "\:", the last one empty, each naming the note's bookmark.
  const std::string results = "bkmkNoteID" + std::to_string(NoteId("Results"));
  // The three index entries are written back to back directly before the note's bookmark start,
  // and each \rxe points to that bookmark. The third entry has empty text, from the trailing "; ".
  EXPECT_NE(rtf.find("{\\xe \\v Art\\: Modern{\\rxe " + results + "}}{\\xe \\v Rivers{\\rxe " + results +
                     "}}{\\xe \\v {\\rxe " + results + "}}{\\*\\bkmkstart " + results + "}"),
            std::string::npos)
      << rtf;
  // A note without keywords has no entry.
  const std::string scope = "bkmkNoteID" + std::to_string(NoteId("Scope"));
  EXPECT_EQ(rtf.find("{\\rxe " + scope + "}"), std::string::npos);

  // The user's "%%% $$$ ^^^" beside a keyword stays text.
  const rtf::Document back = rtf::RtfReader().Read(rtf);
  EXPECT_NE(TextOf(back).find("Costs %%% $$$ ^^^ of the samples."), std::string::npos);
  // The output must hold no group that opens with an escaped brace.
  EXPECT_EQ(rtf.find("{\\{"), std::string::npos);

  // Titles carry their node's level; other paragraphs none.
  for (const auto& [title, level] : std::vector<std::pair<std::string, int>>{
           {"Intro", 0}, {"Background", 1}, {"Scope", 1}, {"Methods", 0}, {"Appendix", 1}, {"Results", 0}}) {
    const auto found = ParagraphsWithText(back, title);
    ASSERT_EQ(found.size(), 1u) << title;
    EXPECT_EQ(found[0]->format.outlineLevel, level) << title;
  }
  // -1 is the outline level of a body paragraph.
  EXPECT_EQ(ParagraphsWithText(back, "What the guide covers.").at(0)->format.outlineLevel, -1);
}

TEST_F(CompileRtf, WithoutTocAndIndexNoFieldsBookmarksOrLevels) {
  CompileSettings s = Everything();
  s.includeOutline = s.includeIndex = false;
  const std::string rtf = RtfOf(Compile(s, true).document);
  // With both the TOC and the index off, none of their RTF machinery is written: no fields,
  // bookmarks, index entries or outline levels.
  for (const char* part : {"\\field", "bkmk", "\\xe", "\\outlinelevel", "Table of Contents"})
    EXPECT_EQ(rtf.find(part), std::string::npos) << part;
  // The heading is searched with a newline on each side, so "Index" inside other text does not
  // count.
  EXPECT_EQ(TextOf(Compile(s, true).document).find("\nIndex\n"), std::string::npos);
}

TEST_F(CompileRtf, NotesToBeCompiledSelectsRows) {
  CompileSettings s = Everything();
  // 1 compiles the rows marked for export, 2 compiles only the unmarked rows, and 3 compiles the
  // rows passed in.
  s.notesToCompile = 1;  // included for export: Appendix is excluded
  EXPECT_EQ(Compile(s, true).noteIds.size(), 5u);
  s.notesToCompile = 2;
  EXPECT_EQ(Compile(s, true).noteIds, (std::vector<int>{NoteId("Appendix")}));
  s.notesToCompile = 3;
  // Results is passed before Intro, but the output keeps outline order.
  EXPECT_EQ(Compile(s, true, {Row("Results"), Row("Intro")}).noteIds,
            (std::vector<int>{NoteId("Intro"), NoteId("Results")}));

  // Nothing selected: the table of contents and the closing sections only.
  const CompiledDocument none = Compile(s, true, {});
  EXPECT_TRUE(none.noteIds.empty());
  const std::string text = TextOf(none.document);
  EXPECT_EQ(text.find("Intro"), std::string::npos);
  EXPECT_LT(text.find("Table of Contents"), text.find("Glossary"));
  EXPECT_LT(text.find("Glossary"), text.find("Index"));
}

TEST_F(CompileRtf, DefinedFormatReformatsNotesExceptKeptOnes) {
  CompileSettings s = Everything();
  s.useDefinedFormat = true;
  s.sample.fontName = "Courier New";
  s.sample.fontSize = 10;
  s.sample.textColor = 255;  // red
  s.sample.alignment = rtf::Align::Justify;
  s.listStyle = 7;  // 1) 2) 3)
  const rtf::Document doc = Compile(s, true).document;
  // Finds the index of the sample font in the document's font table, or -1 if the compile never
  // added it.
  const int courier = [&] {
    for (std::size_t i = 0; i < doc.fonts.size(); ++i)
      if (doc.fonts[i].name == "Courier New") return static_cast<int>(i);
    return -1;
  }();
  ASSERT_GE(courier, 0);
  const rtf::Paragraph* intro = ParagraphsWithText(doc, "The rivers of the plain.").at(0);
  EXPECT_EQ(intro->format.align, rtf::Align::Justify);
  bool sawBold = false;
  for (const rtf::Inline& i : intro->items) {
    if (i.kind != rtf::InlineKind::Text) continue;
    EXPECT_EQ(i.format.font, courier);
    // A sample size of 10 is stored as 20, since RTF font sizes are counted in half points.
    EXPECT_EQ(i.format.size, 20);
    EXPECT_EQ(i.format.color, (rtf::Rgb{255, 0, 0}));
    sawBold = sawBold || (i.format.bold && i.text == "rivers");
  }
  EXPECT_TRUE(sawBold);  // the note's own bold stays
  const rtf::Paragraph* bank = ParagraphsWithText(doc, "First bank").at(0);
  ASSERT_GE(bank->format.list, 0);
  // List style 7 becomes a decimal list with a left indent of 300.
  EXPECT_EQ(doc.lists[static_cast<std::size_t>(bank->format.list)].levels[0].kind, rtf::ListKind::Decimal);
  EXPECT_EQ(bank->format.leftIndent, 300);
  // Scope's outline row keeps its format.
  const rtf::Paragraph* scope = ParagraphsWithText(doc, "What the guide covers.").at(0);
  EXPECT_EQ(scope->format.align, rtf::Align::Left);
  for (const rtf::Inline& i : scope->items)
    if (i.kind == rtf::InlineKind::Text) {
      EXPECT_EQ(i.format.size, rtf::kDefaultFontSize);
    }
  // The colour table holds the sample's colour as red 255.
  EXPECT_NE(RtfOf(doc).find("\\red255\\green0\\blue0;"), std::string::npos);
}

TEST_F(CompileRtf, SuggestedReadingByChapterInTheChosenOrder) {
  CompileSettings s = Everything();
  s.includeSuggestedReading = true;
  s.suggestedReadingStyle = "Vancouver";
  const std::string text = TextOf(Compile(s, true).document);
  const int brown = RefId("Rivers and their deltas"), smith = RefId("Glaciers of the north"),
            lee = RefId("Field methods");
  // The citation engine is called once per chapter with the chosen style. Intro's chapter holds
  // the Brown and Smith references, and Methods holds Lee's.
  ASSERT_EQ(Citations.entryCalls.size(), 2u);
  EXPECT_EQ(Citations.entryCalls[0], (std::pair<std::string, std::vector<int>>{"Vancouver", {brown, smith}}));
  EXPECT_EQ(Citations.entryCalls[1].second, std::vector<int>{lee});
  std::size_t at = text.find("Suggested Reading");
  ASSERT_NE(at, std::string::npos);
  // Each chapter title is followed by its own entries, and the whole section comes before the
  // Glossary.
  for (const std::string& part : Lines{"Intro", "Entry " + std::to_string(brown), "Entry " + std::to_string(smith),
                                       "Methods", "Entry " + std::to_string(lee), "Glossary"}) {
    const std::size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found;
  }
  Citations.entryCalls.clear();
  s.suggestedReadingSort = "Year";
  Compile(s, true);
  // With the sort set to "Year", Smith's 2001 reference comes before Brown's 2005 one.
  EXPECT_EQ(Citations.entryCalls.at(0).second, (std::vector<int>{smith, brown}));
}

TEST_F(CompileRtf, RunWritesTheManuscriptAndReturnsTheMessage) {
  CompileSettings s = Everything();
  const CompileRunResult r = Job(s, Guide()).compileRtf(Dir.file("Temp"));
  EXPECT_EQ(r.path, Dir.file("Temp") + "/Field Guide.rtf");
  EXPECT_EQ(r.message, kCompileFieldsMessage);
  // The file on disk is byte for byte the writer's output of the returned document.
  EXPECT_EQ(ReadFile(r.path), RtfOf(r.compiled.document));
  EXPECT_EQ(Occurrences(ReadFile(r.path), "bkmkstart bkmkNoteID"), 6u);

  // The fields message stays as long as either the TOC or the index is on. Only with both off is
  // it empty.
  s.includeOutline = false;
  EXPECT_EQ(Job(s, Guide()).compileRtf(Dir.file("Temp")).message, kCompileFieldsMessage);
  s.includeIndex = false;
  EXPECT_EQ(Job(s, Guide()).compileRtf(Dir.file("Temp")).message, "");
  // Three runs to the same name leave a single file in Temp.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.file("Temp")), fs::directory_iterator()), 1);
}

TEST_F(CompileRtf, SanitisedName) {
  const CompileRunResult r = Job(Everything(), {Guide().id, "../x:y"}).compileRtf(Dir.file("Temp"));
  EXPECT_EQ(r.path, Dir.file("Temp") + "/__x_y.rtf");
  EXPECT_TRUE(fs::is_regular_file(r.path));
  // Only Temp exists in the test folder, so the sanitised name did not escape it.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.path()), fs::directory_iterator()), 1);  // Temp alone
}

TEST_F(CompileRtf, CitationPassFormatsTheIntermediateCopyAndDeletesIt) {
  CompileSettings s = Everything();
  s.convertTempCitations = true;
  s.citationStyle = "APA";
  const std::string temp = Dir.file("Temp");
  fs::create_directories(temp);
  // A stale intermediate file already exists. The run must overwrite it with fresh RTF, as
  // pass.input shows below, and then delete it.
  std::ofstream(temp + "/Field Guide_p.rtf") << "left over";
  const CompileRunResult r = Job(s, Guide()).compileRtf(temp);
  ASSERT_EQ(Citations.passes.size(), 1u);
  const FakeCitations::Pass& pass = Citations.passes[0];
  // The formatter reads the "_p" copy and writes the final manuscript path.
  EXPECT_EQ(pass.in, temp + "/Field Guide_p.rtf");
  EXPECT_EQ(pass.out, r.path);
  EXPECT_EQ(pass.style, "APA");
  EXPECT_FALSE(pass.html);
  // The temporary citation reaches the formatter as one run of text.
  EXPECT_NE(pass.input.find("[Brown, 2005 #1]"), std::string::npos);
  EXPECT_EQ(pass.input, RtfOf(r.compiled.document));
  const std::string out = ReadFile(r.path);
  EXPECT_NE(out.find("(Brown 2005)"), std::string::npos);
  // After formatting, no temporary citation remains in the output.
  EXPECT_EQ(out.find("#1]"), std::string::npos);
  EXPECT_FALSE(fs::exists(temp + "/Field Guide_p.rtf"));
}

TEST_F(CompileRtf, AFileStepThatFailsStopsTheRunNamingTheFile) {
  CompileSettings s = Everything();
  s.convertTempCitations = true;
  const std::string temp = Dir.file("Temp");
  // The intermediate name is taken by a folder that cannot be deleted.
  fs::create_directories(temp + "/Field Guide_p.rtf/inside");
  try {
    Job(s, Guide()).compileRtf(temp);
    FAIL() << "compiled";
  } catch (const CompileError& e) {
    EXPECT_NE(std::string(e.what()).find(temp + "/Field Guide_p.rtf"), std::string::npos) << e.what();
  }
  // The run stopped before the citation pass.
  EXPECT_TRUE(Citations.passes.empty());

  // The engine's failure reaches the caller with its message.
  fs::remove_all(temp + "/Field Guide_p.rtf");
  Citations.fail = true;
  EXPECT_THROW(Job(s, Guide()).compileRtf(temp), CompileError);

  // Temp/ that cannot be made.
  std::ofstream(Dir.file("blocked")) << "a file";
  EXPECT_THROW(Job(Everything(), Guide()).compileRtf(Dir.file("blocked") + "/Temp"), CompileError);

  // Converting without an engine is refused before anything is written.
  CompileJob bare(Guide(), s, *NoteRows, *Reader);
  EXPECT_THROW(bare.compileRtf(Dir.file("Bare")), CompileError);
  EXPECT_FALSE(fs::exists(Dir.file("Bare")));
}

// --- The HTML compile -----------------------------------------------------------------------

TEST_F(CompileHtml, NoTocIndexOrMessageAndTheRichTextCarried) {
  CompileSettings s = Everything();
  s.convertTempCitations = true;
  const CompileRunResult r = Job(s, Guide()).compileHtm(Dir.file("Temp"));
  EXPECT_EQ(r.path, Dir.file("Temp") + "/Field Guide.htm");
  EXPECT_EQ(r.message, "");
  ASSERT_EQ(Citations.passes.size(), 1u);
  EXPECT_TRUE(Citations.passes[0].html);
  // The HTML run uses the same "_p" intermediate naming as the RTF run, and removes that file
  // afterwards.
  EXPECT_EQ(Citations.passes[0].in, Dir.file("Temp") + "/Field Guide_p.htm");
  EXPECT_FALSE(fs::exists(Citations.passes[0].in));
  const std::string html = ReadFile(r.path);
  // The HTML output has no table of contents, bookmarks, index or index entries.
  for (const char* absent : {"Table of Contents", "bkmk", "INDEX", "TOC", ">Index<", "\\xe"})
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;
  // The HTML output keeps bold text, lists, tables, the glossary and the formatted citations.
  for (const char* present : {"<B>rivers</B>", "<UL>", "<LI CLASS=\"rt\"", "<TABLE", "<TD>", "Glossary",
                              "(Brown 2005)", "References", "<TITLE>Field Guide</TITLE>"})
    EXPECT_NE(html.find(present), std::string::npos) << present;
}

}  // namespace
}  // namespace lumora::notes::testing
