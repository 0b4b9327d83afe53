// OK of "Define Format" over the format table of a global database made
// from data/global-db (schema and shipped styles), through a FormatStore
// over the engine's table as the data module binds it.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/styles/format_store.h"
#include "app/styles/sub_style_editor.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"
#include "tools/lumora-admin/lumora_admin.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::styles {
namespace {

constexpr const char* kFieldNames[kFormatFieldCount] = {"Journal_abbr", "Ref_type",  "Cit_number",
                                                        "Cit_misc",     "Cit_sequence", "Cit_detail",
                                                        "Bib_sort",     "Bib_sequence", "Bib_detail"};

// The format table in its key order; each write is an edit and a post of
// the row.
class TableFormatStore : public FormatStore {
 public:
  explicit TableFormatStore(const std::string& db) {
    table_.SetDatabaseName(db);
    table_.SetTableName("format");
    table_.Open();
  }
  ~TableFormatStore() override { table_.Close(); }

  std::vector<FormatRow> Rows(std::string_view style) override {
    std::vector<FormatRow> rows;
    for (table_.First(); !table_.Eof(); table_.Next())
      if (Field(kJournalAbbr) == style) rows.push_back(Read());
    return rows;
  }
  std::optional<FormatRow> Find(std::string_view style, std::string_view refType) override {
    if (!Seek(style, refType)) return std::nullopt;
    return Read();
  }
  void Append(const FormatRow&) override { FAIL() << "not used"; }
  void Write(const FormatRow& row) override {
    if (!Seek(row[kJournalAbbr], row[kRefType])) throw std::runtime_error("no such sub-style");
    table_.Edit();
    for (std::size_t f = kCitNumber; f < kFormatFieldCount; ++f) table_.FieldByName(kFieldNames[f])->SetAsString(row.fields[f]);
    table_.Post();
  }
  void Delete(std::string_view, std::string_view) override { FAIL() << "not used"; }
  std::optional<FormatRow> Current(std::string_view style) override { return Find(style, current_); }
  void SetCurrent(std::string_view, std::string_view refType) override { current_ = refType; }

 private:
  std::string Field(FormatField f) { return table_.FieldByName(kFieldNames[f])->AsString(); }
  FormatRow Read() {
    FormatRow r;
    for (std::size_t f = 0; f < kFormatFieldCount; ++f) r.fields[f] = Field(static_cast<FormatField>(f));
    return r;
  }
  bool Seek(std::string_view style, std::string_view refType) {
    for (table_.First(); !table_.Eof(); table_.Next())
      if (Field(kJournalAbbr) == style && Field(kRefType) == refType) return true;
    return false;
  }

  molvex::TMolvexTable table_;
  std::string current_;
};

struct GlobalDatabase {
  lumora::testing::TempDir dir;
  std::string db = std::filesystem::absolute(dir.file("Global")).lexically_normal().string() + "/";
  GlobalDatabase() {
    std::filesystem::create_directories(dir.file("Global"));
    std::ostringstream out, err;
    EXPECT_EQ(molvex::tools::RunMolvexSql({"--db", db, "-f", LUMORA_GLOBAL_DB_DIR "/schema.sql"}, out, err), 0)
        << err.str();
    std::vector<std::string> seed = {"seed", "--db", db};
    for (const char* t : {"journal", "format"}) seed.push_back(std::string(LUMORA_GLOBAL_DB_DIR "/seed/") + t + ".tsv");
    EXPECT_EQ(tools::RunLumoraAdmin(seed, out, err), 0) << err.str();
  }
  ~GlobalDatabase() { molvex::Sessions().DeactivateAll(); }
};

TEST(SubStylePropagation, OkOverTheShippedStylesInAGlobalDatabase) {
  GlobalDatabase g;
  std::vector<FormatRow> before, vancouver;
  {
    TableFormatStore store(g.db);
    before = store.Rows("APA");
    vancouver = store.Rows("Vancouver");
    ASSERT_EQ(before.size(), 5u);
    SubStyleEditor editor(store, TemplateLabels({}, {}), SortFieldList{}, false);
    editor.Open("APA", "Book");
    editor.Form().rt = "op. cit.";
    editor.Form().bibSort = 3;
    editor.Form().SetUseNumber(true);
    const std::vector<RowWrite> writes = editor.OK();
    // The edited row, then per other row its Bib_sort, Cit_misc and the
    // numbering with the citation template.
    EXPECT_EQ(writes.size(), 1u + 4u * 3u);
  }
  TableFormatStore reopened(g.db);
  const FormatRow book = *reopened.Find("APA", "Book");
  EXPECT_EQ(book.Code(kCitMisc, "rt"), "op. cit.");
  for (std::size_t i = 0; i < before.size(); ++i) {
    const FormatRow row = *reopened.Find("APA", before[i][kRefType]);
    SCOPED_TRACE(row[kRefType]);
    EXPECT_EQ(row[kCitMisc], book[kCitMisc]);
    EXPECT_EQ(row[kBibSort], "fa");
    EXPECT_EQ(row[kCitNumber], "yes");
    EXPECT_EQ(row[kCitDetail], book[kCitDetail]);
    EXPECT_EQ(row[kBibDetail], before[i][kBibDetail]);
  }
  EXPECT_EQ(reopened.Rows("Vancouver"), vancouver);
}

}  // namespace
}  // namespace lumora::styles
