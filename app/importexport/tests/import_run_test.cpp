// Runs of the tagged-text import into a user database made by the shipped
// creation script, through the desktop sink and the data module's handlers,
// and the duplicate check (its in-memory cases share the suite).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "app/core/links/tests/links_fixture.h"
#include "app/importexport/desktop_sink.h"
#include "app/importexport/duplicate_check.h"
#include "app/importexport/tests/posting_fixture.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_table.h"
#include "engine/storage/data_session.h"
#include "fulltext/update/kx_molvex_table.h"

namespace lumora::importexport {
namespace {

using testing::PostingRun;
using ui::TPromptKind;
using ui::TScriptAnswer;

// Three journal articles and a book, one record beginning at line 1, 6, 11
// and 16.
const char* kFourRecords =
    "TY  - JOUR\nAU  - Smith, J.\nTI  - Mice\nPY  - 1993\nER  - \n"
    "TY  - JOUR\nAU  - Jones, A.\nTI  - Rats\nPY  - 1994\nER  - \n"
    "TY  - JOUR\nAU  - Brown, C.\nTI  - Voles\nPY  - 1995\nER  - \n"
    "TY  - BOOK\nAU  - Green, D.\nTI  - Moles\nPY  - 1996\nER  - \n";

// The fixture runs on a real user database from LinksTest. Prepare builds a run over RIS text with
// the test filter, and Reference inserts a stored Journal Article in folder 'Old'.
struct ImportRun : core::testing::LinksTest {
  void SetUp() override {
    LinksTest::SetUp();
    // If the base setup failed fatally, Module is not usable, so the scan table is not touched.
    if (HasFatalFailure()) return;
    // The scan table is opened before every test, and PostFailureReportsLine later checks that its
    // filter is empty after a failed run.
    Module().Table_bib_main_scan->Open();
  }

  // Each call replaces the previous PostingRun, so a reference returned earlier is invalid after
  // the next Prepare.
  PostingRun& Prepare(const std::string& file) {
    run = std::make_unique<PostingRun>(DatabaseDir, testing::kTestFilter, file);
    return *run;
  }

  // The values go inside single quotes exactly as given, so they must hold no apostrophe. When
  // used, more and moreValues start with ", " and match in count: for example, ", Deleted" goes
  // with ", 'T'". The result is used as the stored Ref_ID.
  int Reference(const std::string& authors, const std::string& title, int year, const std::string& more = "",
                const std::string& moreValues = "") {
    return Insert("bib", "Authors, Title, Year_pub, Ref_type, Folder" + more,
                  "'" + authors + "', '" + title + "', " + std::to_string(year) + ", 'Journal Article', 'Old'" +
                      moreValues);
  }

  std::unique_ptr<PostingRun> run;
};

// The duplicate check, in memory and on the database.
struct DupCheck : ImportRun {};

// Reads one column of a sink row as text.
std::string Col(const ColumnValues& row, std::string_view column) { return ColumnText(row, column); }

// Fails at one post, as a locked table would.
class FailingSink : public DesktopSink {
 public:
  using DesktopSink::DesktopSink;
  // Counts every post and throws on post number failAt before anything is written, so the posts
  // before it stay stored.
  void PostNew(const MemoryImportRecord& record) override {
    if (++posts == failAt) throw std::runtime_error("Record locked by another user.");
    DesktopSink::PostNew(record);
  }
  int posts = 0, failAt = 3;
};

TEST_F(ImportRun, PostFailureReportsLine) {
  PostingRun& r = Prepare(kFourRecords);
  r.context.folderName = "Imported";
  r.context.folderId = MakeFolder("Imported", "References", "");
  FailingSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  const ImportRunReport report = r.Run(sink);
  // The error carries the path and the starting line of the failing record. The exception text
  // loses its final period and gets "; the import stopped." added.
  EXPECT_EQ(report.error, r.filePath + ":11: Record locked by another user; the import stopped.");
  EXPECT_EQ(report.imported, 2);
  // The first two records are stored; the failing third and the fourth after it are not.
  EXPECT_EQ(Count("select Ref_ID from bib"), 2);
  EXPECT_EQ(Count("select Ref_ID from bib where Title='Voles'"), 0);
  // The run's values are reset after the error too.
  EXPECT_EQ(Module().ImportFolderName, "-1");
  EXPECT_EQ(Module().ImportFolderID, -1);
  EXPECT_EQ(Module().ImportTarget.Categories, "");
  EXPECT_EQ(Module().Table_bib_main_scan->Filter(), "");
}

TEST_F(ImportRun, RecordsGoThroughTheHandlersIntoTheImportFolder) {
  PostingRun& r = Prepare(std::string(kFourRecords) +
                          "TY  - JOUR\nAU  - Long, L.\nTI  - " + std::string(300, 'x') + "\nER  - \n");
  r.context.folderName = "Imported";
  r.context.folderId = MakeFolder("Imported", "References", "");
  r.context.categories = "Plant_biology; Soil";
  // The created date is given as month/day/year and is stored as year-month-day, as the
  // Date_created check below shows.
  r.context.createdDate = "12/1/2026";
  DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  const ImportRunReport report = r.Run(sink);
  // A title too long for its field ends the run instead of being cut.
  EXPECT_EQ(report.error, r.filePath + ":21: The value of the field Title is longer than 250 bytes; the import stopped.");
  // The four records before the long title are posted; the error stops the run at the fifth.
  EXPECT_EQ(report.imported, 4);
  const std::string folder = std::to_string(r.context.folderId);
  // Every posted row gets the run's folder name, folder id and categories. Created_by and Priority
  // are also filled, although the file sets neither.
  EXPECT_EQ(Count("select Ref_ID from bib where Folder='Imported' and Folder_ID=" + folder +
                  " and Categories='Plant_biology; Soil' and Created_by='tester' and Priority='Normal'"),
            4);
  // The BOOK tag becomes the Book reference type.
  EXPECT_EQ(One("select Ref_type from bib where Title='Moles'"), "Book");
  EXPECT_EQ(One("select Year_pub from bib where Title='Moles'"), "1996");
  EXPECT_EQ(Count("select Ref_ID from bib where Date_created='2026-12-01'"), 4);
  EXPECT_EQ(Module().ImportFolderName, "-1");
}

// Posts go in batches, each a transaction of the user database: none is
// left open after a run, the session's index-page budget comes back, and a
// transaction of the caller takes the posts and stays the caller's.
TEST_F(ImportRun, BatchesEndWithTheRunAndLeaveTheCallersTransaction) {
  molvex::TMolvexDatabase* database = Module().Database_data;
  molvex::TDataSession* session = Module().Table_bib_main->GetDBSession().EngineSession();
  ASSERT_NE(session, nullptr);
  // The index-page budget is read before any run, so it can be compared once the batches are done.
  const std::uint32_t budget = session->IndexBufferMemory();
  {
    PostingRun& r = Prepare(kFourRecords);
    DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
    // A zero batch time commits after every post, which gives the most transactions for a run to
    // close.
    sink.SetBatchTime(std::chrono::milliseconds(0));  // a commit after every post
    const ImportRunReport report = r.Run(sink);
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.imported, 4);
    EXPECT_FALSE(database->InTransaction());
    EXPECT_EQ(session->IndexBufferMemory(), budget);
  }
  // The second run starts inside a transaction the test opened itself.
  database->StartTransaction();
  {
    PostingRun& r = Prepare(kFourRecords);
    DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
    const ImportRunReport report = r.Run(sink);
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.imported, 4);
  }
  // The transaction is still open after the run, so the sink did not commit or end the caller's
  // transaction.
  ASSERT_TRUE(database->InTransaction());
  database->Rollback();
  // The rollback removes the second run's four posts: 4 + 4 rows become 4, and Voles appears only
  // once.
  EXPECT_EQ(Count("select Ref_ID from bib"), 4);
  EXPECT_EQ(Count("select Ref_ID from bib where Title='Voles'"), 1);
}

TEST_F(ImportRun, CreationDateThatIsNoDateIsRefused) {
  PostingRun& r = Prepare(kFourRecords);
  r.context.createdDate = "soon";
  DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  // The date is refused before any post, so the table stays empty.
  EXPECT_EQ(r.Run(sink).error, "\"soon\" is not a valid date.");
  EXPECT_EQ(Count("select Ref_ID from bib"), 0);
}

TEST_F(DupCheck, OverwriteKeepsRefIdAndLinksOnTheDatabase) {
  // The stored MICE row has Priority, Notes and Volume 1. The import's Mice, Volume 3, must
  // overwrite it in place.
  const int kept = Reference("Smith, J.", "MICE", 1993, ", Priority, Notes, Volume", ", 'High', 'old notes', '1'");
  // A matching row that sits only in the recycle bin does not count as a duplicate.
  Reference("Jones, A.", "Rats", 1994, ", Deleted", ", 'T'");  // in the recycle bin
  Reference("Brown, C.", "Voles and shrews", 1995);
  Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_from_tag, Link_to_tag) values "
       "('Note', 5, 'Reference', " + std::to_string(kept) + ", '', '')");
  PostingRun& r = Prepare(
      "TY  - JOUR\nAU  - Smith, J.\nTI  - Mice\nPY  - 1993\nVL  - 3\nER  - \n"
      "TY  - JOUR\nAU  - Jones, A.\nTI  - Rats\nPY  - 1994\nER  - \n"
      "TY  - JOUR\nAU  - Brown, C.\nTI  - Voles*\nPY  - 1995\nER  - \n");
  r.context.duplicates.check = true;
  r.context.duplicates.fields = {"Authors", "Title", "Year"};
  // Option "2" merges the new record into the stored row, as DupCheck.Options shows with an
  // in-memory sink.
  r.context.duplicates.option = "2";
  DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  const ImportRunReport report = r.Run(sink);
  ASSERT_EQ(report.error, "");
  // Overwritten in place; the recycled one and the prefix are no duplicates.
  EXPECT_EQ(report.imported, 2);
  EXPECT_EQ(report.duplicates, 1);
  EXPECT_EQ(report.errors, 1);
  // Each duplicate writes one message line followed by an empty line.
  EXPECT_EQ(report.log, (std::vector<std::string>{"Duplicate Record: (1993) Smith, J. \"Mice\" in Folder: \"Old\".", ""}));
  const std::string id = std::to_string(kept);
  EXPECT_EQ(One("select Title from bib where Ref_ID=" + id), "Mice");
  // The new Volume is written in its stored form, while Notes and Priority, which the new record
  // lacks, keep their old values.
  EXPECT_EQ(One("select Volume from bib where Ref_ID=" + id), "Vol. 3");
  EXPECT_EQ(One("select Notes from bib where Ref_ID=" + id), "old notes");
  EXPECT_EQ(One("select Priority from bib where Ref_ID=" + id), "High");
  // The link to the stored row survives because its Ref_ID is kept.
  EXPECT_EQ(Count("select Link_ID from link_rec where Link_to='Reference' and Link_to_ID=" + id), 1);
  EXPECT_EQ(Count("select Ref_ID from bib where Title='Mice'"), 1);
}

TEST_F(DupCheck, DuplicateKeptInTheCollection) {
  const int kept = Reference("Smith, J.", "Mice", 1993);
  const int collection = MakeFolder("Reading", "References", "L");
  // The open folder is a collection ("L"), not a plain references folder.
  OpenFolder(collection);
  const std::string file = "TY  - JOUR\nAU  - Smith, J.\nTI  - Mice\nPY  - 1993\nER  - \n";
  const std::string pair = "select Link_ID from link_rec where Link_from='Folder' and Link_from_ID=" +
                           std::to_string(collection) + " and Link_to='Reference' and Link_to_ID=" +
                           std::to_string(kept);
  {  // without a plain references folder: the message, nothing added
    PostingRun& r = Prepare(file);
    r.context.duplicates = {true, {"Authors", "Title", "Year"}, "3"};
    Dialogs.Expect(TPromptKind::kMessage,
                   "You need to create a references folder (not a collection) first, and add or import to that "
                   "folder.",
                   TScriptAnswer::Button(ui::mrOk));
    DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
    const ImportRunReport report = r.Run(sink);
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.imported, 0);
    // No script answers are left, so the expected message was shown exactly once.
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_EQ(Count(pair), 0);
  }
  {  // option 3: the stored record joins the collection instead
    // Once a last references folder id is recorded, option 3 no longer stops at the message.
    LastFolders.SetValue("lastRefFldID", "1");
    PostingRun& r = Prepare(file);
    r.context.duplicates = {true, {"Authors", "Title", "Year"}, "3"};
    DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
    const ImportRunReport report = r.Run(sink);
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.imported, 0);
    EXPECT_EQ(report.duplicates, 1);
    // Option 3 adds no row and links the stored reference into the open collection instead.
    EXPECT_EQ(Count(pair), 1);
    EXPECT_EQ(Count("select Ref_ID from bib"), 1);
  }
}

// --- Duplicate check ---------------------------------------------------------------------

// A record and a run context with the duplicate check on (no database).
struct DupFixture {
  // The duplicate check is on with Authors, Title and Year, and there is no database, so every
  // test searches a RecordingSink.
  DupFixture() {
    testing::PrepareState(state);
    context.duplicates.check = true;
    context.duplicates.fields = {"Authors", "Title", "Year"};
  }
  // The default title is MICE, so it matches a stored "Mice" only if the comparison ignores case.
  MemoryImportRecord NewRecord(const std::string& title = "MICE") {
    MemoryImportRecord r;
    r.Set("Authors", "Smith, J.");
    r.Set("Title", title);
    r.Set("Year_pub", "1993");
    r.Set("Volume", "3");
    return r;
  }
  ImportState state{testing::TestFormat()};
  ImportRunContext context;
};

TEST_F(DupCheck, Options) {
  // Each option must report a duplicate, with the same log line and one error and one duplicate
  // counted. Only what happens to the rows differs.
  for (int option = 0; option <= 3; ++option) {
    DupFixture f;
    f.context.duplicates.option = std::to_string(option);
    RecordingSink sink;
    sink.Add({{"Authors", "Smith, J."}, {"Title", "Mice"}, {"Year_pub", "1993"}, {"Folder", "Old"},
              {"Priority", "High"}, {"Notes", "old notes"}, {"Volume", "1"}});
    MemoryImportRecord r = f.NewRecord();
    EXPECT_EQ(checkDupThenPost(f.state, f.context, r, sink), DuplicateOutcome::kDuplicate) << option;
    EXPECT_EQ(f.state.Log().lines,
              (std::vector<std::string>{"Duplicate Record: (1993) Smith, J. \"MICE\" in Folder: \"Old\".", ""}));
    EXPECT_EQ(f.state.Log().errorCount, 1);
    EXPECT_EQ(f.state.Log().duplicateCount, 1);
    // old is the preloaded row. No row is added after this point, so the reference stays valid.
    const ColumnValues& old = sink.Rows[0];
    switch (option) {
      case 0:
        ASSERT_EQ(sink.Rows.size(), 2u);
        EXPECT_EQ(Col(sink.Rows[1], "Ref_mark"), "D");
        EXPECT_EQ(Col(old, "Ref_mark"), "");
        break;
      case 1:
        ASSERT_EQ(sink.Rows.size(), 2u);
        EXPECT_EQ(Col(sink.Rows[1], "Ref_mark"), "");
        EXPECT_EQ(Col(old, "Ref_mark"), "D");
        break;
      case 2:
        // Merged in place: the old Ref_ID, new values, old values where the
        // new record has none, the old Priority.
        ASSERT_EQ(sink.Rows.size(), 1u);
        EXPECT_EQ(Col(old, "Ref_ID"), "1");
        EXPECT_EQ(Col(old, "Title"), "MICE");
        EXPECT_EQ(Col(old, "Volume"), "3");
        EXPECT_EQ(Col(old, "Notes"), "old notes");
        EXPECT_EQ(Col(old, "Priority"), "High");
        break;
      case 3:
        ASSERT_EQ(sink.Rows.size(), 1u);
        EXPECT_EQ(Col(old, "Title"), "Mice");
        break;
    }
    // Collected holds the stored row's id 1 for every option except the merge.
    EXPECT_EQ(sink.Collected, option == 2 ? std::vector<long long>{} : std::vector<long long>{1}) << option;
  }
}

TEST_F(DupCheck, SearchAndItsConditions) {
  {  // a duplicate only in the recycle bin does not count
    DupFixture f;
    RecordingSink sink;
    sink.Add({{"Authors", "Smith, J."}, {"Title", "Mice"}, {"Year_pub", "1993"}, {"Deleted", "T"}});
    MemoryImportRecord r = f.NewRecord();
    EXPECT_EQ(checkDupThenPost(f.state, f.context, r, sink), DuplicateOutcome::kPosted);
    EXPECT_EQ(sink.Rows.size(), 2u);
  }
  {  // no checked field with a value: no search, the record is posted
    DupFixture f;
    f.context.duplicates.fields = {"Label"};
    RecordingSink sink;
    sink.Add({{"Authors", "Smith, J."}, {"Title", "Mice"}});
    MemoryImportRecord r = f.NewRecord();
    EXPECT_EQ(checkDupThenPost(f.state, f.context, r, sink), DuplicateOutcome::kPosted);
    EXPECT_TRUE(sink.Searches.empty());
  }
  {  // the check off: stored as it comes
    DupFixture f;
    f.context.duplicates.check = false;
    RecordingSink sink;
    sink.Add({{"Authors", "Smith, J."}, {"Title", "MICE"}, {"Year_pub", "1993"}});
    MemoryImportRecord r = f.NewRecord();
    EXPECT_EQ(checkDupThenPost(f.state, f.context, r, sink), DuplicateOutcome::kPosted);
    EXPECT_TRUE(sink.Searches.empty());
  }
  {  // conditions by column kind; quotes doubled in the filter text
    DupFixture f;
    // Year and Custom Number go in without quotes, the apostrophe in O'Brien is doubled, and the
    // date is put into year-month-day form with the month read first.
    f.context.duplicates.fields = {"Authors", "Year", "Date", "Date Freeform", "Custom Number"};
    MemoryImportRecord r = f.NewRecord();
    r.Set("Authors", "O'Brien, J.");
    r.Set("Date_pub", "02/03/2001");
    r.Set("Date_freeform", "Spring 2001");
    r.Set("Custom_number", "12");
    const std::vector<DuplicateCondition> c = DuplicateConditions(f.state, r, f.context.duplicates.fields);
    EXPECT_EQ(DuplicateFilterText(c),
              "Authors='O''Brien, J.' AND Year_pub=1993 AND Date_pub='2001-02-03' AND "
              "Date_freeform='Spring 2001' AND Custom_number=12");
  }
  // A candidate counts only when every column equals (a filter's "*" is a
  // prefix, the duplicate is not).
  const std::vector<DuplicateCondition> title = {{"Title", DuplicateCondition::Kind::kText, "Mice*"}};
  // The stored text must equal the whole value, ignoring case. "Mice and men" is not matched by
  // "Mice*", but "MICE*" is.
  EXPECT_FALSE(MeetsConditions({{"Title", "Mice and men"}}, title));
  EXPECT_TRUE(MeetsConditions({{"Title", "MICE*"}}, title));
}

TEST_F(DupCheck, AbstractCleaning) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A single break (CRLF, LF or CR) becomes one space, and a space just before it is absorbed. A
  // double CRLF stays as it is.
  for (const Case& c : std::vector<Case>{{"one\r\ntwo", "one two"},
                                         {"one \r\ntwo", "one two"},
                                         {"one\r\n\r\ntwo", "one\r\n\r\ntwo"},
                                         {"one\ntwo\rthree", "one two three"},
                                         {"plain", "plain"}})
    EXPECT_EQ(CleanAbstract(c.in), c.out) << c.in;
}

TEST_F(DupCheck, WebModeDropsThinRecords) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> values;
    bool web;
    DuplicateOutcome outcome;
  };
  const std::vector<std::pair<const char*, const char*>> authorAndTitle = {{"Authors", "Smith, J."}, {"Title", "T"}};
  const std::vector<std::pair<const char*, const char*>> fiveNoTitle = {
      {"Authors", "Smith, J."}, {"Volume", "1"}, {"Number", "2"}, {"Publisher", "P"}, {"Edition", "3"}};
  const std::vector<std::pair<const char*, const char*>> sevenNoTitle = {
      {"Authors", "Smith, J."}, {"Volume", "1"}, {"Number", "2"}, {"Publisher", "P"},
      {"Edition", "3"},         {"Label", "L"},  {"Notes", "N"}};
  // Author and title are enough off the web but not on it. Five values without a title are
  // dropped, seven are posted either way, and nothing is logged in any case.
  for (const Case& c : std::vector<Case>{{authorAndTitle, false, DuplicateOutcome::kPosted},
                                         {authorAndTitle, true, DuplicateOutcome::kDropped},
                                         {fiveNoTitle, false, DuplicateOutcome::kDropped},
                                         {sevenNoTitle, false, DuplicateOutcome::kPosted},
                                         {sevenNoTitle, true, DuplicateOutcome::kPosted}}) {
    DupFixture f;
    f.context.web = c.web;
    MemoryImportRecord r;
    for (const auto& [column, value] : c.values) r.Set(column, value);
    RecordingSink sink(c.web);
    EXPECT_EQ(checkDupThenPost(f.state, f.context, r, sink), c.outcome) << c.values.size() << " web " << c.web;
    EXPECT_TRUE(f.state.Log().lines.empty());
    if (c.web) EXPECT_TRUE(sink.Searches.empty());  // the web server never searches
  }
}

}  // namespace
}  // namespace lumora::importexport
