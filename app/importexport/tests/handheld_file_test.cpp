// The handheld exchange file "Lumopad.txt": the writer's header and value
// rules, the reader's records over several lines, its duplicate rule and
// overwrite option, its limits, and both on a user database through the
// desktop sink.

#include <gtest/gtest.h>

#include "app/core/links/tests/links_fixture.h"
#include "app/importexport/desktop_sink.h"
#include "app/importexport/export/handheld_file.h"
#include "app/importexport/import_state.h"
#include "app/importexport/tagged_import.h"
#include "app/importexport/tests/export_fixture.h"
#include "app/importexport/tests/posting_fixture.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

using testing::CrLfLines;
using testing::ReadBytes;
using testing::RecordingObserver;

// The exact header the writer must produce: 34 column names, unquoted, separated by commas.
const char* kHeader =
    "Ref_type,Year_pub,Authors,Title,Sec_title,Volume,Number,Page_start,Page_end,Sec_authors,Edition,Publisher,"
    "Place_pub,Date_pub,Date_freeform,Keywords,Subject,Type_work,Tert_authors,Tert_title,Quat_authors,Quat_title,"
    "Isbn_issn,Label,Language,Country,Reprint,Call_number,Custom_1,Custom_2,Custom_3,Custom_4,Abstract,Notes";

// The columns a test sink accepts: the file's and a few more of bib.
std::vector<std::string> TestColumns() {
  // The file's columns plus Ref_ID, Folder, Deleted, Created_by and Url. This lets the header
  // tests name bib fields that the file itself does not carry.
  std::vector<std::string> columns = HandheldColumns();
  for (const char* c : {"Ref_ID", "Folder", "Deleted", "Created_by", "Url"}) columns.push_back(c);
  return columns;
}

// A record line of the file with some columns set (by name).
std::string RecordLine(const ColumnValues& values) {
  // Builds a record line from an in-memory record. Columns absent from values come out as empty
  // quoted fields.
  return HandheldRecordLine(MemoryRecordAccessor(values, testing::TestFormat()));
}

// Reader fixture over a recording sink. Overwrite starts off, and the accepted fields are
// TestColumns.
struct HandheldRead : ::testing::Test {
  void SetUp() override { testing::PrepareState(state); }

  HandheldImportReport Import(const std::string& text) {
    // Every import reports itself as "Lumopad.txt", the name used in all expected messages.
    return ImportHandheldBytes(text, "Lumopad.txt", sink, state, options);
  }

  // at() throws when the row was never stored, so a short import fails the test instead of reading
  // past the end.
  std::string Stored(std::size_t row, const char* column) { return ColumnText(sink.Rows.at(row), column); }

  ImportState state{testing::TestFormat()};
  RecordingSink sink{true};
  HandheldImportOptions options{false, TestColumns()};
};

TEST(Handheld, WriterFollowsTheFileRules) {
  EXPECT_EQ(HandheldHeaderLine(), kHeader);
  // The writer has exactly 34 columns, matching kHeader.
  EXPECT_EQ(HandheldColumns().size(), 34u);
  const std::string line = RecordLine({{"Ref_type", "Book"},
                                       {"Year_pub", "1998"},
                                       {"Title", "The \"best\" mice, and rats"},
                                       {"Date_pub", "1998-05-17"},
                                       {"Notes", "one\ntwo\nthree"}});
  // Every value is quoted. A double quote inside a value becomes an apostrophe, and commas stay
  // inside the quotes. Date_pub 1998-05-17 is written as 5/17/1998. Line breaks in Notes are kept
  // raw, so one record spans several physical lines.
  EXPECT_EQ(line, "\"Book\",\"1998\",\"\",\"The 'best' mice, and rats\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
                  "\"5/17/1998\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
                  "\"\",\"\",\"one\ntwo\nthree\"");

  bool renamed = false;
  // The export name is always Lumopad.txt in the chosen folder. renamed tells whether the given
  // name differed, even if only in letter case.
  EXPECT_EQ(HandheldExportPath("/tmp/x/Lumopad.txt", renamed), "/tmp/x/Lumopad.txt");
  EXPECT_FALSE(renamed);
  EXPECT_EQ(HandheldExportPath("/tmp/x/refs.csv", renamed), "/tmp/x/Lumopad.txt");
  EXPECT_TRUE(renamed);
  EXPECT_EQ(HandheldExportPath("/tmp/x/lumopad.txt", renamed), "/tmp/x/Lumopad.txt");
  EXPECT_TRUE(renamed);
}

TEST(Handheld, ExportWritesHeaderAndRecordsWithoutStop) {
  lumora::testing::TempDir dir;
  MemoryRecords records({{{"Ref_ID", "1"}, {"Title", "A"}, {"Notes", "one\ntwo\nthree"}},
                         {{"Ref_ID", "2"}, {"Title", "B"}, {"Custom_4", ""}}},
                        testing::TestFormat());
  RecordingObserver observer;
  observer.stopAtPump = 1;  // Stop does not end this export
  ListSelection selection({1, 2});
  const ExportReport report = expHandheldFile(dir.file("Lumopad.txt"), selection, records, observer);
  EXPECT_EQ(report.records, 2);
  const std::vector<std::string> lines = CrLfLines(ReadBytes(dir.file("Lumopad.txt")));
  // The header, the first record over three lines (its Notes holds two breaks), and the second
  // record.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], kHeader);
  // Record 1 sets only Title, so three empty quoted fields come before "A". Ref_ID is not a column
  // of the file.
  EXPECT_EQ(lines[1].substr(0, 16), "\"\",\"\",\"\",\"A\",\"\",");
  // The first physical line ends inside the quoted Notes value.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 5), ",\"one");
  EXPECT_EQ(lines[2], "two");
  EXPECT_EQ(lines[3], "three\"");
  EXPECT_EQ(lines[4].substr(lines[4].size() - 9), ",\"\",\"\",\"\"");  // Custom_4, Abstract, Notes empty
  EXPECT_EQ(observer.events.front(), "running");
  EXPECT_EQ(observer.events.back(), "idle");

  // No reference at all: the header alone.
  ListSelection none({});
  expHandheldFile(dir.file("Lumopad.txt"), none, records, observer);
  // An empty selection still writes the header line ending in CRLF.
  EXPECT_EQ(ReadBytes(dir.file("Lumopad.txt")), std::string(kHeader) + "\r\n");
}

TEST_F(HandheldRead, RecordsComeBackWithTheirLineBreaks) {
  const std::string file = std::string(kHeader) + "\r\n" +
                           RecordLine({{"Ref_type", "Book"}, {"Year_pub", "1998"}, {"Authors", "Smith, J."},
                                       {"Title", "Mice, rats"}, {"Notes", "one\r\ntwo\r\n\r\nfour"}}) +
                           "\r\n" + RecordLine({{"Title", "Last"}, {"Abstract", "a\r\nb"}}) + "\r\n";
  const HandheldImportReport report = Import(file);
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.imported, 2);
  ASSERT_EQ(sink.Rows.size(), 2u);
  // The reader joins physical lines until the closing quote. Breaks inside a value come back as
  // written, including the empty line.
  EXPECT_EQ(Stored(0, "Notes"), "one\r\ntwo\r\n\r\nfour");
  EXPECT_EQ(Stored(0, "Title"), "Mice, rats");
  EXPECT_EQ(Stored(0, "Year_pub"), "1998");
  EXPECT_EQ(Stored(1, "Abstract"), "a\r\nb");  // the last record too
  EXPECT_EQ(Stored(1, "Title"), "Last");
  // A column left unset on the record line comes back empty.
  EXPECT_EQ(ColumnText(sink.Rows[1], "Authors"), "");
}

TEST_F(HandheldRead, HeaderNamesTheFields) {
  // Any order, any field of bib; Date_pub through the date normaliser,
  // which fills an empty year.
  EXPECT_EQ(Import("Title,Date_pub,Url\n\"T\",\"May 17, 2001\",\"http://x\"\n").error, "");
  // "May 17, 2001" is normalised to 5/17/2001. The empty Year_pub is then filled with 2001 from
  // that date.
  EXPECT_EQ(Stored(0, "Date_pub"), "5/17/2001");
  EXPECT_EQ(Stored(0, "Year_pub"), "2001");
  EXPECT_EQ(Stored(0, "Url"), "http://x");
  // A file's Ref_ID never chooses the stored record's key.
  EXPECT_EQ(Import("Ref_ID,Title\n\"77\",\"U\"\n").imported, 1);
  // The sink assigns its own key: the second stored row gets 2, although the file said 77.
  EXPECT_EQ(Stored(1, "Ref_ID"), "2");

  // An unknown name stops the run before anything is stored.
  const std::size_t before = sink.Rows.size();
  // "Colour" is not among the accepted columns, so the header check fails before any record is
  // read.
  HandheldImportReport report = Import("Title,Colour\n\"T\",\"red\"\n");
  EXPECT_EQ(report.error, "Unknown field \"Colour\" in the header of Lumopad.txt.");
  EXPECT_EQ(sink.Rows.size(), before);
  // Empty input is an error, not a run that imports nothing.
  EXPECT_EQ(Import("").error, "The file Lumopad.txt has no header line.");
  // Fewer values than names: the rest stay empty.
  EXPECT_EQ(Import("Title,Volume,Number\n\"Short\"\n").imported, 1);
  EXPECT_EQ(Stored(sink.Rows.size() - 1, "Title"), "Short");
}

TEST_F(HandheldRead, DuplicatesAreLoggedAndOptionallyOverwrite) {
  // kept is the key of the first stored reference. The overwrite case below must update this row
  // rather than add one.
  const long long kept = sink.Add({{"Authors", "O'Brien, P."}, {"Title", "Mice"}, {"Year_pub", "1998"},
                                   {"Folder", "Rodents"}, {"Volume", "3"}, {"Notes", "old"}});
  sink.Add({{"Authors", "Roe, A."}, {"Title", "Bats"}, {"Year_pub", "2001"}, {"Deleted", "T"}});
  const std::string file = std::string(kHeader) + "\r\n" +
                           RecordLine({{"Year_pub", "1998"}, {"Authors", "O'Brien, P."}, {"Title", "Mice"},
                                       {"Volume", ""}, {"Notes", "new"}}) +
                           "\r\n" + RecordLine({{"Year_pub", "2001"}, {"Authors", "Roe, A."}, {"Title", "Bats"}}) +
                           "\r\n" + RecordLine({{"Year_pub", "1999"}, {"Authors", "O'Brien, P."}, {"Title", "Mice"}});
  HandheldImportReport report = Import(file);
  // The 1998 and 2001 records match stored ones on author, year and title. The 1999 record differs
  // in year only and is posted.
  EXPECT_EQ(report.imported, 1);  // only the 1999 one is new
  EXPECT_EQ(report.duplicates, 2);
  // Each duplicate also counts as an error. It adds two log lines, the message and an empty line,
  // so two duplicates give four lines.
  EXPECT_EQ(report.errors, 2);
  ASSERT_EQ(report.log.size(), 4u);
  EXPECT_EQ(report.log[0], "Duplicate Record: (1998) O'Brien, P. \"Mice\" in Folder: \"Rodents\".");
  EXPECT_EQ(report.log[1], "");
  EXPECT_EQ(report.log[2], "Duplicate Record: (2001) Roe, A. \"Bats\" in Folder: \"\".");  // in the recycle bin
  // Without overwrite the stored reference keeps its old Notes.
  EXPECT_EQ(Stored(0, "Notes"), "old");
  // The search conditions are Authors and Title as text and Year_pub as a number, in that order.
  EXPECT_EQ(sink.Searches[0],
            (std::vector<DuplicateCondition>{{"Authors", DuplicateCondition::Kind::kText, "O'Brien, P."},
                                             {"Year_pub", DuplicateCondition::Kind::kNumber, "1998"},
                                             {"Title", DuplicateCondition::Kind::kText, "Mice"}}));

  // Overwrite: the file's non-empty values go into the stored reference.
  options.overwrite = true;
  // With overwrite on, the matched duplicate is updated in place and nothing is added.
  report = Import(std::string(kHeader) + "\r\n" +
                  RecordLine({{"Year_pub", "1998"}, {"Authors", "O'Brien, P."}, {"Title", "Mice"}, {"Notes", "new"},
                              {"Custom_1", "c1"}}));
  EXPECT_EQ(report.imported, 0);
  EXPECT_EQ(report.duplicates, 1);
  EXPECT_EQ(Stored(0, "Ref_ID"), std::to_string(kept));
  EXPECT_EQ(Stored(0, "Notes"), "new");
  EXPECT_EQ(Stored(0, "Custom_1"), "c1");
  EXPECT_EQ(Stored(0, "Volume"), "3");  // empty in the file: kept

  // A year that is no whole number is left out of the search.
  Import("Authors,Title,Year_pub\n\"A\",\"T\",\"n.d.\"\n");
  // "n.d." is not a whole number, so Year_pub is dropped and only Authors and Title are searched.
  EXPECT_EQ(sink.Searches.back(),
            (std::vector<DuplicateCondition>{{"Authors", DuplicateCondition::Kind::kText, "A"},
                                             {"Title", DuplicateCondition::Kind::kText, "T"}}));
}

TEST_F(HandheldRead, LimitsStopTheRunNamingTheLine) {
  // Together with its quotes this line is two bytes over kMaxImportLineBytes.
  const std::string longLine = "\"" + std::string(kMaxImportLineBytes, 'x') + "\"";
  HandheldImportReport report = Import("Title\n\"one\"\n\"two\"\n" + longLine + "\n\"four\"\n");
  EXPECT_EQ(report.error, "Lumopad.txt:4: the line is longer than 1048576 bytes; the import stopped.");
  EXPECT_EQ(report.imported, 2);
  EXPECT_EQ(sink.Rows.size(), 2u);
  // At the limit the line is read.
  EXPECT_EQ(Import("Title\n\"" + std::string(kMaxImportLineBytes - 2, 'y') + "\"\n").error, "");
  // Index 2, because the two rows of the first import in this test are still in the sink.
  EXPECT_EQ(Stored(2, "Title").size(), kMaxImportLineBytes - 2);

  // A record of continuation lines over the record limit.
  std::string big = "Notes\n\"start";
  const std::string piece(1000000, 'z');
  // Seventeen continuation lines of a million bytes each. No single line passes the line limit,
  // but the record grows past 16777216 bytes and trips the record check.
  for (int i = 0; i < 17; ++i) big += "\n" + piece;
  report = Import(big + "\"\n");
  // Only the file-name prefix is checked, not the line number in the message.
  EXPECT_NE(report.error.find("Lumopad.txt:"), std::string::npos);
  EXPECT_NE(report.error.find("the record is larger than 16777216 bytes; the import stopped."), std::string::npos);
}

TEST_F(HandheldRead, RefusedPostEndsTheRunAtItsRecord) {
  // The sink refuses its second post.
  sink.FailAtPost = 2;
  const HandheldImportReport report = Import("Title\n\"one\"\n\"two\nmore\"\n\"three\"\n");
  EXPECT_EQ(report.error, "Lumopad.txt:3: the record cannot be posted (test failure); the import stopped.");
  EXPECT_EQ(report.imported, 1);
}

// --- On a user database --------------------------------------------------

struct HandheldOnDatabase : core::testing::LinksTest {
  // Builds the accepted columns from the field names of the bib scan table. The reader then takes
  // every column the database's bib table has.
  void SetUp() override {
    LinksTest::SetUp();
    if (HasFatalFailure()) return;
    testing::PrepareState(state);
    Module().Table_bib_main_scan->Open();
    for (int i = 0; i < Module().Table_bib_main_scan->FieldCount(); ++i)
      options.bibColumns.push_back(Module().Table_bib_main_scan->Fields()[i]->FieldName());
  }
  ImportState state{testing::TestFormat()};
  HandheldImportOptions options;
  lumora::testing::TempDir dir;
};

TEST_F(HandheldOnDatabase, ExportThenImportTwice) {
  const int a = Insert("bib", "Authors, Title, Year_pub, Ref_type, Notes, Date_pub, Folder",
                       "'O''Hara, K.', 'Voles \"and\" moles', 1998, 'Book', 'one\r\ntwo\r\nthree', '1998-05-17', "
                       "'Old'");
  const int b = Insert("bib", "Authors, Title, Ref_type, Folder", "'Roe, A.', 'Bats', 'Journal Article', 'Old'");
  // Supplies the selected references from the database to the writer.
  BibScanRecords records(Module(), Rules->Format);
  RecordingObserver observer;
  ListSelection selection({a, b});
  const std::string path = dir.file("Lumopad.txt");
  ASSERT_EQ(expHandheldFile(path, selection, records, observer).records, 2);

  // The stored references go, then the file brings them back.
  Exec("delete from bib");
  DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  // The first run imports into an empty bib table, since every reference was deleted above.
  HandheldImportReport report = impHandheldFile(path, sink, state, options);
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.imported, 2);
  EXPECT_EQ(One("select Notes from bib where Authors='O''Hara, K.'"), "one\r\ntwo\r\nthree");
  // The writer turned the title's double quotes into apostrophes, and they are stored that way.
  EXPECT_EQ(One("select Title from bib where Authors='O''Hara, K.'"), "Voles 'and' moles");
  // Written as 5/17/1998, the date is stored again as 1998-05-17.
  EXPECT_EQ(Count("select Ref_ID from bib where Authors='O''Hara, K.' and Date_pub='1998-05-17'"), 1);
  // Both imported rows carry Created_by 'tester'.
  EXPECT_EQ(Count("select Ref_ID from bib where Created_by='tester'"), 2);
  // Again: every record is a duplicate (the apostrophe matched), nothing new.
  report = impHandheldFile(path, sink, state, options);
  EXPECT_EQ(report.imported, 0);
  EXPECT_EQ(report.duplicates, 2);
  // The logged author keeps its apostrophe, and the stored "O'Hara" still matched in the search.
  EXPECT_EQ(report.log[0].rfind("Duplicate Record: (1998) O'Hara, K. \"Voles 'and' moles\" in Folder: \"", 0), 0u)
      << report.log[0];
  EXPECT_EQ(Count("select Ref_ID from bib"), 2);
  // After the duplicate search the bib scan table has no filter set.
  EXPECT_EQ(Module().Table_bib_main_scan->Filter(), "");
  // A record in the recycle bin still counts.
  Exec("update bib set Deleted='T'");
  // Putting every reference in the recycle bin leaves the duplicate count at two and adds no rows.
  EXPECT_EQ(impHandheldFile(path, sink, state, options).duplicates, 2);
  EXPECT_EQ(Count("select Ref_ID from bib"), 2);
}

}  // namespace
}  // namespace lumora::importexport
