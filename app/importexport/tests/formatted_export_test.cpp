// The formatted exports through the real citation engine over a user
// database: the RTF file with its header, the HTML page with its summary
// and separators, the sub-style fallback, Stop, the selection rule, the
// BibTeX records and their way back in through the shipped "BibTeX"
// filter; the HTML-to-text converter and the BibTeX tidy on their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/importexport/desktop_sink.h"
#include "app/importexport/export/bibtex_export.h"
#include "app/importexport/export/html_text.h"
#include "app/importexport/filter_repository.h"
#include "app/importexport/import_run.h"
#include "app/importexport/tests/formatted_export_fixture.h"
#include "app/importexport/tests/posting_fixture.h"
#include "engine/components/molvex_query.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/sys/html_escape.h"

namespace lumora::importexport {
namespace {

using testing::CrLfLines;
using testing::ReadBytes;
using testing::RecordingObserver;
using Lines = std::vector<std::string>;

// Linear search for a line equal to the given one, starting at index from. Returns npos when none
// matches.
std::size_t Find(const Lines& lines, const std::string& line, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return std::string::npos;
}

// Counts non-overlapping matches, because each search resumes after the whole previous match.
// Occurrences("aaaa", "aa") is 2.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// Runs the RTF or HTML export for a style with the fixture's formatter. The output always goes to
// o.rtf or o.htm in the temp directory, so each test reads the latest run back from a fixed path.
struct FormattedExport : testing::FormattedExportFixture {
  FormattedExportReport Rtf(const std::string& style, Selection& selection, RunObserver& observer,
                            const std::string& header = "") {
    // An empty header argument points the request at header.txt in the temp directory. That file
    // does not exist on the first run, and the export then writes the default header lines into
    // it.
    FormattedExportRequest request{style, Out.file("o.rtf"), header.empty() ? Out.file("header.txt") : header};
    return expSaveRTF(request, selection, Formatter(), observer);
  }
  FormattedExportReport Html(const std::string& style, Selection& selection, bool summary = false) {
    RecordingObserver observer;
    // The fourth member turns on the summary table of linked labels that precedes the entries.
    FormattedExportRequest request{style, Out.file("o.htm"), "", summary};
    return expSaveHTML(request, selection, Formatter(), observer);
  }
  // The RTF file's text as a reader sees it.
  std::string RtfText() { return rtf::PlainText(rtf::RtfReader().Read(ReadBytes(Out.file("o.rtf")))); }
};

TEST_F(FormattedExport, RtfFileHeaderEntriesAndTail) {
  const std::vector<long long> ids = AddFixtureReferences();
  ListSelection selection(ids);
  RecordingObserver observer;
  const FormattedExportReport report = Rtf("APA", selection, observer);
  EXPECT_EQ(report.records, 5);
  EXPECT_FALSE(report.stopped);
  const Lines lines = CrLfLines(ReadBytes(Out.file("o.rtf")));
  ASSERT_GE(lines.size(), 14u);
  // The missing header file gets the default lines; the style's layout
  // follows "\pard" in the file's copy only.
  EXPECT_EQ(CrLfLines(ReadBytes(Out.file("header.txt"))), DefaultRtfExportHeader());
  // The output begins with the header's first line as it stands.
  EXPECT_EQ(lines[0], DefaultRtfExportHeader()[0]);
  // rfind(x, 0) == 0 is a starts-with test. The style's paragraph layout is inserted right after
  // the header's "\pard".
  EXPECT_EQ(lines[2].rfind("\\deflang1033\\pard\\fi", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("\\li500\\ri840\\plain\\f3\\fs20"), std::string::npos) << lines[2];
  // One entry line and one "\par " line per reference, then the tail.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "\\par "), 5);
  EXPECT_EQ(lines.back(), "\\par }}");
  // Every title, in the order of the selection, and "ü" as a reader reads it.
  const std::string text = RtfText();
  std::size_t at = 0;
  // For the titles with quotes and "É", only their ASCII parts are searched.
  for (const char* title : {"Growth of cells", "Cells & tissues", "quiet", "lan in membranes", "Bats at night"}) {
    const std::size_t found = text.find(title, at);
    EXPECT_NE(found, std::string::npos) << title << " in " << text;
    // Each search starts at the previous hit, which checks the order. On a miss, at stays put so
    // the remaining titles are still searched from the last good position.
    at = found == std::string::npos ? at : found;
  }
  EXPECT_NE(text.find("M\xC3\xBCller"), std::string::npos) << text;
  EXPECT_NE(ReadBytes(Out.file("o.rtf")).find("M\\u252\\'fcller"), std::string::npos);
  EXPECT_EQ(observer.events.front(), "running");
  EXPECT_EQ(observer.events.back(), "idle");

  // A header file that exists is used as it stands.
  std::ofstream(Out.file("own.txt"), std::ios::binary)
      << "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}\r\n\\pard\\plain\\f0\\fs24\r\n";
  // A second run with a header file that exists and lacks the default text.
  Rtf("APA", selection, observer, Out.file("own.txt"));
  const Lines own = CrLfLines(ReadBytes(Out.file("o.rtf")));
  EXPECT_EQ(own[0], "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}");
  // The header's second line began "\pard\plain". In the output it begins "\pard\fi", because the
  // layout goes right after that "\pard".
  EXPECT_EQ(own[1].rfind("\\pard\\fi", 0), 0u) << own[1];
}

TEST(FormattedExportRtf, FallbacksAsWindows1252Bytes) {
  const struct {
    const char* rtf;
    const char* out;
  } cases[] = {
      {"M\\u252?ller", "M\\u252\\'fcller"},
      {"\\u8212?", "\\u8212\\'97"},            // the em dash of Windows-1252
      {"\\u1046?y", "\\u1046\\'3fy"},          // none: "?" as a hex escape
      {"\\u-10179?\\u-8704?", "\\u-10179\\'3f\\u-8704\\'3f"},
      {"C:\\\\u252?", "C:\\\\u252?"},          // an escaped backslash, then text
      {"\\u252 x", "\\u252 x"},                // no "?": left as it is
      {"{\\i x}\\par \\'e9", "{\\i x}\\par \\'e9"},
      {"\\u", "\\u"},
      {"a\\", "a\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfHexFallbacks(c.rtf), c.out) << c.rtf;
}

TEST_F(FormattedExport, StopAfterTheThirdOfFiveKeepsAClosedFile) {
  const std::vector<long long> ids = AddFixtureReferences();
  ListSelection selection(ids);
  RecordingObserver observer;
  // The observer asks for a stop at its third pump. The report then counts three records, and the
  // file is still closed with "\par }}".
  observer.stopAtPump = 3;
  const FormattedExportReport report = Rtf("APA", selection, observer);
  EXPECT_EQ(report.records, 3);
  EXPECT_TRUE(report.stopped);
  const Lines lines = CrLfLines(ReadBytes(Out.file("o.rtf")));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "\\par "), 3);
  EXPECT_EQ(lines.back(), "\\par }}");
  const std::string text = RtfText();
  EXPECT_NE(text.find("quiet"), std::string::npos);
  // "quiet" is the third title and "Bats" the fifth, so the file holds exactly the first three
  // entries.
  EXPECT_EQ(text.find("Bats"), std::string::npos);
  // The next run starts again (Start resets the stop flag).
  observer.stopAtPump = -1;
  // -1 turns the stop off. A full run of five shows that the earlier stop did not carry over.
  EXPECT_EQ(Rtf("APA", selection, observer).records, 5);
}

TEST_F(FormattedExport, SelectionOfOneRowExportsTheWholeList) {
  const std::vector<long long> ids = AddFixtureReferences();
  RecordingObserver observer;
  // The second argument lists the marked rows. One marked row counts as no selection, so every
  // reference in the list is exported, in RTF and in HTML alike.
  ListSelection one(ids, {2});
  EXPECT_EQ(Rtf("APA", one, observer).records, 5);
  ListSelection one2(ids, {2});
  EXPECT_EQ(Html("APA", one2).records, 5);
  // Two rows: exactly those, in selection order.
  ListSelection two(ids, {4, 0});
  EXPECT_EQ(Html("APA", two).records, 2);
  const std::string page = ReadBytes(Out.file("o.htm"));
  EXPECT_LT(page.find("Bats at night"), page.find("Growth of cells"));
  // A Ref_ID that is not there is left out and counted.
  ListSelection gone({ids[0], 999999});
  const FormattedExportReport report = Rtf("APA", gone, observer);
  EXPECT_EQ(report.records, 1);
  EXPECT_EQ(report.missing, 1);
}

TEST_F(FormattedExport, MissingSubStyleFallsBackToGenericThenToTheFirstRow) {
  // Each marker row formats an entry as the marker then the title. The visible marker shows which
  // sub-style handled each reference.
  AddMarkerRow("Two Types", "Journal Article", "JA: ");
  AddMarkerRow("Two Types", "Generic", "GEN: ");
  AddMarkerRow("No Generic", "Book Section", "SECTION: ");
  // "Two Types" has no Book row, so the Book falls back to "Generic" ("GEN: "). The Journal
  // Article uses its own row ("JA: ").
  const std::vector<long long> ids = AddFixtureReferences();  // [1] is a "Book"
  RecordingObserver observer;
  ListSelection selection({ids[0], ids[1]});
  Rtf("Two Types", selection, observer);
  EXPECT_NE(RtfText().find("JA: Growth of cells"), std::string::npos) << RtfText();
  EXPECT_NE(RtfText().find("GEN: Cells & tissues"), std::string::npos) << RtfText();
  ListSelection again({ids[0], ids[1]});
  Html("Two Types", again);
  const std::string page = ReadBytes(Out.file("o.htm"));
  EXPECT_NE(page.find("JA: Growth of cells"), std::string::npos) << page;
  // The HTML output picks the same sub-styles, with "&" written as "&amp;".
  EXPECT_NE(page.find("GEN: Cells &amp; tissues"), std::string::npos) << page;
  // Neither the type nor "Generic": the style's first row.
  ListSelection book({ids[1]});
  // "No Generic" holds only a Book Section row, so the Book is formatted by that first row.
  Rtf("No Generic", book, observer);
  EXPECT_NE(RtfText().find("SECTION: Cells & tissues"), std::string::npos) << RtfText();
}

TEST_F(FormattedExport, UnknownStyleWritesNothing) {
  const std::vector<long long> ids = AddFixtureReferences();
  ListSelection selection(ids);
  RecordingObserver observer;
  try {
    // The style check fails before anything is written. The error text is exactly
    // MissingStyleMessage for the name.
    Rtf("No Such Style", selection, observer);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), MissingStyleMessage("No Such Style"));
  }
  // No output file is created, and the observer is still returned to "idle" after the throw.
  EXPECT_FALSE(std::filesystem::exists(Out.file("o.rtf")));
  EXPECT_EQ(observer.events.back(), "idle");
}

TEST_F(FormattedExport, HtmlSummaryRowsOfFiveAndAnchors) {
  std::vector<long long> ids = AddFixtureReferences();
  // Two more references bring the count to seven. That is more than five, so the summary needs a
  // second table row.
  ids.push_back(Insert("bib", "Ref_type, Authors, Title, Year_pub", "'Journal Article', 'Ng, Al', 'Six', 1999"));
  ids.push_back(Insert("bib", "Ref_type, Authors, Title, Year_pub", "'Journal Article', 'Ode, Bo', 'Seven', 2003"));
  ListSelection selection(ids);
  EXPECT_EQ(Html("APA", selection, true).records, 7);
  const Lines lines = CrLfLines(ReadBytes(Out.file("o.htm")));
  // Fixed page head, with a tab before the title text.
  EXPECT_EQ(lines[0], "<HTML><head><title>\tReferences exported from Lumora database</title></head><body>");
  const std::size_t table = Find(lines, "<table border=0 cellpadding=\"2\"><tr>");
  ASSERT_NE(table, std::string::npos);
  // An empty first row, cells 0 to 4, then cells 5 and 6.
  Lines expected = {"</tr><tr>"};
  // The table opens with an empty row closed by "</tr><tr>". Then comes one cell per reference,
  // with "</tr><tr>" before index 5, so rows hold five cells. Only the start of each line is
  // compared, since the label follows the link.
  for (int i = 0; i < 7; ++i) {
    if (i == 5) expected.push_back("</tr><tr>");
    expected.push_back("<td><a HREF=\"#" + std::to_string(ids[static_cast<std::size_t>(i)]) + "\">");
  }
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_EQ(lines[table + 1 + k].substr(0, expected[k].size()), expected[k]) << k;
  // The table ends right after the last cell line, on the same line as the "References:" heading.
  EXPECT_EQ(lines[table + 1 + expected.size()], "</table><p></p><b>References:</b><p></p>");
  // One anchor per reference, each named by its Ref_ID, in order.
  const std::string page = ReadBytes(Out.file("o.htm"));
  // Each entry has an anchor named by its Ref_ID, the target of the summary links. There are seven
  // in all, found in list order.
  EXPECT_EQ(Occurrences(page, "<a name=\""), 7);
  std::size_t at = 0;
  for (const long long id : ids) {
    at = page.find("<a name=\"" + std::to_string(id) + "\">", at);
    EXPECT_NE(at, std::string::npos) << id;
  }
  EXPECT_EQ(lines.back(), "</BODY></HTML>");
  // Labels: the first author and the year; "&", "é" and quotes as entities.
  EXPECT_NE(page.find(">Smith, John 1998</a></td>"), std::string::npos);
  EXPECT_NE(page.find(">M&#252;ller, J&#246;rg 2005</a></td>"), std::string::npos);
  EXPECT_NE(page.find("Cells &amp; tissues"), std::string::npos);
  // Every byte of the page is ASCII, so non-ASCII letters can only appear as character references.
  for (const char c : page) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

TEST_F(FormattedExport, HtmlSeparatorBySetting) {
  const std::vector<long long> ids = AddFixtureReferences();
  const struct {
    const char* setting;  // nullptr: no key
    const char* separator;
  } cases[] = {{nullptr, ""}, {"new line", "<br clear=\"right\">"}, {"new paragraph", "<p>"}, {"", "<p>"}};
  for (const auto& c : cases) {
    // The no-key case comes first because a key, once written, stays. Later cases replace the
    // value through updateOrInsert.
    if (c.setting) PutSetting(std::string(kHtmlSeparatorKey), c.setting);
    ListSelection selection({ids[0], ids[1]});
    Html("APA", selection);
    const Lines lines = CrLfLines(ReadBytes(Out.file("o.htm")));
    // Without the summary the heading line is only "<b>References:</b><p></p>". The two entries
    // follow it on one line each.
    const std::size_t first = Find(lines, "<b>References:</b><p></p>") + 1;
    ASSERT_LT(first + 2, lines.size());
    for (std::size_t k = first; k < first + 2; ++k) {
      // Each entry line ends with the anchor's "</a>" and then the separator, with nothing after
      // it.
      const std::string tail = std::string("</a>") + c.separator;
      EXPECT_EQ(lines[k].substr(lines[k].size() - tail.size()), tail) << (c.setting ? c.setting : "none");
    }
  }
}

TEST(FormattedExportLabels, FirstAuthorAndYearEscaped) {
  const struct {
    const char* authors;
    const char* year;
    const char* label;
  } cases[] = {
      {"Smith, J.; Doe, A.", "1998", "Smith, J. 1998"},
      {"Smith, J.; Doe, A.", "2005", "Smith, J. 2005"},
      {"Smith, J.", "1998", "Smith, J. 1998"},
      {"Smith, J.", "2005", "Smith, J. 2005"},
      {"Smith, J.", "", "Smith, J."},
      {"", "2005", " 2005"},
      {"<b>Bold</b> & \"Co\"", "1999", "&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;Co&quot; 1999"},
  };
  // SummaryLabel takes the authors up to the first ";", adds a blank and the year, and escapes &,
  // <, > and " as entities. An empty year adds no blank. An empty author still leaves the leading
  // blank.
  for (const auto& c : cases) EXPECT_EQ(SummaryLabel(c.authors, c.year), c.label) << c.authors << "|" << c.year;
}

TEST_F(FormattedExport, SummaryLabelWithMarkupIsEscapedInThePage) {
  const long long id = Insert("bib", "Ref_type, Authors, Title, Year_pub",
                              "'Journal Article', '<b>Bold</b>, Ann', 'Markup', 2001");
  ListSelection selection({id});
  Html("APA", selection, true);
  const std::string page = ReadBytes(Out.file("o.htm"));
  EXPECT_NE(page.find(">&lt;b&gt;Bold&lt;/b&gt;, Ann 2001</a></td>"), std::string::npos) << page;
  // The escaping reaches the page itself, and no raw "<b>Bold" is left anywhere in it.
  EXPECT_EQ(page.find("<b>Bold"), std::string::npos);
}

// --- BibTeX ----------------------------------------------------------------

TEST_F(FormattedExport, BibTeXRecordsOnePerReference) {
  const std::vector<long long> ids = AddFixtureReferences();
  ListSelection selection(ids);
  RecordingObserver observer;
  // Formats through the style named kBibTeXStyle. A missing style is reported in styleMissing
  // rather than thrown.
  const BibTeXExportReport report = expSaveBibTeX(Out.file("o.bib"), selection, Formatter(), observer);
  EXPECT_FALSE(report.styleMissing);
  EXPECT_EQ(report.records, 5);
  const std::string bib = ReadBytes(Out.file("o.bib"));
  const Lines lines = CrLfLines(bib);
  // Records are keyed by Ref_ID and open with the entry type, "@article" here.
  EXPECT_EQ(lines.front(), "@article{" + std::to_string(ids[0]) + ",");
  // Every record after the first begins right after a CRLF, so five records give four matches.
  EXPECT_EQ(Occurrences(bib, "\r\n@"), 4);
  // Authors are joined with " and ", pages with "--". The "&" and double quotes are written
  // without escaping.
  for (const std::string& l : {std::string("  author = {Smith, John and Doe, Jane},"),
                               std::string("  title = {Growth of cells},"), std::string("  pages = {1356--1378},"),
                               std::string("  year = {1998},"), std::string("@book{" + std::to_string(ids[1]) + ","),
                               std::string("  title = {Cells & tissues},"), std::string("  address = {Berlin},"),
                               std::string("  author = {M\xC3\xBCller, J\xC3\xB6rg},"),
                               std::string("  title = {The \"quiet\" cell},"),
                               std::string("  booktitle = {Handbook of tissue},")})
    EXPECT_NE(Find(lines, l), std::string::npos) << l << "\n" << bib;
  // Records hold no empty lines and close with "}"; one empty line parts them.
  int open = 0;
  // An "@" line opens a record and a lone "}" closes it. Empty lines may appear only between
  // records, and records never nest.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("@", 0) == 0) ++open;
    if (lines[i] == "}") --open;
    if (lines[i].empty()) EXPECT_EQ(open, 0) << i << "\n" << bib;
    EXPECT_TRUE(open == 0 || open == 1) << i;
  }
  EXPECT_EQ(lines.back(), "}");
}

TEST_F(FormattedExport, BibTeXWithoutItsStyleWritesNothing) {
  const std::vector<long long> ids = AddFixtureReferences();
  Module().Table_journal->Open();
  // The style's row in table journal comes from the seed. Deleting it makes expSaveBibTeX find no
  // style, and then it writes no file.
  ASSERT_TRUE(Module().Table_journal->FindKey({Variant(std::string(kBibTeXStyle))}));
  Module().Table_journal->Delete();
  ListSelection selection(ids);
  RecordingObserver observer;
  const BibTeXExportReport report = expSaveBibTeX(Out.file("o.bib"), selection, Formatter(), observer);
  EXPECT_TRUE(report.styleMissing);
  EXPECT_FALSE(std::filesystem::exists(Out.file("o.bib")));
}

TEST_F(FormattedExport, BibTeXReadsBackThroughTheShippedFilter) {
  const std::string filters = std::string(LUMORA_GLOBAL_DB_DIR) + "/filters";
  FolderFilterRepository repository(filters);
  // Depends on the filters folder of the global database. Without a "BibTeX" filter there the test
  // is skipped.
  if (!repository.Find("BibTeX")) GTEST_SKIP() << "no shipped \"BibTeX\" filter in " << filters;
  const std::vector<long long> ids = AddFixtureReferences();
  ListSelection selection(ids);
  RecordingObserver observer;
  expSaveBibTeX(Out.file("o.bib"), selection, Formatter(), observer);

  // Records imported later are paired by Ref_ID as last + 1 + i. This relies on the import adding
  // one key after another, in file order.
  const long long last = std::stoll(One("select max(Ref_ID) from bib"));
  ImportState state{testing::TestFormat()};
  testing::PrepareState(state);
  ImportRunContext context;
  context.filePath = Out.file("o.bib");
  context.filterName = "BibTeX";
  // The sink posts into the same module, so the re-imported references sit in bib next to the
  // originals.
  DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  const ImportRunReport imported = RunTaggedImport(repository, state, sink, context);
  EXPECT_EQ(imported.error, "");
  ASSERT_EQ(imported.imported, 5) << ReadBytes(Out.file("o.bib"));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string a = std::to_string(ids[i]);
    const std::string b = std::to_string(last + 1 + static_cast<long long>(i));
    // For these five columns the re-imported value must equal the exported one.
    for (const char* column : {"Authors", "Title", "Year_pub", "Page_start", "Page_end"}) {
      const std::string sql = std::string("select ") + column + " from bib where Ref_ID = ";
      EXPECT_EQ(One(sql + b), One(sql + a)) << column << " of " << a;
    }
  }
}

TEST(FormattedExportBibTeX, TidyRecordsAndBalanceBraces) {
  const struct {
    const char* value;
    const char* balanced;
  } braces[] = {{"plain", "plain"},         {"a}b", "ab"},       {"{a}b", "{a}b"},      {"a{b", "ab"},
                {"}{", ""},                 {"{{a}", "{a}"},     {"x}}{{y", "xy"},      {"", ""}};
  // BalanceBraces keeps matched pairs and drops unmatched braces. "{{a}" keeps the inner pair as
  // "{a}", and "x}}{{y" loses all four braces.
  for (const auto& c : braces) EXPECT_EQ(BalanceBraces(c.value), c.balanced) << c.value;

  // BibTeXLines drops text before the first "@" and empty lines inside records. It indents fields
  // by two blanks with " = " and balances braces in values. It drops fields whose value is empty
  // or blank, and leaves one empty line between records.
  const std::string text =
      "References:\n\n@article{1,\nauthor = {Smith, J.},\n\n title = {Open { brace},\nvolume = {2},\n}\n\n\n"
      "@book{2,\n  author = {},\n  note = { },\n  year  =  {2001}\n}\n";
  // The lone "{" in "Open { brace" is removed, leaving two blanks. The author and note fields of
  // record 2 vanish, and "year  =  " is tightened.
  EXPECT_EQ(BibTeXLines(text), (Lines{"@article{1,", "  author = {Smith, J.},", "  title = {Open  brace},",
                                      "  volume = {2},", "}", "", "@book{2,", "  year = {2001}", "}"}));
}

// --- HTML to text ---------------------------------------------------------

TEST(FormattedExportHtmlText, BrowserRules) {
  // Like a browser, HtmlToText drops tags, collapses white space, and turns br into a line break.
  // p and block elements become an empty line. It drops head, title, script, style and comments,
  // and decodes entities. Zero, surrogates and values above U+10FFFF become the replacement
  // character, and non-empty output ends in one line break.
  const struct {
    const char* name;
    const char* html;
    const char* text;
  } cases[] = {
      {"tags dropped", "<b>bold</b> and <i>it</i>", "bold and it\n"},
      {"white space collapses", "a  \t\n b\r\n", "a b\n"},
      {"br is a line", "a<br>b<BR/>c<br clear=\"right\">d", "a\nb\nc\nd\n"},
      {"two br an empty line", "a<br><br>b", "a\n\nb\n"},
      {"paragraphs", "a<p>b</p><p></p><p>c", "a\n\nb\n\nc\n"},
      {"blocks", "<div>a</div><h1>b</h1><ul><li>c</li><li>d</li></ul>", "a\n\nb\n\nc\n\nd\n"},
      {"no blank at line ends", "a <br> b", "a\nb\n"},
      {"head and title give nothing", "<HTML><head><title>\tT</title></head><body>x</BODY></HTML>", "x\n"},
      {"script and comments", "a<script>if (1 < 2) x();</script><!-- c -->b<style>p{}</style>", "ab\n"},
      {"entities", "&amp;&lt;&gt;&quot;&apos;&nbsp;&eacute;&Eacute;&mdash;&alpha;&Omega;",
       "&<>\"'\xC2\xA0\xC3\xA9\xC3\x89\xE2\x80\x94\xCE\xB1\xCE\xA9\n"},
      {"numeric references", "&#233;&#xE9;&#X1F600;&#0;&#xD800;&#1114112;",
       "\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n"},
      {"unknown entities stay", "&bogus; & x &amp", "&bogus; & x &amp\n"},
      {"a lone < is text", "1 < 2 <3", "1 < 2 <3\n"},
      {"attributes with >", "<a title=\"a>b\">x</a>", "x\n"},
      {"pre keeps blanks", "<pre>a  b\n c</pre>d", "a  b\n c\n\nd\n"},
      {"cells apart", "<table><tr><td>a</td><td>b</td></tr></table>", "a b\n"},
      {"utf-8 kept", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9\n"},
      {"empty", "", ""},
      {"unterminated tag", "a<b", "a\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.name;
  // Each non-ASCII character becomes a decimal reference, for example "é" as 233.
  EXPECT_EQ(HtmlAsciiOnly("a\xC3\xA9\xF0\x9F\x98\x80"), "a&#233;&#128512;");
  // EscapeHtml replaces &, <, > and " with named entities.
  EXPECT_EQ(sys::EscapeHtml("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

}  // namespace
}  // namespace lumora::importexport
