// Round trips: references exported in a tagged format, then imported with
// the shipped import filter of that format, come back with their values.
// The shipped filters live in data/global-db/filters/; a format whose
// filter is not there yet is skipped with a message naming it.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/links/tests/links_fixture.h"
#include "app/importexport/desktop_sink.h"
#include "app/importexport/filter_repository.h"
#include "app/importexport/import_run.h"
#include "app/importexport/tests/export_fixture.h"
#include "app/importexport/tests/posting_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

const std::string kShippedFilters = std::string(LUMORA_GLOBAL_DB_DIR) + "/filters";

// The columns every format carries.
const std::vector<std::string> kCommonColumns = {"Authors", "Title",      "Sec_title", "Year_pub", "Volume",
                                                 "Number",  "Page_start", "Page_end",  "Keywords"};

struct RoundTrip : core::testing::LinksTest {
  void SetUp() override {
    LinksTest::SetUp();
    if (HasFatalFailure()) return;
    Module().Table_bib_main_scan->Open();
  }

  // The shipped filter of that name, or nothing (the test then skips).
  std::unique_ptr<FolderFilterRepository> Shipped(const std::string& filter) {
    if (!std::filesystem::is_directory(kShippedFilters)) return nullptr;
    auto repository = std::make_unique<FolderFilterRepository>(kShippedFilters);
    if (!repository->Find(filter)) return nullptr;
    return repository;
  }

  int Reference(const std::string& columns, const std::string& values) { return Insert("bib", columns, values); }

  // Exports the references, imports the file with the filter and gives the
  // rows of the new references, in order.
  std::vector<ColumnValues> ExportAndImport(const std::string& format, FilterRepository& filters,
                                            const std::string& filter, const std::vector<long long>& ids) {
    const std::string path = dir.file("round.txt");
    BibScanRecords records(Module(), Rules->Format);
    ListSelection selection(ids);
    testing::RecordingObserver observer;
    ImportState exportState{testing::TestFormat()};
    testing::PrepareState(exportState);
    TaggedExportRequest request{format, path, "", {}, ExportEncoding::kUtf8};
    EXPECT_EQ(expSaveTxt(request, selection, records, exportState, observer).records, static_cast<int>(ids.size()));

    const long long last = std::stoll(One("select max(Ref_ID) from bib"));
    ImportState state{testing::TestFormat()};
    testing::PrepareState(state);
    ImportRunContext context;
    context.filePath = path;
    context.filterName = filter;
    DesktopSink sink(Module(), Links.get(), Rules->Format, Clock.get());
    const ImportRunReport report = RunTaggedImport(filters, state, sink, context);
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.imported, static_cast<long long>(ids.size())) << testing::ReadBytes(path);
    return Rows("select * from bib where Ref_ID > " + std::to_string(last) + " order by Ref_ID");
  }

  std::vector<ColumnValues> Rows(const std::string& sql) {
    std::vector<ColumnValues> rows;
    molvex::TMolvexQuery* q = Module().Query_misc;
    q->Close();
    q->SetSQLText(sql);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) rows.push_back(RowValues(q));
    q->Close();
    return rows;
  }

  void ExpectSame(const std::vector<long long>& ids, const std::vector<ColumnValues>& back,
                  const std::vector<std::string>& columns) {
    ASSERT_EQ(back.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const ColumnValues original = Rows("select * from bib where Ref_ID = " + std::to_string(ids[i]))[0];
      // The import writes a memo's line breaks as CR LF.
      for (const std::string& c : columns)
        EXPECT_EQ(Lf(ColumnText(back[i], c)), Lf(ColumnText(original, c))) << "reference " << ids[i] << ", " << c;
    }
  }

  // Two journal articles and a book section with the common columns.
  std::vector<long long> CommonReferences() {
    const std::string columns =
        "Ref_type, Authors, Title, Sec_title, Year_pub, Volume, Number, Page_start, Page_end, Keywords, Folder";
    return {Reference(columns, "'Journal Article', 'Smith, John; Doe, A.', 'Mice in barns', 'Rodent Journal', "
                               "1998, '12', '3', '101', '119', 'rodents; barns', 'Old'"),
            Reference(columns, "'Journal Article', 'Okafor, Chidi', 'Root exudates', 'Plant and Soil', 2019, "
                               "'441', '1', '1123', '1145', 'rhizosphere', 'Old'"),
            Reference(columns, "'Book Section', 'Roe, Ann', 'Bats at night', 'Small Mammals', 2003, '2', '', "
                               "'45', '', 'bats; sonar; night', 'Old'")};
  }

  static std::string Lf(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  }

  lumora::testing::TempDir dir;
};

void RunCommon(RoundTrip& t, const std::string& format, const std::string& filter, bool bookSection = true) {
  const std::unique_ptr<FolderFilterRepository> filters = t.Shipped(filter);
  if (!filters) GTEST_SKIP() << "the shipped filter \"" << filter << "\" is not in " << kShippedFilters << " yet";
  std::vector<long long> ids = t.CommonReferences();
  if (!bookSection) ids.pop_back();
  t.ExpectSame(ids, t.ExportAndImport(format, *filters, filter, ids), kCommonColumns);
}

TEST_F(RoundTrip, Ris) { RunCommon(*this, "RIS -- Reference Manager", "RIS -- Reference Manager"); }
TEST_F(RoundTrip, ReferEndNote) { RunCommon(*this, "Refer -- EndNote", "EndNote -- Refer"); }
// The Unix variant writes the type as a "%O" note, so a book section's "%B"
// cannot be told from a series title when read back: journal articles only.
TEST_F(RoundTrip, ReferUnix) { RunCommon(*this, "Refer -- Unix", "Refer -- Unix", false); }

TEST_F(RoundTrip, LumoraTag) {
  const std::string filter = "Lumora Tag File";
  const std::unique_ptr<FolderFilterRepository> filters = Shipped(filter);
  if (!filters) GTEST_SKIP() << "the shipped filter \"" << filter << "\" is not in " << kShippedFilters << " yet";
  // Every field the tag file writes, a note of three lines among them.
  const std::vector<std::string> columns = {
      "Authors",      "Title",         "Sec_title",    "Year_pub",      "Volume",        "Number",
      "Page_start",   "Page_end",      "Keywords",     "Ref_mark",      "Created_by",    "Ref_type",
      "Subject",      "Sec_authors",   "Notes",        "Place_pub",     "Publisher",     "Tert_authors",
      "Tert_title",   "Edition",       "Date_pub",     "Type_work",     "Quat_authors",  "Quat_title",
      "Isbn_issn",    "Label",         "Abstract",     "Date_created",  "Date_modified", "Availability",
      "Priority",     "Location",      "Address",      "Language",      "Country",       "Url",
      "Custom_1",     "Custom_2",      "Custom_3",     "Custom_4",      "Ref_doc",       "Modified_by",
      "Custom_5",     "Custom_6",      "Custom_7",     "Custom_8",      "Custom_date",   "Custom_number",
      "Attachment",   "File_as",       "Call_number",  "Description",   "Reprint",       "Date_freeform",
      "Ref_misc",     "Categories",    "Web_post_hide", "Title_short",  "Work_reviewed", "Extent_work",
      "Section",      "Accession_num", "Last_post",    "DOI",           "Original_pub",  "DB_name",
      "DB_provider"};
  std::string names, values;
  for (const std::string& c : columns) {
    names += (names.empty() ? "" : ", ") + c;
    std::string v;
    if (c == "Year_pub") v = "1998";
    else if (c == "Custom_number") v = "42";
    else if (c == "Date_pub" || c == "Date_created" || c == "Date_modified" || c == "Custom_date") v = "'1998-05-17'";
    else if (c == "Ref_type") v = "'Journal Article'";
    else if (c == "Authors" || c == "Sec_authors" || c == "Tert_authors" || c == "Quat_authors") v = "'Smith, John; Doe, A.'";
    else if (c == "Notes") v = "'first line\r\nsecond line\r\nthird line'";
    else if (c == "Ref_mark" || c == "Web_post_hide") v = "'R'";
    else if (c == "Priority") v = "'High'";
    else if (c == "Keywords" || c == "Categories") v = "'alpha; beta'";
    else v = "'v " + c + "'";
    values += (values.empty() ? "" : ", ") + v;
  }
  const std::vector<long long> ids = {Reference(names, values)};
  // Compared: all but the two the import's handlers stamp (the importing
  // user is the creator, Last_post the time of the post).
  std::vector<std::string> compared;
  for (const std::string& c : columns)
    if (c != "Created_by" && c != "Last_post") compared.push_back(c);
  const std::vector<ColumnValues> back = ExportAndImport(filter, *filters, filter, ids);
  ExpectSame(ids, back, compared);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(ColumnText(back[0], "Notes"), "first line\r\nsecond line\r\nthird line");
}

}  // namespace
}  // namespace lumora::importexport
