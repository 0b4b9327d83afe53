// The shipped sample database as make-install builds it into the build's
// tree, read from a copy of that tree:
// - its rows and rows marked deleted, table by table, and the hit counts of
//   its search words, against data/sample/expected.tsv;
// - every reference type the shipped RIS filter maps is used (the type
//   codes in the RIS files, the types in the database) and no reference
//   lacks its type number;
// - the smart collection's statement passes the statement guard and splits
//   into the pieces that folders combine;
// - every folder, note, task and category is what the record rules write:
//   posted again through them, each row is unchanged but for its stamps.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/categories/category_rules.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/datamodule/headless_data_module.h"
#include "app/core/folders/folder_statements.h"
#include "app/core/links/recycle_text.h"
#include "app/importexport/filter_source.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/sql/statement_guard.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "testing/install_tree.h"
#include "testing/temp_dir.h"
#include "tools/kx-tool/kx_tool.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;

const std::string kSampleSource = LUMORA_SAMPLE_SOURCE_DIR;
const std::string kRisFilter = LUMORA_RIS_FILTER_FILE;

// --- expected.tsv ------------------------------------------------------------------

struct TableCount {
  std::string table;
  long rows = 0;
  long deleted = -1;  // -1: the table has no Deleted field
};
struct SearchWord {
  std::string index;  // wb_sample or wn_sample
  std::string word;
  long hits = 0;
};
struct Expected {
  std::vector<TableCount> tables;
  std::vector<SearchWord> words;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, '\t')) parts.push_back(part);
  return parts;
}

Expected ReadExpected() {
  Expected e;
  std::ifstream in(kSampleSource + "/expected.tsv");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> p = SplitTabs(line);
    if (p.size() == 4 && p[0] == "table")
      e.tables.push_back({p[1], std::stol(p[2]), p[3] == "-" ? -1 : std::stol(p[3])});
    else if (p.size() == 4 && p[0] == "search")
      e.words.push_back({p[1], p[2], std::stol(p[3])});
    else
      ADD_FAILURE() << "expected.tsv:" << number << ": not a table or search line: " << line;
  }
  return e;
}

// --- Reading the sample ---------------------------------------------------------------

using Row = std::map<std::string, std::string>;

class SampleDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new lumora::testing::TempDir();
    tree_ = lumora::testing::CopyInstallTree(dir_->path() / "tree");
  }
  static void TearDownTestSuite() {
    molvex::Sessions().DeactivateAll();
    delete dir_;
    dir_ = nullptr;
  }

  static std::string SampleFolder() { return tree_ + "/Sample/"; }

  // The rows of a select, every value as its text.
  static std::vector<Row> Select(const std::string& sql) { return SelectIn(SampleFolder(), sql); }
  static std::vector<Row> SelectIn(const std::string& folder, const std::string& sql) {
    // Every time: the tools run in this process stop the sessions when
    // they end, which takes the password away.
    molvex::DefaultSession().AddPassword(lumora::testing::kInstallTreePassword);
    molvex::TMolvexQuery q;
    q.SetDatabaseName(folder);
    q.SetSQLText(sql);
    q.Open();
    std::vector<Row> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      Row row;
      for (int i = 1; i <= q.FieldCount(); ++i) row[q.FieldByNumber(i)->FieldName()] = q.FieldByNumber(i)->AsString();
      rows.push_back(std::move(row));
    }
    q.Close();
    return rows;
  }
  static long Count(const std::string& sql) { return CountIn(SampleFolder(), sql); }
  static long CountIn(const std::string& folder, const std::string& sql) {
    return std::stol(SelectIn(folder, sql).at(0).begin()->second);
  }

  static lumora::testing::TempDir* dir_;
  static std::string tree_;
};

lumora::testing::TempDir* SampleDatabase::dir_ = nullptr;
std::string SampleDatabase::tree_;

TEST_F(SampleDatabase, HoldsTheRowsOfTheExpectedFile) {
  const Expected e = ReadExpected();
  ASSERT_FALSE(e.tables.empty());
  for (const TableCount& t : e.tables) {
    SCOPED_TRACE(t.table);
    EXPECT_EQ(Count("select count(*) from \"" + t.table + "\""), t.rows);
    if (t.deleted >= 0)
      EXPECT_EQ(Count("select count(*) from \"" + t.table + "\" where Deleted = 'T'"), t.deleted);
  }
}

TEST_F(SampleDatabase, SearchWordsFindTheirRecords) {
  const Expected e = ReadExpected();
  ASSERT_FALSE(e.words.empty());
  for (const SearchWord& w : e.words) {
    SCOPED_TRACE(w.index + " " + w.word);
    const std::string table = w.index.rfind("wn_", 0) == 0 ? "note" : "bib";
    std::ostringstream out, err;
    std::istringstream in;
    const int code = tools::KxTool({"search", SampleFolder(), table, w.word, "--words", w.index, "--words-folder",
                                    tree_ + "/index"},
                                   in, out, err);
    ASSERT_EQ(code, 0) << err.str();
    std::smatch m;
    const std::string text = out.str();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("hits: ([0-9]+)"))) << text;
    EXPECT_EQ(std::stol(m[1]), w.hits) << text;
  }
}

// Every type code of the shipped RIS filter is in the sample's RIS files,
// every type it maps is a type of the sample's references, and every
// reference has the number of its type.
TEST_F(SampleDatabase, UsesEveryTypeOfTheRisFilter) {
  const importexport::FilterDef filter = importexport::LoadFilterSourceFile(kRisFilter);
  std::set<std::string> codes, types;
  for (const importexport::SubFilterDef& sub : filter.subFilters) {
    types.insert(sub.refType);
    const std::regex code("([A-Z][A-Z0-9]+)");
    for (std::sregex_iterator i(sub.refTypeTag.begin(), sub.refTypeTag.end(), code), end; i != end; ++i)
      if ((*i)[1] != "RE" && (*i)[1] != "OR") codes.insert((*i)[1]);
  }
  ASSERT_GE(codes.size(), types.size());

  std::set<std::string> used;
  for (const auto& file : fs::directory_iterator(kSampleSource + "/ris")) {
    std::ifstream in(file.path());
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("TY  - ", 0) == 0) used.insert(line.substr(6));
  }
  for (const std::string& c : codes) EXPECT_TRUE(used.count(c)) << "no reference of the type code " << c;

  std::set<std::string> stored;
  for (const Row& r : Select("select distinct Ref_type from bib")) stored.insert(r.at("Ref_type"));
  for (const std::string& t : types) EXPECT_TRUE(stored.count(t)) << "no reference of the type " << t;
  EXPECT_EQ(Count("select count(*) from bib where Ref_type_ID = -1 or Ref_type_ID is null"), 0);
}

TEST_F(SampleDatabase, SmartCollectionPassesTheStatementGuard) {
  const std::vector<Row> smart = Select("select Folder, Fld_sql from folder where Fld_search = 'T'");
  ASSERT_FALSE(smart.empty());
  for (const Row& r : smart) {
    SCOPED_TRACE(r.at("Folder"));
    EXPECT_TRUE(molvex::sql::IsSingleSelect(r.at("Fld_sql")));
    EXPECT_TRUE(core::SplitSmartCollection(r.at("Fld_sql")).has_value());
    EXPECT_FALSE(Select(r.at("Fld_sql")).empty());
  }
}

// The deleted task's recycle row reads back as the task's fields: every
// non-empty field of the row as it was before its delete mark, in order.
TEST_F(SampleDatabase, DeletedTaskHasItsRecycleCopy) {
  const std::vector<Row> rows = Select("select * from deleted where Rec_type = 'Task'");
  ASSERT_EQ(rows.size(), 1u);
  const Row& recycled = rows[0];
  const std::vector<Row> task = Select("select * from task where Task_ID = " + recycled.at("Rec_ID"));
  ASSERT_EQ(task.size(), 1u);
  EXPECT_EQ(task[0].at("Deleted"), "T");
  EXPECT_EQ(recycled.at("Rec_subject"), task[0].at("Task"));
  EXPECT_EQ(recycled.at("Rec_folder"), task[0].at("Folder"));
  EXPECT_EQ(recycled.at("Deleted_by"), "Sample");

  // The fields in table order, as the recycle store writes them.
  molvex::DefaultSession().AddPassword(lumora::testing::kInstallTreePassword);
  molvex::TMolvexQuery q;
  q.SetDatabaseName(SampleFolder());
  q.SetSQLText("select * from task where Task_ID = " + recycled.at("Rec_ID"));
  q.Open();
  std::vector<core::TRecDataEntry> want;
  for (int i = 1; i <= q.FieldCount(); ++i) {
    const TField* f = q.FieldByNumber(i);
    static const std::set<std::string> kWrittenByTheDelete = {"Deleted", "Modified_by", "Date_modified",
                                                              "Last_post"};
    if (!f->AsString().empty() && !kWrittenByTheDelete.count(f->FieldName()))
      want.push_back({f->FieldName(), f->AsString()});
  }
  q.Close();
  const std::vector<core::TRecDataEntry> have = core::ParseRecData(recycled.at("Rec_data"));
  ASSERT_EQ(have.size(), want.size()) << recycled.at("Rec_data");
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(have[i].Name, want[i].Name);
    EXPECT_EQ(have[i].Value, want[i].Value) << want[i].Name;
  }
  // Its links are in the recycle bin with it.
  EXPECT_EQ(Count("select count(*) from link_rec where Deleted = 'T'"),
            Count("select count(*) from link_rec where (Link_from = 'Task' and Link_from_ID = " + recycled.at("Rec_ID") +
                  ") or (Link_to = 'Task' and Link_to_ID = " + recycled.at("Rec_ID") + ")"));
}

// --- Posted again through the record rules ---------------------------------------------

// The fields a post writes whatever the row holds: the stamps.
const std::set<std::string> kStamps = {"Date_modified", "Modified_by", "Last_post"};

struct Table {
  const char* name;
  const char* key;
};

std::string RowDifferences(const std::string& table, const Row& before, const Row& after) {
  std::string out;
  for (const auto& [field, value] : before) {
    if (kStamps.count(field)) continue;
    // A completed task is completed again today: the date is the post's.
    if (table == "task" && field == "Date_completed" && before.at("Complete") == "Y") {
      if (after.at(field).empty()) out += " Date_completed cleared;";
      continue;
    }
    if (after.at(field) != value) out += " " + field + ": \"" + value + "\" became \"" + after.at(field) + "\";";
  }
  return out;
}

TEST_F(SampleDatabase, RecordsPostedAgainThroughTheRulesAreUnchanged) {
  // A copy of its own: the posts change stamps.
  lumora::testing::TempDir own;
  const std::string tree = lumora::testing::CopyInstallTree(own.path() / "tree");
  const std::string marker = fs::path(tree + "/Sample/sample.lsl").lexically_normal().string();
  const Table tables[] = {{"folder", "Folder_ID"}, {"note", "Note_ID"}, {"task", "Task_ID"},
                          {"category", "Category_ID"}};
  const std::string sample = tree + "/Sample/";
  const auto read = [&](const Table& t) {
    std::map<std::string, Row> rows;
    for (Row& row : SelectIn(sample, std::string("select * from ") + t.name)) rows[row.at(t.key)] = std::move(row);
    return rows;
  };
  // The lookup rows the rebuild made are the ones the posts keep.
  const auto lookups = [&] {
    std::vector<Row> rows = SelectIn(sample, "select * from kw_n");
    for (Row& r : SelectIn(sample, "select * from cat_x")) rows.push_back(std::move(r));
    return rows;
  };
  std::map<std::string, std::map<std::string, Row>> before;
  for (const Table& t : tables) before[t.name] = read(t);
  const std::vector<Row> lookupsBefore = lookups();

  {
    core::HeadlessDataModule host(tree, lumora::testing::kInstallTreePassword);
    host.Open(marker);
    core::TDataModule1& m = host.Module();
    core::CategoryRules categories(m, host.Rules(), host.Lookups());
    categories.Bind();
    const std::size_t promptsBefore = host.Prompts().size();
    const auto postAll = [](TDataSet* d, const std::string& what) {
      SCOPED_TRACE(what);
      int posted = 0;
      for (d->First(); !d->Eof(); d->Next()) {
        d->Edit();
        d->Post();
        ++posted;
      }
      return posted;
    };
    // Notes, tasks and categories first: the folder list's current row
    // then stays a plain folder, so no collection rule runs.
    if (!m.Table_note_main->Active()) m.Table_note_main->Open();
    EXPECT_EQ(postAll(m.Table_note_main, "note"), static_cast<int>(before["note"].size()));
    m.Query_task->Close();
    m.Query_task->SetSQLText("select * from task");
    m.Query_task->Open();
    EXPECT_EQ(postAll(m.Query_task, "task"), static_cast<int>(before["task"].size()));
    m.Query_cat->Close();
    m.Query_cat->SetSQLText("select * from category");
    m.Query_cat->Open();
    EXPECT_EQ(postAll(m.Query_cat, "category"), static_cast<int>(before["category"].size()));
    m.Query_folder->Close();
    m.Query_folder->SetSQLText("select * from folder");
    m.Query_folder->Open();
    EXPECT_EQ(postAll(m.Query_folder, "folder"), static_cast<int>(before["folder"].size()));
    // Nothing was asked: no name clashed, no collection rule ran.
    EXPECT_EQ(host.Prompts().size(), promptsBefore);
  }

  for (const Table& t : tables) {
    const std::map<std::string, Row> after = read(t);
    ASSERT_EQ(after.size(), before[t.name].size()) << t.name;
    for (const auto& [key, row] : before[t.name]) {
      ASSERT_TRUE(after.count(key)) << t.name << " " << key;
      EXPECT_EQ(RowDifferences(t.name, row, after.at(key)), "") << t.name << " " << t.key << " " << key;
    }
  }
  EXPECT_EQ(lookups(), lookupsBefore);
}

}  // namespace
}  // namespace lumora
