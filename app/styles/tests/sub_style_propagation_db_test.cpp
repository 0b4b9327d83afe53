// The sub-styles in the journal and format tables of a global database made
// from data/global-db (schema and shipped styles), through the FormatStore
// over the engine's tables that the data module's tables are bound to: OK
// of "Define Format", and the choices dialog adding and deleting rows.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/styles/format_store.h"
#include "app/styles/sub_style.h"
#include "app/styles/sub_style_editor.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"
#include "tools/lumora-admin/lumora_admin.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::styles {
namespace {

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

// The style tables of a global database, open, with their store.
struct StyleTables {
  explicit StyleTables(const std::string& db) {
    for (auto [table, name] : {std::pair{&journal, "journal"}, std::pair{&format, "format"}}) {
      table->SetDatabaseName(db);
      table->SetTableName(name);
    }
    store = std::make_unique<TableFormatStore>(journal, format);
  }
  ~StyleTables() {
    store.reset();
    journal.Close();
    format.Close();
  }
  molvex::TMolvexTable journal, format;
  std::unique_ptr<TableFormatStore> store;
  // Adds a style without sub-styles.
  void AddStyle(const std::string& name) {
    journal.Append();
    journal.FieldByName("Journal_abbr")->SetAsString(name);
    journal.Post();
  }
};

TEST(SubStylePropagation, OkOverTheShippedStylesInAGlobalDatabase) {
  GlobalDatabase g;
  std::vector<FormatRow> before, vancouver;
  {
    StyleTables tables(g.db);
    TableFormatStore& store = *tables.store;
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
  StyleTables tables(g.db);
  TableFormatStore& reopened = *tables.store;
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

TEST(SubStyleDefaults, ChoicesDialogAddsAndDeletesRowsOfTheFormatTable) {
  GlobalDatabase g;
  const std::vector<std::string> types = {"Book", "Book Section", "Generic", "Journal Article", "Thesis"};
  FormatRow one = defaultFirstSubStyle("One", "Journal Article");
  one[kCitNumber] = "no";
  one[kBibDetail] = "Title{ x }Title; ";
  one[kBibSequence] = "Title, ";
  {
    StyleTables tables(g.db);
    tables.AddStyle("One");
    tables.AddStyle("Empty");
    tables.store->Append(one);

    // Two types included at once both copy the style's one sub-style; the
    // format table stands on the last row added.
    DualList d(*tables.store, "One", types);
    d.SelectAvailable({"Book", "Thesis"});
    d.Include();
    EXPECT_EQ(tables.format.FieldByName("Ref_type")->AsString(), "Book");

    // A style without sub-styles gets the default row.
    DualList empty(*tables.store, "Empty", types);
    EXPECT_TRUE(empty.Included().empty());
    empty.SelectAvailable({"Thesis"});
    empty.Include();
    empty.SelectAvailable({"Generic"});
    empty.Include();

    // Moving a type back deletes its row at once: another table on the
    // database no longer finds it.
    empty.SelectIncluded({"Generic"});
    empty.Exclude();
    molvex::TMolvexTable other;
    other.SetDatabaseName(g.db);
    other.SetTableName("format");
    other.Open();
    EXPECT_FALSE(other.FindKey({Variant(std::string("Empty")), Variant(std::string("Generic"))}));
    EXPECT_TRUE(other.FindKey({Variant(std::string("Empty")), Variant(std::string("Thesis"))}));
    other.Close();
  }
  StyleTables tables(g.db);
  std::vector<FormatRow> expected;
  for (const char* type : {"Book", "Journal Article", "Thesis"}) {
    expected.push_back(one);
    expected.back()[kRefType] = type;
  }
  EXPECT_EQ(tables.store->Rows("One"), expected);
  EXPECT_EQ(tables.store->Rows("Empty"), std::vector<FormatRow>{defaultFirstSubStyle("Empty", "Thesis")});
  EXPECT_EQ(tables.store->Rows("APA").size(), 5u);
}

}  // namespace
}  // namespace lumora::styles
