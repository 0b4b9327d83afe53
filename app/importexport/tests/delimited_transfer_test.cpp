// The Import/Export dialog's delimited transfer on a user database made by
// the shipped creation script: the import branch with its handlers (the key
// column skipped without touching the file, the type's ID, the creation
// date, the year and date normalisers, the error log) and the export branch
// with its file name rule.

#include "app/importexport/delimited_transfer.h"

#include <gtest/gtest.h>

#include "app/core/records/tests/record_rules_fixture.h"
#include "app/importexport/import_state.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/sys/text_file.h"

namespace lumora::importexport {
namespace {

// Runs on the record-rules fixture's database. If the base SetUp fails fatally, nothing here is
// built.
struct DelimitedTransferTest : core::testing::RecordRulesTest {
  void SetUp() override {
    RecordRulesTest::SetUp();
    if (HasFatalFailure()) return;
    try {
      // This makes sure that Book maps to type ID 2, which the import test expects.
      core::testing::RunScript(Root() + "/Global", "INSERT INTO bib_type (Ref_type, Ref_type_ID) VALUES ('Book', '2')");
    } catch (const std::exception&) {
      // The global schema's rows hold it already.
    }
    // The state takes the fixture's format rules and clock, and the transfer works on the
    // fixture's module with that state, so default dates come from the fixture clock.
    state = std::make_unique<ImportState>(Rules->Format, Clock.get());
    transfer = std::make_unique<DelimitedTransfer>(Module(), *state, Clock.get());
  }
  void TearDown() override {
    // The transfer is dropped before the base teardown since it was built on the base's module.
    transfer.reset();
    RecordRulesTest::TearDown();
  }
  // Writes the bytes as given, so line ends and quotes reach the reader unchanged.
  std::string File(const std::string& bytes, const std::string& name = "in.csv") {
    const std::string path = Root() + "/" + name;
    EXPECT_TRUE(sys::WriteFileAtomically(path, bytes));
    return path;
  }
  // Reads a query's rows through the module's shared misc query, joining each row's columns with
  // "|". The query is closed before and after use.
  std::vector<std::string> Rows(const std::string& sql) {
    molvex::TMolvexQuery* q = Module().Query_misc;
    q->Close();
    q->SetSQLText(sql);
    q->Open();
    std::vector<std::string> rows;
    for (q->First(); !q->Eof(); q->Next()) {
      std::string row;
      // A leading key column only orders the rows.
      const int first = q->Fields()[0]->FieldName() == "Ref_ID" ? 1 : 0;
      for (int i = first; i < q->FieldCount(); ++i) row += (i > first ? "|" : "") + q->Fields()[i]->AsString();
      rows.push_back(row);
    }
    q->Close();
    return rows;
  }

  std::unique_ptr<ImportState> state;
  std::unique_ptr<DelimitedTransfer> transfer;
};

// The file's own key column ref_id is renamed to SKIP and not stored, so its values 501 to 503
// never become keys, as the last query shows.
TEST_F(DelimitedTransferTest, ImportSkipsTheKeyColumnAndFillsTypeAndDates) {
  const std::string text =
      "ref_id,Ref_type,Title,Year_pub,Date_pub,Date_created\r\n"
      "501,Book,\"Roots, \"\"wild\"\"\",98,1993-05-17,\r\n"
      "502,Clay Tablet,Unknown type,2001,,1/2/2020\r\n"
      "503,,No type,n.d. 1999,,\r\n";
  const std::string path = File(text);
  const DelimitedImportReport report = transfer->ImportDelimited(path, "Comma", "\"");
  EXPECT_EQ(report.code, 0) << report.message;
  EXPECT_TRUE(report.log.empty());
  EXPECT_EQ(report.errorCount, 0);
  EXPECT_EQ(transfer->Ascii2DB1.AppendedRecords(), 3);
  std::string after;
  ASSERT_TRUE(sys::ReadFileBytes(path, after));
  EXPECT_EQ(after, text);  // the user's file is never written
  // Worked examples: Book gets type ID 2, while an unknown or empty type gets -1. The year 98
  // becomes 1998 and "n.d. 1999" becomes 1999. An empty creation date takes the fixture clock's
  // day, and 1/2/2020 is stored as 2020-01-02.
  EXPECT_EQ(Rows("select Ref_ID, Title, Ref_type_ID, Year_pub, Date_pub, Date_created from bib order by Ref_ID"),
            (std::vector<std::string>{"Roots, \"wild\"|2|1998|1993-05-17|2026-12-14",
                                      "Unknown type|-1|2001||2020-01-02", "No type|-1|1999||2026-12-14"}));
  EXPECT_EQ(Rows("select count(*) from bib where Ref_ID >= 501"), std::vector<std::string>{"0"});
}

TEST_F(DelimitedTransferTest, BadRecordsAreLoggedAndCounted) {
  // The file is pipe-separated with bare LF line ends. The record with one field too many and the
  // one with one too few are the two bad ones.
  const std::string path = File(
      "Ref_type|Title|Year_pub\n"
      "Book|Good one|1999\n"
      "Book|Too many|2000|extra\n"
      "Book|Good two|2001\n"
      "Book|Too few\n");
  const DelimitedImportReport report = transfer->ImportDelimited(path, "|", "'");
  // The run reports code 25 and its text and counts both bad records but logs one line, while the
  // good records are still stored.
  EXPECT_EQ(report.code, 25);
  EXPECT_EQ(report.message, "General record error.");
  EXPECT_EQ(report.errorCount, 2);
  EXPECT_EQ(report.log, std::vector<std::string>{"Error occured at field 3 of line 4: General record error."});
  EXPECT_EQ(Rows("select Ref_ID, Title from bib order by Ref_ID"), (std::vector<std::string>{"Good one", "Good two"}));
}

// A Tab export to a .csv name writes a .txt file, and the header leaves out the key and the memo
// Notes.
TEST_F(DelimitedTransferTest, ExportWritesTheReferencesInKeyOrder) {
  Exec("INSERT INTO bib (Title, Year_pub, Ref_type, Notes) VALUES ('Second, with comma', 2002, 'Book', 'memo')");
  Exec("INSERT INTO bib (Title, Year_pub, Ref_type) VALUES ('Third', 2003, 'Book')");
  const DelimitedExportReport report = transfer->ExportDelimited(Root() + "/out.csv", "Tab");
  EXPECT_EQ(report.code, 0);
  EXPECT_EQ(report.records, 2);
  EXPECT_EQ(report.file, Root() + "/out.txt");
  std::vector<std::string> lines;
  ASSERT_TRUE(sys::ReadTextFileLines(report.file, lines));
  ASSERT_EQ(lines.size(), 3u);
  // rfind at position 0 checks that the header starts with Authors and then Title.
  EXPECT_EQ(lines[0].rfind("Authors\tTitle\t", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].find("Ref_ID"), std::string::npos);
  EXPECT_EQ(lines[0].find("Notes"), std::string::npos);
  EXPECT_NE(lines[1].find("\tSecond, with comma\t"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\tThird\t"), std::string::npos);
}

TEST(DelimitedTransfer, ExportPathAndKeyColumnName) {
  // Only a final lowercase ".csv" with the Tab choice becomes ".txt". The ".CSV" name, ".csv.bak",
  // a path with no extension and the Comma choice all keep the path.
  const std::vector<std::tuple<std::string, std::string, std::string>> paths = {
      {"/a/refs.csv", "Tab", "/a/refs.txt"},   {"/a/refs.csv", "Comma", "/a/refs.csv"},
      {"/a/refs.CSV", "Tab", "/a/refs.CSV"},   {"/a/refs.csv.bak", "Tab", "/a/refs.csv.bak"},
      {"/a/refs", "Tab", "/a/refs"}};
  for (const auto& [path, choice, written] : paths) EXPECT_EQ(DelimitedExportPath(path, choice), written) << path;

  // Only the first name matching Ref_ID in any case is renamed. An exact match becomes SKIP,
  // "my_ref_id" has just its trailing part replaced to give "my_SKIP", and a second match in the
  // same list stays as it is.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> names = {
      {{"Ref_ID", "Title"}, {"SKIP", "Title"}},
      {{"Title", "my_ref_id"}, {"Title", "my_SKIP"}},
      {{"REF_ID", "ref_id"}, {"SKIP", "ref_id"}},
      {{"Title"}, {"Title"}}};
  for (auto [in, expected] : names) {
    SkipRefIdName(in);
    EXPECT_EQ(in, expected);
  }
}

}  // namespace
}  // namespace lumora::importexport
