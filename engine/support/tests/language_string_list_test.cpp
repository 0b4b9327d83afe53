/*
 * Checks TLanguageStringList, a list of strings each paired with a number and, once sorted,
 * ordered by the collation of its LanguageId and SortId. Adding to a sorted list inserts at the
 * collation position, and equal strings are kept or dropped as SetDuplicates chooses. An unsorted
 * list appends and sorts stably when SetSorted(true) is called. Find and FindPrefix search the
 * sorted list and, on a miss, leave the position where the text would go. Strings that differ only
 * in case or accents count as equal here.
 */
#include "engine/support/language_string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/support/collation.h"

namespace molvex {
namespace language_string_list_test {

constexpr std::uint16_t kGerman = 0x0407;

// Returns an empty German list that is already sorted, so each Add inserts in collation order.
TLanguageStringList SortedGermanList(TDuplicates duplicates = TDuplicates::Ignore) {
  TLanguageStringList list;
  list.LanguageId = kGerman;
  list.SetDuplicates(duplicates);
  list.SetSorted(true);
  return list;
}

// Each neighbouring pair must compare less than or equal under the list's own language and sort
// id.
void ExpectInOrder(const TLanguageStringList& list) {
  for (std::size_t i = 1; i < list.Count(); ++i) {
    EXPECT_LE(LocaleCompareStrings(list.LanguageId, list.SortId, list.Strings(i - 1),
                                   list.Strings(i), 0, true),
              0)
        << list.Strings(i - 1) << " before " << list.Strings(i);
  }
}

TEST(LanguageStringList, FindOnEmptyList) {
  TLanguageStringList list;
  // Positions start at other values to show that a miss on an empty list resets them to 0.
  std::size_t position = 7;
  EXPECT_FALSE(list.Find("anything", position));
  EXPECT_EQ(position, 0u);
  position = 3;
  EXPECT_FALSE(list.FindPrefix("a", position, 1));
  EXPECT_EQ(position, 0u);
}

TEST(LanguageStringList, WordsAddedInAnyOrderEndInCollationOrder) {
  std::vector<std::string> words = {"Zebra", "äpfel", "Apfel", "Birne", "Öl",    "oder",
                                    "Muff",  "Müller", "Mulde", "straße", "Strasse", "ähnlich",
                                    "zwei",  "Ähre",  "über",  "Uhr",    "a\xFF",  "\xC3"};
  // The fixed seed gives the same three shuffles on every run; the last two words are not valid
  // UTF-8, and they too must find a place and be found again.
  std::mt19937 random(42);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(words.begin(), words.end(), random);
    // Accept keeps every word, so Count must equal the number added.
    auto list = SortedGermanList(TDuplicates::Accept);
    for (std::size_t i = 0; i < words.size(); ++i) list.Add(words[i], static_cast<std::uint32_t>(i));
    ASSERT_EQ(list.Count(), words.size());
    ExpectInOrder(list);
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::size_t position;
      ASSERT_TRUE(list.Find(words[i], position)) << words[i];
      // Found is the first of its equals, in front of or at the word itself.
      EXPECT_EQ(LocaleCompareStrings(kGerman, 0, list.Strings(position), words[i], 0, true), 0);
      EXPECT_TRUE(position == 0 ||
                  LocaleCompareStrings(kGerman, 0, list.Strings(position - 1), words[i], 0, true) < 0);
    }
  }
}

TEST(LanguageStringList, Duplicates) {
  auto ignoring = SortedGermanList(TDuplicates::Ignore);
  // Add returns the index of the new item or of the equal one already held: Birne goes to 0, then
  // Apfel is placed before it, also at 0.
  EXPECT_EQ(ignoring.Add("Birne", 1), 0u);
  EXPECT_EQ(ignoring.Add("Apfel", 2), 0u);
  EXPECT_EQ(ignoring.Add("APFEL", 3), 0u);  // equal without case: ignored
  EXPECT_EQ(ignoring.Add("Äpfel", 4), 0u);  // equal without accents too
  ASSERT_EQ(ignoring.Count(), 2u);
  EXPECT_EQ(ignoring.Strings(0), "Apfel");
  // The item kept is the first one added, with its number 2.
  EXPECT_EQ(ignoring.Numbers(0), 2u);
  EXPECT_EQ(ignoring.IndexOf("apfel"), 0);
  EXPECT_EQ(ignoring.IndexOf("Kirsche"), -1);

  auto accepting = SortedGermanList(TDuplicates::Accept);
  // Sorted, these give a, then the three equal b entries, then c.
  for (const char* w : {"b", "a", "B", "c", "b"}) accepting.Add(w);
  ASSERT_EQ(accepting.Count(), 5u);
  std::size_t position;
  ASSERT_TRUE(accepting.Find("B", position));
  EXPECT_EQ(position, 1u);  // the first of the three equals
  ExpectInOrder(accepting);
}

TEST(LanguageStringList, FindPrefixFindsTheFirstWordWithThePrefix) {
  auto list = SortedGermanList();
  for (const char* w : {"Mutter", "Münze", "Muff", "Müller", "Mülheim", "Maus", "Nase"}) list.Add(w);
  // Muff, Mülheim, Müller, Münze, Mutter: accents count for nothing.
  std::size_t position = 0;
  // The length 3 compares only the first three characters, so Muff differs at its 'f' and Mülheim
  // is the first match.
  ASSERT_TRUE(list.FindPrefix("mül", position, 3));
  EXPECT_EQ(list.Strings(position), "Mülheim");
  position = 0;
  ASSERT_TRUE(list.FindPrefix("MU", position, 2));
  EXPECT_EQ(list.Strings(position), "Muff");

  // Searching on from a later position finds nothing before it.
  position = list.Count() - 1;
  // Starting at Nase, the last item, nothing from there on begins with ma, and the position stays
  // where it was.
  EXPECT_FALSE(list.FindPrefix("ma", position, 2));
  EXPECT_EQ(position, list.Count() - 1);

  position = 0;
  EXPECT_FALSE(list.FindPrefix("mx", position, 2));
  EXPECT_EQ(list.Strings(position), "Nase");  // where mx would go
  position = 100;  // past the end: nothing to search
  EXPECT_FALSE(list.FindPrefix("m", position, 1));
  // A start past the end is clamped to Count().
  EXPECT_EQ(position, list.Count());
}

TEST(LanguageStringList, UnsortedListAppendsAndSortsOnRequest) {
  TLanguageStringList list;
  list.LanguageId = 0x041D;  // Swedish: ä after z
  list.Add("ärlig", 1);
  list.Add("zon", 2);
  list.Add("Arm", 3);
  list.Add("arm", 4);
  EXPECT_EQ(list.Strings(0), "ärlig");
  // Sorting the appended items keeps Arm and arm, which compare equal, in the order they were
  // added.
  list.SetSorted(true);
  ASSERT_EQ(list.Count(), 4u);
  EXPECT_EQ(list.Numbers(0), 3u);  // equal items keep their order
  EXPECT_EQ(list.Numbers(1), 4u);
  EXPECT_EQ(list.Strings(2), "zon");
  // Under the Swedish collation, ärlig goes after zon.
  EXPECT_EQ(list.Strings(3), "ärlig");

  list.Delete(0);
  EXPECT_EQ(list.Count(), 3u);
  // After one delete Count is 3, so index 3 is out of range for Delete and Strings, and 4 is out
  // of range for Insert.
  EXPECT_THROW(list.Delete(3), std::out_of_range);
  EXPECT_THROW(list.Insert(4, "x"), std::out_of_range);
  EXPECT_THROW(list.Strings(3), std::out_of_range);
}

}  // namespace language_string_list_test
}  // namespace molvex
