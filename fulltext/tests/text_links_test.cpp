/*
 * Tests the text dataset link over a molvex table. It covers how the link filters index and field
 * names against the table, finds its lowest and highest index values, locates records, nests saved
 * positions and reacts to engine state changes. KestrixCode runs an action and returns its
 * EKestrix code, or 0 when nothing throws, so expected errors become plain equality checks. SetUp
 * creates table "bib" with five records and binds the link to it. TearDown frees the table before
 * deactivating sessions.
 */
#include "fulltext/links/text_links.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/engine_states.h"
#include "fulltext/kx_engine.h"
#include "fulltext/kx_error.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace text_links_test {

int KestrixCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKestrix& e) {
    return e.Code();
  }
  return 0;
}

// bib: Ref_ID integer (primary), Title string 60 (index "ByTitle"),
// Abstract memo; records Ref_ID 5 to 9, titles in the reverse order.
struct TextLinkFixture : ::testing::Test {
  void SetUp() override {
    table = std::make_unique<molvex::TMolvexTable>();
    table->SetDatabaseName(dir.path().string());
    table->SetTableName("bib");
    table->FieldDefs().Add("Ref_ID", TFieldType::ftInteger, 0, true);
    table->FieldDefs().Add("Title", TFieldType::ftString, 60);
    table->FieldDefs().Add("Abstract", TFieldType::ftMemo);
    table->IndexDefs().Add("", "Ref_ID", ixPrimary | ixUnique);
    table->IndexDefs().Add("ByTitle", "Title", 0);
    table->CreateTable();
    table->Open();
    for (int id = 5; id <= 9; ++id) {
      table->Append();
      table->FieldByName("Ref_ID")->SetAsInteger(id);
      // Titles run from "Title 15" for id 5 down to "Title 11" for id 9, so the ByTitle order
      // visits ids 9, 8, 7, 6, 5.
      table->FieldByName("Title")->SetAsString("Title " + std::to_string(20 - id));
      table->Post();
    }
    link.SetMolvexTable(table.get());
  }
  void TearDown() override {
    table.reset();
    molvex::Sessions().DeactivateAll();
  }
  int Id() { return table->FieldByName("Ref_ID")->AsInteger(); }

  testing::TempDir dir;
  std::unique_ptr<molvex::TMolvexTable> table;
  TkxMakeTextMolvexLink link;
};

TEST_F(TextLinkFixture, IndexFieldNameAndFieldListsKeepOnlyFieldsOfTheTable) {
  // On an open table, a name that is not a field is refused and the index field name stays empty.
  link.SetIndexFieldName("Nope");
  EXPECT_EQ(link.IndexFieldName(), "");
  // With the table closed, unknown names are still refused and real fields still accepted.
  table->Close();
  link.SetIndexFieldName("Missing");
  EXPECT_EQ(link.IndexFieldName(), "");
  link.SetIndexFieldName("Ref_ID");
  EXPECT_EQ(link.IndexFieldName(), "Ref_ID");
  // On a closed table this call throws kxeTextDataSetClosed; without an index field name it throws
  // kxeMissingIndexFieldName instead, as the next test shows.
  EXPECT_EQ(KestrixCode([&] { link.CurrentIndexValue(); }), kxeTextDataSetClosed);

  for (const char* name : {"Title", "Nope", "Abstract"}) link.FieldNames().Add(name);
  for (const char* name : {"Abstract", "Ref_ID", "Gone"}) link.SubFieldNames().Add(name);
  // Open activates the table and drops unknown names. A sub-field name must also appear in
  // FieldNames: "Ref_ID" is a table field, yet it is dropped from SubFieldNames.
  link.Open();
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(link.FieldNames().Text(), "Title\nAbstract\n");
  EXPECT_EQ(link.SubFieldNames().Text(), "Abstract\n");
}

TEST_F(TextLinkFixture, LowestAndHighestComeFromTheOrderOfTheIndexField) {
  link.SetIndexFieldName("Ref_ID");
  table->SetIndexName("ByTitle");
  ASSERT_TRUE(table->Locate("Ref_ID", Variant(7), 0));
  // The bounds are read in Ref_ID order even though ByTitle is the current index.
  EXPECT_EQ(link.LowestIndex(), 5);
  EXPECT_EQ(link.HighestIndex(), 9);
  // The table is back where it was, in its order.
  EXPECT_EQ(table->IndexName(), "ByTitle");
  EXPECT_EQ(Id(), 7);
  table->Next();
  EXPECT_EQ(Id(), 6);

  // 3 lies below the known lowest value 5 and is refused, while 12 lies above the highest and
  // raises it to 12. Deleting the lowest value 5 is refused, but 6 is accepted.
  EXPECT_EQ(KestrixCode([&] { link.CheckNewIndex(3); }), kxeDictionaryInvalidated);
  link.CheckNewIndex(12);
  EXPECT_EQ(link.HighestIndex(), 12);
  EXPECT_EQ(KestrixCode([&] { link.CheckDeletedIndex(5); }), kxeDictionaryInvalidated);
  link.CheckDeletedIndex(6);

  // The events answer first; a new table forgets what was known.
  link.OnMinIndex = [](TkxTextDataSetLink*) { return 0; };
  // Binding the table again drops the cached bounds: the lowest now comes from OnMinIndex, and the
  // highest is read again as 9, not 12.
  link.SetMolvexTable(table.get());
  EXPECT_EQ(link.LowestIndex(), 0);
  EXPECT_EQ(link.HighestIndex(), 9);
}

TEST_F(TextLinkFixture, LocateNearestAndNestedPositions) {
  EXPECT_EQ(KestrixCode([&] { link.CurrentIndexValue(); }), kxeMissingIndexFieldName);
  EXPECT_EQ(KestrixCode([&] { link.Locate(7); }), kxeMissingIndexFieldName);
  link.SetIndexFieldName("Ref_ID");
  table->SetIndexName("ByTitle");
  // Locate finds the Ref_ID value while ByTitle stays the current index; a value that no record
  // holds returns false.
  EXPECT_TRUE(link.Locate(7));
  EXPECT_EQ(link.CurrentIndexValue(), 7);
  EXPECT_FALSE(link.Locate(70));

  // Two nested saves: the table is already in Ref_ID order after them, and only the outermost
  // RestorePosition brings back ByTitle and record 7.
  link.SavePosition();
  link.SavePosition();
  EXPECT_EQ(table->IndexName(), "");  // ordered by Ref_ID
  link.GoToNearest(8);
  EXPECT_EQ(link.CurrentIndexValue(), 8);
  link.First();
  EXPECT_EQ(link.CurrentIndexValue(), 5);
  link.RestorePosition();
  EXPECT_EQ(table->IndexName(), "");  // the inner restore changes nothing
  link.RestorePosition();
  EXPECT_EQ(table->IndexName(), "ByTitle");
  EXPECT_EQ(Id(), 7);
}

TEST_F(TextLinkFixture, StateNotificationsOpenAndSavePositions) {
  TkxEngine engine;
  table->Close();
  // Entering esMake with an empty field list throws kxeNoFieldNames before the table is opened.
  EXPECT_EQ(KestrixCode([&] { link.StateEntered(engine, esMake); }), kxeNoFieldNames);
  link.FieldNames().Add("Title");
  link.SetIndexFieldName("Ref_ID");
  table->SetIndexName("ByTitle");
  // Entering esMake opens the table and switches it to the index field's order; leaving esMake
  // puts ByTitle back.
  link.StateEntered(engine, esMake);
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(table->IndexName(), "");
  link.StateExited(engine, esMake);
  EXPECT_EQ(table->IndexName(), "ByTitle");

  // Entering a search finds both bounds and leaves the order alone.
  link.SetIndexFieldName("Ref_ID");
  link.StateEntered(engine, esSearch);
  EXPECT_EQ(table->IndexName(), "ByTitle");
  link.OnMaxIndex = [](TkxTextDataSetLink*) { return 99; };
  EXPECT_EQ(link.HighestIndex(), 9);  // known already
}

}  // namespace text_links_test
}  // namespace lumora::fulltext
