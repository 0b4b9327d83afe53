/*
 * Checks the fixed table of offered languages, the lookups between table index, language id and
 * name, and the sort orders each language has. Name lookups ignore case and need the whole name.
 * An unknown name gives id 0, the same as the first entry, so IsLanguageName is what tells a miss
 * apart. Sort names are filled per table index, and CollationLocaleName gives a locale text only
 * for a special sort.
 */
#include "engine/support/language_names.h"

#include <gtest/gtest.h>

#include <set>

namespace molvex {
namespace {

TEST(LanguageNames, FixedOrderAndIdsRoundTrip) {
  auto table = LanguageNames();
  ASSERT_EQ(table.size(), static_cast<std::size_t>(kLanguageCount));
  EXPECT_EQ(table[0].Name, "ANSI Standard");
  EXPECT_EQ(table[0].LanguageId, 0);
  EXPECT_EQ(table[28].Name, "English (USA)");
  EXPECT_EQ(table[48].LanguageId, 0x0407);
  EXPECT_EQ(table[73].Name, "Spanish (Castilian)");
  EXPECT_EQ(table[98].Name, "Vietnamese");

  std::set<std::string_view> names;
  for (int i = 0; i < kLanguageCount; ++i) {
    // LanguageIndexOfId must lead each id back to its own row, so ids are unique; the set checks
    // that names are unique too.
    EXPECT_EQ(LanguageIndexOfId(table[i].LanguageId), i) << table[i].Name;
    names.insert(table[i].Name);
  }
  EXPECT_EQ(names.size(), table.size());
  EXPECT_EQ(LanguageIndexOfId(0x0404), -1);  // Chinese (Taiwan) is not offered
  EXPECT_EQ(LanguageIndexOfId(0xFFFF), -1);
}

TEST(LanguageNames, NamesMatchWithoutCase) {
  EXPECT_EQ(LanguageIdFromName("english (usa)"), 0x0409);
  EXPECT_EQ(LanguageIdFromName("GERMAN (SWISS)"), 0x0807);
  EXPECT_TRUE(IsLanguageName("ansi standard"));
  EXPECT_EQ(LanguageIdFromName("ansi standard"), 0);
  EXPECT_FALSE(IsLanguageName("Klingon"));
  // An unknown name gives 0, the same id as ANSI Standard.
  EXPECT_EQ(LanguageIdFromName("Klingon"), 0);
  // A language name without its region in brackets does not match.
  EXPECT_FALSE(IsLanguageName("English"));
  EXPECT_FALSE(IsLanguageName(""));
}

TEST(LanguageNames, SortOrders) {
  std::vector<std::string> list{"left over"};
  // GetSortNames replaces the list's content; index 48 is the row with id 0x0407, the one language
  // here with the phone book order.
  GetSortNames(48, list);
  EXPECT_EQ(list, (std::vector<std::string>{"Default Order", "German Phone Book Order"}));
  GetSortNames(47, list);
  EXPECT_EQ(list, std::vector<std::string>{"Default Order"});
  GetSortNames(52, list);
  EXPECT_EQ(list.size(), 2u);
  // Indexes outside the table still get the default order.
  for (int outside : {-1, kLanguageCount}) {
    GetSortNames(outside, list);
    EXPECT_EQ(list, std::vector<std::string>{"Default Order"});
  }

  EXPECT_EQ(SortIdFromName(0x0407, "german phone book order"), 1);
  EXPECT_TRUE(IsSortName(0x0407, "german phone book order"));
  // A sort name from another language gives 0, the default id, while IsSortName rejects it.
  EXPECT_EQ(SortIdFromName(0x0409, "german phone book order"), 0);
  EXPECT_FALSE(IsSortName(0x0409, "german phone book order"));
  EXPECT_TRUE(IsSortName(0x0409, "DEFAULT ORDER"));
  EXPECT_TRUE(IsSortName(0x7777, "Default Order"));  // unknown id: default only
  EXPECT_FALSE(IsSortName(0x0407, "Phone Book"));

  EXPECT_STREQ(CollationLocaleName(48, kGermanPhoneBookSortId), "de_DE@collation=phonebook");
  // Only the row at 48 with the phone book sort id gets a locale name; row 28 with the same sort
  // id, the ANSI row and an unknown sort id 2 all give nullptr.
  EXPECT_EQ(CollationLocaleName(28, kGermanPhoneBookSortId), nullptr);
  EXPECT_EQ(CollationLocaleName(0, kDefaultSortId), nullptr);
  EXPECT_EQ(CollationLocaleName(48, 2), nullptr);
}

}  // namespace
}  // namespace molvex
