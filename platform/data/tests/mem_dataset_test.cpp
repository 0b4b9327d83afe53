// The in-memory reference dataset: lookups, filters, master-detail,
// bookmarks that outlive inserts and deletes, and a cursor that does not
// know its size.

#include "platform/data/dataset/mem_dataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/database_error.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field_types.h"
#include "platform/data/tests/mem_fixture.h"

namespace lumora {
namespace {

using testing::FillIdName;
using testing::TLoggedDataSet;

// Walks from First to Eof and collects the named integer field, so the dataset ends at Eof.
std::vector<int> Ids(TDataSet& ds, const char* field = "ID") {
  std::vector<int> ids;
  for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName(field)->AsInteger());
  return ids;
}

// refs has persistent Ref_ID and Type_ID fields plus a lookup field that matches Type_ID against
// types.ID and shows types.Name. Type_ID 9 has no match in types, so that row shows null. A lookup
// field cannot be modified directly.
TEST(MemDataSet, LookupFieldShowsTheLookedUpValueOrNull) {
  TLoggedDataSet types;
  FillIdName(types, 3);  // ID 1..3, Name "row 1".."row 3"
  TLoggedDataSet refs;
  refs.FieldDefs().Add("Ref_ID", TFieldType::ftInteger);
  refs.FieldDefs().Add("Type_ID", TFieldType::ftInteger);
  for (const char* name : {"Ref_ID", "Type_ID"}) {
    auto* f = new TIntegerField(&refs);
    f->SetFieldName(name);
    f->SetDataSet(&refs);
  }
  auto* typeName = new TStringField(&refs);
  typeName->SetFieldName("TypeName");
  typeName->SetFieldKind(TFieldKind::fkLookup);
  typeName->SetLookupDataSet(&types);
  typeName->KeyFields = "Type_ID";
  typeName->LookupKeyFields = "ID";
  typeName->LookupResultField = "Name";
  typeName->SetDataSet(&refs);
  refs.fixedBufferCount = 2;
  refs.Open();
  const int rows[][2] = {{10, 2}, {11, 3}, {12, 9}, {13, 1}};
  for (auto& r : rows) {
    refs.Append();
    refs.FieldByName("Ref_ID")->SetAsInteger(r[0]);
    refs.FieldByName("Type_ID")->SetAsInteger(r[1]);
    refs.Post();
  }
  std::vector<std::string> shown;
  for (refs.First(); !refs.Eof(); refs.Next())
    shown.push_back(typeName->IsNull() ? "(null)" : typeName->AsString());
  EXPECT_EQ(shown, (std::vector<std::string>{"row 2", "row 3", "(null)", "row 1"}));
  EXPECT_FALSE(typeName->CanModify());
  // Editing the key recomputes the looked-up value.
  refs.First();
  refs.Edit();
  // Changing the key field recomputes the looked-up value at once: Type_ID 3 now shows "row 3".
  refs.FieldByName("Type_ID")->SetAsInteger(3);
  EXPECT_EQ(typeName->AsString(), "row 3");
  refs.Cancel();
  // Freeing the lookup dataset leaves the field without one.
  refs.Close();
}

TEST(MemDataSet, LocateAndLookupFindWithoutAndWithMoving) {
  TLoggedDataSet ds;
  FillIdName(ds, 5);
  ds.SetRecNo(2);
  // Naming two result fields gives a variant array in the order listed. One name gives a single
  // value, and a key that is not found gives null.
  Variant both = ds.Lookup("ID", Variant(4), "Name;ID");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both[0], Variant("row 4"));
  EXPECT_EQ(both[1], Variant(4));
  EXPECT_EQ(ds.Lookup("ID", Variant(4), "Name"), Variant("row 4"));
  EXPECT_TRUE(ds.Lookup("ID", Variant(40), "Name").IsNull());
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);  // Lookup does not move
  // loCaseInsensitive lets "ROW 3" match "row 3". Passing 0 as the options makes the search exact,
  // so the same search fails.
  EXPECT_TRUE(ds.Locate("Name", Variant("ROW 3"), loCaseInsensitive));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
  EXPECT_FALSE(ds.Locate("Name", Variant("ROW 3"), 0));
  // With loPartialKey, "row" is a prefix of every name, so the ID value "5" decides the row.
  EXPECT_TRUE(ds.Locate("Name;ID", Variant(std::vector<Variant>{Variant("row"), Variant("5")}), loPartialKey));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
  EXPECT_THROW(ds.Locate("Nope", Variant(1), 0), EDatabaseError);
}

// Inserting 100 at the first row gives 100, 1, 2, 3, and so on. Deleting RecNo 3 removes ID 2, and
// deleting RecNo 2 removes ID 1, which leaves 100, 3, 4, 5. The bookmark still finds ID 5, now at
// RecNo 4, and still orders it before ID 7.
TEST(MemDataSet, BookmarksOutliveInsertsAndDeletesBeforeThem) {
  TLoggedDataSet ds;
  ds.fixedBufferCount = 3;
  FillIdName(ds, 10);
  ds.SetRecNo(5);
  TBookmark five = ds.GetBookmark();
  ds.SetRecNo(7);
  TBookmark seven = ds.GetBookmark();
  ds.First();
  ds.Insert();
  ds.FieldByName("ID")->SetAsInteger(100);
  ds.Post();
  ds.SetRecNo(3);
  ds.Delete();
  ds.SetRecNo(2);
  ds.Delete();
  ds.GotoBookmark(five);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
  EXPECT_EQ(ds.RecNo(), 4);
  EXPECT_LT(ds.CompareBookmarks(five, seven), 0);
}

TEST(MemDataSet, FilteredWithOnFilterRecordShowsOnlyTheAcceptedRows) {
  TLoggedDataSet ds;
  FillIdName(ds, 9);
  // Assigning the handler alone changes nothing. Only after Filtered is set do rows with odd IDs
  // disappear.
  ds.SetOnFilterRecordValue([](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() % 2 == 0; });
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));  // not yet filtered
  ds.SetFilteredValue(true);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);  // on the first visible record
  EXPECT_EQ(Ids(ds), (std::vector<int>{2, 4, 6, 8}));
  // RecordCount and RecNo count only the rows the filter accepts.
  EXPECT_EQ(ds.RecordCount(), 4);
  ds.Last();
  EXPECT_EQ(ds.RecNo(), 4);
  ds.SetFilteredValue(false);
  // FindFirst and FindNext search through the filter while it is off.
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
  EXPECT_TRUE(ds.FindNext());
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
  EXPECT_TRUE(ds.FindLast());
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 8);
  EXPECT_TRUE(ds.Found());
  // From ID 9 there is no later even row, so FindNext returns false, clears Found and leaves the
  // cursor on 9.
  ds.Last();
  EXPECT_FALSE(ds.FindNext());
  EXPECT_FALSE(ds.Found());
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 9);
}

TEST(MemDataSet, DetailFollowsEachScrollOfItsMaster) {
  TLoggedDataSet master;
  FillIdName(master, 3);
  TDataSource masterSource;
  masterSource.SetDataSet(&master);
  TLoggedDataSet detail;
  detail.FieldDefs().Add("Line", TFieldType::ftInteger);
  detail.FieldDefs().Add("Master_ID", TFieldType::ftInteger);
  detail.Open();
  const int lines[][2] = {{1, 1}, {2, 2}, {3, 1}, {4, 3}, {5, 2}, {6, 1}};
  for (auto& l : lines) {
    detail.Append();
    detail.FieldByName("Line")->SetAsInteger(l[0]);
    detail.FieldByName("Master_ID")->SetAsInteger(l[1]);
    detail.Post();
  }
  detail.DetailFields = "Master_ID";
  detail.SetMasterFields("ID");
  detail.SetMasterSource(&masterSource);
  EXPECT_EQ(Ids(detail, "Line"), (std::vector<int>{1, 3, 6}));
  master.Next();
  EXPECT_EQ(Ids(detail, "Line"), (std::vector<int>{2, 5}));
  master.Next();
  EXPECT_EQ(Ids(detail, "Line"), (std::vector<int>{4}));
  // A new detail row belongs to the master's record.
  detail.Append();
  detail.FieldByName("Line")->SetAsInteger(7);
  // Master_ID is never assigned here, yet the posted line appears under master 3, so the link
  // field was filled from the master record.
  detail.Post();
  EXPECT_EQ(Ids(detail, "Line"), (std::vector<int>{4, 7}));
  std::vector<TField*> masterFields, detailFields;
  detail.GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0], master.FieldByName("ID"));
  EXPECT_EQ(detailFields[0], detail.FieldByName("Master_ID"));
  master.Close();
  EXPECT_EQ(detail.RecordCount(), 7);  // the master closed: every row shows
}

// With UnknownRecordCount set, RecordCount and RecNo report -1, but walking the rows still reaches
// all ten.
TEST(MemDataSet, UnknownRecordCountStillWalksEveryRowAndLinksBehave) {
  TLoggedDataSet ds;
  FillIdName(ds, 10);
  ds.UnknownRecordCount = true;
  EXPECT_EQ(ds.RecordCount(), -1);
  EXPECT_EQ(ds.RecNo(), -1);
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  TDataSource source;
  source.SetDataSet(&ds);
  struct TScrollLink : TDataLink {
    std::vector<int> distances;
    void DataSetScrolled(int d) override { distances.push_back(d); }
  } link;
  link.SetDataSource(&source);
  link.SetBufferCount(3);
  ds.First();
  for (int i = 0; i < 3; ++i) ds.Next();
  for (int i = 0; i < 3; ++i) ds.Prior();
  // Six entries, one for each Next and Prior. Within the link's three-row window the first two
  // moves each way report 0, and the third shifts the window by one row, giving 1 and then -1.
  EXPECT_EQ(link.distances, (std::vector<int>{0, 0, 1, 0, 0, -1}));
}

TEST(MemDataSet, OldAndCurrentValuesDuringAnEdit) {
  TLoggedDataSet ds;
  FillIdName(ds, 2);
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("new");
  // During an edit, OldValue and CurValue still return the stored "row 1", while NewValue returns
  // the value just typed.
  EXPECT_EQ(ds.FieldByName("Name")->OldValue(), Variant("row 1"));
  EXPECT_EQ(ds.FieldByName("Name")->CurValue(), Variant("row 1"));
  EXPECT_EQ(ds.FieldByName("Name")->NewValue(), Variant("new"));
  ds.Post();
  // EmptyDataSet removes all rows, including the one just posted.
  ds.EmptyDataSet();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.RecordCount(), 0);
}

}  // namespace
}  // namespace lumora
