// Runs of the tagged-text import into a user database made by the shipped
// creation script, through the desktop sink and the data module's handlers.

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/links/tests/links_fixture.h"
#include "app/importexport/desktop_sink.h"
#include "app/importexport/tests/posting_fixture.h"
#include "engine/components/molvex_table.h"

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

struct ImportRunTest : core::testing::LinksTest {
  void SetUp() override {
    LinksTest::SetUp();
    if (HasFatalFailure()) return;
    Module().Table_bib_main_scan->Open();
  }

  PostingRun& Prepare(const std::string& file) {
    run = std::make_unique<PostingRun>(DatabaseDir, testing::kTestFilter, file);
    return *run;
  }

  int Reference(const std::string& authors, const std::string& title, int year, const std::string& more = "",
                const std::string& moreValues = "") {
    return Insert("bib", "Authors, Title, Year_pub, Ref_type, Folder" + more,
                  "'" + authors + "', '" + title + "', " + std::to_string(year) + ", 'Journal Article', 'Old'" +
                      moreValues);
  }

  std::unique_ptr<PostingRun> run;
};

// Fails at one post, as a locked table would.
class FailingSink : public DesktopSink {
 public:
  using DesktopSink::DesktopSink;
  void PostNew(const MemoryImportRecord& record) override {
    if (++posts == failAt) throw std::runtime_error("Record locked by another user.");
    DesktopSink::PostNew(record);
  }
  int posts = 0, failAt = 3;
};

TEST_F(ImportRunTest, PostFailureReportsLine) {
  PostingRun& r = Prepare(kFourRecords);
  r.context.folderName = "Imported";
  r.context.folderId = MakeFolder("Imported", "References", "");
  FailingSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  const ImportRunReport report = r.Run(sink);
  EXPECT_EQ(report.error, r.filePath + ":11: Record locked by another user; the import stopped.");
  EXPECT_EQ(report.imported, 2);
  EXPECT_EQ(Count("select Ref_ID from bib"), 2);
  EXPECT_EQ(Count("select Ref_ID from bib where Title='Voles'"), 0);
  // The run's values are reset after the error too.
  EXPECT_EQ(Module().ImportFolderName, "-1");
  EXPECT_EQ(Module().ImportFolderID, -1);
  EXPECT_EQ(Module().ImportTarget.Categories, "");
  EXPECT_EQ(Module().Table_bib_main_scan->Filter(), "");
}

TEST_F(ImportRunTest, RecordsGoThroughTheHandlersIntoTheImportFolder) {
  PostingRun& r = Prepare(std::string(kFourRecords) +
                          "TY  - JOUR\nAU  - Long, L.\nTI  - " + std::string(300, 'x') + "\nER  - \n");
  r.context.folderName = "Imported";
  r.context.folderId = MakeFolder("Imported", "References", "");
  r.context.categories = "Plant_biology; Soil";
  r.context.createdDate = "12/1/2026";
  DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  const ImportRunReport report = r.Run(sink);
  // A title too long for its field ends the run instead of being cut.
  EXPECT_EQ(report.error, r.filePath + ":21: The value of the field Title is longer than 250 bytes; the import stopped.");
  EXPECT_EQ(report.imported, 4);
  const std::string folder = std::to_string(r.context.folderId);
  EXPECT_EQ(Count("select Ref_ID from bib where Folder='Imported' and Folder_ID=" + folder +
                  " and Categories='Plant_biology; Soil' and Created_by='tester' and Priority='Normal'"),
            4);
  EXPECT_EQ(One("select Ref_type from bib where Title='Moles'"), "Book");
  EXPECT_EQ(One("select Year_pub from bib where Title='Moles'"), "1996");
  EXPECT_EQ(Count("select Ref_ID from bib where Date_created='2026-12-01'"), 4);
  EXPECT_EQ(Module().ImportFolderName, "-1");
}

TEST_F(ImportRunTest, CreationDateThatIsNoDateIsRefused) {
  PostingRun& r = Prepare(kFourRecords);
  r.context.createdDate = "soon";
  DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  EXPECT_EQ(r.Run(sink).error, "\"soon\" is not a valid date.");
  EXPECT_EQ(Count("select Ref_ID from bib"), 0);
}

TEST_F(ImportRunTest, DuplicatesOnTheDatabase) {
  const int kept = Reference("Smith, J.", "MICE", 1993, ", Priority, Notes, Volume", ", 'High', 'old notes', '1'");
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
  r.context.duplicates.option = "2";
  DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
  const ImportRunReport report = r.Run(sink);
  ASSERT_EQ(report.error, "");
  // Overwritten in place; the recycled one and the prefix are no duplicates.
  EXPECT_EQ(report.imported, 2);
  EXPECT_EQ(report.duplicates, 1);
  EXPECT_EQ(report.errors, 1);
  EXPECT_EQ(report.log, (std::vector<std::string>{"Duplicate Record: (1993) Smith, J. \"Mice\" in Folder: \"Old\".", ""}));
  const std::string id = std::to_string(kept);
  EXPECT_EQ(One("select Title from bib where Ref_ID=" + id), "Mice");
  EXPECT_EQ(One("select Volume from bib where Ref_ID=" + id), "Vol. 3");
  EXPECT_EQ(One("select Notes from bib where Ref_ID=" + id), "old notes");
  EXPECT_EQ(One("select Priority from bib where Ref_ID=" + id), "High");
  EXPECT_EQ(Count("select Link_ID from link_rec where Link_to='Reference' and Link_to_ID=" + id), 1);
  EXPECT_EQ(Count("select Ref_ID from bib where Title='Mice'"), 1);
}

TEST_F(ImportRunTest, DuplicateKeptInTheCollection) {
  const int kept = Reference("Smith, J.", "Mice", 1993);
  const int collection = MakeFolder("Reading", "References", "L");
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
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_EQ(Count(pair), 0);
  }
  {  // option 3: the stored record joins the collection instead
    LastFolders.SetValue("lastRefFldID", "1");
    PostingRun& r = Prepare(file);
    r.context.duplicates = {true, {"Authors", "Title", "Year"}, "3"};
    DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
    const ImportRunReport report = r.Run(sink);
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.imported, 0);
    EXPECT_EQ(report.duplicates, 1);
    EXPECT_EQ(Count(pair), 1);
    EXPECT_EQ(Count("select Ref_ID from bib"), 1);
  }
}

}  // namespace
}  // namespace lumora::importexport
