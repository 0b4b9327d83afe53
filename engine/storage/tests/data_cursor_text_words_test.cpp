#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/text_words.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace data_cursor_text_words_test {

using lumora::testing::CursorTableParams;
using lumora::testing::TCursorBench;

// Fields of CursorTableParams(true); "Sys Text" lists Title and Notes.
constexpr std::uint16_t kTitle = 2;
constexpr std::uint16_t kYear = 3;
constexpr std::uint16_t kNotes = 4;

class CursorTextWords : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_.CreateTable("refs", CursorTableParams(true), 3);
    cursor_ = bench_.OpenCursor("refs", true);
  }

  TDataCursor& Cursor() { return *cursor_; }
  std::size_t TableRecordSize() { return Cursor().Table->DataFile().GetRecordSize(); }

  std::vector<std::uint8_t> Stored(std::int32_t n) {
    TRecord* record = Cursor().ReadRecord(n, false, false, false);
    std::vector<std::uint8_t> bytes(Cursor().RecordSize);
    std::memcpy(bytes.data(), record->GetBuffer(), TableRecordSize());
    Cursor().ReleaseRecord(record);
    return bytes;
  }
  void Store(std::int32_t n, const std::vector<std::uint8_t>& bytes) {
    TRecord* record = Cursor().ReadRecord(n, false, false, false);
    std::memcpy(record->GetBuffer(), bytes.data(), TableRecordSize());
    record->Modified = true;
    Cursor().ReleaseRecord(record);
  }
  void BlobSteps(std::vector<std::uint8_t>& slot) {
    Cursor().AssignBlobIds(slot.data(), true);
    Cursor().WriteBlobBuffers();
    Cursor().StoreBlobReferences(slot.data(), true);
    Cursor().FreeAllBlobs(false);
  }

  // The word and BLOB steps of the three record writes, edit standing for
  // stored record n.
  void Append(std::int32_t n, const std::vector<std::uint8_t>& edit) {
    std::vector<std::uint8_t> slot = edit;
    Cursor().AddTextWords(slot.data());
    BlobSteps(slot);
    Store(n, slot);
  }
  bool Modify(std::int32_t n, const std::vector<std::uint8_t>& edit) {
    std::vector<std::uint8_t> slot = edit;
    const bool changed = Cursor().UpdateTextWords(slot.data(), Stored(n).data());
    BlobSteps(slot);
    Store(n, slot);
    return changed;
  }
  void Delete(std::int32_t n) {
    std::vector<std::uint8_t> current = Stored(n);
    Cursor().EmptyBlobFields(current.data());
    Cursor().RemoveTextWords(current.data());
    BlobSteps(current);
  }

  void SetTitle(std::vector<std::uint8_t>& record, const std::string& text) {
    const TFieldDesc& field = Cursor().FieldDesc(kTitle);
    std::memset(record.data() + field.FieldOffset(), 0, 1u + field.PhysicalSize());
    record[field.FieldOffset()] = text.empty() ? 0 : 1;
    std::memcpy(record.data() + field.FieldOffset() + 1, text.data(), text.size());
  }
  // Sets the memo through a buffer opened on record (left open, as an edit
  // leaves it).
  void SetNotes(std::vector<std::uint8_t>& record, const std::string& text) {
    std::int32_t size = 0;
    ASSERT_EQ(Cursor().OpenBlob(kNotes, record.data(), TDataCursor::bmReadWrite, false, false, size), 0);
    ASSERT_EQ(Cursor().TruncateBlob(kNotes, record.data(), 0, false), 0);
    ASSERT_EQ(Cursor().PutBlob(kNotes, record.data(), 0, text.data(), static_cast<std::int32_t>(text.size()), false),
              0);
  }

  // Whether the key of each word exists for record n; false at the first
  // missing one.
  bool HasKeys(std::int32_t n, std::uint16_t field, const std::string& words) {
    const std::vector<std::uint8_t> record = Stored(n);
    return Cursor().CheckWordKeys(field, words, TDataCursor::GetRecordId(record.data()), n);
  }

  // The records the word index serves for search, out of candidates.
  std::vector<std::int32_t> Served(std::uint16_t field, const std::string& search,
                                   const std::vector<std::int32_t>& candidates = {1, 2, 3}) {
    TRecordsBitmap bitmap;
    bitmap.SetRecordCount(3);
    bitmap.Clear();
    for (std::int32_t r : candidates) bitmap.SetBit(r);
    Cursor().ApplyTextSearch(field, search, bitmap);
    std::vector<std::int32_t> served;
    for (std::int32_t r = 1; r <= 3; ++r) {
      if (bitmap.IsSet(r)) served.push_back(r);
    }
    return served;
  }

  TCursorBench bench_;
  std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(CursorTextWords, TextSearchAndTextOccursCompareWordsWithoutCase) {
  const struct {
    const char* search;
    const char* field;
    bool found;
    std::int32_t occurs;
  } cases[] = {
      {"data*", "a large database", true, 1},
      {"data", "a large database", false, 0},
      {"cat", "Cat cat CAT", true, 3},
      {"cat cat", "cat", true, 1},          // a search word counts once
      {"ca* dog", "cat car dog cat", true, 4},
      {"cat dog", "cat", false, 1},
      {"the of", "nothing alike", true, 0},  // stop words only
      {"the cat", "dogs", false, 0},
      {"", "anything", true, 0},
      {"grüße", "GRÜSSE grüße", true, 1},
      {"*", "two words", true, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cursor().TextSearch(kTitle, c.search, c.field), c.found) << c.search << " in " << c.field;
    EXPECT_EQ(Cursor().TextOccurs(kTitle, c.search, c.field), c.occurs) << c.search << " in " << c.field;
  }

  TLanguageStringList words;
  Cursor().SplitWords("Grüße aus Köln, grüße!", words, false);
  ASSERT_EQ(words.Count(), 3u);
  EXPECT_GE(words.IndexOf("köln"), 0);
  EXPECT_EQ(words.Numbers(static_cast<std::size_t>(words.IndexOf("grüße"))), 2u);
}

TEST_F(CursorTextWords, WordKeysHoldTheFieldTheUpperCasedWordAndTheId) {
  std::uint8_t key[kWordKeyLength];
  BuildWordKey(0x0102, "köln", 7, key);
  EXPECT_EQ(key[0], 1);
  EXPECT_EQ(key[1], 0x01);
  EXPECT_EQ(key[2], 0x02);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key + 3)), "KÖLN");
  EXPECT_EQ(key[3 + 5], 0);
  std::uint8_t other[kWordKeyLength];
  BuildWordKey(0x0102, "köln", 8, other);
  EXPECT_LT(std::memcmp(key + kWordKeyIdAt, other + kWordKeyIdAt, 4), 0);
  // A word never runs into the id.
  BuildWordKey(1, std::string(70, 'w'), 0, key);
  EXPECT_EQ(key[kWordKeyIdAt - 1], 'W');
}

TEST_F(CursorTextWords, AStringChangeTouchesOnlyTheWordsThatDiffer) {
  std::vector<std::uint8_t> edit = Stored(1);
  SetTitle(edit, "alpha beta gamma");
  Append(1, edit);
  EXPECT_TRUE(HasKeys(1, kTitle, "alpha beta gamma"));

  SetTitle(edit, "beta gamma delta");
  EXPECT_TRUE(Modify(1, edit));
  EXPECT_TRUE(HasKeys(1, kTitle, "beta gamma delta"));
  EXPECT_FALSE(HasKeys(1, kTitle, "alpha"));
  // The same words in another order and case change no key.
  SetTitle(edit, "Delta BETA gamma");
  EXPECT_FALSE(Modify(1, edit));
  // A stop word never gets a key, and adding one changes nothing.
  SetTitle(edit, "the delta beta gamma");
  EXPECT_FALSE(Modify(1, edit));
  EXPECT_TRUE(Cursor().VerifyTextWords(Stored(1).data()));

  // A key that should be there and is not.
  std::vector<std::uint8_t> record = Stored(1);
  EXPECT_EQ(RaisedCode([&] { Cursor().DeleteWordKeys(kTitle, "omega", TDataCursor::GetRecordId(record.data())); }),
            MOLVEX_INDEXCORRUPT);
  Cursor().DeleteWordKeys(kTitle, "delta", TDataCursor::GetRecordId(record.data()));
  EXPECT_FALSE(Cursor().VerifyTextWords(record.data()));
  // Only the listed string and memo fields count.
  EXPECT_TRUE(Cursor().IsTextIndexedField(kTitle));
  EXPECT_TRUE(Cursor().IsTextIndexedField(kNotes));
  EXPECT_FALSE(Cursor().IsTextIndexedField(kYear));
}

TEST_F(CursorTextWords, AMemosWordsComeAndGoWithItsRecord) {
  std::vector<std::uint8_t> edit = Stored(2);
  SetNotes(edit, "Grüße aus Köln");
  Append(2, edit);
  EXPECT_TRUE(HasKeys(2, kNotes, "grüße aus köln"));
  EXPECT_EQ(Served(kNotes, "köln"), std::vector<std::int32_t>{2});
  EXPECT_EQ(Served(kNotes, "gr*"), std::vector<std::int32_t>{2});
  EXPECT_TRUE(Served(kNotes, "grü").empty());

  // Changed twice through the same open buffer: each write replaces the
  // words the one before stored.
  SetNotes(edit, "aus Bonn");
  EXPECT_TRUE(Modify(2, edit));
  SetNotes(edit, "nach Bonn");
  EXPECT_TRUE(Modify(2, edit));
  EXPECT_TRUE(HasKeys(2, kNotes, "nach bonn"));
  EXPECT_FALSE(HasKeys(2, kNotes, "aus"));
  EXPECT_FALSE(HasKeys(2, kNotes, "köln"));
  ASSERT_EQ(Cursor().FreeBlob(kNotes, edit.data(), false, false), 0);
  EXPECT_TRUE(Cursor().VerifyTextWords(Stored(2).data()));

  // Deleted: every key goes; the record back with the same text: they
  // come back.
  Delete(2);
  EXPECT_FALSE(HasKeys(2, kNotes, "nach"));
  EXPECT_FALSE(HasKeys(2, kNotes, "bonn"));
  EXPECT_TRUE(Served(kNotes, "bonn").empty());
  // A new record buffer: its memo has no value yet.
  std::vector<std::uint8_t> again = Stored(2);
  std::memset(again.data() + Cursor().FieldDesc(kNotes).FieldOffset(), 0, 9);
  SetNotes(again, "nach Bonn");
  Append(2, again);
  EXPECT_TRUE(HasKeys(2, kNotes, "nach bonn"));
  Cursor().FreeAllBlobs(true);
}

TEST_F(CursorTextWords, TheIndexFormServesWhatTextSearchFinds) {
  // Records 1-3 keep their "Title <n>" and get their keys as repair would.
  for (std::int32_t n = 1; n <= 3; ++n) Cursor().IndexRecordText(Stored(n).data());
  for (std::int32_t n = 1; n <= 3; ++n) EXPECT_TRUE(Cursor().VerifyTextWords(Stored(n).data()));

  const std::vector<std::int32_t> all = {1, 2, 3};
  EXPECT_EQ(Served(kTitle, "title"), all);
  EXPECT_EQ(Served(kTitle, "TITLE 2"), std::vector<std::int32_t>{2});
  EXPECT_EQ(Served(kTitle, "ti*"), all);
  EXPECT_EQ(Served(kTitle, "title", {1, 3}), (std::vector<std::int32_t>{1, 3}));
  EXPECT_TRUE(Served(kTitle, "titl").empty());
  EXPECT_TRUE(Served(kTitle, "title 4").empty());
  // Another field's words are not this field's.
  EXPECT_TRUE(Served(kNotes, "title").empty());
  // Stop words only: every candidate stays, as TextSearch finds the search
  // in every text.
  EXPECT_EQ(Served(kTitle, "the of"), all);
  EXPECT_EQ(Served(kTitle, "the of", {2}), std::vector<std::int32_t>{2});
  EXPECT_TRUE(Cursor().TextSearch(kTitle, "the of", "Title 1"));
  // The cursor's own index is back.
  EXPECT_NE(Cursor().IndexNumber, kSysTextSlot);
}

}  // namespace data_cursor_text_words_test
}  // namespace molvex
