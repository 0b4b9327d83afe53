/*
 * Holds the fixed table of languages with their LANGIDs and ICU locales, and answers lookups on
 * it. Names are found by a linear case-insensitive scan. Ids are found by a binary search over
 * kByLanguageId, a copy of the table sorted by id at compile time, and the last answer is cached.
 * The sort orders a language offers depend only on whether its entry has a phone-book locale,
 * which SortOrderCount, GetSortNames, SortIdOfName and CollationLocaleName all rely on. Apart from
 * that id cache, all state is constant.
 */
#include "engine/support/language_names.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// Names and LANGIDs are the engine's own list. The ICU locales are chosen
// per language; ICU's own LANGID mapping is not used. Many of these locales
// have no tailoring of their own and use the root collation. Spanish
// (Castilian) is the traditional order, where "ch" and "ll" are letters.
constexpr TLanguageInfo kLanguages[kLanguageCount] = {
    {"ANSI Standard", 0x0000, nullptr, nullptr},
    {"Afrikaans", 0x0436, "af_ZA", nullptr},
    {"Albanian", 0x041C, "sq_AL", nullptr},
    {"Arabic (Saudi Arabia)", 0x0401, "ar_SA", nullptr},
    {"Arabic (Iraq)", 0x0801, "ar_IQ", nullptr},
    {"Arabic (Egypt)", 0x0C01, "ar_EG", nullptr},
    {"Arabic (Libya)", 0x1001, "ar_LY", nullptr},
    {"Arabic (Algeria)", 0x1401, "ar_DZ", nullptr},
    {"Arabic (Morocco)", 0x1801, "ar_MA", nullptr},
    {"Arabic (Tunisia)", 0x1C01, "ar_TN", nullptr},
    {"Arabic (Oman)", 0x2001, "ar_OM", nullptr},
    {"Arabic (Yemen)", 0x2401, "ar_YE", nullptr},
    {"Arabic (Syria)", 0x2801, "ar_SY", nullptr},
    {"Arabic (Jordan)", 0x2C01, "ar_JO", nullptr},
    {"Arabic (Lebanon)", 0x3001, "ar_LB", nullptr},
    {"Arabic (Kuwait)", 0x3401, "ar_KW", nullptr},
    {"Arabic (U.A.E)", 0x3801, "ar_AE", nullptr},
    {"Arabic (Bahrain)", 0x3C01, "ar_BH", nullptr},
    {"Arabic (Qatar)", 0x4001, "ar_QA", nullptr},
    {"Basque", 0x042D, "eu_ES", nullptr},
    {"Belarusian", 0x0423, "be_BY", nullptr},
    {"Bulgarian", 0x0402, "bg_BG", nullptr},
    {"Catalan", 0x0403, "ca_ES", nullptr},
    {"Croatian", 0x041A, "hr_HR", nullptr},
    {"Czech", 0x0405, "cs_CZ", nullptr},
    {"Danish", 0x0406, "da_DK", nullptr},
    {"Dutch (Standard)", 0x0413, "nl_NL", nullptr},
    {"Dutch (Belgian)", 0x0813, "nl_BE", nullptr},
    {"English (USA)", 0x0409, "en_US", nullptr},
    {"English (UK)", 0x0809, "en_GB", nullptr},
    {"English (Australian)", 0x0C09, "en_AU", nullptr},
    {"English (Canadian)", 0x1009, "en_CA", nullptr},
    {"English (New Zealand)", 0x1409, "en_NZ", nullptr},
    {"English (Irish)", 0x1809, "en_IE", nullptr},
    {"English (South Africa)", 0x1C09, "en_ZA", nullptr},
    {"English (Jamaica)", 0x2009, "en_JM", nullptr},
    {"English (Caribbean)", 0x2409, "en_029", nullptr},
    {"English (Belize)", 0x2809, "en_BZ", nullptr},
    {"English (Trinidad)", 0x2C09, "en_TT", nullptr},
    {"Estonian", 0x0425, "et_EE", nullptr},
    {"Faeroese", 0x0438, "fo_FO", nullptr},
    {"Farsi", 0x0429, "fa_IR", nullptr},
    {"Finnish", 0x040B, "fi_FI", nullptr},
    {"French (Standard)", 0x040C, "fr_FR", nullptr},
    {"French (Belgian)", 0x080C, "fr_BE", nullptr},
    {"French (Canadian)", 0x0C0C, "fr_CA", nullptr},
    {"French (Swiss)", 0x100C, "fr_CH", nullptr},
    {"French (Luxembourg)", 0x140C, "fr_LU", nullptr},
    {"German (Standard)", 0x0407, "de_DE", "de_DE@collation=phonebook"},
    {"German (Swiss)", 0x0807, "de_CH", "de_CH@collation=phonebook"},
    {"German (Austrian)", 0x0C07, "de_AT", "de_AT@collation=phonebook"},
    {"German (Luxembourg)", 0x1007, "de_LU", "de_LU@collation=phonebook"},
    {"German (Liechtenstein)", 0x1407, "de_LI", "de_LI@collation=phonebook"},
    {"Greek", 0x0408, "el_GR", nullptr},
    {"Hebrew", 0x040D, "he_IL", nullptr},
    {"Hungarian", 0x040E, "hu_HU", nullptr},
    {"Icelandic", 0x040F, "is_IS", nullptr},
    {"Indonesian", 0x0421, "id_ID", nullptr},
    {"Italian (Standard)", 0x0410, "it_IT", nullptr},
    {"Italian (Swiss)", 0x0810, "it_CH", nullptr},
    {"Latvian", 0x0426, "lv_LV", nullptr},
    {"Lithuanian", 0x0427, "lt_LT", nullptr},
    {"Norwegian (Bokmal)", 0x0414, "nb_NO", nullptr},
    {"Norwegian (Nynorsk)", 0x0814, "nn_NO", nullptr},
    {"Polish", 0x0415, "pl_PL", nullptr},
    {"Portuguese (Standard)", 0x0816, "pt_PT", nullptr},
    {"Portuguese (Brazilian)", 0x0416, "pt_BR", nullptr},
    {"Romanian", 0x0418, "ro_RO", nullptr},
    {"Russian", 0x0419, "ru_RU", nullptr},
    {"Serbian (Latin)", 0x081A, "sr_Latn_RS", nullptr},
    {"Serbian (Cyrillic)", 0x0C1A, "sr_Cyrl_RS", nullptr},
    {"Slovak", 0x041B, "sk_SK", nullptr},
    {"Slovenian", 0x0424, "sl_SI", nullptr},
    {"Spanish (Castilian)", 0x040A, "es_ES@collation=traditional", nullptr},
    {"Spanish (Mexican)", 0x080A, "es_MX", nullptr},
    {"Spanish (Modern)", 0x0C0A, "es_ES", nullptr},
    {"Spanish (Guatemala)", 0x100A, "es_GT", nullptr},
    {"Spanish (Costa Rica)", 0x140A, "es_CR", nullptr},
    {"Spanish (Panama)", 0x180A, "es_PA", nullptr},
    {"Spanish (Dominican Republic)", 0x1C0A, "es_DO", nullptr},
    {"Spanish (Venezuela)", 0x200A, "es_VE", nullptr},
    {"Spanish (Colombia)", 0x240A, "es_CO", nullptr},
    {"Spanish (Peru)", 0x280A, "es_PE", nullptr},
    {"Spanish (Argentina)", 0x2C0A, "es_AR", nullptr},
    {"Spanish (Ecuador)", 0x300A, "es_EC", nullptr},
    {"Spanish (Chile)", 0x340A, "es_CL", nullptr},
    {"Spanish (Uruguay)", 0x380A, "es_UY", nullptr},
    {"Spanish (Paraguay)", 0x3C0A, "es_PY", nullptr},
    {"Spanish (Bolivia)", 0x400A, "es_BO", nullptr},
    {"Spanish (El Salvador)", 0x440A, "es_SV", nullptr},
    {"Spanish (Honduras)", 0x480A, "es_HN", nullptr},
    {"Spanish (Nicaragua)", 0x4C0A, "es_NI", nullptr},
    {"Spanish (Puerto Rico)", 0x500A, "es_PR", nullptr},
    {"Swedish (Standard)", 0x041D, "sv_SE", nullptr},
    {"Swedish (Finland)", 0x081D, "sv_FI", nullptr},
    {"Thai", 0x041E, "th_TH", nullptr},
    {"Turkish", 0x041F, "tr_TR", nullptr},
    {"Ukranian", 0x0422, "uk_UA", nullptr},
    {"Vietnamese", 0x042A, "vi_VN", nullptr},
};

// One entry of the id index: a language id and its position in kLanguages. Positions run 0 to 98,
// so int16 holds them.
struct TIdPosition {
  std::uint16_t LanguageId;
  std::int16_t Position;
};

// The table sorted by id, so a compare can find its language in a few steps.
constexpr std::array<TIdPosition, kLanguageCount> kByLanguageId = [] {
  // Filled in table order and sorted during constant evaluation, so lookups never sort at run
  // time.
  std::array<TIdPosition, kLanguageCount> byId{};
  for (int i = 0; i < kLanguageCount; ++i) {
    byId[i] = {kLanguages[i].LanguageId, static_cast<std::int16_t>(i)};
  }
  std::sort(byId.begin(), byId.end(),
            [](const TIdPosition& a, const TIdPosition& b) { return a.LanguageId < b.LanguageId; });
  return byId;
}();

// lower_bound finds the first entry of an id, so a repeated id would leave a later language
// unreachable by id; this check makes the build fail instead.
constexpr bool IdsAreUnique() {
  for (int i = 1; i < kLanguageCount; ++i) {
    if (kByLanguageId[i - 1].LanguageId == kByLanguageId[i].LanguageId) return false;
  }
  return true;
}
static_assert(IdsAreUnique(), "every language id appears once");

// A position outside the table, including the -1 of an unknown id, counts one order, so such a
// language still offers Default Order. Example: position 48 (German Standard) has a phone-book
// locale and counts 2.
int SortOrderCount(int position) {
  return position >= 0 && position < kLanguageCount && kLanguages[position].PhoneBookLocale ? 2 : 1;
}

// Any id other than kGermanPhoneBookSortId is named Default Order; the callers here pass only ids
// below SortOrderCount, that is 0 or 1.
std::string_view SortOrderName(int sortId) {
  return sortId == kGermanPhoneBookSortId ? kGermanPhoneBookOrderName : kDefaultOrderName;
}

// Linear scan in table order; the first case-insensitive match wins.
int LanguagePositionOfName(std::string_view name) {
  for (int i = 0; i < kLanguageCount; ++i) {
    if (SameNameText(kLanguages[i].Name, name)) return i;
  }
  return -1;
}

int SortIdOfName(std::uint16_t languageId, std::string_view name) {
  // Example: id 0x0407 gives position 48 and count 2, and "German Phone Book Order" matches sort
  // id 1; for id 0x0409 only sort id 0 is tried.
  int count = SortOrderCount(LanguageIndexOfId(languageId));
  for (int sortId = 0; sortId < count; ++sortId) {
    if (SameNameText(SortOrderName(sortId), name)) return sortId;
  }
  return -1;
}

}  // namespace

std::span<const TLanguageInfo> LanguageNames() { return kLanguages; }

bool IsLanguageName(std::string_view name) { return LanguagePositionOfName(name) >= 0; }

std::uint16_t LanguageIdFromName(std::string_view name) {
  int position = LanguagePositionOfName(name);
  // An unknown name yields 0, the id of ANSI Standard, so a caller that must tell the two apart
  // asks IsLanguageName first.
  return position >= 0 ? kLanguages[position].LanguageId : 0;
}

int LanguageIndexOfId(std::uint16_t languageId) {
  // Key comparisons ask for one table's language again and again: the last
  // answer is kept, the id in the high half and the position + 1 (0 for
  // none) in the low half, in one word so that threads never see a torn
  // pair.
  static std::atomic<std::uint32_t> last{0};
  // Example: id 0x0407 at position 48 is stored as 0x04070031. A stored word is never 0, because
  // language 0 sits at position 0 and stores 1, so 0 marks the empty cache. An unknown id stores 0
  // in its low half and is answered -1 on the next hit.
  const std::uint32_t seen = last.load(std::memory_order_relaxed);
  if (seen != 0 && (seen >> 16) == languageId) return static_cast<int>(seen & 0xFFFF) - 1;
  // lower_bound returns the first entry whose id is not less than languageId; that entry is a
  // match only when its id is equal.
  auto it = std::lower_bound(
      kByLanguageId.begin(), kByLanguageId.end(), languageId,
      [](const TIdPosition& e, std::uint16_t id) { return e.LanguageId < id; });
  const int position = it != kByLanguageId.end() && it->LanguageId == languageId ? it->Position : -1;
  // Relaxed order is enough because id and position travel in one atomic word; if threads race,
  // whichever pair is kept is still correct for its own id.
  last.store((std::uint32_t{languageId} << 16) | static_cast<std::uint32_t>(position + 1), std::memory_order_relaxed);
  return position;
}

void GetSortNames(int position, std::vector<std::string>& list) {
  // Example: position 48 gives Default Order, then German Phone Book Order; position 28 or -1
  // gives Default Order alone.
  list.clear();
  int count = SortOrderCount(position);
  for (int sortId = 0; sortId < count; ++sortId) list.emplace_back(SortOrderName(sortId));
}

bool IsSortName(std::uint16_t languageId, std::string_view name) {
  return SortIdOfName(languageId, name) >= 0;
}

std::uint16_t SortIdFromName(std::uint16_t languageId, std::string_view name) {
  int sortId = SortIdOfName(languageId, name);
  // An unknown name falls back to kDefaultSortId, so a caller that must reject it asks IsSortName
  // first.
  return sortId >= 0 ? static_cast<std::uint16_t>(sortId) : kDefaultSortId;
}

const char* CollationLocaleName(int position, std::uint16_t sortId) {
  // Example: position 48 with sort id 1 gives "de_DE@collation=phonebook". Position 0 with sort id
  // 0 gives ANSI Standard's null Locale. Sort id 1 on a language without a phone-book order gives
  // its null PhoneBookLocale.
  if (position < 0 || position >= kLanguageCount) return nullptr;
  if (sortId == kDefaultSortId) return kLanguages[position].Locale;
  if (sortId == kGermanPhoneBookSortId) return kLanguages[position].PhoneBookLocale;
  // Sort ids of 2 or more have no locale.
  return nullptr;
}

}  // namespace molvex
