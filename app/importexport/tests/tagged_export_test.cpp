// The tagged-text export: the generator's three line shapes and four
// formats on records in memory, the walk over the selection and the run
// that saves the file, and the adapter over the data module's scan table.

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/links/tests/links_fixture.h"
#include "app/importexport/desktop_sink.h"
#include "app/importexport/import_state.h"
#include "app/importexport/tests/export_fixture.h"
#include "app/importexport/tests/posting_fixture.h"
#include "engine/components/molvex_table.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

using testing::CrLfLines;
using testing::Generated;
using testing::ReadBytes;
using testing::RecordingObserver;
using Lines = std::vector<std::string>;

// Whether needle's lines stand in lines one after the other.
bool HasRun(const Lines& lines, const Lines& needle) {
  // The bound i + needle.size() <= lines.size() keeps the unsigned index from passing the end when
  // needle is longer than lines. An empty needle matches at i = 0, provided lines is not empty.
  for (std::size_t i = 0; i + needle.size() <= lines.size(); ++i)
    if (std::equal(needle.begin(), needle.end(), lines.begin() + static_cast<long>(i))) return true;
  return false;
}

// Only three format names have a line shape. Lumora gives "--TI-- value", Refer Unix gives "%T
// value", and RIS gives the tag, two blanks, "- " and the value. The other two calls add nothing.
TEST(TaggedExport, LineShapes) {
  Lines lines;
  longTxtAdd("Lumora", "TI", "Mice", lines);
  longTxtAdd("Refer -- Unix", "T", "Mice", lines);
  longTxtAdd("RIS -- Reference Manager", "T1", "Mice", lines);
  longTxtAdd("Refer -- EndNote", "T", "Mice", lines);  // no shape of its own
  longTxtAdd("Lumora Tag File", "TI", "Mice", lines);
  EXPECT_EQ(lines, (Lines{"--TI-- Mice", "%T Mice", "T1  - Mice"}));
}

// Names split at ";". Refer Unix turns "Family, Given" into "Given Family"; EndNote and RIS keep
// the stored form. The tag file writes the whole field on one line. The count check makes sure no
// author line is written beyond those expected.
TEST(TaggedExport, NamesInEveryLayout) {
  struct Case {
    const char* format;
    const char* authors;
    Lines expected;
  } cases[] = {
      {"Refer -- Unix", "Smith, John; Doe, A.", {"%A John Smith", "%A A. Doe"}},
      {"Refer -- EndNote", "Smith, John; Doe, A.", {"%A Smith, John", "%A Doe, A."}},
      {"RIS -- Reference Manager", "Smith, John; Doe, A.", {"A1  - Smith, John", "A1  - Doe, A."}},
      {"Lumora Tag File", "Smith, John; Doe, A.", {"--AU-- Smith, John; Doe, A."}},
      // A corporate name is the family name, whole.
      {"Refer -- Unix", "World Health Organization", {"%A World Health Organization"}},
      {"Refer -- EndNote", "World Health Organization", {"%A World Health Organization"}},
      {"RIS -- Reference Manager", "World Health Organization", {"A1  - World Health Organization"}},
      // A ";" without its blank still separates; empty names write nothing.
      {"RIS -- Reference Manager", "Smith, John;Doe, A.; ", {"A1  - Smith, John", "A1  - Doe, A."}},
  };
  for (const Case& c : cases) {
    const Lines lines = Generated(c.format, {{"Authors", c.authors}});
    EXPECT_TRUE(HasRun(lines, c.expected)) << c.format << " / " << c.authors;
    int authorLines = 0;
    // rfind(prefix, 0) == 0 is a starts-with test, and each bool adds 0 or 1.
    for (const std::string& l : lines) authorLines += l.rfind("%A ", 0) == 0 || l.rfind("A1  - ", 0) == 0 || l.rfind("--AU-- ", 0) == 0;
    EXPECT_EQ(authorLines, static_cast<int>(c.expected.size())) << c.format << " / " << c.authors;
  }
  // Editors and the other name fields follow the authors' layout.
  EXPECT_TRUE(HasRun(Generated("Refer -- Unix", {{"Sec_authors", "Roe, Ann"}}), {"%E Ann Roe"}));
  EXPECT_TRUE(HasRun(Generated("RIS -- Reference Manager", {{"Tert_authors", "Roe, Ann"}}), {"A3  - Roe, Ann"}));
}

// RIS writes one KW line per keyword and adds the additional keywords as further items. Additional
// keywords alone stay as one unsplit line. EndNote and the tag file join all items with "; ".
TEST(TaggedExport, KeywordsWithAdditionalKeywords) {
  struct Case {
    const char* format;
    const char* keywords;
    const char* additional;
    Lines expected;
  } cases[] = {
      {"RIS -- Reference Manager", "a; b", "c", {"KW  - a", "KW  - b", "KW  - c"}},
      // Additional keywords standing alone stay as typed.
      {"RIS -- Reference Manager", "", "c; d", {"KW  - c; d"}},
      {"RIS -- Reference Manager", "a; b", "", {"KW  - a", "KW  - b"}},
      {"Refer -- EndNote", "a; b", "c", {"%K a; b; c"}},
      {"Lumora Tag File", "a; b", "c", {"--KW-- a; b; c"}},
      {"Lumora Tag File", "", "c", {"--KW-- c"}},
  };
  for (const Case& c : cases) {
    const Lines lines = Generated(c.format, {{"Title", "T"}, {"Keywords", c.keywords}}, c.additional);
    EXPECT_TRUE(HasRun(lines, c.expected)) << c.format << " / " << c.keywords << " + " << c.additional;
    int keywordLines = 0;
    for (const std::string& l : lines) keywordLines += l.rfind("KW  - ", 0) == 0;
    // Only RIS lines start with "KW  - ", so the count is checked for RIS alone.
    if (std::string_view(c.format).rfind("RIS", 0) == 0) {
      EXPECT_EQ(keywordLines, static_cast<int>(c.expected.size())) << c.keywords << " + " << c.additional;
    }
  }
  // No keywords at all: no keyword line.
  for (const char* format : {"RIS -- Reference Manager", "Refer -- Unix", "Lumora Tag File"})
    for (const std::string& l : Generated(format, {{"Title", "T"}}))
      EXPECT_TRUE(l.find("KW") == std::string::npos && l.rfind("%K", 0) != 0) << format << ": " << l;
}

// A year alone goes out as "Y1  - 1998///". With Date_pub present, the year moves to Y2, and PY
// and Y1 carry the full date with slashes.
TEST(TaggedExport, RisYearLines) {
  EXPECT_TRUE(HasRun(Generated("RIS -- Reference Manager", {{"Year_pub", "1998"}}), {"Y1  - 1998///"}));
  const Lines dated =
      Generated("RIS -- Reference Manager", {{"Year_pub", "1998"}, {"Volume", "4"}, {"Date_pub", "1998-05-17"}});
  EXPECT_TRUE(HasRun(dated, {"Y2  - 1998///", "VL  - 4"}));
  EXPECT_TRUE(HasRun(dated, {"PY  - 1998/05/17", "Y1  - 1998/05/17/"}));
  for (const std::string& l : dated) EXPECT_NE(l, "Y1  - 1998///");
}

// The date is given as the locale shows it and read back. RIS writes 2005/05/17 in both locales;
// the tag file and EndNote copy the shown text unchanged.
TEST(TaggedExport, RisDateFourDigitYear) {
  // The stored date whatever the short date form of the user's locale.
  for (const char* locale : {"en_US", "de_DE"}) {
    const sys::FormatSettings settings = sys::FormatSettings::fromLocale(locale);
    std::int32_t day = 0;
    // The day number of 17 May 2005 is joined with time 0 to form the date shown.
    ASSERT_TRUE(TryEncodeDayNumber(2005, 5, 17, day));
    const std::string shown = settings.DateToStr(DateTimeFromParts(day, 0));
    const Lines lines = Generated("RIS -- Reference Manager", {{"Date_pub", shown}}, "", settings);
    EXPECT_TRUE(HasRun(lines, {"PY  - 2005/05/17", "Y1  - 2005/05/17/"})) << locale << " shows " << shown;
    // The own tag file and Refer write the date as the user sees it.
    EXPECT_TRUE(HasRun(Generated("Lumora Tag File", {{"Date_pub", shown}}, "", settings), {"--DP-- " + shown}));
    EXPECT_TRUE(HasRun(Generated("Refer -- EndNote", {{"Date_pub", shown}}, "", settings), {"%8 " + shown}));
  }
}

// Refer writes "%P" only when a start page exists: "12-" alone, or "12-19" with an end page. An
// end page alone gives no "%P" line.
TEST(TaggedExport, ReferPagesAndSecondaryTitles) {
  EXPECT_TRUE(HasRun(Generated("Refer -- Unix", {{"Page_start", "12"}}), {"%P 12-"}));
  EXPECT_TRUE(HasRun(Generated("Refer -- EndNote", {{"Page_start", "12"}, {"Page_end", "19"}}), {"%P 12-19"}));
  for (const std::string& l : Generated("Refer -- Unix", {{"Title", "T"}, {"Page_end", "19"}}))
    EXPECT_NE(l.rfind("%P", 0), 0u) << l;
  // RIS writes the pages apart, each only when present.
  EXPECT_TRUE(HasRun(Generated("RIS -- Reference Manager", {{"Page_start", "12"}}), {"SP  - 12", "ER  - "}));

  // In Refer a Book Section's Sec_title and Tert_title both become "%B"; a journal's Sec_title
  // becomes "%J". In RIS, Sec_title becomes BT under CHAP, JO under JOUR and T2 under BOOK.
  for (const char* format : {"Refer -- Unix", "Refer -- EndNote"}) {
    const Lines section =
        Generated(format, {{"Ref_type", "Book Section"}, {"Sec_title", "Soils"}, {"Tert_title", "Series"}});
    EXPECT_TRUE(HasRun(section, {"%B Soils"})) << format;
    EXPECT_TRUE(HasRun(section, {"%B Series"})) << format;
    EXPECT_TRUE(HasRun(Generated(format, {{"Ref_type", "Journal Article"}, {"Sec_title", "Soils"}}), {"%J Soils"}));
  }
  EXPECT_TRUE(HasRun(Generated("RIS -- Reference Manager", {{"Ref_type", "Book Section"}, {"Sec_title", "S"}}),
                     {"TY  - CHAP", "BT  - S"}));
  EXPECT_TRUE(HasRun(Generated("RIS -- Reference Manager", {{"Ref_type", "Journal Article"}, {"Sec_title", "S"}}),
                     {"TY  - JOUR", "JO  - S"}));
  EXPECT_TRUE(HasRun(Generated("RIS -- Reference Manager", {{"Ref_type", "Book"}, {"Sec_title", "S"}}),
                     {"TY  - BOOK", "T2  - S"}));
}

// The full output shows the generator's own field order: Url comes before the custom fields though
// given after them. Dates such as "1998-05-17" go out as "5/17/1998". Refer Unix puts fields
// without a tag of their own in "%O" lines, labelled for Edition, Isbn, Web and Custom 1-2 but
// bare for Custom 3-4. EndNote uses its numbered tags. Each record ends with an empty line.
TEST(TaggedExport, ReferVariantTags) {
  const ColumnValues record = {{"Ref_type", "Journal Article"}, {"Edition", "2nd"},    {"Date_pub", "1998-05-17"},
                               {"Type_work", "Review"},         {"Isbn_issn", "1234"}, {"Label", "L7"},
                               {"Language", "English"},         {"Custom_1", "one"},   {"Custom_2", "two"},
                               {"Custom_3", "three"},           {"Custom_4", "four"},  {"Url", "http://x"}};
  EXPECT_EQ(Generated("Refer -- Unix", record),
            (Lines{"%O Journal Article", "%O Edition: 2nd", "%D 5/17/1998", "%R Review", "%O Isbn / Issn: 1234",
                   "%L L7", "%l English", "%O Web: http://x", "%O Custom 1: one", "%O Custom 2: two", "%O three",
                   "%O four", ""}));
  EXPECT_EQ(Generated("Refer -- EndNote", record),
            (Lines{"%0 Journal Article", "%7 2nd", "%8 5/17/1998", "%9 Review", "%@ 1234", "%F L7", "%l English",
                   "%O Web: http://x", "%1 one", "%2 two", "%3 three", "%4 four", ""}));
}

// A missing or unknown reference type gives "TY  - GEN". RIS ends a record with "ER  - " and an
// empty line, Refer with an empty line, and the tag file with "------".
TEST(TaggedExport, RecordShapesAndUnknownFormats) {
  // A title-only record of a type RIS does not know: four lines exactly.
  EXPECT_EQ(Generated("RIS -- Reference Manager", {{"Title", "Mice"}, {"Ref_type", "Herbarium Sheet"}}),
            (Lines{"TY  - GEN", "T1  - Mice", "ER  - ", ""}));
  EXPECT_EQ(Generated("RIS -- Reference Manager", {{"Title", "Mice"}}), (Lines{"TY  - GEN", "T1  - Mice", "ER  - ", ""}));
  EXPECT_EQ(Generated("Refer -- Unix", {{"Title", "Mice"}}), (Lines{"%T Mice", ""}));
  EXPECT_EQ(Generated("Lumora Tag File", {{"Title", "Mice"}}), (Lines{"--TI-- Mice", "------"}));
  // Names compared exactly; BibTeX is an output style's work.
  for (const char* format : {"BibTeX -- LaTeX", "", "ris -- reference manager", "Lumora", "Refer -- Unix "})
    EXPECT_TRUE(Generated(format, {{"Title", "Mice"}}).empty()) << format;
  // Values are never cut, wrapped or escaped.
  const std::string longTitle = std::string(600, 'x') + " \"q\" %T --TI-- ";
  EXPECT_EQ(Generated("Refer -- Unix", {{"Title", longTitle}})[0], "%T " + longTitle);
}

// The tag file writes one line per field in this fixed order, whatever the record's order, then
// "------". That makes 67 fields and 68 lines.
TEST(TaggedExport, TagFileWritesEveryFieldInOrder) {
  const char* fields[] = {"Authors",      "Title",         "Sec_title",    "Year_pub",      "Volume",
                          "Number",       "Page_start",    "Page_end",     "Keywords",      "Ref_mark",
                          "Created_by",   "Ref_type",      "Subject",      "Sec_authors",   "Notes",
                          "Place_pub",    "Publisher",     "Tert_authors", "Tert_title",    "Edition",
                          "Date_pub",     "Type_work",     "Quat_authors", "Quat_title",    "Isbn_issn",
                          "Label",        "Abstract",      "Date_created", "Date_modified", "Availability",
                          "Priority",     "Location",      "Address",      "Language",      "Country",
                          "Url",          "Custom_1",      "Custom_2",     "Custom_3",      "Custom_4",
                          "Ref_doc",      "Modified_by",   "Custom_5",     "Custom_6",      "Custom_7",
                          "Custom_8",     "Custom_date",   "Custom_number", "Attachment",   "File_as",
                          "Call_number",  "Description",   "Reprint",      "Date_freeform", "Ref_misc",
                          "Categories",   "Web_post_hide", "Title_short",  "Work_reviewed", "Extent_work",
                          "Section",      "Accession_num", "Last_post",    "DOI",           "Original_pub",
                          "DB_name",      "DB_provider"};
  ColumnValues record;
  // Filled in reverse, so the order of the file is the table's own.
  for (int i = 66; i >= 0; --i) record.emplace_back(fields[i], std::string("v") + fields[i]);
  const Lines lines = Generated("Lumora Tag File", record);
  ASSERT_EQ(lines.size(), 68u);
  EXPECT_EQ(lines[0], "--AU-- vAuthors");
  EXPECT_EQ(lines[10], "--RU-- vCreated_by");
  EXPECT_EQ(lines[27], "--DI-- vDate_created");
  EXPECT_EQ(lines[54], "--RS-- vRef_misc");
  EXPECT_EQ(lines[57], "--TH-- vTitle_short");
  EXPECT_EQ(lines[66], "--DV-- vDB_provider");
  EXPECT_EQ(lines[67], "------");
  // Line i holds " v" plus fields[i], so the output follows this array's order.
  for (int i = 0; i < 67; ++i) EXPECT_NE(lines[i].find(std::string(" v") + fields[i]), std::string::npos) << i;
}

// --- The run ------------------------------------------------------------

struct TaggedExportRun : ::testing::Test {
  // Each test starts from a prepared state.
  void SetUp() override { testing::PrepareState(state); }

  // A journal article row with an id, a title and notes.
  ColumnValues Ref(int id, const std::string& title, const std::string& notes = "") {
    return {{"Ref_ID", std::to_string(id)}, {"Ref_type", "Journal Article"}, {"Title", title}, {"Notes", notes}};
  }

  ExportReport Run(ListSelection selection, const std::string& format = "RIS -- Reference Manager") {
    TaggedExportRequest request;
    request.format = format;
    request.path = path;
    request.keywords = keywords;
    request.excludedLabels = excluded;
    request.encoding = encoding;
    MemoryRecords records(rows);
    return expSaveTxt(request, selection, records, state, observer);
  }

  // Titles comes from the saved file's T1 lines, split at CRLF; substr(6) drops the six characters
  // of "T1  - ".
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (const std::string& line : CrLfLines(ReadBytes(path)))
      if (line.rfind("T1  - ", 0) == 0) titles.push_back(line.substr(6));
    return titles;
  }

  lumora::testing::TempDir dir;
  // Built from dir, so dir must be declared first.
  std::string path = dir.file("out.ris");
  ImportState state{testing::TestFormat()};
  RecordingObserver observer;
  std::vector<ColumnValues> rows = {Ref(1, "A"), Ref(2, "B"), Ref(3, "C"), Ref(4, "D"), Ref(5, "E")};
  std::string keywords;
  std::vector<std::string> excluded;
  ExportEncoding encoding = ExportEncoding::kUtf8;
};

// The second argument gives positions in the view. One selected position still exports the whole
// list. Positions {3, 0} pick ids 2 and 5, so the titles come out as "B", "E" in selection order.
TEST_F(TaggedExportRun, SelectionDecidesWhatIsWritten) {
  // The view lists 5, 3, 1, 2, 4.
  const std::vector<long long> view = {5, 3, 1, 2, 4};
  Run(ListSelection(view));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"E", "C", "A", "B", "D"}));
  Run(ListSelection(view, {2}));  // one selected row: the whole list
  EXPECT_EQ(Titles(), (std::vector<std::string>{"E", "C", "A", "B", "D"}));
  Run(ListSelection(view, {3, 0}));  // two: exactly those, in selection order
  EXPECT_EQ(Titles(), (std::vector<std::string>{"B", "E"}));
}

// "max" is the last index, here 1 for two records, and there is one pump and one "at" event per
// record. An empty list reports "max -1", writes an empty file and counts no record.
TEST_F(TaggedExportRun, ObserverSeesTheWalk) {
  const ExportReport report = Run(ListSelection({1, 2, 3}, {0, 2}));
  EXPECT_EQ(report.records, 2);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"running", "disable list", "max 1", "at 0", "at 1",
                                                       "enable list", "idle"}));
  EXPECT_EQ(observer.pumps, 2);
  // An empty list: no row, an empty file.
  observer.events.clear();
  EXPECT_EQ(Run(ListSelection({})).records, 0);
  EXPECT_EQ(ReadBytes(path), "");
  EXPECT_EQ(observer.events[2], "max -1");
}

// A stop at the third pump ends the run after three whole records, each closed by "ER  - ". The
// stop does not carry over to the next run.
TEST_F(TaggedExportRun, StopKeepsTheRecordsWritten) {
  observer.stopAtPump = 3;
  const ExportReport report = Run(ListSelection({1, 2, 3, 4, 5}));
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.records, 3);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"A", "B", "C"}));
  int ends = 0;
  for (const std::string& line : CrLfLines(ReadBytes(path))) ends += line == "ER  - ";
  EXPECT_EQ(ends, 3);
  // The next run starts again.
  observer.stopAtPump = -1;
  EXPECT_EQ(Run(ListSelection({1, 2, 3, 4, 5})).records, 5);
}

// An empty format writes no line, but the records are still counted and the old file is
// overwritten with nothing.
TEST_F(TaggedExportRun, NoFormatSavesAnEmptyFile) {
  testing::WriteText(path, "old text");
  EXPECT_EQ(Run(ListSelection({1, 2}), "").records, 2);
  EXPECT_EQ(ReadBytes(path), "");
}

// Excluded fields read as empty, so neither the notes nor "k1" appear. Id 9 has no row and is
// counted as missing, not as a record. Lines end in CRLF.
TEST_F(TaggedExportRun, ExcludedFieldsReadAsEmptyAndMissingRowsAreSkipped) {
  rows = {Ref(1, "A", "secret one"), Ref(2, "B", "secret two")};
  rows[0].emplace_back("Keywords", "k1");
  excluded = {"Notes", "Keywords"};
  keywords = "extra";
  const ExportReport report = Run(ListSelection({1, 9, 2}), "Lumora Tag File");
  EXPECT_EQ(report.records, 2);
  EXPECT_EQ(report.missing, 1);
  const std::string text = ReadBytes(path);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find("k1"), std::string::npos);
  // The additional keywords still go out.
  EXPECT_NE(text.find("--KW-- extra\r\n"), std::string::npos);
}

// Each line break in a value, LF or CRLF, starts a new untagged line. The tag file writes TI, RT,
// NT in its table order, and Ref_ID is not among them.
TEST_F(TaggedExportRun, MultiLineNoteKeepsItsLines) {
  rows = {Ref(1, "A", "first\nsecond\r\nthird")};
  Run(ListSelection({1}), "Lumora Tag File");
  EXPECT_EQ(CrLfLines(ReadBytes(path)),
            (std::vector<std::string>{"--TI-- A", "--RT-- Journal Article", "--NT-- first", "second", "third", "------"}));
}

// In Windows-1252 "é" and "€" become one byte each and the CJK character becomes "?", counted once
// as unencodable. UTF-8 keeps the bytes, and the file starts straight with "TY".
TEST_F(TaggedExportRun, Windows1252ForOlderTools) {
  rows = {Ref(1, "Caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD")};  // "Café € 中"
  encoding = ExportEncoding::kWindows1252;
  const ExportReport report = Run(ListSelection({1}));
  EXPECT_EQ(report.unencodable, 1);
  EXPECT_NE(ReadBytes(path).find("T1  - Caf\xE9 \x80 ?\r\n"), std::string::npos);
  encoding = ExportEncoding::kUtf8;
  Run(ListSelection({1}));
  EXPECT_NE(ReadBytes(path).find("T1  - Caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD\r\n"), std::string::npos);
  EXPECT_NE(ReadBytes(path).rfind("TY", 0), std::string::npos);  // no byte-order mark
}

// The error message holds the path. In both failures the last events restore the list and go idle.
// For the throwing source no "at" event is seen, since its Find throws before any record is
// written.
TEST_F(TaggedExportRun, FailuresRestoreTheControls) {
  // A save that fails names the file; the controls come back.
  path = dir.file("missing/folder/out.ris");
  try {
    Run(ListSelection({1}));
    FAIL() << "saved into a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(observer.events.back(), "idle");
  // A record source that fails in the middle of the walk.
  struct Failing : RecordSource {
    // Every lookup throws, as a busy table might.
    const RecordAccessor* Find(long long) override { throw std::runtime_error("Table is busy."); }
  } failing;
  observer.events.clear();
  ListSelection selection({1, 2});
  // The braces give format, path, additional keywords, excluded fields and encoding.
  TaggedExportRequest request{"RIS -- Reference Manager", dir.file("x.ris"), "", {}, ExportEncoding::kUtf8};
  EXPECT_THROW(expSaveTxt(request, selection, failing, state, observer), std::runtime_error);
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"running", "disable list", "max 1", "enable list", "idle"}));
}

// --- The data module's scan table ----------------------------------------

struct TaggedExportOnDatabase : core::testing::LinksTest {};

// Exports a stored row through the scan table with Notes excluded. Id 999 has no row and counts as
// missing. The stored Date_pub drives the RIS date lines, and the tag file shows it in the short
// form and the number as digits.
TEST_F(TaggedExportOnDatabase, ScanTableRecordsAsShownAndNeverChanged) {
  const int id = Insert("bib",
                        "Authors, Title, Year_pub, Ref_type, Date_pub, Custom_number, Notes, Folder",
                        "'Smith, J.', 'Mice', 2005, 'Journal Article', '2005-05-17', 42, 'hidden note', 'Old'");
  Module().Table_bib_main_scan->Open();
  // Called at once so the Locate check runs while the const snapshot of the row is built.
  const ColumnValues before = [&] {
    EXPECT_TRUE(Module().Table_bib_main_scan->Locate("Ref_ID", Variant(id), 0));
    return RowValues(Module().Table_bib_main_scan);
  }();
  ImportState state{testing::TestFormat()};
  testing::PrepareState(state);
  BibScanRecords records(Module(), Rules->Format);
  ListSelection selection({id, 999});
  RecordingObserver observer;
  lumora::testing::TempDir dir;
  TaggedExportRequest request{"RIS -- Reference Manager", dir.file("o.ris"), "", {"Notes"}, ExportEncoding::kUtf8};
  const ExportReport report = expSaveTxt(request, selection, records, state, observer);
  EXPECT_EQ(report.records, 1);
  EXPECT_EQ(report.missing, 1);
  const std::vector<std::string> lines = CrLfLines(ReadBytes(request.path));
  EXPECT_TRUE(HasRun(lines, {"TY  - JOUR", "A1  - Smith, J.", "T1  - Mice", "Y2  - 2005///"}));
  EXPECT_TRUE(HasRun(lines, {"PY  - 2005/05/17", "Y1  - 2005/05/17/"}));
  EXPECT_EQ(ReadBytes(request.path).find("hidden"), std::string::npos);
  // The tag file shows the number as digits and the date in the short form.
  std::vector<std::string> tagged;
  ASSERT_NE(records.Find(id), nullptr);
  expGenTxt(*records.Find(id), "Lumora Tag File", "", tagged);
  EXPECT_TRUE(HasRun(tagged, {"--DP-- 5/17/2005"}));
  EXPECT_TRUE(HasRun(tagged, {"--CU-- 42"}));
  // Nothing entered edit state; the stored record is as it was.
  EXPECT_EQ(Module().Table_bib_main_scan->State(), TDataSetState::dsBrowse);
  ASSERT_TRUE(Module().Table_bib_main_scan->Locate("Ref_ID", Variant(id), 0));
  EXPECT_EQ(RowValues(Module().Table_bib_main_scan), before);
}

}  // namespace
}  // namespace lumora::importexport
