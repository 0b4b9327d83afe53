#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/index_page.h"
#include "engine/storage/tests/text_param_pages_helpers.h"
#include "engine/storage/text_index_params.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "engine/support/word_split.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace text_index_params_test {

using lumora::testing::TMemoryTextParamPages;

TTextIndexParams Params(const std::vector<std::string>& words) {
  TTextIndexParams p;
  p.StopWords.SetSorted(true);
  for (const auto& w : words) p.StopWords.Add(w);
  p.SpaceChars = StringToCharSet(" ,;");
  p.IncludeChars = StringToCharSet("abcXYZ019_");
  return p;
}

std::vector<std::string> Words(const TTextIndexParams& p) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < p.StopWords.Count(); ++i) out.push_back(p.StopWords.Strings(i));
  return out;
}

TTextIndexParams ReadBack(TMemoryTextParamPages& pages) {
  TTextIndexParams p;
  p.StopWords.SetSorted(true);
  EXPECT_TRUE(ReadTextParamChain(pages, p));
  EXPECT_EQ(pages.TotalPins(), 0u);
  return p;
}

TEST(TextIndexParams, NoChainGivesTheDefaults) {
  TMemoryTextParamPages pages;
  TTextIndexParams p = ReadBack(pages);
  EXPECT_EQ(p.StopWords.Count(), DefaultStopWords.size());
  EXPECT_EQ(p.SpaceChars, DefaultSpaceChars);
  EXPECT_EQ(p.IncludeChars, DefaultIncludeChars);
  EXPECT_EQ(pages.Fetches, 0u);
}

TEST(TextIndexParams, RoundTripOnOnePage) {
  TMemoryTextParamPages pages;
  const TTextIndexParams written = Params({"the", "über", "and", ""});
  ASSERT_TRUE(WriteTextParamChain(pages, written));
  EXPECT_EQ(pages.DataRoot, 1u);
  EXPECT_EQ(pages.Pages.size(), 1u);
  EXPECT_EQ(pages.Find(1)->Kind(), pkRawData);
  EXPECT_TRUE(pages.Find(1)->Modified());
  EXPECT_EQ(pages.TotalPins(), 0u);

  const TTextIndexParams read = ReadBack(pages);
  EXPECT_EQ(Words(read), Words(written));
  EXPECT_EQ(read.SpaceChars, written.SpaceChars);
  EXPECT_EQ(read.IncludeChars, written.IncludeChars);

  // An empty list and empty sets are stored as such.
  TTextIndexParams empty;
  ASSERT_TRUE(WriteTextParamChain(pages, empty));
  const TTextIndexParams none = ReadBack(pages);
  EXPECT_EQ(none.StopWords.Count(), 0u);
  EXPECT_EQ(none.SpaceChars, TCharSet{});
  EXPECT_EQ(pages.Pages.size(), 1u);
}

// Words that need more than one page's 4,083 bytes continue on linked pages
// and read back the same, with both sets.
TEST(TextIndexParams, LongListsSpanLinkedPages) {
  std::vector<std::string> words;
  for (int i = 0; i < 60; ++i) words.push_back("word" + std::to_string(1000 + i) + std::string(100, 'x'));
  TMemoryTextParamPages pages;
  const TTextIndexParams written = Params(words);
  ASSERT_TRUE(WriteTextParamChain(pages, written));
  ASSERT_EQ(pages.Pages.size(), 2u);
  EXPECT_EQ(pages.Find(1)->NextPage(), 2u);
  EXPECT_EQ(pages.Find(2)->PriorPage(), 1u);
  EXPECT_EQ(pages.Find(2)->Kind(), pkRawData);

  const TTextIndexParams read = ReadBack(pages);
  EXPECT_EQ(Words(read), Words(written));
  EXPECT_EQ(read.SpaceChars, written.SpaceChars);
  EXPECT_EQ(read.IncludeChars, written.IncludeChars);

  // A shorter list reuses the first page; the second stays linked.
  ASSERT_TRUE(WriteTextParamChain(pages, Params({"a"})));
  EXPECT_EQ(pages.Pages.size(), 2u);
  EXPECT_EQ(pages.Find(1)->NextPage(), 2u);
  EXPECT_EQ(Words(ReadBack(pages)), std::vector<std::string>{"a"});

  // A longer one again takes the linked page instead of a new one.
  ASSERT_TRUE(WriteTextParamChain(pages, written));
  EXPECT_EQ(pages.Pages.size(), 2u);
  EXPECT_EQ(Words(ReadBack(pages)), Words(written));
}

// Fifteen words of 255 bytes bring the position to 3,889; the next word's
// length ends at 3,893. A word of 190 bytes then ends exactly at 4,083 and
// stays; one of 191 would reach 4,084 and starts the next page.
TEST(TextIndexParams, ItemReachingTheLimitStartsTheNextPage) {
  std::vector<std::string> words;
  for (char c = 'A'; c < 'A' + 15; ++c) words.push_back(std::string(255, c));
  for (std::size_t last : {190u, 191u}) {
    SCOPED_TRACE(last);
    std::vector<std::string> all = words;
    all.push_back(std::string(last, 'P'));
    TMemoryTextParamPages pages;
    const TTextIndexParams written = Params(all);
    ASSERT_TRUE(WriteTextParamChain(pages, written));
    ASSERT_EQ(pages.Pages.size(), 2u);
    const std::uint8_t* first = pages.Find(1)->RawData();
    const std::uint8_t* second = pages.Find(2)->RawData();
    EXPECT_EQ(GetLE32(first + 3889), last);
    if (last == 190) {
      EXPECT_EQ(first[3893], 'P');
      EXPECT_EQ(first[4082], 'P');
      EXPECT_EQ(GetLE32(second), kCharSetBytes);  // the space set's length
    } else {
      EXPECT_EQ(first[3893], 0);
      EXPECT_EQ(second[0], 'P');
      EXPECT_EQ(GetLE32(second + 191), kCharSetBytes);
    }
    EXPECT_EQ(Words(ReadBack(pages)), all);
  }
}

TEST(TextIndexParams, OverlongWordsAreWrittenCutAtACharacter) {
  std::string word = std::string(254, 'a') + "é";  // 256 bytes, é across 255
  TMemoryTextParamPages pages;
  ASSERT_TRUE(WriteTextParamChain(pages, Params({word})));
  EXPECT_EQ(Words(ReadBack(pages)), std::vector<std::string>{std::string(254, 'a')});
}

// A first page that is no raw data page (a tree page, after damage) is not
// overwritten: the writer starts a new chain.
TEST(TextIndexParams, WriterLeavesForeignPagesAlone) {
  TMemoryTextParamPages pages;
  TPage* leaf = nullptr;
  pages.NewPage(leaf);
  leaf->SetKind(pkRootLeaf);
  pages.ReleasePage(leaf);
  pages.DataRoot = 1;
  EXPECT_EQ(RaisedCode([&] { ReadBack(pages); }), MOLVEX_INDEXCORRUPT);

  ASSERT_TRUE(WriteTextParamChain(pages, Params({"x"})));
  EXPECT_EQ(pages.DataRoot, 2u);
  EXPECT_EQ(pages.Find(1)->Kind(), pkRootLeaf);
  EXPECT_EQ(Words(ReadBack(pages)), std::vector<std::string>{"x"});
}

TEST(TextIndexParams, RestartAsksTheCallerToReadAgain) {
  std::vector<std::string> words;
  for (int i = 0; i < 60; ++i) words.push_back("w" + std::to_string(100 + i) + std::string(100, 'y'));
  TMemoryTextParamPages pages;
  ASSERT_TRUE(WriteTextParamChain(pages, Params(words)));
  pages.RestartAfter = 1;  // the first page comes, the second asks for a restart
  TTextIndexParams p;
  EXPECT_FALSE(ReadTextParamChain(pages, p));
  EXPECT_EQ(pages.TotalPins(), 0u);
  EXPECT_EQ(Words(ReadBack(pages)), words);
}

// Damage of every kind the reader must refuse with 8965, and nothing else.
TEST(TextIndexParams, DamagedChainsRaiseIndexCorrupt) {
  const TTextIndexParams sound = Params({"alpha", "beta"});
  // Offsets in the first page: count at 0, "alpha" length at 4, bytes at 8,
  // "beta" length at 13, bytes at 17, space length at 21, set at 25,
  // include length at 57, set at 61.
  struct Case {
    const char* name;
    std::function<void(TMemoryTextParamPages&)> damage;
  };
  const std::vector<Case> cases = {
      {"first page of another kind", [](auto& p) { p.Find(1)->SetKind(pkLeaf); }},
      {"negative word count", [](auto& p) { PutLEInt32(p.Find(1)->RawData(), -1); }},
      {"word of 300 bytes", [](auto& p) { PutLEInt32(p.Find(1)->RawData() + 4, 300); }},
      {"word longer than a page", [](auto& p) { PutLEInt32(p.Find(1)->RawData() + 4, 5000); }},
      {"negative word length", [](auto& p) { PutLEInt32(p.Find(1)->RawData() + 4, -7); }},
      {"set length 31", [](auto& p) { PutLEInt32(p.Find(1)->RawData() + 21, 31); }},
      {"set length 33", [](auto& p) { PutLEInt32(p.Find(1)->RawData() + 57, 33); }},
      {"count beyond the chain", [](auto& p) { PutLEInt32(p.Find(1)->RawData(), 2000); }},
      {"link to a page beyond the file",
       [](auto& p) {
         PutLEInt32(p.Find(1)->RawData(), 2000);
         p.Find(1)->SetNextPage(99);
       }},
      {"link back to itself",
       [](auto& p) {
         PutLEInt32(p.Find(1)->RawData(), 2000);
         p.Find(1)->SetNextPage(1);
       }},
      {"link to a tree page",
       [](auto& p) {
         PutLEInt32(p.Find(1)->RawData(), 2000);
         TPage* other = nullptr;
         p.NewPage(other);
         other->SetKind(pkRootLeaf);
         p.ReleasePage(other);
         p.Find(1)->SetNextPage(2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryTextParamPages pages;
    ASSERT_TRUE(WriteTextParamChain(pages, sound));
    c.damage(pages);
    TTextIndexParams p;
    EXPECT_EQ(RaisedCode([&] { ReadTextParamChain(pages, p); }), MOLVEX_INDEXCORRUPT);
    EXPECT_EQ(pages.TotalPins(), 0u);
  }
}

}  // namespace text_index_params_test
}  // namespace molvex
