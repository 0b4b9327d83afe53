/*
 * Exercises the words links that keep a word list in a Molvex table: a writable make link,
 * TkxMakeWordsMolvexLink, and an update link, TkxWordsMolvexLink, whose layout setters raise
 * errors. The fixture creates tables with the words fields in a temporary directory and keeps them
 * alive in `tables`. Rows are written through the link's Insert, setters and Post, and read back
 * by scanning, Locate or FindNearest. The tests cover the size properties, the fields a table must
 * have before Open, the properties row, which scans skip, bitmaps split over the bytes and blob
 * fields, segmented keys, a make that recreates the table and adds its indexes on exit, and
 * rebinding after the table is reopened.
 */
#include "fulltext/links/words_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/engine_states.h"
#include "fulltext/kx_engine.h"
#include "fulltext/kx_error.h"
#include "fulltext/words_table.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace words_links_test {

// Returns the code of the EKestrix the action raised, or 0 when it raised nothing; other
// exceptions pass through.
int KestrixCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKestrix& e) {
    return e.Code();
  }
  return 0;
}

struct WordsLinkFixture : ::testing::Test {
  void TearDown() override {
    // Tables are destroyed before the sessions are deactivated.
    tables.clear();
    molvex::Sessions().DeactivateAll();
  }
  // A words table: kxWord 20, kxSegment when segmented, kxCount, kxLike 5
  // (with its index unless likeIndex is false), kxSize, kxBytes 28, kxBlob.
  molvex::TMolvexTable* CreateWords(const std::string& name, bool segmented, bool likeIndex = true,
                                    bool withCount = true) {
    auto table = std::make_unique<molvex::TMolvexTable>();
    table->SetDatabaseName(dir.path().string());
    table->SetTableName(name);
    lumora::TFieldDefs& defs = table->FieldDefs();
    defs.Add("kxWord", TFieldType::ftString, 20, true);
    // Only segmented tables get kxSegment, which then also joins the unique primary key.
    if (segmented) defs.Add("kxSegment", TFieldType::ftSmallint);
    if (withCount) defs.Add("kxCount", TFieldType::ftInteger);
    defs.Add("kxLike", TFieldType::ftString, 5);
    defs.Add("kxSize", TFieldType::ftInteger);
    defs.Add("kxBytes", TFieldType::ftBytes, 28);
    defs.Add("kxBlob", TFieldType::ftBlob);
    table->IndexDefs().Add("kxWord", segmented ? "kxWord;kxSegment" : "kxWord", ixPrimary | ixUnique);
    // The like index orders by like key and then by word.
    if (likeIndex) table->IndexDefs().Add("kxLike", "kxLike;kxWord", 0);
    table->CreateTable();
    tables.push_back(std::move(table));
    return tables.back().get();
  }
  // Rows of words (and segments), each with size 12 and count 1.
  static void AddRows(TkxWordsDataSetLink& link, const std::vector<std::pair<std::string, int>>& rows) {
    for (const auto& [word, segment] : rows) {
      link.Insert();
      link.SetWord(word);
      // Here the like key is simply the first five characters of the word.
      link.SetLike(word.substr(0, 5));
      link.SetSegment(segment);
      link.SetCount(1);
      // kxSize is written through the dataset's field, since these rows carry no bitmap.
      link.DataSet()->FieldByName("kxSize")->SetAsInteger(12);
      link.Post();
    }
  }
  static std::vector<std::string> Scan(TkxWordsDataSetLink& link) {
    std::vector<std::string> words;
    // Walks from First to Eof; the properties row never shows up in a scan.
    for (link.First(); !link.Eof(); link.Next()) words.push_back(link.CurrentWord());
    return words;
  }
  testing::TempDir dir;
  std::vector<std::unique_ptr<molvex::TMolvexTable>> tables;
};

TEST_F(WordsLinkFixture, SizePropertiesFollowTheirLinkAndCapability) {
  TkxMakeWordsMolvexLink make;
  // The make link starts with a 28-byte bytes field.
  EXPECT_EQ(make.BytesFieldSize(), 28);
  // A smaller bytes size is ignored and 28 stays.
  make.SetBytesFieldSize(20);
  EXPECT_EQ(make.BytesFieldSize(), 28);
  // Setting a blob size clears the bytes size to 0, and setting a bytes size afterwards clears the
  // blob size.
  make.SetBlobFieldSize(50);
  EXPECT_EQ(make.BytesFieldSize(), 0);
  make.SetBytesFieldSize(100);
  EXPECT_EQ(make.BytesFieldSize(), 100);
  EXPECT_EQ(make.BlobFieldSize(), 0);
  EXPECT_EQ(make.CharFieldSize(), 0);
  EXPECT_EQ(KestrixCode([&] { make.SetCharFieldSize(64); }), kxeCapabilityNotSupported);
  make.SetWordFieldSize(30);
  EXPECT_EQ(make.WordFieldSize(), 30);
  // A negative transaction count is stored as 0.
  make.SetTransactions(-1);
  EXPECT_EQ(make.Transactions(), 0);
  make.SetTransactions(50);
  EXPECT_EQ(make.Transactions(), 50);

  TkxWordsMolvexLink update;
  // On the update link the layout is fixed: its setters raise kxeReadOnlyProperty, while the
  // transaction count can still be set.
  EXPECT_EQ(KestrixCode([&] { update.SetWordFieldSize(30); }), kxeReadOnlyProperty);
  EXPECT_EQ(KestrixCode([&] { update.SetBytesFieldSize(100); }), kxeReadOnlyProperty);
  update.SetTransactions(5);
  EXPECT_EQ(update.Transactions(), 5);
}

TEST_F(WordsLinkFixture, OpeningNeedsATableWithTheWordsFields) {
  TkxWordsMolvexLink link;
  // Without a table Open raises kxeInvalidWordsDataSet, and any move on the closed link raises
  // kxeWordsDataSetClosed.
  EXPECT_EQ(KestrixCode([&] { link.Open(); }), kxeInvalidWordsDataSet);
  EXPECT_EQ(KestrixCode([&] { link.First(); }), kxeWordsDataSetClosed);
  // A table lacking kxCount is rejected.
  link.SetMolvexTable(CreateWords("nocount", false, true, false));
  EXPECT_EQ(KestrixCode([&] { link.Open(); }), kxeInvalidWordsDataSet);
  // A table without the like index still opens, but asking for that index raises
  // kxeLikeNotAvailable.
  link.SetMolvexTable(CreateWords("nolike", false, false));
  link.Open();
  EXPECT_EQ(KestrixCode([&] { link.UseIndex(TkxWordsIndex::Like); }), kxeLikeNotAvailable);
  EXPECT_EQ(KestrixCode([&] { link.UseIndex(TkxWordsIndex::Reverse); }), kxeReverseNotAvailable);
  EXPECT_EQ(KestrixCode([&] { link.ReadPropertiesStream(); }), kxePropertiesNotFound);
  link.Close();
  EXPECT_EQ(KestrixCode([&] { link.Next(); }), kxeWordsDataSetClosed);
}

TEST_F(WordsLinkFixture, ScansStepOverThePropertiesRow) {
  TkxMakeWordsMolvexLink link;
  link.SetMolvexTable(CreateWords("words", false));
  link.Open();
  link.UseIndex(TkxWordsIndex::Word);
  // The properties row is written before any word, so the later record count of 4 is 3 words plus
  // that row.
  link.WritePropertiesStream("first stream");
  AddRows(link, {{"CHERRY", 0}, {"APPLE", 0}, {"BANANA", 0}});
  EXPECT_EQ(link.Statistics().Inserted, 3);
  EXPECT_EQ(Scan(link), (std::vector<std::string>{"APPLE", "BANANA", "CHERRY"}));
  // After the scan the link is at Eof, and Prior steps back onto the last word.
  link.Prior();  // from the end: the last word
  EXPECT_EQ(link.CurrentWord(), "CHERRY");
  link.Prior();
  EXPECT_EQ(link.CurrentWord(), "BANANA");
  // The properties row is edited in place, and read back.
  link.WritePropertiesStream("second stream");
  EXPECT_EQ(link.ReadPropertiesStream(), "second stream");
  EXPECT_EQ(link.MolvexTable()->RecordCount(), 4);

  // Through the like index, and by the literal prefix of a pattern.
  link.UseIndex(TkxWordsIndex::Like);
  EXPECT_EQ(Scan(link), (std::vector<std::string>{"APPLE", "BANANA", "CHERRY"}));
  // FindNearest positions on the first word at or after the literal prefix before the first
  // wildcard: "BAN" gives BANANA, "CH" gives CHERRY, an empty prefix gives the first word, and "D"
  // goes past the end.
  link.FindNearest("BAN*", '*', '?');
  EXPECT_EQ(link.CurrentWord(), "BANANA");
  link.UseIndex(TkxWordsIndex::Word);
  link.FindNearest("CH?RRY", '*', '?');
  EXPECT_EQ(link.CurrentWord(), "CHERRY");
  link.FindNearest("*", '*', '?');
  EXPECT_EQ(link.CurrentWord(), "APPLE");
  link.FindNearest("D*", '*', '?');
  EXPECT_TRUE(link.Eof());

  // Without "SaveProperties" nothing is written.
  link.Params().Add("SaveProperties=0");
  // With SaveProperties=0 the write is skipped and the earlier stream remains.
  link.WritePropertiesStream("third stream");
  EXPECT_EQ(link.ReadPropertiesStream(), "second stream");
}

TEST_F(WordsLinkFixture, BitmapsSplitOverTheRowAndReadBack) {
  TkxMakeWordsMolvexLink link;
  link.SetMolvexTable(CreateWords("bits", false));
  link.Open();
  AddRows(link, {{"APPLE", 0}});
  // A stored record of 60 bytes: stamp, count -3, length, then its data.
  std::vector<std::uint8_t> stored(60);
  // The data from offset 12 on gets a pattern, so it can be compared after the read.
  for (std::size_t i = 12; i < stored.size(); ++i) stored[i] = static_cast<std::uint8_t>(i * 7);
  const std::int32_t count = -3, length = 60;
  std::memcpy(stored.data() + 4, &count, 4);
  std::memcpy(stored.data() + 8, &length, 4);
  ASSERT_TRUE(link.Locate("APPLE", -1));
  link.Edit();
  // The count is stored as 3, negated back, and the size as 56, the 60 bytes minus the 4-byte
  // stamp; the first 28 of those bytes fill kxBytes.
  link.WriteBitmap(stored.data());
  link.Post();
  ASSERT_TRUE(link.Locate("APPLE", -1));
  EXPECT_EQ(link.CurrentCount(), 3);
  EXPECT_EQ(link.CurrentSize(), 56);
  EXPECT_EQ(link.DataSet()->FieldByName("kxBytes")->Value().AsBytes().size(), 28u);
  std::vector<std::uint8_t> read(80, 0xEE);
  // The read returns the full 60-byte length; bytes from offset 4 on match, while the stamp bytes
  // are not compared.
  EXPECT_EQ(link.ReadBitmap(read.data(), read.size()), 60);
  EXPECT_TRUE(std::equal(stored.begin() + 4, stored.end(), read.begin() + 4));
  EXPECT_EQ(link.Statistics().BitmapsRead, 1);
  EXPECT_EQ(link.Statistics().Edited, 1);
  std::vector<std::uint8_t> small(20);
  // A 20-byte buffer cannot hold the 60 bytes, so the read raises.
  EXPECT_EQ(KestrixCode([&] { link.ReadBitmap(small.data(), small.size()); }), kxeDecompressBufferTooSmall);
}

TEST_F(WordsLinkFixture, SegmentedTablesLocateByWordAndSegment) {
  TkxMakeWordsMolvexLink segmented;
  segmented.SetMolvexTable(CreateWords("segmented", true));
  segmented.Open();
  EXPECT_TRUE(segmented.Segmented());
  AddRows(segmented, {{"APPLE", 0}, {"APPLE", 1}, {"PEAR", 1}});
  // In a segmented table Locate matches the word and the segment together.
  ASSERT_TRUE(segmented.Locate("APPLE", 1));
  EXPECT_EQ(segmented.CurrentSegment(), 1);
  ASSERT_TRUE(segmented.Locate("APPLE", 0));
  EXPECT_EQ(segmented.CurrentSegment(), 0);
  EXPECT_FALSE(segmented.Locate("PEAR", 0));

  TkxMakeWordsMolvexLink plain;
  plain.SetMolvexTable(CreateWords("plain", false));
  plain.Open();
  EXPECT_FALSE(plain.Segmented());
  AddRows(plain, {{"APPLE", 0}});
  // An unsegmented link reports segment -1, and Locate ignores the segment it is given.
  EXPECT_EQ(plain.CurrentSegment(), -1);
  EXPECT_TRUE(plain.Locate("APPLE", 7));
}

TEST_F(WordsLinkFixture, MakeRecreatesTheTableAndAddsItsIndexesAfterwards) {
  auto owned = std::make_unique<molvex::TMolvexTable>();
  owned->SetDatabaseName(dir.path().string());
  owned->SetTableName("wb_test");
  molvex::TMolvexTable* table = owned.get();
  tables.push_back(std::move(owned));
  TkxEngine engine;
  engine.SetSegmentSize(512);
  TkxMakeWordsMolvexLink link;
  link.SetMolvexTable(table);
  // Entering esMake creates the table and opens it exclusively; a nonzero segment size adds
  // kxSegment, and no kxReverse field is made.
  link.StateEntered(engine, esMake);
  EXPECT_TRUE(table->Active());
  EXPECT_TRUE(table->Exclusive());
  EXPECT_TRUE(link.Segmented());
  for (const char* name : {"kxWord", "kxSegment", "kxCount", "kxLike", "kxSize", "kxBytes", "kxBlob"})
    EXPECT_NE(table->FindField(name), nullptr) << name;
  EXPECT_EQ(table->FindField("kxReverse"), nullptr);
  EXPECT_EQ(table->FieldByName("kxBytes")->Size(), 28);
  AddRows(link, {{"APPLE", 0}});
  // Leaving esMake keeps the table open but no longer exclusive, selects the word index and adds
  // the like index after the rows are in.
  link.StateExited(engine, esMake);
  EXPECT_TRUE(table->Active());
  EXPECT_FALSE(table->Exclusive());
  EXPECT_EQ(link.IndexInUse(), TkxWordsIndex::Word);
  // The index definitions are reloaded so the added like index can be seen.
  table->UpdateIndexDefs();
  EXPECT_GE(table->IndexDefs().IndexOf("kxLike"), 0);
  EXPECT_EQ(table->RecordCount(), 1);

  // Again, cancelled: a new empty table without the like index.
  link.StateEntered(engine, esMake);
  // Entering esMake again recreates the table empty.
  EXPECT_EQ(table->RecordCount(), 0);
  // After Cancel, leaving esMake adds no like index and leaves the link without an index.
  engine.Cancel();
  link.StateExited(engine, esMake);
  table->IndexDefs().SetUpdated(false);
  table->UpdateIndexDefs();
  EXPECT_LT(table->IndexDefs().IndexOf("kxLike"), 0);
  EXPECT_EQ(link.IndexInUse(), TkxWordsIndex::None);
}

}  // namespace words_links_test
}  // namespace lumora::fulltext

namespace lumora::fulltext {
namespace words_links_test {

// Another component closing and reopening the table makes its fields anew:
// the link binds them again instead of writing through the old ones.
TEST_F(WordsLinkFixture, ReopenedTableIsBoundAgain) {
  molvex::TMolvexTable* table = CreateWords("reopened", false);
  TkxWordsMolvexLink link;
  link.SetMolvexTable(table);
  link.Open();
  AddRows(link, {{"APPLE", 0}, {"PEAR", 0}});
  table->Close();
  // Closing the table outside the link makes the link's calls raise kxeWordsDataSetClosed.
  EXPECT_EQ(KestrixCode([&] { link.CurrentWord(); }), kxeWordsDataSetClosed);
  // Reopening the table makes the link active again, with its fields bound afresh, so the edit
  // below goes through the new fields.
  table->Open();
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(Scan(link), (std::vector<std::string>{"APPLE", "PEAR"}));
  ASSERT_TRUE(link.Locate("PEAR", -1));
  link.Edit();
  link.SetCount(7);
  link.Post();
  ASSERT_TRUE(link.Locate("PEAR", -1));
  EXPECT_EQ(link.CurrentCount(), 7);
  // Closed through the link, the table stays closed for it.
  link.Close();
  table->Open();
  EXPECT_FALSE(link.Active());
}

}  // namespace words_links_test
}  // namespace lumora::fulltext
