/*
 * Tests Locate and Lookup of TMolvexTable on a books table. SetUp creates the table through an
 * exclusive engine cursor, with a primary index on ID and a case-sensitive secondary index
 * ByAuthors, then appends six rows through the dataset. Each case checks both the result and where
 * the current record ends. A successful Locate lands on the first match in the order of the path
 * it took, and a failed one leaves the record where it was. Lookup leaves the current record in
 * place in every case shown.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "engine/components/tests/dataset_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"

namespace molvex {
namespace {

using lumora::Variant;
using lumora::testing::MakeField;
using lumora::testing::MakeIndexDesc;
using testing::DatabaseErrorText;

// books: ID integer (primary), Authors string 30 (index "ByAuthors", case
// sensitive), Year small integer, Added date, Abstract memo.
struct LocateTest : testing::DataSetTest {
  void SetUp() override {
    testing::DataSetTest::SetUp();
    // The table is defined through a raw TDataCursor on the database opened in the default
    // session, and that database is closed again before the TMolvexTable opens its own.
    TMolvexDatabase* database = DefaultSession().OpenDatabase(DatabaseName());
    TDataCursor cursor(database->EngineDatabase());
    cursor.SetTableName("books");
    cursor.SetInMemory(InMemory());
    cursor.SetExclusive(true);
    TTableDefinition definition;
    definition.Fields = {MakeField(1, "ID", dtInteger), MakeField(2, "Authors", dtString, 30),
                         MakeField(3, "Year", dtSmallInt), MakeField(4, "Added", dtDate),
                         MakeField(5, "Abstract", dtBlob, 0, stMemo)};
    definition.PrimaryIndex = MakeIndexDesc(definition.Fields, "", {1}, true);
    definition.SecondaryIndexes.push_back(MakeIndexDesc(definition.Fields, "ByAuthors", {2}, false));
    cursor.CreateTable(definition);
    DefaultSession().CloseDatabase(database);

    table = std::make_unique<TMolvexTable>();
    table->SetDatabaseName(DatabaseName());
    table->SetTableName("books");
    table->Open();
    struct Row {
      int id;
      const char* authors;
      int year;
    };
    // Row 6 has no author, so Authors stays null and its Abstract reads "About nobody". Added is
    // 730000 + id, which is why a Locate on 730004 finds ID 4.
    for (const Row& row : std::vector<Row>{{1, "Jones", 2001},
                                           {2, "Smith", 1999},
                                           {3, "Adams", 2005},
                                           {4, "smithson", 2003},
                                           {5, "Smirnov", 2002},
                                           {6, nullptr, 2000}}) {
      table->Append();
      table->FieldByName("ID")->SetAsInteger(row.id);
      if (row.authors) table->FieldByName("Authors")->SetAsString(row.authors);
      table->FieldByName("Year")->SetAsInteger(row.year);
      table->FieldByName("Added")->SetAsDateTime(lumora::DateTimeFromParts(730000 + row.id, 0));
      table->FieldByName("Abstract")->SetAsString(std::string("About ") + (row.authors ? row.authors : "nobody"));
      table->Post();
    }
    table->First();
  }
  void TearDown() override {
    table.reset();
    testing::DataSetTest::TearDown();
  }
  int Id() { return table->FieldByName("ID")->AsInteger(); }

  std::unique_ptr<TMolvexTable> table;
};

// Each case sets the index, moves to Last and remembers that ID, so a failed Locate must leave the
// dataset on the last record of that order.
TEST_P(LocateTest, FindsTheFirstRecordInTheOrderOfThePathTaken) {
  const unsigned partial = lumora::loPartialKey;
  const unsigned noCase = lumora::loCaseInsensitive;
  struct Case {
    const char* index;  // IndexName of the table
    const char* fields;
    Variant values;
    unsigned options;
    int id;  // 0: not found
  };
  // For example, in ByAuthors order Smirnov (5) precedes Smith (2), so a partial "Smi" finds 5. In
  // ID order a case-insensitive "smi" meets Smith (2) first.
  const Case cases[] = {
      // The own index on Authors: the first in Authors order.
      {"ByAuthors", "Authors", Variant("Smi"), partial, 5},
      {"ByAuthors", "Authors", Variant("Smith"), 0, 2},
      {"ByAuthors", "Authors", Variant("Smi"), 0, 0},
      // Through an index the asterisk is part of the prefix.
      {"ByAuthors", "Authors", Variant("Smi*"), partial, 0},
      // The lookup cursor on ByAuthors: the first in its order.
      {"", "Authors", Variant("Smi"), partial, 5},
      // No index folds case: the expression, in the current (ID) order.
      {"", "Authors", Variant("smi"), partial | noCase, 2},
      {"", "Authors", Variant("Smi*"), partial | noCase, 2},
      {"ByAuthors", "Authors", Variant("SMITHSON"), noCase, 4},
      {"", "Authors", Variant("SMITH"), noCase, 2},
      // Several fields, typed constants, nulls and memos.
      {"", "Authors;Year", Variant(std::vector<Variant>{Variant("smi"), Variant(2003)}), partial | noCase, 4},
      {"", "Authors;Year", Variant(std::vector<Variant>{Variant("Smith"), Variant(2003)}), 0, 0},
      {"", "Year", Variant(2005), 0, 3},
      {"", "Year", Variant(std::vector<Variant>{Variant(2002)}), 0, 5},
      {"", "Added", Variant::FromDateTime(lumora::DateTimeFromParts(730004, 0)), 0, 4},
      {"", "Authors", Variant(), 0, 6},
      {"", "Authors", Variant(""), 0, 6},
      {"", "Abstract", Variant("About Adams"), 0, 3},
      {"", "Abstract", Variant("about sm"), partial | noCase, 2},
  };
  for (const Case& c : cases) {
    // Arrays and nulls print as "[..]" because AsString is called only on scalar values.
    SCOPED_TRACE(std::string(c.index) + " " + c.fields + " " + (c.values.IsArray() || c.values.IsNull() ? "[..]" : c.values.AsString()));
    table->SetIndexName(c.index);
    table->Last();
    const int before = Id();
    EXPECT_EQ(table->Locate(c.fields, c.values, c.options), c.id != 0);
    EXPECT_EQ(Id(), c.id != 0 ? c.id : before);
  }
}

TEST_P(LocateTest, FollowsOntoTheRecordFoundByTheLookupCursorAndKeepsItsOrder) {
  // Without an IndexName, this Locate goes through a lookup cursor, yet the dataset keeps moving
  // in its own ID order afterwards.
  ASSERT_TRUE(table->Locate("Authors", Variant("Adams"), 0));
  EXPECT_EQ(Id(), 3);
  table->Next();
  EXPECT_EQ(Id(), 4);  // the dataset's own (ID) order goes on
  table->Prior();
  table->Prior();
  EXPECT_EQ(Id(), 2);
}

TEST_P(LocateTest, SearchesOnlyTheVisibleRecords) {
  table->SetFilter("Year >= 2002");
  table->SetFilteredValue(true);
  // Only years from 2002 on are visible, which are IDs 3, 4 and 5. So Smith, from 1999, is not
  // found, and a partial "SMI" finds smithson (4) before Smirnov (5).
  EXPECT_FALSE(table->Locate("Authors", Variant("SMITH"), lumora::loCaseInsensitive));
  EXPECT_TRUE(table->Locate("Authors", Variant("SMI"), lumora::loCaseInsensitive | lumora::loPartialKey));
  EXPECT_EQ(Id(), 4);
  // The search's filter is gone again.
  table->SetFilteredValue(false);
  EXPECT_EQ(table->RecordCount(), 6);
  EXPECT_EQ(table->Cursor()->Filters.size(), 1u);
}

TEST_P(LocateTest, LookupLeavesTheCurrentRecord) {
  table->Locate("ID", Variant(1), 0);
  // The single result field comes back as a scalar, and the current record stays on ID 1.
  EXPECT_EQ(table->Lookup("Authors", Variant("Adams"), "Year").AsInteger(), 2005);
  EXPECT_EQ(Id(), 1);
  // With two result fields the Variant is an array, in the order the fields are listed.
  const Variant both = table->Lookup("Year", Variant(1999), "ID;Authors");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both[0].AsInteger(), 2);
  EXPECT_EQ(both[1].AsString(), "Smith");
  EXPECT_EQ(table->Lookup("Year", Variant(2005), "Abstract").AsString(), "About Adams");
  // No match gives a null Variant rather than an error.
  EXPECT_TRUE(table->Lookup("Authors", Variant("Nobody"), "Year").IsNull());
  EXPECT_EQ(Id(), 1);
  table->Next();
  // Next reaching ID 2 shows that the dataset's position really stayed on ID 1.
  EXPECT_EQ(Id(), 2);
}

TEST_P(LocateTest, UnknownKeyFieldsAreRefused) {
  table->Locate("ID", Variant(2), 0);
  // An unknown name fails the same way whether it is the key field, the second of several key
  // fields or a result field. The dataset stays in browse on ID 2.
  EXPECT_EQ(DatabaseErrorText([&] { table->Locate("X", Variant(1), 0); }), "Field 'X' not found");
  EXPECT_EQ(DatabaseErrorText([&] { table->Lookup("Authors;X", Variant(1), "ID"); }), "Field 'X' not found");
  EXPECT_EQ(DatabaseErrorText([&] { table->Lookup("Authors", Variant("Adams"), "X"); }), "Field 'X' not found");
  EXPECT_EQ(table->State(), lumora::TDataSetState::dsBrowse);
  EXPECT_EQ(Id(), 2);
}

// false runs the case on the directory and true on "Memory".
INSTANTIATE_TEST_SUITE_P(Stores, LocateTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace
}  // namespace molvex
