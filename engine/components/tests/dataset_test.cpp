/*
 * Tests the engine dataset components, and each parameterized case runs twice, on a directory
 * database and on "Memory", through the Stores instantiation at the end. A case usually creates
 * refs with CreateRefs, fills it with Fill, then drives a TTestTable from NewTable through
 * editing, navigation, BLOB reads, block reads, bookmarks and closing the database. Where locking
 * or visibility matters, a second TMolvexSession is given its own name so that NewTable with that
 * name opens a dataset of it on the same table. The FieldTypeMap case stands apart and checks the
 * engine-type mapping in both directions without any table.
 */
#include "engine/components/molvex_dataset.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/components/field_type_map.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/tests/dataset_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_types.h"
#include "platform/data/stream.h"
#include "testing/raised_code.h"

namespace molvex {
namespace {

using lumora::TFieldType;
using lumora::testing::RaisedCode;
using testing::DatabaseErrorText;
using testing::DataSetTest;
using testing::TTestTable;

// Each row pairs an engine type and subtype with the field type expected. Numeric subtypes 23, 25
// and 27 under dtBlob must stay plain ftBlob. The bare type codes 14, 16, 17, 24 and 200 must give
// ftUnknown, while 18 to 23 give the types listed. dtLongWord maps to ftInteger, not ftWord.
TEST(FieldTypeMap, EngineTypesMapAsTheTableSays) {
  struct Case {
    std::uint8_t type;
    std::uint8_t subType;
    TFieldType expected;
  };
  const Case cases[] = {
      {0, 0, TFieldType::ftUnknown},          {dtString, 0, TFieldType::ftString},
      {dtString, 31, TFieldType::ftFixedChar}, {dtDate, 0, TFieldType::ftDate},
      {dtBlob, 0, TFieldType::ftBlob},         {dtBlob, stMemo, TFieldType::ftMemo},
      {dtBlob, stFormattedMemo, TFieldType::ftFmtMemo}, {dtBlob, stGraphic, TFieldType::ftGraphic},
      {dtBlob, stTypedBinary, TFieldType::ftTypedBinary}, {dtBlob, 23, TFieldType::ftBlob},
      {dtBlob, 25, TFieldType::ftBlob},        {dtBlob, 27, TFieldType::ftBlob},
      {dtBoolean, 0, TFieldType::ftBoolean},   {dtSmallInt, 0, TFieldType::ftSmallint},
      {dtInteger, 0, TFieldType::ftInteger},   {dtInteger, stAutoInc, TFieldType::ftAutoInc},
      {dtFloat, 0, TFieldType::ftFloat},       {dtFloat, stMoney, TFieldType::ftCurrency},
      {dtBCD, 0, TFieldType::ftBCD},           {dtBytes, 0, TFieldType::ftBytes},
      {dtTime, 0, TFieldType::ftTime},         {dtTimestamp, 0, TFieldType::ftDateTime},
      {dtWord, 0, TFieldType::ftWord},         {dtLongWord, 0, TFieldType::ftInteger},
      {14, 0, TFieldType::ftUnknown},          {dtVarBytes, 0, TFieldType::ftVarBytes},
      {16, 0, TFieldType::ftUnknown},          {17, 0, TFieldType::ftUnknown},
      {18, 0, TFieldType::ftLargeint},         {19, 0, TFieldType::ftLargeint},
      {20, 0, TFieldType::ftADT},              {21, 0, TFieldType::ftArray},
      {22, 0, TFieldType::ftReference},        {23, 0, TFieldType::ftDataSet},
      {24, 0, TFieldType::ftUnknown},          {200, 0, TFieldType::ftUnknown},
  };
  for (const Case& c : cases) {
    // The codes are cast to int so the uint8_t values print as numbers rather than as characters
    // when a case fails.
    EXPECT_EQ(FieldTypeOfEngineType(c.type, c.subType), c.expected)
        << int(c.type) << "/" << int(c.subType);
  }
  // And back, for the types a table can be made of.
  const TFieldType roundTrip[] = {TFieldType::ftString, TFieldType::ftFixedChar, TFieldType::ftMemo,
                                  TFieldType::ftAutoInc, TFieldType::ftCurrency, TFieldType::ftBCD,
                                  TFieldType::ftDateTime, TFieldType::ftLargeint, TFieldType::ftGraphic};
  // Every type a table can be made of must survive the trip to an engine type and back unchanged.
  // ftVariant has no engine type and yields Type 0.
  for (TFieldType type : roundTrip) {
    TEngineFieldType engine = EngineTypeOfFieldType(type);
    EXPECT_EQ(FieldTypeOfEngineType(engine.Type, engine.SubType), type) << lumora::FieldTypeName(type);
  }
  EXPECT_EQ(EngineTypeOfFieldType(TFieldType::ftVariant).Type, 0);
}

TEST_P(DataSetTest, FieldDefinitionsSkipHiddenAndUnmappedColumnsAndRenameDuplicates) {
  CreateRefs();
  auto table = NewTable();
  // Adjust edits the view's descriptors before the dataset reads them: ID is hidden, Year is
  // renamed to a second Title, and Notes gets type 14.
  table->Adjust = [](std::vector<TFieldDesc>& descs) {
    descs[0].SetHidden(true);         // ID
    descs[2].SetFieldName("Title");   // Year, a second Title
    descs[3].SetDataType(14);         // Notes, an unmapped type
  };
  table->FieldDefs().Update();  // a closed dataset reads them through a cursor of its own
  // Of four columns only two remain, because hidden and unmapped columns are dropped. The repeated
  // name becomes "Title_1".
  ASSERT_EQ(table->FieldDefs().Count(), 2);
  EXPECT_EQ(table->FieldDefs()[0].Name, "Title");
  EXPECT_EQ(table->FieldDefs()[0].DataType, TFieldType::ftString);
  EXPECT_EQ(table->FieldDefs()[0].Size, 40);
  EXPECT_EQ(table->FieldDefs()[1].Name, "Title_1");
  EXPECT_EQ(table->FieldDefs()[1].DataType, TFieldType::ftSmallint);
  // FieldNo keeps the column's position among all descriptors, so Year, the third column, is 3
  // even though it is the second field definition.
  EXPECT_EQ(table->FieldDefs()[1].FieldNo, 3);
  EXPECT_FALSE(table->AnyDBFlag());  // the database was handed back
  // The database may already be gone or may still be registered, but no dataset may remain
  // attached to it.
  TMolvexDatabase* database = DefaultSession().FindDatabase(DatabaseName());
  EXPECT_TRUE(database == nullptr || database->DataSetCount() == 0);
}

TEST_P(DataSetTest, InsertPostEditCancelAndCloseInEditReleasesTheLock) {
  CreateRefs();
  Fill(3);
  auto table = NewTable();
  table->Open();
  EXPECT_EQ(table->RecordCount(), 3);
  // Writing a field in browse state raises a database error with this text instead of changing the
  // record.
  EXPECT_EQ(DatabaseErrorText([&] { table->FieldByName("Title")->SetAsString("x"); }),
            "Table is not in edit or insert mode.");
  table->Insert();
  table->FieldByName("ID")->SetAsInteger(10);
  table->FieldByName("Title")->SetAsString("Inserted");
  table->Post();
  EXPECT_EQ(table->RecordCount(), 4);
  table->Last();
  EXPECT_EQ(table->FieldByName("Title")->AsString(), "Inserted");

  table->First();
  table->Edit();
  table->FieldByName("Title")->SetAsString("Changed");
  // OldValue still holds the stored value while the field shows the edit; Cancel then puts the
  // stored value back.
  EXPECT_EQ(table->FieldByName("Title")->OldValue().AsString(), "Title 1");
  table->Cancel();
  EXPECT_EQ(table->FieldByName("Title")->AsString(), "Title 1");

  // A second session cannot lock the record while the first edits it, and
  // can once the first closed in edit state.
  TMolvexSession second;
  // The name lets NewTable("Second") attach its dataset to this session rather than to the default
  // one.
  second.SetSessionName("Second");
  auto other = NewTable("Second");
  other->Open();
  table->Edit();
  // While table holds the record in edit state, the other session's Edit fails with
  // MOLVEX_RECLOCKFAILED.
  EXPECT_EQ(RaisedCode([&] { other->Edit(); }), MOLVEX_RECLOCKFAILED);
  table->Close();
  // Closing table while still in edit state released its lock, so this Edit succeeds.
  other->Edit();
  other->FieldByName("Title")->SetAsString("By second");
  other->Post();
  other->Close();
  // Reopening shows the value the other session posted.
  table->Open();
  EXPECT_EQ(table->FieldByName("Title")->AsString(), "By second");
}

TEST_P(DataSetTest, NavigationRecordNumbersAndRefresh) {
  CreateRefs();
  Fill(8);
  auto table = NewTable();
  std::vector<std::string> events;
  table->BeforeScroll = [&](lumora::TDataSet* d) { events.push_back("before " + std::to_string(d->RecNo())); };
  table->AfterScroll = [&](lumora::TDataSet* d) { events.push_back("after " + std::to_string(d->RecNo())); };
  table->Open();
  int forward = 0;
  // Both loops count 8 visits. The backward loop ends with Bof set on record 1, which is where
  // SetRecNo starts from.
  for (table->First(); !table->Eof(); table->Next()) ++forward;
  EXPECT_EQ(forward, 8);
  int back = 0;
  for (table->Last(); !table->Bof(); table->Prior()) ++back;
  EXPECT_EQ(back, 8);
  events.clear();
  table->SetRecNo(5);
  EXPECT_EQ(table->RecNo(), 5);
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 5);
  // SetRecNo fires BeforeScroll once with the old number and AfterScroll once with the new one,
  // and nothing in between.
  EXPECT_EQ(events, (std::vector<std::string>{"before 1", "after 5"}));

  // A record appended through another session shows after Refresh.
  TMolvexSession second;
  second.SetSessionName("Appender");
  auto other = NewTable("Appender");
  other->Open();
  other->Append();
  other->FieldByName("ID")->SetAsInteger(99);
  other->Post();
  // Until Refresh, table does not see the record the Appender session posted. Afterwards it counts
  // 9, and ID 99 sorts last after IDs 1 to 8.
  table->Refresh();
  EXPECT_EQ(table->RecordCount(), 9);
  table->Last();
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 99);
}

// Builds size bytes of 'm', with a letter from 'a' to 'z' at every 97th position so that values of
// different lengths differ. For example, Memo(200) gets 'a' at 0, 't' at 97 (97 % 26 = 19) and 'm'
// at 194.
std::string Memo(int size) {
  std::string text(static_cast<std::size_t>(size), 'm');
  for (int i = 0; i < size; i += 97) text[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
  return text;
}

TEST_P(DataSetTest, BlobFieldDataReadsWholeAndRetriesOnceAfterAChange) {
  CreateRefs();
  Fill(2);
  const std::string big = Memo(100 * 1024);
  auto table = NewTable();
  table->Open();
  table->Edit();
  table->FieldByName("Notes")->SetAsString(big);
  table->Post();
  const int notes = table->FieldByName("Notes")->FieldNo();
  std::vector<std::uint8_t> bytes;
  // The call returns the value's length, 102400, but the buffer may be larger, so only the first
  // big.size() bytes are compared.
  ASSERT_EQ(table->GetBlobFieldData(notes, bytes), 100 * 1024);
  EXPECT_GE(bytes.size(), big.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(big.size())), big);

  // Another session rewrites the memo: the read refreshes and succeeds.
  TMolvexSession second;
  second.SetSessionName("Writer");
  auto other = NewTable("Writer");
  other->Open();
  other->Edit();
  other->FieldByName("Notes")->SetAsString("short now");
  other->Post();
  std::vector<std::uint8_t> again;
  // The result is 9, the length of "short now", not the 102400 read before.
  EXPECT_EQ(table->GetBlobFieldData(notes, again), 9);
  EXPECT_EQ(std::string(again.begin(), again.begin() + 9), "short now");

  // Another session deletes the record and its freed blocks go to a new
  // value: the read retries once, finds the record gone and fails naming
  // the field. (Freeing a block changes only its chain link, so a freed
  // value that no other value took yet still reads as it was.)
  other->Delete();
  other->Append();
  other->FieldByName("ID")->SetAsInteger(50);
  other->FieldByName("Notes")->SetAsString("takes the freed block");
  other->Post();
  // The reader's engine cursor takes the other session's changes (its
  // caches dropped) while the dataset still shows the deleted record.
  table->Cursor()->Refresh();
  // The read must throw EMolvexEngineError carrying MOLVEX_KEYORRECDELETED and the field name. If
  // it returns instead, ADD_FAILURE records the failure.
  try {
    table->GetBlobFieldData(notes, again);
    ADD_FAILURE() << "the read of a deleted record's memo succeeded";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_KEYORRECDELETED);
    EXPECT_EQ(e.FieldName(), "Notes");
  }
}

TEST_P(DataSetTest, PostedBlobValuesDoNotStayOpen) {
  // More posts of BLOB values than a cursor may hold open at once.
  CreateRefs();
  Fill(2);
  auto table = NewTable();
  table->Open();
  // The 300 posts alternate. Even i appends a record with ID 1000 + i, and odd i re-edits the
  // first record. Each post writes a memo of 50 + i bytes.
  for (int i = 0; i < 300; ++i) {
    if (i % 2 == 0) {
      table->Append();
      table->FieldByName("ID")->SetAsInteger(1000 + i);
    } else {
      table->First();
      table->Edit();
    }
    table->FieldByName("Notes")->SetAsString(Memo(50 + i));
    table->Post();
  }
  table->First();
  // The last odd pass, i = 299, wrote Memo(349) to the first record, which is ID 1 in primary
  // order.
  EXPECT_EQ(table->FieldByName("Notes")->AsString(), Memo(349));
}

TEST_P(DataSetTest, BlockReadsBookmarksAndCopyOnAppend) {
  CreateRefs();
  Fill(25);
  auto table = NewTable();
  table->Open();
  {
    // Shown in a grid of several rows: block reads are refused.
    lumora::TDataSource source;
    source.SetDataSet(table.get());
    lumora::TDataLink link;
    link.SetDataSource(&source);
    // A link holding 5 buffers makes the dataset refuse the block read below, and it stays in
    // dsBrowse.
    link.SetBufferCount(5);
    table->SetBlockReadSizeValue(10);
    EXPECT_EQ(table->State(), lumora::TDataSetState::dsBrowse);
    link.SetDataSource(nullptr);
  }
  table->First();
  table->SetBlockReadSizeValue(10);
  // With the link detached, the same request switches the dataset to dsBlockRead.
  ASSERT_EQ(table->State(), lumora::TDataSetState::dsBlockRead);
  std::vector<int> ids;
  while (!table->Eof()) {
    ids.push_back(table->FieldByName("ID")->AsInteger());
    table->Next();
  }
  // A size of 0 ends block reading before the bookmark checks.
  table->SetBlockReadSizeValue(0);
  ASSERT_EQ(ids.size(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(ids[static_cast<std::size_t>(i)], i + 1);

  table->First();
  lumora::TBookmark first = table->GetBookmark();
  table->Next();
  lumora::TBookmark second = table->GetBookmark();
  EXPECT_LT(table->CompareBookmarks(first, second), 0);
  EXPECT_GT(table->CompareBookmarks(second, first), 0);
  // An empty bookmark compares after any valid one: it gives 1 when first and -1 when second, and
  // two empty bookmarks give 0.
  EXPECT_EQ(table->CompareBookmarks({}, first), 1);
  EXPECT_EQ(table->CompareBookmarks(first, {}), -1);
  EXPECT_EQ(table->CompareBookmarks({}, {}), 0);
  EXPECT_TRUE(table->BookmarkValid(first));
  table->GotoBookmark(first);
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 1);

  // CopyOnAppend: the new record starts as a copy of the current one, memo
  // included, and the copy's memo is a value of its own.
  table->Edit();
  table->FieldByName("Notes")->SetAsString("original memo");
  table->Post();
  // With CopyOnAppend set, Append starts the new record with the current record's values, so Title
  // 1 and the memo carry over.
  table->CopyOnAppend = true;
  table->Append();
  EXPECT_EQ(table->FieldByName("Title")->AsString(), "Title 1");
  EXPECT_EQ(table->FieldByName("Notes")->AsString(), "original memo");
  table->FieldByName("ID")->SetAsInteger(100);
  table->FieldByName("Notes")->SetAsString("copy changed");
  table->Post();
  EXPECT_EQ(table->FieldByName("Notes")->AsString(), "copy changed");
  table->First();
  // Changing the copy's memo left the original's memo as it was.
  EXPECT_EQ(table->FieldByName("Notes")->AsString(), "original memo");
}

TEST_P(DataSetTest, ClosingTheDatabaseClosesItsDataSets) {
  CreateRefs();
  Fill(1);
  auto table = NewTable();
  table->Open();
  TMolvexDatabase* database = table->Database();
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->DataSetCount(), 1);
  // While the dataset is open, its database name cannot be changed.
  EXPECT_EQ(DatabaseErrorText([&] { table->SetDatabaseName("elsewhere"); }),
            "Cannot perform this operation on an open dataset");
  // Closing the database closes its dataset and clears the dataset's Database pointer. Open then
  // reconnects.
  database->Close();
  EXPECT_FALSE(table->Active());
  EXPECT_EQ(table->Database(), nullptr);
  table->Open();
  EXPECT_TRUE(table->Active());
  EXPECT_TRUE(table->Database()->Connected());
  // A dataset whose cursor cannot open leaves no database behind.
  auto missing = NewTable("", "nosuch");
  EXPECT_NE(RaisedCode([&] { missing->Open(); }), 0);
  EXPECT_FALSE(missing->AnyDBFlag());
}

// false runs the case on the directory and true on "Memory", and the lambda uses those words as
// the test name suffixes.
INSTANTIATE_TEST_SUITE_P(Stores, DataSetTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace
}  // namespace molvex
