/*
 * Exercises TMolvexTable searching, ranges, master/detail links, name and index resolution, table
 * facts and blob streams, once per store kind. Tables are created straight through an engine
 * TDataCursor from a TTableDefinition, so a test can build shapes the component's own CreateTable
 * would not, such as a table with no primary index but a text index. Records are then added and
 * read through TMolvexTable, whose events, key buffer and state are checked against the engine's
 * answers.
 */
#include "engine/components/molvex_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/molvex_blob_stream.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/tests/dataset_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field.h"
#include "platform/data/stream.h"

namespace molvex {
namespace {

using lumora::Variant;
using lumora::testing::MakeField;
using lumora::testing::MakeIndexDesc;
using testing::DatabaseErrorText;

struct TableTest : testing::DataSetTest {
  // Creates a table through the engine cursor.
  void Create(const std::string& name, TTableDefinition definition) {
    // The session opens the database only to reach its engine database; it is closed again once
    // the exclusive cursor has created the table.
    TMolvexDatabase* database = DefaultSession().OpenDatabase(DatabaseName());
    TDataCursor cursor(database->EngineDatabase());
    cursor.SetTableName(name);
    cursor.SetInMemory(InMemory());
    cursor.SetExclusive(true);
    cursor.CreateTable(definition);
    DefaultSession().CloseDatabase(database);
  }
  // pairs: Author string 30, Year small integer, Abstract memo; index
  // "ByAuthorYear" over Author and Year; a text index over Author and
  // Abstract; no primary index of its own.
  void CreatePairs() {
    TTableDefinition definition;
    definition.Fields = {MakeField(1, "Author", dtString, 30), MakeField(2, "Year", dtSmallInt),
                         MakeField(3, "Abstract", dtBlob, 0, stMemo)};
    // Field numbers 1 and 2 pick Author and Year from the definition.
    definition.SecondaryIndexes.push_back(MakeIndexDesc(definition.Fields, "ByAuthorYear", {1, 2}, false));
    // Fields 1 and 3 make the text index cover Author and Abstract, which TextIndexFields later
    // reports as "Author;Abstract".
    definition.TextIndex = MakeIndexDesc(definition.Fields, kSysTextName, {1, 3}, false, kSysTextCompression);
    definition.TextIndex.SetKeyLength(kSysTextKeyLength);
    Create("pairs", definition);
  }
  std::unique_ptr<TMolvexTable> NewMolvexTable(const std::string& name) {
    auto table = std::make_unique<TMolvexTable>();
    table->SetDatabaseName(DatabaseName());
    table->SetTableName(name);
    return table;
  }
  void AddPair(TMolvexTable& table, const std::string& author, int year) {
    table.Append();
    table.FieldByName("Author")->SetAsString(author);
    // A year of 0 leaves Year null instead of storing 0.
    if (year != 0) table.FieldByName("Year")->SetAsInteger(year);
    table.Post();
  }
};

TEST_P(TableTest, FindKeySearchesTheCurrentIndex) {
  CreatePairs();
  auto table = NewMolvexTable("pairs");
  table->Open();
  AddPair(*table, "Smith", 2005);
  AddPair(*table, "Adams", 1999);
  AddPair(*table, "Smith", 2001);
  AddPair(*table, "Jones", 2010);
  AddPair(*table, "Jones", 0);
  // Physical order: no index fields.
  EXPECT_EQ(DatabaseErrorText([&] { table->FindKey({Variant("Smith")}); }),
            "No fields defined for the current index.");
  // Under ByAuthorYear the order is Adams 1999, Jones with no year, Jones 2010, Smith 2001, Smith
  // 2005.
  table->SetIndexName("ByAuthorYear");
  EXPECT_EQ(table->GetIndexFieldCount(), 2);
  // Index field positions count from 0, so 1 is Year and 2 is past the end.
  EXPECT_EQ(table->GetIndexField(1)->FieldName(), "Year");
  EXPECT_EQ(DatabaseErrorText([&] { table->GetIndexField(2); }), "Field index out of range.");
  // A key naming only Author lands on the first Smith in index order, the one from 2001.
  ASSERT_TRUE(table->FindKey({Variant("Smith")}));
  EXPECT_EQ(table->FieldByName("Year")->AsInteger(), 2001);
  // Three values are more than the two fields the index has.
  EXPECT_EQ(DatabaseErrorText([&] { table->FindKey({Variant("a"), Variant(1), Variant(2)}); }),
            "Field index out of range.");

  // Not found: no AfterScroll, the record as it was.
  std::vector<std::string> events;
  table->BeforeScroll = [&](lumora::TDataSet*) { events.push_back("before"); };
  table->AfterScroll = [&](lumora::TDataSet*) { events.push_back("after"); };
  EXPECT_FALSE(table->FindKey({Variant("Zola")}));
  // A failed search fires BeforeScroll but not AfterScroll.
  EXPECT_EQ(events, std::vector<std::string>{"before"});
  EXPECT_EQ(table->FieldByName("Author")->AsString(), "Smith");
  EXPECT_EQ(table->FieldByName("Year")->AsInteger(), 2001);
  table->Next();  // the cursor returns to the shown record first
  EXPECT_EQ(table->FieldByName("Year")->AsInteger(), 2005);
  table->BeforeScroll = nullptr;
  table->AfterScroll = nullptr;

  // A pending edit is posted first.
  table->Edit();
  table->FieldByName("Year")->SetAsInteger(2006);
  EXPECT_TRUE(table->FindKey({Variant("Adams")}));
  EXPECT_TRUE(table->FindKey({Variant("Smith"), Variant(2006)}));

  // SetKey with only the first field: the second is searched blank.
  table->SetKey();
  table->FieldByName("Author")->SetAsString("Jones");
  // Setting Author alone leaves the key field count at 0.
  EXPECT_EQ(table->KeyFieldCount(), 0);
  EXPECT_TRUE(table->GotoKey());
  // The blank Year in the key matches the Jones record whose Year is null.
  EXPECT_TRUE(table->FieldByName("Year")->IsNull());
  // GotoKey leaves key mode, so the table is back in browse state.
  EXPECT_EQ(table->State(), lumora::TDataSetState::dsBrowse);
  // EditKey keeps the key; Cancel restores it.
  table->EditKey();
  EXPECT_EQ(table->FieldByName("Author")->AsString(), "Jones");
  table->FieldByName("Author")->SetAsString("Nobody");
  // Cancel discards "Nobody" and restores the "Jones" key, so the next GotoKey still finds a
  // record.
  table->Cancel();
  EXPECT_TRUE(table->GotoKey());
  // The key buffer is no longer being edited, so its field count cannot be set.
  EXPECT_EQ(DatabaseErrorText([&] { table->SetKeyFieldCount(1); }), "Table is not in edit or insert mode.");
  // "K" sorts after "Jones" and before "Smith", so the nearest record is the first Smith.
  table->FindNearest({Variant("K")});
  EXPECT_EQ(table->FieldByName("Author")->AsString(), "Smith");
}

TEST_P(TableTest, RangesApplyOnceAndCoverBothEnds) {
  CreatePairs();
  auto table = NewMolvexTable("pairs");
  // Author is the leading field of ByAuthorYear, so that index serves this order.
  table->SetIndexFieldNames("Author");
  table->Open();
  const std::vector<std::string> authors = {"Zoë", "Ärger", "Adams", "Ünal", "Bede", "Østergaard", "Brown", "Ada"};
  for (const std::string& a : authors) AddPair(*table, a, 2000);
  table->CancelRange();  // no range: nothing
  EXPECT_EQ(table->RecordCount(), 8);

  // The table's language compares bytes, so both ends and the UTF-8 values
  // between them are exactly the byte-ordered ones.
  const std::string low = "Ada";
  const std::string high = "Ärger";
  // In UTF-8, "Ä" begins with byte 0xC3, above every ASCII letter, while "Ø" and "Ü" begin with
  // 0xC3 followed by a higher second byte. So the range holds Ada, Adams, Bede, Brown, Zoë and
  // Ärger, and leaves out Østergaard and Ünal.
  table->SetRange({Variant(low)}, {Variant(high)});
  std::vector<std::string> shown;
  for (table->First(); !table->Eof(); table->Next()) shown.push_back(table->FieldByName("Author")->AsString());
  std::vector<std::string> expected;
  // std::string compares bytes as unsigned values, so the expected list follows the same rule the
  // index does.
  for (const std::string& a : authors)
    if (a >= low && a <= high) expected.push_back(a);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);

  // The same range again is not applied again: the position stays.
  table->First();
  table->Next();
  const std::string second = table->FieldByName("Author")->AsString();
  // Applying a range identical to the current one does not move the cursor off the second record.
  table->SetRange({Variant(low)}, {Variant(high)});
  EXPECT_EQ(table->FieldByName("Author")->AsString(), second);
  table->CancelRange();
  EXPECT_EQ(table->RecordCount(), 8);
}

TEST_P(TableTest, DetailFollowsItsMaster) {
  CreateRefs();
  // The master gets three records; the counts below expect their IDs to be 1, 2 and 3 in order.
  Fill(3);
  TTableDefinition definition;
  definition.Fields = {MakeField(1, "RefID", dtInteger), MakeField(2, "Text", dtString, 20)};
  definition.SecondaryIndexes.push_back(MakeIndexDesc(definition.Fields, "ByRef", {1}, false));
  Create("notes", definition);
  auto master = NewMolvexTable("refs");
  master->Open();
  lumora::TDataSource source;
  source.SetDataSet(master.get());
  auto detail = NewMolvexTable("notes");
  // The detail is ordered on RefID, the field matched against the master's ID.
  detail->SetIndexFieldNames("RefID");
  detail->SetMasterFields("ID");
  detail->SetMasterSource(&source);
  detail->Open();
  // One note for ID 1, two for ID 2 and three for ID 3, so each master record shows as many notes
  // as its ID.
  for (int id : {1, 2, 2, 3, 3, 3}) {
    detail->Append();
    detail->FieldByName("RefID")->SetAsInteger(id);
    detail->FieldByName("Text")->SetAsString("note of " + std::to_string(id));
    detail->Post();
  }
  detail->Refresh();
  auto count = [&] {
    int n = 0;
    for (detail->First(); !detail->Eof(); detail->Next()) {
      // Every detail record shown must carry the current master's ID.
      EXPECT_EQ(detail->FieldByName("RefID")->AsInteger(), master->FieldByName("ID")->AsInteger());
      ++n;
    }
    return n;
  };
  master->First();
  EXPECT_EQ(count(), 1);
  master->Next();
  EXPECT_EQ(count(), 2);
  master->Last();
  EXPECT_EQ(count(), 3);
  // A new detail record takes the master's key.
  detail->Append();
  EXPECT_EQ(detail->FieldByName("RefID")->AsInteger(), 3);
  detail->Cancel();

  std::vector<lumora::TField*> masterFields;
  std::vector<lumora::TField*> detailFields;
  detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0]->FieldName(), "ID");
  ASSERT_EQ(detailFields.size(), 1u);
  EXPECT_EQ(detailFields[0]->FieldName(), "RefID");

  lumora::TDataSource own;
  own.SetDataSet(detail.get());
  // A data source over the detail itself cannot become its master.
  EXPECT_EQ(DatabaseErrorText([&] { detail->SetMasterSource(&own); }), "Circular data links are not allowed.");
  // A master that closes lets the detail show every record.
  master->Close();
  // With the master closed the link filters nothing, so all 6 notes show.
  EXPECT_EQ(detail->RecordCount(), 6);
}

TEST_P(TableTest, NamesIndexesAndTableFacts) {
  if (!InMemory()) {
    // Forward and backward slashes both split into the database "/data/" and the table "bib". This
    // runs only for directory stores.
    for (const char* path : {"/data/bib", "\\data\\bib"}) {
      TMolvexTable table;
      table.SetTableName(path);
      EXPECT_EQ(table.DatabaseName(), "/data/") << path;
      EXPECT_EQ(table.TableName(), "bib") << path;
    }
  }
  TTableDefinition definition;
  // ID is auto-incremented, so the three appends below never set it and the last value becomes 3.
  definition.Fields = {MakeField(1, "ID", dtInteger, 0, stAutoInc), MakeField(2, "Title", dtString, 20)};
  Create("counted", definition);
  auto counted = NewMolvexTable("counted");
  EXPECT_TRUE(counted->Exists());
  counted->Open();
  for (int i = 0; i < 3; ++i) {
    counted->Append();
    counted->FieldByName("Title")->SetAsString("t");
    counted->Post();
  }
  counted->Close();
  EXPECT_EQ(counted->LastAutoIncValue(), 3);
  // Once closed, the table leaves none of its database flags set.
  EXPECT_FALSE(counted->AnyDBFlag());

  CreatePairs();
  auto pairs = NewMolvexTable("pairs");
  // The names come from the field definitions, read first.
  EXPECT_EQ(pairs->TextIndexFields(), "");
  pairs->FieldDefs().Update();
  EXPECT_EQ(pairs->TextIndexFields(), "Author;Abstract");
  pairs->UpdateIndexDefs();
  // CreatePairs defined no primary index, so ByAuthorYear is the only definition.
  ASSERT_EQ(pairs->IndexDefs().Count(), 1);  // no primary index of its own
  EXPECT_EQ(pairs->IndexDefs()[0].Name, "ByAuthorYear");
  EXPECT_EQ(pairs->IndexDefs()[0].Fields, "Author;Year");
  pairs->SetIndexFieldNames("Abstract");
  // Abstract leads no index, so Open fails, the table stays closed and no database flag stays set.
  EXPECT_EQ(DatabaseErrorText([&] { pairs->Open(); }), "No index for fields 'Abstract'");
  EXPECT_FALSE(pairs->Active());
  EXPECT_FALSE(pairs->AnyDBFlag());
  pairs->SetIndexFieldNames("Author");
  pairs->Open();
  // Ordering by field names leaves IndexName empty.
  EXPECT_EQ(pairs->IndexName(), "");
  EXPECT_EQ(pairs->IndexFieldNames(), "Author");
  // A failed change keeps the previous field names.
  EXPECT_EQ(DatabaseErrorText([&] { pairs->SetIndexFieldNames("Year"); }), "No index for fields 'Year'");
  EXPECT_EQ(pairs->IndexFieldNames(), "Author");

  auto missing = NewMolvexTable("");
  // An empty table name is refused when the table opens.
  EXPECT_EQ(DatabaseErrorText([&] { missing->Open(); }), "Missing table name.");
  EXPECT_FALSE(NewMolvexTable("nosuch")->Exists());
}

TEST_P(TableTest, BlobStreamsWorkOnTheEditedRecord) {
  CreateRefs();
  Fill(1);
  auto table = NewMolvexTable("refs");
  table->Open();
  lumora::TField* notes = table->FieldByName("Notes");
  // A write stream needs the record to be in edit or insert state.
  EXPECT_EQ(DatabaseErrorText([&] { table->CreateBlobStream(notes, lumora::TBlobStreamMode::bmWrite); }),
            "Table is not in edit or insert mode.");
  table->Edit();
  {
    auto stream = table->CreateBlobStream(notes, lumora::TBlobStreamMode::bmWrite);
    // Ten bytes are written, then the stream is cut at position 4, so "0123" remains.
    stream->WriteBuffer("0123456789", 10);
    stream->Seek(4, lumora::TSeekOrigin::soBeginning);
    static_cast<TMolvexBlobStream&>(*stream).Truncate();
    EXPECT_EQ(stream->Size(), 4);
    // A second stream in the same edit sees the same value.
    auto second = table->CreateBlobStream(notes, lumora::TBlobStreamMode::bmRead);
    char buffer[16] = {};
    EXPECT_EQ(second->Read(buffer, 16), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(second->Position(), 4);
    EXPECT_EQ(second->Read(buffer, 16), 0);
  }
  table->Post();
  EXPECT_EQ(notes->AsString(), "0123");

  // After Cancel the stored value is back.
  table->Edit();
  notes->SetAsString("thrown away");
  EXPECT_EQ(notes->AsString(), "thrown away");
  // Cancel drops the unposted text and brings back the stored "0123".
  table->Cancel();
  EXPECT_EQ(notes->AsString(), "0123");
  table->Close();
  // Reopening shows that the value written through the stream was stored.
  table->Open();
  EXPECT_EQ(table->FieldByName("Notes")->AsString(), "0123");
}

// The two boolean values run every test twice, with the names "Directory" and "Memory".
INSTANTIATE_TEST_SUITE_P(Stores, TableTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace
}  // namespace molvex
