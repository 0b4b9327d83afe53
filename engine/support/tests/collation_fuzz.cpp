/*
 * Fuzzes the locale compares with mutated byte inputs. Each input is split into two texts and a
 * limit, which are compared in byte order and in three language orders, in both directions, with
 * and without case. The first text is also run through upper- and lower-case mapping.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/support/collation.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

// Arbitrary bytes as two texts: every compare answers, the same way twice,
// with the opposite sign when the texts swap places, and case mapping keeps
// the length.
TEST(CollationFuzz, ArbitraryBytesCompareConsistently) {
  const std::vector<std::vector<std::uint8_t>> seeds = {
      {3, 9, 'a', 'b', 'c', 'A', 'B', 'C'},
      {4, 5, 'M', 0xC3, 0xBC, 'l', 'l', 'M', 'u', 'f', 'f'},
      {2, 2, 0xFF, 0xC3, 0xE2, 0x82, 0x00, 'z'},
      {6, 7, 0xF0, 0x9F, 0x98, 0x80, 'x', 'y', 0xEF, 0xBF, 0xBF, 'c', 'h'},
  };
  struct TLocale {
    std::uint16_t LanguageId;
    std::uint16_t SortId;
  };
  const TLocale locales[] = {{0, 0}, {0x0407, 1}, {0x040A, 0}, {0x041E, 0}};
  auto entry = [&](const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    // The first two bytes steer each case: seed {3, 9, abcABC} gives a = abc, b = ABC and limit 9
    // % 16 = 9.
    std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    // The split is clamped to the text length, so any value of the first byte is usable.
    std::size_t split = std::min<std::size_t>(data[0], bytes.size());
    std::string_view a = bytes.substr(0, split);
    std::string_view b = bytes.substr(split);
    std::size_t limit = data[1] % 16;
    for (const TLocale& l : locales) {
      for (bool ci : {false, true}) {
        int ab = LocaleCompareStrings(l.LanguageId, l.SortId, a, b, limit, ci);
        ASSERT_EQ(ab, LocaleCompareStrings(l.LanguageId, l.SortId, a, b, limit, ci));
        // Swapping the texts must flip the sign, since the compare is antisymmetric.
        ASSERT_EQ(ab, -LocaleCompareStrings(l.LanguageId, l.SortId, b, a, limit, ci));
        int key = LocaleCompareKeyText(l.LanguageId, l.SortId, a, b, limit, ci);
        ASSERT_EQ(key, -LocaleCompareKeyText(l.LanguageId, l.SortId, b, a, limit, ci));
      }
    }
    std::string mapped(a);
    LocaleUpperCase(0x0409, 0, mapped);
    // Case mapping works in place and never changes the byte length.
    ASSERT_EQ(mapped.size(), a.size());
    LocaleLowerCase(0x0409, 0, mapped.data(), mapped.size());
    ASSERT_EQ(mapped.size(), a.size());
  };
  lumora::testing::FuzzOptions options;
  options.maxSize = 256;
  lumora::testing::RunMutationFuzz(seeds, entry, options);
}

}  // namespace
}  // namespace molvex
