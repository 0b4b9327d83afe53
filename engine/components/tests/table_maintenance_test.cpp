/*
 * Exercises the maintenance operations of TMolvexTable: creating tables from definitions or
 * persistent fields, locking, emptying, adding and deleting indexes, verify, repair, optimize,
 * copying, and the restructure definition lists. Each test runs twice through the parameterized
 * suite, once per store kind. TCountingTable counts the engine cursors the table asks for, so a
 * test can show that a refused call never reached the engine. EngineCode turns an engine exception
 * into its code. CreateBooks builds the shared "books" fixture and returns it closed, because
 * several operations refuse an open table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_table.h"
#include "engine/components/tests/dataset_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/index_header.h"
#include "engine/support/engine_error.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_types.h"
#include "testing/temp_dir.h"

namespace molvex {
namespace {

using lumora::TFieldType;
using lumora::Variant;
using testing::DatabaseErrorText;

// Counts the cursors the table makes for its operations.
class TCountingTable : public TMolvexTable {
 public:
  // Raised once per NewCursor call; tests read it before and after a call to see whether any
  // cursor was made.
  int Cursors = 0;

 protected:
  // Counts and then forwards to the base class, so the table behaves exactly as a plain
  // TMolvexTable does.
  std::unique_ptr<TDataCursor> NewCursor(bool open, bool exclusive) override {
    ++Cursors;
    return TMolvexTable::NewCursor(open, exclusive);
  }
};

// The engine error code action raised; 0 for none.
int EngineCode(const std::function<void()>& action) {
  // Only EMolvexEngineError is caught; any other exception propagates. A call that returns
  // normally yields 0, which fails any expectation of a specific code.
  try {
    action();
  } catch (const EMolvexEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

struct MaintenanceTest : testing::DataSetTest {
  // Only names the database and the table; nothing is created or opened.
  std::unique_ptr<TCountingTable> NewTable(const std::string& name = "books") {
    auto table = std::make_unique<TCountingTable>();
    table->SetDatabaseName(DatabaseName());
    table->SetTableName(name);
    return table;
  }
  // books: ID integer (required), Authors string 30, Year small integer,
  // Notes memo; "ByAuthors" first, the primary index on ID second.
  std::unique_ptr<TCountingTable> CreateBooks(int records) {
    auto table = NewTable();
    table->FieldDefs().Add("ID", TFieldType::ftInteger, 0, true);
    table->FieldDefs().Add("Authors", TFieldType::ftString, 30);
    table->FieldDefs().Add("Year", TFieldType::ftSmallint);
    table->FieldDefs().Add("Notes", TFieldType::ftMemo);
    // ByAuthors is added before the primary index, so the first test can check that the stored
    // table puts the primary definition at index zero anyway.
    table->IndexDefs().Add("ByAuthors", "Authors", lumora::ixCaseInsensitive);
    table->IndexDefs().Add("", "ID", lumora::ixPrimary | lumora::ixUnique);
    table->CreateTable();
    table->Open();
    for (int n = 1; n <= records; ++n) {
      table->Append();
      table->FieldByName("ID")->SetAsInteger(n);
      // ID n gets "Author (records - n)". With 20 records, ID 20 gets "Author 0", which sorts
      // first under ByAuthors; the optimize test relies on this.
      table->FieldByName("Authors")->SetAsString("Author " + std::to_string(records - n));
      // With 30 records, ID 30 has Year 2020, the highest, so the descending ByYear index starts
      // on ID 30.
      table->FieldByName("Year")->SetAsInteger(1990 + n);
      table->FieldByName("Notes")->SetAsString("Notes of " + std::to_string(n));
      table->Post();
    }
    // Closed on return, since verify, repair, optimize, delete and create all require a closed
    // table.
    table->Close();
    return table;
  }
  // Leaves the dataset at Eof. It takes a TDataSet so that plain TMolvexTable copies can be read
  // too.
  static std::vector<int> Ids(lumora::TDataSet& table) {
    std::vector<int> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldByName("ID")->AsInteger());
    return ids;
  }
};

TEST_P(MaintenanceTest, CreateTableMakesThePrimaryDefinitionIndexZero) {
  auto table = CreateBooks(3);
  // The definitions were put in the order the table was created in.
  ASSERT_EQ(table->IndexDefs().Count(), 2);
  EXPECT_EQ(table->IndexDefs()[0].Fields, "ID");
  // Clearing first and then calling UpdateIndexDefs rereads the definitions from the stored table,
  // so the checks below see the stored order rather than the order they were added in.
  table->IndexDefs().Clear();
  table->UpdateIndexDefs();
  ASSERT_EQ(table->IndexDefs().Count(), 2);
  EXPECT_NE(table->IndexDefs()[0].Options & lumora::ixPrimary, 0u);
  EXPECT_EQ(table->IndexDefs()[0].Fields, "ID");
  EXPECT_EQ(table->IndexDefs()[1].Name, "ByAuthors");
  EXPECT_NE(table->IndexDefs()[1].Options & lumora::ixCaseInsensitive, 0u);

  table->Open();
  EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3}));
  const lumora::TFieldDefs& defs = table->FieldDefs();
  ASSERT_EQ(defs.Count(), 4);
  EXPECT_EQ(defs[1].DataType, TFieldType::ftString);
  EXPECT_EQ(defs[1].Size, 30);
  EXPECT_TRUE(defs[0].Required);
  EXPECT_EQ(defs[3].DataType, TFieldType::ftMemo);
  TIndexDesc text;
  // The system text slot has a descriptor even though no text index was defined; it has zero
  // fields, which is why TextIndexFields is empty.
  table->Cursor()->GetIndexDescriptor(kSysTextSlot, text);
  EXPECT_EQ(text.Name(), kSysTextName);
  EXPECT_EQ(text.Compression(), kSysTextCompression);
  EXPECT_EQ(text.FieldCount(), 0);
  EXPECT_EQ(table->TextIndexFields(), "");

  // An existing table is refused.
  table->Close();
  // After the refusal, the execute flag is clear and the table holds no database.
  EXPECT_EQ(EngineCode([&] { table->CreateTable(); }), MOLVEX_TABLEEXISTS);
  EXPECT_FALSE(table->DBFlag(dbfExecute));
  EXPECT_EQ(table->Database(), nullptr);
}

TEST_P(MaintenanceTest, CreateTableFromPersistentDataFieldsInPhysicalOrder) {
  auto table = NewTable("loose");
  for (const char* name : {"Code", "Name"}) {
    // The cast gives both branches of the conditional the common type TField*.
    lumora::TField* field = name[0] == 'C' ? static_cast<lumora::TField*>(new lumora::TIntegerField(table.get()))
                                           : new lumora::TStringField(table.get());
    field->SetFieldName(name);
    if (name[0] == 'N') field->SetSize(20);
    field->SetDataSet(table.get());
  }
  auto* calculated = new lumora::TStringField(table.get());
  calculated->SetFieldName("Shown");
  calculated->SetFieldKind(lumora::TFieldKind::fkCalculated);
  // Calculated and lookup fields are not data fields, so only Code and Name become stored columns,
  // as the count of 2 below shows.
  calculated->SetDataSet(table.get());
  auto* looked = new lumora::TStringField(table.get());
  looked->SetFieldName("Looked");
  looked->SetFieldKind(lumora::TFieldKind::fkLookup);
  looked->SetDataSet(table.get());
  // FieldDefs is empty, so the column definitions come from the persistent fields.
  table->CreateTable();

  // A fresh table reads its definitions back from what was stored.
  auto plain = NewTable("loose");
  plain->Open();
  ASSERT_EQ(plain->FieldDefs().Count(), 2);
  EXPECT_EQ(plain->FieldDefs()[0].Name, "Code");
  EXPECT_EQ(plain->FieldDefs()[1].Size, 20);
  // With no index definitions the table reads in physical order, so records come back as appended:
  // 3, 1, 2 rather than sorted.
  EXPECT_TRUE(plain->Cursor()->IsPhysicalOrder());
  for (int code : {3, 1, 2}) {
    plain->Append();
    plain->FieldByName("Code")->SetAsInteger(code);
    plain->Post();
  }
  std::vector<int> codes;
  for (plain->First(); !plain->Eof(); plain->Next()) codes.push_back(plain->FieldByName("Code")->AsInteger());
  EXPECT_EQ(codes, (std::vector<int>{3, 1, 2}));
}

TEST_P(MaintenanceTest, CreateTableLimits) {
  // An index over 17 fields is made over the first 16.
  auto wide = NewTable("wide");
  std::string names;
  for (int i = 1; i <= 17; ++i) {
    wide->FieldDefs().Add("F" + std::to_string(i), TFieldType::ftInteger);
    // Builds "F1;F2;...;F17", one name more than an index keeps.
    names += (i > 1 ? ";F" : "F") + std::to_string(i);
  }
  wide->IndexDefs().Add("All", names, 0);
  wide->CreateTable();
  wide->IndexDefs().Clear();
  // Marking the list as not updated makes UpdateIndexDefs reread it from the table.
  wide->IndexDefs().SetUpdated(false);
  wide->UpdateIndexDefs();
  ASSERT_EQ(wide->IndexDefs().Count(), 1);
  // Only 16 fields remain, and F16 is the last one: the seventeenth is dropped.
  EXPECT_EQ(lumora::SplitFieldNames(wide->IndexDefs()[0].Fields).size(), 16u);
  EXPECT_EQ(lumora::SplitFieldNames(wide->IndexDefs()[0].Fields).back(), "F16");

  // 1,025 definitions: 9492, nothing made.
  auto many = NewTable("many");
  for (int i = 1; i <= 1025; ++i) many->FieldDefs().Add("F" + std::to_string(i), TFieldType::ftSmallint);
  EXPECT_EQ(EngineCode([&] { many->CreateTable(); }), MOLVEX_FLDLIMIT);
  // A refused create leaves no table behind.
  EXPECT_FALSE(many->Exists());

  // An index over a field that has no definition.
  auto unknown = NewTable("unknown");
  unknown->FieldDefs().Add("A", TFieldType::ftInteger);
  unknown->IndexDefs().Add("ByX", "X", 0);
  // The unknown field is reported by name, and again nothing is created.
  EXPECT_EQ(DatabaseErrorText([&] { unknown->CreateTable(); }), "Field 'X' not found");
  EXPECT_FALSE(unknown->Exists());
}

TEST_P(MaintenanceTest, OpenAndClosedChecksComeBeforeTheEngine) {
  auto table = CreateBooks(2);
  // Locking needs an open table.
  EXPECT_EQ(DatabaseErrorText([&] { table->LockTable(); }), lumora::SDataSetClosed);
  EXPECT_EQ(DatabaseErrorText([&] { table->UnlockTable(); }), lumora::SDataSetClosed);
  table->Open();
  // The count after Open is the baseline: each refusal below must leave it unchanged.
  const int cursors = table->Cursors;
  EXPECT_EQ(DatabaseErrorText([&] { table->VerifyTable(); }), lumora::SDataSetOpen);
  EXPECT_EQ(DatabaseErrorText([&] { table->RepairTable(false); }), lumora::SDataSetOpen);
  EXPECT_EQ(DatabaseErrorText([&] { table->OptimizeTable("", false); }), lumora::SDataSetOpen);
  EXPECT_EQ(DatabaseErrorText([&] { table->DeleteTable(); }), lumora::SDataSetOpen);
  // Unchanged, so the open-table checks ran before any engine cursor was made.
  EXPECT_EQ(table->Cursors, cursors);
  EXPECT_FALSE(table->DBFlag(dbfExecute));

  // Lock and unlock succeed once the table is open; delete succeeds once it is closed.
  table->LockTable();
  table->UnlockTable();
  table->Close();
  table->DeleteTable();
  EXPECT_FALSE(table->Exists());
}

TEST_P(MaintenanceTest, EmptyTableOnAnOpenTableLeavesItOpenAndEmpty) {
  auto table = CreateBooks(4);
  table->SetExclusive(true);
  table->Open();
  // The cursor is moved off the first record so the checks below show that emptying resets the
  // position to Bof and Eof together.
  table->Last();
  table->EmptyTable();
  EXPECT_TRUE(table->Active());
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->Bof() && table->Eof());
  EXPECT_EQ(table->RecordCount(), 0);
  // The emptied table stays open and usable: one append gives exactly ID 9.
  table->Append();
  table->FieldByName("ID")->SetAsInteger(9);
  table->Post();
  EXPECT_EQ(Ids(*table), (std::vector<int>{9}));
  table->Close();
  // Closed: a temporary exclusive cursor.
  table->EmptyTable();
  table->Open();
  EXPECT_EQ(table->RecordCount(), 0);
}

TEST_P(MaintenanceTest, IndexesAddedAndDeletedWithProgress) {
  auto table = CreateBooks(30);
  std::vector<int> percents;
  // The handler checks that the table itself is passed as the sender.
  table->OnIndexProgress = [&](lumora::TObject* sender, int percent) {
    EXPECT_EQ(sender, table.get());
    percents.push_back(percent);
  };
  table->AddIndex("ByYear", "Year", lumora::ixDescending);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // The reported percentages never decrease and end at 100.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

  // Through the open table's own cursor, which stays on its index.
  table->SetExclusive(true);
  // ByYear is descending, so the opened table starts on ID 30, whose Year is 2020.
  table->SetIndexName("ByYear");
  table->Open();
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 30);
  percents.clear();
  // With the handler removed, an index built through the open cursor reports nothing.
  table->OnIndexProgress = nullptr;
  // Adding the index leaves the current index as ByYear, and the position is still ID 30 after
  // First.
  table->AddIndex("ByNotes", "Authors;Year", lumora::ixUnique);
  EXPECT_TRUE(percents.empty());
  EXPECT_EQ(table->IndexName(), "ByYear");
  table->First();
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 30);
  EXPECT_FALSE(table->IndexDefs().Updated());  // stale after the add
  table->UpdateIndexDefs();
  // 4 definitions: ByAuthors, the primary index, ByYear and ByNotes.
  EXPECT_EQ(table->IndexDefs().Count(), 4);

  // Deleting another index keeps the order; deleting the current one goes
  // back to the primary order.
  table->Next();
  // The table is now on ID 29; deleting a different index leaves it there.
  table->DeleteIndex("ByNotes");
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 29);
  EXPECT_EQ(table->IndexName(), "ByYear");
  // Deleting the current index switches to the primary order and moves to its first record, ID 1.
  table->DeleteIndex("ByYear");
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(Ids(*table).size(), 30u);
  table->Close();
  table->DeleteIndex("ByAuthors");
  table->UpdateIndexDefs();
  // Only the primary index is left after ByAuthors is deleted from the closed table.
  EXPECT_EQ(table->IndexDefs().Count(), 1);
}

TEST_P(MaintenanceTest, VerifyRepairAndOptimizeReportThroughTheirEvents) {
  auto table = CreateBooks(20);
  std::vector<std::string> log;
  std::vector<int> steps;
  table->OnRepairLog = [&](lumora::TObject*, const std::string& message) { log.push_back(message); };
  table->OnRepairProgress = [&](lumora::TObject*, const std::string&, int percent) { steps.push_back(percent); };
  // Repair reports through both its log event and its progress event.
  EXPECT_TRUE(table->RepairTable(false));
  EXPECT_FALSE(log.empty());
  EXPECT_FALSE(steps.empty());

  std::vector<std::string> verifyLog;
  table->OnVerifyLog = [&](lumora::TObject*, const std::string& message) { verifyLog.push_back(message); };
  log.clear();
  // Verify logs through OnVerifyLog only; the repair log stays empty.
  EXPECT_TRUE(table->VerifyTable());
  EXPECT_FALSE(verifyLog.empty());
  EXPECT_TRUE(log.empty());

  std::vector<int> percents;
  table->OnOptimizeProgress = [&](lumora::TObject*, int percent) { percents.push_back(percent); };
  // Rewrites the file in ByAuthors order. With true as the second argument, a directory store also
  // leaves books.DBK behind.
  table->OptimizeTable("ByAuthors", true);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  if (!InMemory()) EXPECT_TRUE(std::filesystem::exists(Dir->path() / "books.DBK"));
  table->Open();
  // Rewritten in the order of ByAuthors: "Author 0" (ID 20) is the first
  // record of the file.
  EXPECT_EQ(table->RecordCount(), 20);
  ASSERT_TRUE(table->Locate("ID", Variant(20), 0));
  // ID 20 is the first physical record because it carries "Author 0".
  EXPECT_EQ(table->Cursor()->GetCurrentRecordNumber(), 1);
}

TEST_P(MaintenanceTest, CopyTableIntoAnotherDirectoryDatabase) {
  auto table = CreateBooks(5);
  lumora::testing::TempDir other;
  std::vector<int> percents;
  table->OnCopyProgress = [&](lumora::TObject*, int percent) { percents.push_back(percent); };
  // The closed table is copied with all records and both indexes, as checked below.
  table->CopyTable(other.path().string(), "copied");
  EXPECT_FALSE(percents.empty());
  // And from the open table, the records it shows.
  table->Open();
  // Year > 1993 keeps IDs 4 and 5, whose years are 1994 and 1995.
  table->SetFilter("Year > 1993");
  table->SetFilteredValue(true);
  // Copying from an open, filtered table writes only the records the filter shows.
  table->CopyTable(other.path().string(), "recent");

  auto copy = std::make_unique<TMolvexTable>();
  copy->SetDatabaseName(other.path().string());
  copy->SetTableName("copied");
  copy->Open();
  EXPECT_EQ(Ids(*copy), (std::vector<int>{1, 2, 3, 4, 5}));
  copy->First();
  EXPECT_EQ(copy->FieldByName("Notes")->AsString(), "Notes of 1");
  copy->UpdateIndexDefs();
  // Both index definitions travel with the copy.
  EXPECT_EQ(copy->IndexDefs().Count(), 2);
  copy->Close();
  copy->SetTableName("recent");
  copy->Open();
  EXPECT_EQ(Ids(*copy), (std::vector<int>{4, 5}));
  copy->Close();
}

TEST_P(MaintenanceTest, RestructureDefinitionsAreOwnedListsMarkedStale) {
  auto table = NewTable();
  // These lists belong to the table and are separate from FieldDefs and IndexDefs.
  TRestructureFieldDefs& fields = table->RestructureFieldDefs();
  fields.Add("Title", TFieldType::ftString, 40);
  fields.Add("Year", TFieldType::ftSmallint);
  // Find ignores case: "TITLE" and "year" both match.
  EXPECT_EQ(fields.Find("TITLE").Size, 40);
  // Field numbers follow the order of addition, so Year is 2.
  EXPECT_EQ(fields.Find("year").FieldNo, 2);
  EXPECT_EQ(DatabaseErrorText([&] { fields.Find("Nope"); }), "Field 'Nope' not found");
  table->RestructureIndexDefs().Add("ByTitle", "Title", lumora::ixUnique);
  fields.SetUpdated(true);
  table->RestructureIndexDefs().SetUpdated(true);
  // Changing the table name marks both lists stale but keeps their contents.
  table->SetTableName("other");
  EXPECT_FALSE(fields.Updated());
  EXPECT_FALSE(table->RestructureIndexDefs().Updated());
  // The two lists are independent: clearing the fields leaves the single index definition in
  // place.
  fields.Clear();
  EXPECT_EQ(fields.Count(), 0);
  EXPECT_EQ(table->RestructureIndexDefs().Count(), 1);
}

// The two boolean values run every test twice, with the names "Directory" and "Memory".
INSTANTIATE_TEST_SUITE_P(Stores, MaintenanceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace
}  // namespace molvex
