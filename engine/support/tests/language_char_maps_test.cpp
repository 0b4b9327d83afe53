/*
 * Checks the 256-entry byte maps that BuildCharMap fills for a language and sort id, and the
 * TLanguageCharMapsList cache in front of it. Each map lists byte values in the collation order of
 * that language. The first 128 entries are the ASCII bytes ordered by LocaleCompareChars, the rest
 * stay in byte order, and language 0 gives the plain identity. The list builds a map once for each
 * language and sort pair and counts what it holds.
 */
#include "engine/support/language_char_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/support/collation.h"
#include "engine/support/engine_error.h"
#include "engine/support/language_names.h"

namespace molvex {
namespace {

TEST(LanguageCharMaps, LanguageZeroIsTheIdentity) {
  TCharMap map;
  BuildCharMap(0, 0, map);
  TCharMap identity;
  // The identity holds each byte value 0 to 255 at its own index.
  std::iota(identity.begin(), identity.end(), std::uint8_t{0});
  EXPECT_EQ(map, identity);
}

TEST(LanguageCharMaps, EveryMapIsAPermutationInCollationOrder) {
  for (const TLanguageInfo& l : LanguageNames()) {
    // Only phone-book locales have a second sort id, 1; every other language is checked with sort
    // 0 alone.
    for (std::uint16_t sortId = 0; sortId < (l.PhoneBookLocale ? 2 : 1); ++sortId) {
      SCOPED_TRACE(testing::Message() << l.Name << " sort " << sortId);
      TCharMap map;
      BuildCharMap(l.LanguageId, sortId, map);
      TCharMap sorted = map;
      std::sort(sorted.begin(), sorted.end());
      // Sorting a copy must give 0 to 255 exactly, so no byte is missing or repeated.
      for (int i = 0; i < 256; ++i) ASSERT_EQ(sorted[i], i);
      for (int i = 1; i < 128; ++i) {
        // Together with the identity tail, this keeps the first 128 slots to ASCII bytes.
        ASSERT_LT(map[i - 1], 128);
        ASSERT_LE(LocaleCompareChars(l.LanguageId, sortId, map[i - 1], map[i]), 0)
            << int(map[i - 1]) << " before " << int(map[i]);
      }
      for (int i = 128; i < 256; ++i) ASSERT_EQ(map[i], i);  // non-characters in byte order
    }
  }
}

TEST(LanguageCharMaps, EnglishOrderSamples) {
  TCharMap map;
  BuildCharMap(0x0409, 0, map);
  // at gives the slot of a byte in the map, which is its rank in the collation.
  auto at = [&](char c) { return std::find(map.begin(), map.end(), std::uint8_t(c)) - map.begin(); };
  EXPECT_LT(at('0'), at('a'));
  EXPECT_LT(at('a'), at('A'));
  EXPECT_LT(at('A'), at('b'));
  EXPECT_LT(at('z'), at('Z'));
  EXPECT_LT(at(' '), at('0'));
  // Control characters are ignorable in ICU: they tie and sort first, in
  // byte order.
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 1);
}

TEST(LanguageCharMaps, ListBuildsEachMapOnce) {
  TLanguageCharMapsList list;
  TCharMap first;
  TCharMap second;
  list.GetLanguageCharMap(0x0407, 1, first);
  list.GetLanguageCharMap(0x0407, 1, second);
  EXPECT_EQ(first, second);
  // Two requests for German with sort 1 build only one entry.
  EXPECT_EQ(list.Count(), 1u);
  list.GetLanguageCharMap(0x0407, 0, second);
  list.GetLanguageCharMap(0, 0, second);
  EXPECT_EQ(list.Count(), 3u);

  // A language without a collator adds nothing.
  EXPECT_THROW(list.GetLanguageCharMap(0x0404, 0, second), EMolvexEngineError);
  EXPECT_EQ(list.Count(), 3u);

  // The free GetLanguageCharMap gives the same map as a direct build.
  GetLanguageCharMap(0x0409, 0, first);
  BuildCharMap(0x0409, 0, second);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace molvex
