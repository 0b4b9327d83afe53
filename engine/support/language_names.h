#pragma once
// The languages a table may carry, and the sort orders of each.
//
// A table's locale identifier holds its language id (a 16-bit Windows
// LANGID) in the low 16 bits and its sort id above. The 99 languages sit in
// a fixed order, and positions matter: they decide the sort orders a
// language offers. Every language has "Default Order" (sort id 0); the five
// German languages (positions 48 to 52) also have "German Phone Book Order"
// (sort id 1). Language 0, "ANSI Standard", has no collator and
// compares bytes.
//
// Names are matched without regard to case, walking the table from its
// first entry. Everything here is read-only and safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace molvex {

inline constexpr int kLanguageCount = 99;
inline constexpr std::uint16_t kDefaultSortId = 0;
inline constexpr std::uint16_t kGermanPhoneBookSortId = 1;
// Sort ids run below this bound; only German languages reach sort id 1.
inline constexpr int kMaxSortOrders = 2;

inline constexpr std::string_view kDefaultOrderName = "Default Order";
inline constexpr std::string_view kGermanPhoneBookOrderName = "German Phone Book Order";

struct TLanguageInfo {
  std::string_view Name;
  std::uint16_t LanguageId;
  // ICU locale of the default order; nullptr for language 0 (byte order).
  const char* Locale;
  // ICU locale of the phone-book order; nullptr when the language has none.
  const char* PhoneBookLocale;
};

// The table in its fixed order.
std::span<const TLanguageInfo> LanguageNames();

// The locale identifier of a language and sort.
constexpr std::uint32_t MakeLocaleId(std::uint16_t languageId, std::uint16_t sortId) {
  return static_cast<std::uint32_t>(sortId) << 16 | languageId;
}

bool IsLanguageName(std::string_view name);
// The id of a language name; 0 when the name is not in the table.
std::uint16_t LanguageIdFromName(std::string_view name);
// The position of a language id; -1 when it is not in the table. Cheap
// (a binary search), so collation may call it on every compare.
int LanguageIndexOfId(std::uint16_t languageId);

// Clears list and adds the sort-order names of the language at position. A
// position outside the table has "Default Order" only.
void GetSortNames(int position, std::vector<std::string>& list);
bool IsSortName(std::uint16_t languageId, std::string_view name);
// The sort id of a sort-order name of the language; 0 when absent.
std::uint16_t SortIdFromName(std::uint16_t languageId, std::string_view name);

// The ICU locale of the language at position with sortId; nullptr when the
// position has no such sort order or no collator (language 0).
const char* CollationLocaleName(int position, std::uint16_t sortId);

}  // namespace molvex
