/*
 * Tests the free functions that create, recreate, lock and wrap in transactions a dataset. They
 * run first on a molvex table in a temporary directory, then on an in-memory dataset, which only
 * the transaction call accepts. The fixture builds an unopened table named "words", and Define
 * gives it one string field under a primary unique index. TearDown deactivates every molvex
 * session after each test.
 */
#include "fulltext/links/table_adapters.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/kx_error.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace {

struct AdapterFixture : ::testing::Test {
  void TearDown() override { molvex::Sessions().DeactivateAll(); }
  std::unique_ptr<molvex::TMolvexTable> NewTable() {
    auto table = std::make_unique<molvex::TMolvexTable>();
    table->SetDatabaseName(dir.path().string());
    table->SetTableName("words");
    return table;
  }
  static void Define(molvex::TMolvexTable& table) {
    table.FieldDefs().Add("kxWord", TFieldType::ftString, 20);
    table.IndexDefs().Add("kxWord", "kxWord", lumora::ixPrimary | lumora::ixUnique);
  }
  static void AddWord(molvex::TMolvexTable& table, const char* word) {
    table.Append();
    table.FieldByName("kxWord")->SetAsString(word);
    table.Post();
  }
  testing::TempDir dir;
};

TEST_F(AdapterFixture, MolvexTablesAreRecreatedCreatedAndTransacted) {
  auto table = NewTable();
  Define(*table);
  // CreateTable needs the field and index definitions from Define; the table is opened only after
  // the exclusive flag is switched back off.
  CreateTable(*table);
  SetTableExclusive(*table, true);
  EXPECT_TRUE(table->Exclusive());
  SetTableExclusive(*table, false);
  table->Open();
  AddWord(*table, "kept");
  TableTransaction(*table, TkxTransaction::Start);
  AddWord(*table, "dropped");
  TableTransaction(*table, TkxTransaction::Rollback);
  TableTransaction(*table, TkxTransaction::Start);
  AddWord(*table, "committed");
  TableTransaction(*table, TkxTransaction::Commit);
  table->Refresh();
  // Two records remain: "kept", posted outside any transaction, and "committed"; the rolled-back
  // "dropped" is gone.
  EXPECT_EQ(table->RecordCount(), 2);

  table->SetIndexFieldNames("kxWord");
  // With delete set, RecreateTable closes and removes the table and clears its field defs, index
  // defs and index field names. The schema must therefore be defined again before CreateTable.
  RecreateTable(*table, true);
  EXPECT_FALSE(table->Active());
  EXPECT_FALSE(table->Exists());
  EXPECT_EQ(table->FieldDefs().Count(), 0);
  EXPECT_EQ(table->IndexDefs().Count(), 0);
  EXPECT_EQ(table->IndexFieldNames(), "");
  Define(*table);
  CreateTable(*table);
  table->Open();
  EXPECT_EQ(table->RecordCount(), 0);
  // Without deleting, an existing table stays.
  AddWord(*table, "stays");
  RecreateTable(*table, false);
  EXPECT_TRUE(table->Exists());
}

TEST_F(AdapterFixture, OtherDatasetsAreNotSupportedButTransactionsPass) {
  TMemDataSet memory;
  // The unary plus turns each captureless lambda into a plain function pointer, so the braced list
  // has a single element type.
  for (auto operation : {+[](TDataSet& d) { RecreateTable(d, true); }, +[](TDataSet& d) { CreateTable(d); },
                         +[](TDataSet& d) { SetTableExclusive(d, true); }}) {
    try {
      operation(memory);
      // Reached only if the operation returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const EKestrix& e) {
      EXPECT_EQ(e.Code(), kxeDataSetNotSupported);
    }
  }
  // Unlike the three calls above, transactions on a non-molvex dataset return without error.
  TableTransaction(memory, TkxTransaction::Start);
  TableTransaction(memory, TkxTransaction::Commit);
}

}  // namespace
}  // namespace lumora::fulltext
