/*
 * Runs the batch find-replace engine and the duplicate finder over TTableBatchRows bound to a real
 * table. SetUp creates a bib table in a temporary directory holding rows 12 and 13, whose titles
 * differ only in case, and opens it. TearDown closes the table and deactivates the sessions. Value
 * looks a row up by key and reads one field as text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/references/batch/duplicate_finder.h"
#include "app/references/batch/find_replace_engine.h"
#include "app/references/batch/table_batch_rows.h"
#include "app/references/tests/batch_fake_helpers.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

class TableBatchRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The absolute directory path, ending in a slash, is the database name for the table and for
    // every Exec query.
    name_ = std::filesystem::absolute(dir_.path()).string() + "/";
    Exec("CREATE TABLE bib (Ref_ID INTEGER, Title CHAR(250), Date_created CHAR(20), Modified_by CHAR(20), "
         "Ref_mark CHAR(1), Ref_doc MEMO, PRIMARY KEY (Ref_ID))");
    // Row 12 holds "12" in its title, date, user and RTF document, so the replace test can show
    // that only the title changes.
    Exec("INSERT INTO bib (Ref_ID, Title, Date_created, Modified_by, Ref_mark, Ref_doc) "
         "VALUES (12, '12 monkeys', '2012-12-12', 'u12', '', '{\\rtf1 \\fs12 x}')");
    Exec("INSERT INTO bib (Ref_ID, Title, Date_created, Modified_by, Ref_mark, Ref_doc) "
         "VALUES (13, '12 MONKEYS', '2013-01-01', 'u13', '', '')");
    table_.SetDatabaseName(name_);
    table_.SetTableName("bib");
    table_.Open();
  }
  void TearDown() override {
    table_.Close();
    molvex::Sessions().DeactivateAll();
  }
  void Exec(const std::string& statement) {
    molvex::TMolvexQuery query;
    query.SetDatabaseName(name_);
    query.SetSQLText(statement);
    query.ExecSQL();
  }
  std::string Value(long long id, const std::string& field) {
    EXPECT_TRUE(table_.FindKey({lumora::Variant(static_cast<std::int64_t>(id))}));
    return table_.FieldByName(field)->AsString();
  }

  lumora::testing::TempDir dir_;
  std::string name_;
  molvex::TMolvexTable table_;
};

// Row 404 does not exist, so one replacement is counted. The other fields of row 12 keep their
// "12", and the row can still be found by key afterwards.
TEST_F(TableBatchRowsTest, ReplaceAllOverAnyFieldChangesOnlyTheTitle) {
  TTableBatchRows rows(table_, {12, 404}, {});
  testing::TFakeFeedback feedback;
  FindReplaceEngine engine(rows, feedback, true);
  engine.FindText = "12";
  engine.ReplaceText = "99";
  EXPECT_EQ(engine.ReplaceAll(), 1);
  EXPECT_EQ(Value(12, "Title"), "99 monkeys");
  EXPECT_EQ(Value(12, "Date_created"), "2012-12-12");
  EXPECT_EQ(Value(12, "Modified_by"), "u12");
  EXPECT_EQ(Value(12, "Ref_doc"), "{\\rtf1 \\fs12 x}");
  EXPECT_TRUE(table_.FindKey({lumora::Variant(static_cast<std::int64_t>(12))}));
}

// With a yes prompter, row 12 gets Ref_mark "D" and row 13 stays blank. With a no prompter, row 12
// goes to the recycle callback, which here only records it, so the table still has two rows.
// Without a callback, the finder throws std::logic_error.
TEST_F(TableBatchRowsTest, DuplicatesAreMarkedAndDeletionNeedsTheRecycleStore) {
  {
    TTableBatchRows rows(table_, {12, 13}, {});
    testing::TFakeFeedback feedback;
    testing::TFakePrompter yes(true);
    EXPECT_EQ(FindDuplicates(rows, feedback, yes, {.Fields = {"Title"}}).Count, 1);
    EXPECT_EQ(Value(12, "Ref_mark"), "D");
    EXPECT_EQ(Value(13, "Ref_mark"), "");
  }
  std::vector<long long> recycled;
  TTableBatchRows rows(table_, {12, 13}, {}, [&](long long id) { recycled.push_back(id); });
  testing::TFakeFeedback feedback;
  testing::TFakePrompter no(false);
  EXPECT_EQ(FindDuplicates(rows, feedback, no, {.Fields = {"Title"}}).Count, 1);
  EXPECT_EQ(recycled, std::vector<long long>{12});
  EXPECT_EQ(table_.RecordCount(), 2);
  TTableBatchRows unbound(table_, {12, 13}, {});
  EXPECT_THROW(FindDuplicates(unbound, feedback, no, {.Fields = {"Title"}}), std::logic_error);
}

}  // namespace
}  // namespace lumora::references
