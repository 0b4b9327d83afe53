/*
 * Builds a full-text index with TkxMake over Molvex tables in a temporary directory, and checks
 * each built words table against a brute-force scan. Each test fills a text table with generated
 * records, attaches the cache and the builder links, runs Execute, then walks every words row,
 * decoding its bitmap into record positions. The tests cover the order of the checks before a
 * build, the rules of the setters, an empty table, segmented and partial builds, and the
 * properties row. They also check that a cancelled build or one ended by an exception marks that
 * row incomplete until a later complete build.
 */
#include "fulltext/kx_make.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/bitmaps/bit_set.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_error.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/oracle/kx_index_tables.h"
#include "fulltext/update/kx_molvex_table.h"
#include "fulltext/properties_stream.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace kx_make_test {

// Gives the code of an EKestrix thrown by the action, or 0 if it returns.
int KestrixCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKestrix& e) {
    return e.Code();
  }
  return 0;
}

const std::vector<std::string> kVocabulary = {"apple", "berry", "cherry", "damson", "elder", "fig",
                                              "grape", "hazel", "iris",  "juniper", "kiwi", "lemon"};

// The text of record i (0-based): a few words of the vocabulary, picked by
// a fixed rule, with "the" (a stop word in the tests) and one word twice.
std::string RecordText(int i) {
  // Record 0 reads "apple the damson, apple apple" (the comma part appears because 0 % 5 == 0);
  // record 1 reads "berry the kiwi berry".
  const std::size_t n = kVocabulary.size();
  std::string text = kVocabulary[static_cast<std::size_t>(i) % n] + " the " +
                     kVocabulary[static_cast<std::size_t>(i * 7 + 3) % n];
  if (i % 5 == 0) text += ", " + kVocabulary[static_cast<std::size_t>(i / 5) % n];
  text += " " + kVocabulary[static_cast<std::size_t>(i) % n];
  return text;
}

// Word (upper-cased) and segment (-1 unsegmented) to the set record
// positions (index value minus the lowest).
using TRows = std::map<std::pair<std::string, int>, std::set<int>>;

// bib: Ref_ID integer (primary), Title string 80; records Ref_ID 1 to n
// with RecordText. The builder: a cache, the Molvex builder links over bib
// and the words table "wb_bib", "the" as a stop word.
struct MakeFixture : ::testing::Test {
  // Appends Ref_ID 1 to n with the generated text, then attaches both links and the cache to the
  // builder, with "the" as the only stop word.
  void MakeText(int n) {
    tables = std::make_unique<TkxIndexTables>(dir.path().string(),
                                              std::vector<TkxTextField>{{"Title", TFieldType::ftString, 80}});
    for (int i = 0; i < n; ++i) tables->Append(i + 1, {RecordText(i)});
    text = &tables->Text();
    words = &tables->Words();
    textLink.SetMolvexTable(text);
    textLink.FieldNames().Add("Title");
    textLink.SetIndexFieldName("Ref_ID");
    wordsLink.SetMolvexTable(words);
    make.SetCache(&cache);
    make.SetTextLink(&textLink);
    make.SetWordsLink(&wordsLink);
    TStringList omit;
    omit.Add("the");
    make.SetOmitList(omit);
  }
  void TearDown() override {
    // Detaches the builder before the links, and the links before the tables, so nothing keeps a
    // pointer into tables that are being destroyed.
    make.SetCache(nullptr);
    make.SetTextLink(nullptr);
    make.SetWordsLink(nullptr);
    wordsLink.SetMolvexTable(nullptr);
    textLink.SetMolvexTable(nullptr);
    tables.reset();
  }
  // Every row of the words table with the positions set in its bitmap.
  TRows Rows() {
    TRows rows;
    // An unsegmented bitmap is read as 4096 bits, enough for the 2000 records of the largest test.
    const int bitsPerRow = make.Segmented() ? make.SegmentSize() : 4096;
    for (wordsLink.First(); !wordsLink.Eof(); wordsLink.Next()) {
      TgnBits bits(bitsPerRow - 1);
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(StoredRecordCapacity(bits.ByteCount())));
      // The buffer is sized by StoredRecordCapacity for the bitmap's bytes; ReadBitmap returns the
      // stored length, which is what is decoded.
      const std::int32_t n = wordsLink.ReadBitmap(buffer.data(), buffer.size());
      DecodeBits(buffer.data(), static_cast<std::size_t>(n), bits);
      std::set<int>& set = rows[{wordsLink.CurrentWord(), wordsLink.CurrentSegment()}];
      for (int b = 0; b < bitsPerRow; ++b)
        if (bits.Bit(b)) set.insert(b);
      // The stored count of each row must equal the number of bits set in it.
      EXPECT_EQ(wordsLink.CurrentCount(), static_cast<std::int32_t>(set.size())) << wordsLink.CurrentWord();
    }
    return rows;
  }
  // The same by brute force over records first..last (0-based), each
  // record's words upper-cased, "THE" left out.
  static TRows Expected(int first, int last, int segmentSize) {
    TRows rows;
    for (int i = first; i <= last; ++i) {
      for (const std::string& w : kVocabulary) {
        const std::string t = RecordText(i);
        if (t.find(w) == std::string::npos) continue;
        std::string upper = w;
        // Works because every vocabulary word is lower-case a to z.
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        // Segmented, record 1000 with segments of 512 goes to segment 1, bit 488; unsegmented rows
        // use segment -1 and the record index.
        if (segmentSize > 0)
          rows[{upper, i / segmentSize}].insert(i % segmentSize);
        else
          rows[{upper, -1}].insert(i);
      }
    }
    return rows;
  }
  bool HasLikeIndex() {
    // Marks the index definitions stale so they are re-read from the table before looking for
    // "kxLike".
    words->IndexDefs().SetUpdated(false);
    words->UpdateIndexDefs();
    return words->IndexDefs().IndexOf("kxLike") >= 0;
  }

  testing::TempDir dir;
  std::unique_ptr<TkxIndexTables> tables;
  molvex::TMolvexTable* text = nullptr;
  molvex::TMolvexTable* words = nullptr;
  TkxCache cache;
  TkxMakeTextMolvexLink textLink;
  TkxMakeWordsMolvexLink wordsLink;
  TkxMake make;
};

TEST_F(MakeFixture, EnteringMakeChecksEverythingBeforeTheWordsTableIsTouched) {
  MakeText(3);
  TkxMake bare;
  // Execute checks the cache, text link, words link and field names in that order. It raises
  // before the words table exists and leaves the state empty.
  EXPECT_EQ(KestrixCode([&] { bare.Execute(); }), kxeCacheNotAssigned);
  bare.SetCache(&cache);
  EXPECT_EQ(KestrixCode([&] { bare.Execute(); }), kxeTextLinkNotAssigned);
  bare.SetTextLink(&textLink);
  EXPECT_EQ(KestrixCode([&] { bare.Execute(); }), kxeWordsLinkNotAssigned);
  bare.SetWordsLink(&wordsLink);
  textLink.FieldNames().Clear();
  EXPECT_EQ(KestrixCode([&] { bare.Execute(); }), kxeNoFieldNames);
  EXPECT_FALSE(words->Exists());
  EXPECT_EQ(bare.State(), TEngineStates{});
  bare.SetCache(nullptr);
  bare.SetTextLink(nullptr);
  bare.SetWordsLink(nullptr);

  // Without "CacheRequired" a build brings its own cache.
  textLink.FieldNames().Add("Title");
  make.SetCache(nullptr);
  // Execute succeeds with no cache assigned once CacheRequired is false.
  make.Params().Add("CacheRequired=false");
  make.Execute();
  EXPECT_EQ(Rows(), Expected(0, 2, 0));
}

TEST_F(MakeFixture, SegmentBoundsAndCounterLimitAreAcceptedByTheirRules) {
  // A negative limit becomes 0.
  make.SetCounterLimit(-1);
  EXPECT_EQ(make.CounterLimit(), 0);
  make.SetLastSegment(4);
  // A first segment above the last is rejected (5 > 4), as is a last below the first (2 < 3) or a
  // negative first; each keeps the previous value.
  make.SetFirstSegment(5);
  EXPECT_EQ(make.FirstSegment(), 0);
  make.SetFirstSegment(3);
  make.SetLastSegment(2);
  EXPECT_EQ(make.LastSegment(), 4);
  make.SetFirstSegment(-1);
  EXPECT_EQ(make.FirstSegment(), 3);
  EXPECT_DOUBLE_EQ(make.Version(), 2.11);
}

TEST_F(MakeFixture, AnEmptyTextTableGivesThePropertiesRowOnly) {
  MakeText(0);
  std::vector<TEngineStates> states;
  make.OnStateChange = [&](TkxEngine*, TEngineStates s) { states.push_back(s); };
  make.SetMinWordLen(2);
  make.Execute();
  // The single row is the properties row, which First and Eof skip. The build also releases its
  // exclusive hold and creates the like index.
  EXPECT_EQ(words->RecordCount(), 1);
  wordsLink.First();
  EXPECT_TRUE(wordsLink.Eof());
  EXPECT_FALSE(words->Exclusive());
  EXPECT_TRUE(HasLikeIndex());
  const TkxProperties props = ReadPropertiesStream(wordsLink.ReadPropertiesStream());
  EXPECT_EQ(props, make.CollectProperties());
  EXPECT_EQ(props.FieldNames, std::vector<std::string>{"Title"});
  EXPECT_EQ(props.IndexFieldName, "Ref_ID");
  EXPECT_EQ(props.MinWordLen, 2);
  // The omit word is stored upper-cased.
  EXPECT_EQ(props.OmitList, std::vector<std::string>{"THE"});
  EXPECT_FALSE(props.Incomplete);
  // The stop word is a cache entry, so the final flush runs.
  const std::vector<TEngineStates> expected = {{esMake}, {esMake, esBuild}, {esMake, esWrite}, {esMake}, {}};
  EXPECT_EQ(states, expected);
}

TEST_F(MakeFixture, EveryWordGetsTheBitmapOfABruteForceScan) {
  MakeText(2000);
  int written = 0;
  wordsLink.AfterPost = [&](TkxWordsDataSetLink*) { ++written; };
  int pumped = 0;
  // The event pump runs once per record: 2000 times.
  SetKxEventPump([&] { ++pumped; });
  make.Execute();
  SetKxEventPump(nullptr);
  EXPECT_EQ(pumped, 2000);
  EXPECT_EQ(make.ProcessedRecords(), 2000);
  const TRows rows = Rows();
  EXPECT_EQ(rows, Expected(0, 1999, 0));
  EXPECT_EQ(rows.count({"THE", -1}), 0u);
  // AfterPost fires once per written words row.
  EXPECT_EQ(written, static_cast<int>(rows.size()));
  EXPECT_TRUE(HasLikeIndex());

  // CounterLimit: the first 10 records in index order.
  make.SetCounterLimit(10);
  // Rebuilding replaces every row: only the first 10 records appear.
  make.Execute();
  EXPECT_EQ(Rows(), Expected(0, 9, 0));
}

TEST_F(MakeFixture, ASegmentedBuildWritesOneRowPerWordAndSegment) {
  MakeText(2000);
  make.SetSegmentSize(512);
  make.Execute();
  EXPECT_TRUE(wordsLink.Segmented());
  EXPECT_EQ(Rows(), Expected(0, 1999, 512));
  // Record 1536 (1536 % 12 == 0) holds "apple" and lies in segment 3, which covers records 1536 to
  // 1999.
  EXPECT_TRUE(wordsLink.Locate("APPLE", 3));

  // Segments 1 and 2 only.
  make.SetLastSegment(2);
  make.SetFirstSegment(1);
  make.Execute();
  // Only records 512 to 1535 are indexed; the properties keep the segment size of 512.
  EXPECT_EQ(Rows(), Expected(512, 3 * 512 - 1, 512));
  EXPECT_FALSE(wordsLink.Locate("APPLE", 0));
  EXPECT_EQ(ReadPropertiesStream(wordsLink.ReadPropertiesStream()).SegmentSize, 512);
}

TEST_F(MakeFixture, ACancelledBuildMarksItsPropertiesIncompleteUntilACompleteBuild) {
  MakeText(300);
  std::string neverCancelled;
  {
    make.Execute();
    neverCancelled = wordsLink.ReadPropertiesStream();
  }
  // Cancels once 100 records are done; the handler is removed before the later full build.
  textLink.AfterProcess = [&](TkxTextDataSetLink* link) {
    if (link->ProcessedRecords() % 300 == 100) make.Cancel();
  };
  make.Execute();
  EXPECT_TRUE(make.Cancelled());
  EXPECT_EQ(make.ProcessedRecords(), 100);
  // The cancelled build leaves only the properties row: no word rows, no like index and no
  // exclusive hold.
  EXPECT_EQ(words->RecordCount(), 1);
  wordsLink.First();
  EXPECT_TRUE(wordsLink.Eof());
  EXPECT_FALSE(HasLikeIndex());
  EXPECT_FALSE(words->Exclusive());
  const std::string cancelled = wordsLink.ReadPropertiesStream();
  EXPECT_TRUE(ReadPropertiesStream(cancelled).Incomplete);
  // The cancelled stream begins with the complete build's bytes, so the incomplete mark is extra
  // data after them.
  EXPECT_EQ(cancelled.substr(0, neverCancelled.size()), neverCancelled);

  // A reading engine refuses the index.
  TkxReadEngine reader;
  TkxTextMolvexLink readText;
  TkxWordsMolvexLink readWords;
  readText.SetMolvexTable(text);
  readWords.SetMolvexTable(words);
  reader.SetTextLink(&readText);
  reader.SetWordsLink(&readWords);
  // The reader raises kxeIndexIncomplete, records the flag and leaves its properties unread.
  EXPECT_EQ(KestrixCode([&] { reader.ReadProperties(); }), kxeIndexIncomplete);
  EXPECT_TRUE(reader.IndexIncomplete());
  EXPECT_FALSE(readWords.PropertiesRead());

  // The next build starts afresh and clears the mark.
  readWords.Close();
  textLink.AfterProcess = nullptr;
  make.Execute();
  EXPECT_FALSE(make.Cancelled());
  EXPECT_EQ(wordsLink.ReadPropertiesStream(), neverCancelled);
  EXPECT_EQ(Rows(), Expected(0, 299, 0));
  // Resetting the reading link makes ReadProperties read the new stream.
  readWords.Reset();
  reader.ReadProperties();
  EXPECT_FALSE(reader.IndexIncomplete());
  reader.SetTextLink(nullptr);
  reader.SetWordsLink(nullptr);
  readWords.SetMolvexTable(nullptr);
  readText.SetMolvexTable(nullptr);
}

TEST_F(MakeFixture, ABuildEndedByAnExceptionMarksItsPropertiesAndRestoresTheTables) {
  MakeText(50);
  textLink.AfterProcess = [&](TkxTextDataSetLink* link) {
    // Throws at the 20th record to end the build with a non-Kestrix exception.
    if (link->ProcessedRecords() == 20) throw std::runtime_error("disk full");
  };
  EXPECT_THROW(make.Execute(), std::runtime_error);
  // The exception passes out of Execute with the state reset to empty. The words table stays open
  // without its exclusive hold, and its properties are marked incomplete.
  EXPECT_EQ(make.State(), TEngineStates{});
  EXPECT_FALSE(words->Exclusive());
  EXPECT_TRUE(words->Active());
  EXPECT_TRUE(ReadPropertiesStream(wordsLink.ReadPropertiesStream()).Incomplete);
}

}  // namespace kx_make_test
}  // namespace lumora::fulltext
