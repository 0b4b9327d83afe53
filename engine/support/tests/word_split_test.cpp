/*
 * Tests word splitting. ScanTextWords calls back with each word and the byte offset of its first
 * kept byte; space characters end a word, and ASCII bytes outside the include set are dropped
 * without ending it. SplitTextWords fills a TLanguageStringList either with each word and its
 * offset or, in counting mode, with each distinct word and its count. Further tests cover cutting
 * long words at a UTF-8 sequence start, the default stop words, ParseStopWords and
 * SameStringLists.
 */
#include "engine/support/word_split.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace molvex {
namespace word_split_test {

using Words = std::vector<std::pair<std::string, std::size_t>>;

// With wildcard set, a '*' stays in the word, as "data*" shows.
Words Scan(std::string_view text, bool wildcard = false) {
  Words words;
  ScanTextWords(text, DefaultSpaceChars, DefaultIncludeChars, wildcard,
                [&](std::string_view w, std::size_t at) { words.emplace_back(w, at); });
  return words;
}

TEST(WordSplit, DefaultSets) {
  EXPECT_EQ(Scan("Hello, world!"), (Words{{"Hello", 0}, {"world", 7}}));
  EXPECT_EQ(Scan("a b a"), (Words{{"a", 0}, {"b", 2}, {"a", 4}}));
  EXPECT_EQ(Scan("don't"), (Words{{"dont", 0}}));  // dropped, not a word end
  EXPECT_EQ(Scan("!x"), (Words{{"x", 1}}));        // position of the first kept byte
  EXPECT_EQ(Scan(std::string("a\0b", 3)), (Words{{"ab", 0}}));  // 0 is no space character
  EXPECT_EQ(Scan(""), Words{});
  EXPECT_EQ(Scan("data*"), (Words{{"data", 0}}));
  EXPECT_EQ(Scan("data*", true), (Words{{"data*", 0}}));
}

TEST(WordSplit, LongWordsAreCutAtASequenceStart) {
  // 75 letters give one 60-byte word; the bytes past the limit are dropped rather than starting a
  // new word.
  std::string letters(75, 'q');
  EXPECT_EQ(Scan(letters), (Words{{std::string(60, 'q'), 0}}));

  std::string e40;
  for (int i = 0; i < 40; ++i) e40 += "\xC3\xA9";  // é
  Words words = Scan(e40);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].first, e40.substr(0, 60));  // 30 whole é

  // The limit met in the middle of a sequence drops that sequence's start.
  words = Scan(std::string(59, 'a') + "\xE2\x82\xAC" "b");  // 59 letters and €
  // The 59 letters plus the 3 bytes of € would pass 60 bytes, so € is dropped, and the "b" after
  // it is dropped as well.
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].first, std::string(59, 'a'));
}

TEST(WordSplit, MultiByteCharactersAreWordCharacters) {
  EXPECT_EQ(Scan("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"),
            (Words{{"Gr\xC3\xBC\xC3\x9F" "e", 0}, {"aus", 8}, {"K\xC3\xB6ln", 12}}));
  // Even when a custom space set names bytes above 127.
  TCharSet space = DefaultSpaceChars;
  for (int c = 128; c < 256; ++c) space.Include(static_cast<std::uint8_t>(c));
  Words words;
  // With an empty include set the ASCII letters are dropped, but the two bytes of ö stay word
  // characters despite the space set, so ö is reported at offset 1.
  ScanTextWords("K\xC3\xB6ln", space, TCharSet{}, false,
                [&](std::string_view w, std::size_t at) { words.emplace_back(w, at); });
  EXPECT_EQ(words, (Words{{"\xC3\xB6", 1}}));  // nothing ASCII is included
}

using Items = std::vector<std::pair<std::string, std::uint32_t>>;

Items ItemsOf(const TLanguageStringList& list) {
  Items items;
  for (std::size_t i = 0; i < list.Count(); ++i) items.emplace_back(list.Strings(i), list.Numbers(i));
  return items;
}

TEST(WordSplit, CountingAndPositionModes) {
  TLanguageStringList list;
  // The stale entry is absent from the result, so SplitTextWords replaces what the list held.
  list.Add("stale");
  SplitTextWords("a b a", list, DefaultSpaceChars, DefaultIncludeChars, false, false);
  EXPECT_EQ(ItemsOf(list), (Items{{"a", 0}, {"b", 2}, {"a", 4}}));

  // Counting finds words by the list's collation, without case.
  list.LanguageId = 0x0407;  // German (Standard)
  list.SetSorted(true);
  // Counting keeps the first spelling met ("A", "b") and adds counts without regard to case;
  // Müller and MULLER match under this collation. The sorted list returns the items in order.
  SplitTextWords("b A a B a M\xC3\xBCller MULLER", list, DefaultSpaceChars, DefaultIncludeChars,
                 true, false);
  EXPECT_EQ(ItemsOf(list), (Items{{"A", 3}, {"b", 2}, {"M\xC3\xBCller", 2}}));

  TLanguageStringList unsorted;
  // An unsorted list also counts, keeping words in the order they first appear.
  SplitTextWords("a b a", unsorted, DefaultSpaceChars, DefaultIncludeChars, true, false);
  EXPECT_EQ(ItemsOf(unsorted), (Items{{"a", 2}, {"b", 1}}));
}

TEST(WordSplit, CountsStopAt65535) {
  std::string text;
  // 70000 occurrences pass 65535, so the expected count shows it stops there instead of wrapping
  // to 70000 - 65536 = 4464.
  for (int i = 0; i < 70000; ++i) text += "x ";
  TLanguageStringList list;
  list.SetSorted(true);
  SplitTextWords(text, list, DefaultSpaceChars, DefaultIncludeChars, true, false);
  EXPECT_EQ(ItemsOf(list), (Items{{"x", 65535}}));
}

TEST(WordSplit, StopWordsAndLists) {
  TLanguageStringList stop;
  TCharSet space, include;
  SetDefaultTextIndexParams(stop, space, include);
  ASSERT_EQ(stop.Count(), 22u);
  EXPECT_EQ(stop.Strings(0), "A");
  EXPECT_EQ(stop.Strings(21), "WILL");
  EXPECT_EQ(space, DefaultSpaceChars);
  EXPECT_EQ(include, DefaultIncludeChars);

  TLanguageStringList parsed;
  // Each single space separates items, so the two spaces yield an empty item between AN and THE.
  ParseStopWords("AN  THE", parsed);
  EXPECT_EQ(ItemsOf(parsed), (Items{{"AN", 0}, {"", 0}, {"THE", 0}}));
  ParseStopWords("", parsed);
  EXPECT_EQ(parsed.Count(), 0u);

  TLanguageStringList a, b;
  ParseStopWords("the m\xC3\xBCller", a);
  ParseStopWords("THE MULLER", b);
  EXPECT_TRUE(SameStringLists(0x0407, 0, &a, &b));  // without case and accents in German
  EXPECT_FALSE(SameStringLists(0, 0, &a, &b));      // but not byte by byte
  ParseStopWords("THE", b);
  EXPECT_FALSE(SameStringLists(0x0407, 0, &a, &b));
  ParseStopWords("MULLER THE", b);
  EXPECT_FALSE(SameStringLists(0x0407, 0, &a, &b));  // order counts
  // Two null lists count as the same, a list and a null do not.
  EXPECT_TRUE(SameStringLists(0, 0, nullptr, nullptr));
  EXPECT_FALSE(SameStringLists(0, 0, &a, nullptr));
}

}  // namespace word_split_test
}  // namespace molvex
