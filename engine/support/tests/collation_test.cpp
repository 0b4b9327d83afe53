/*
 * Tests the locale collation layer: which language and sort ids are installed and which raise
 * errors, string and character compares in byte order and in ICU language orders, and key-text
 * compares that drop a cut UTF-8 sequence. It also covers ill-formed bytes, case mapping that
 * keeps lengths, the high and low fill values, agreement between the ASCII fast tables and ICU,
 * and collators shared across threads.
 */
#include "engine/support/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/engine_error.h"
#include "engine/support/language_names.h"

namespace molvex {
namespace collation_test {

constexpr std::uint16_t kEnglish = 0x0409;
constexpr std::uint16_t kGerman = 0x0407;
constexpr std::uint16_t kSwedish = 0x041D;
constexpr std::uint16_t kCastilian = 0x040A;
constexpr std::uint16_t kModernSpanish = 0x0C0A;
constexpr std::uint16_t kRussian = 0x0419;

struct TLocale {
  std::uint16_t LanguageId;
  std::uint16_t SortId;
};

// Every language in its default order, and the five phone-book orders.
std::vector<TLocale> AllLocales() {
  std::vector<TLocale> all;
  // Each language adds its default sort, plus the German phone-book sort when its PhoneBookLocale
  // flag is set.
  for (const TLanguageInfo& l : LanguageNames()) {
    all.push_back({l.LanguageId, kDefaultSortId});
    if (l.PhoneBookLocale) all.push_back({l.LanguageId, kGermanPhoneBookSortId});
  }
  return all;
}

TEST(Collation, EveryLanguageAndPhoneBookOrderIsInstalled) {
  auto all = AllLocales();
  // 104 ids: 99 languages in their default order plus the five phone-book orders.
  ASSERT_EQ(all.size(), 104u);
  for (const TLocale& l : all) {
    SCOPED_TRACE(testing::Message() << std::hex << l.LanguageId << " sort " << l.SortId);
    EXPECT_TRUE(IsLocaleInstalled(MakeLocaleId(l.LanguageId, l.SortId)));
    // Language 0 is the byte order: it reports collator version 0 and skips the compare check.
    if (l.LanguageId == 0) {
      EXPECT_EQ(CollatorVersion(0, 0), 0u);
    } else {
      EXPECT_NE(CollatorVersion(l.LanguageId, l.SortId), 0u);
      // Every installed language sorts a before b.
      EXPECT_EQ(LocaleCompareStrings(l.LanguageId, l.SortId, "a", "b", 0, false), -1);
    }
  }
}

TEST(Collation, UnknownLocalesAreNotInstalledAndRaiseWhenUsed) {
  EXPECT_FALSE(IsLocaleInstalled(0x0404));                                      // not offered
  // Only some languages have a phone-book sort, so English with that sort, German with sort 2 and
  // byte order with sort 1 are all uninstalled.
  EXPECT_FALSE(IsLocaleInstalled(MakeLocaleId(kEnglish, kGermanPhoneBookSortId)));
  EXPECT_FALSE(IsLocaleInstalled(MakeLocaleId(kGerman, 2)));
  EXPECT_FALSE(IsLocaleInstalled(MakeLocaleId(0, 1)));
  EXPECT_FALSE(IsLocaleInstalled(0xFFFF0407u));

  // Runs the call and requires it to raise MOLVEX_CANNOTLOADLDDRV; the test fails if the call
  // returns.
  auto expect15878 = [](auto call) {
    try {
      call();
      ADD_FAILURE() << "no error raised";
    } catch (const EMolvexEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), MOLVEX_CANNOTLOADLDDRV);
    }
  };
  // An uninstalled locale makes the string compare, the character compare and CollatorVersion
  // raise an error.
  expect15878([] { LocaleCompareStrings(0x0404, 0, "a", "b", 0, false); });
  expect15878([] { LocaleCompareStrings(kEnglish, kGermanPhoneBookSortId, "a", "b", 0, true); });
  expect15878([] { LocaleCompareChars(0x0404, 0, U'a', U'b'); });
  expect15878([] { CollatorVersion(kGerman, 7); });
}

struct TCompareCase {
  const char* Name;
  std::uint16_t LanguageId;
  std::uint16_t SortId;
  std::string_view Text1;
  std::string_view Text2;
  std::size_t Length;
  bool CaseInsensitive;
  int Expected;
};

TEST(Collation, CompareStrings) {
  using namespace std::string_view_literals;
  // Language 0 compares code points, so A (0x41) comes before a (0x61) and z before é. Length
  // counts characters, not bytes, so Mü and Mül agree within 2. ß has no one-character upper form,
  // so with case ignored it still sorts above S. German reads ü as u, so mull sorts above muff.
  // Its phone book reads ü as ue, so muell sorts below muff.
  const TCompareCase cases[] = {
      {"bytes: case ignored", 0, 0, "abc", "ABC", 0, true, 0},
      {"bytes: upper first", 0, 0, "ABC", "abc", 0, false, -1},
      {"bytes: shorter first", 0, 0, "ab", "abc", 0, false, -1},
      {"bytes: first 3 chars", 0, 0, "abcd", "abcx", 3, false, 0},
      {"bytes: chars not bytes", 0, 0, "Mü", "Mül", 2, false, 0},
      {"bytes: code-point order", 0, 0, "z", "é", 0, false, -1},
      {"bytes: stops at NUL", 0, 0, "ab\0zz"sv, "ab", 0, false, 0},
      {"bytes: ß has no one-char upper", 0, 0, "ß", "SS", 0, true, 1},
      {"German: accents ignored", kGerman, 0, "Müller", "Muller", 0, true, 0},
      {"German: accents ignored with case", kGerman, 0, "Müller", "Muller", 0, false, 0},
      {"German: ü as u", kGerman, 0, "Müller", "Muff", 0, true, 1},
      {"German phone book: ü as ue", kGerman, 1, "Müller", "Muff", 0, true, -1},
      {"Swiss German phone book", 0x0807, 1, "Müller", "Muff", 0, true, -1},
      {"German: first 2 chars", kGerman, 0, "Müller", "Mulde", 2, true, 0},
      {"German: first 4 chars", kGerman, 0, "Müller", "Mulde", 4, true, 1},
      {"German: stops at NUL", kGerman, 0, "ab\0zz"sv, "ab", 0, false, 0},
      {"German: ill-formed byte as U+FFFD", kGerman, 0, "a\xFF", "a\xEF\xBF\xBD", 0, false, 0},
      {"German: ill-formed tail counts", kGerman, 0, "ab\xC3", "ab", 0, true, 1},
      {"Swedish: ä after z", kSwedish, 0, "ä", "z", 0, false, 1},
      {"Castilian: ch after c", kCastilian, 0, "chico", "cuna", 0, true, 1},
      {"Modern Spanish: ch within c", kModernSpanish, 0, "chico", "cuna", 0, true, -1},
      {"case: a before A", kEnglish, 0, "a", "A", 0, false, -1},
      {"case: A before b", kEnglish, 0, "A", "b", 0, false, -1},
      {"case ignored", kEnglish, 0, "a", "A", 0, true, 0},
      {"punctuation counts", kEnglish, 0, "a-b", "ab", 0, true, -1},
      {"decomposed equals composed", kEnglish, 0, "Cafe\xCC\x81", "Café", 0, false, 0},
      {"empty first", kEnglish, 0, "", "a", 0, false, -1},
      {"empty equal", kEnglish, 0, "", "", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case is also run with the texts swapped and must give the opposite sign.
    EXPECT_EQ(LocaleCompareStrings(c.LanguageId, c.SortId, c.Text1, c.Text2, c.Length,
                                   c.CaseInsensitive),
              c.Expected);
    EXPECT_EQ(LocaleCompareStrings(c.LanguageId, c.SortId, c.Text2, c.Text1, c.Length,
                                   c.CaseInsensitive),
              -c.Expected);
  }
}

TEST(Collation, KeyTextComparesWholeSequencesOnly) {
  using namespace std::string_view_literals;
  // Here the limit counts bytes, and a sequence cut by it is dropped. abü within 3 bytes is ab
  // plus the first byte of ü, compared as ab, so it sorts below abz. Within 4 bytes ü is whole
  // and, in code-point order, sorts above z. straße within 5 bytes keeps stra, which equals STRA
  // with case ignored.
  const TCompareCase cases[] = {
      // "abü" cut to 3 bytes is "ab": half of ü would sort above "z".
      {"bytes: limit inside ü", 0, 0, "abü", "abz", 3, false, -1},
      {"bytes: limit after ü", 0, 0, "abü", "abz", 4, false, 1},
      {"German: limit inside ü", kGerman, 0, "abü", "abu", 3, true, -1},
      {"German: limit after ü", kGerman, 0, "abü", "abu", 4, true, 0},
      {"German: text ends inside a sequence", kGerman, 0, "ab\xC3"sv, "ab", 10, true, 0},
      {"German: four-byte sequence cut", kGerman, 0, "a😀", "a", 4, false, 0},
      {"bytes: NUL before the limit", 0, 0, "ab\0x"sv, "ab", 4, false, 0},
      {"bytes: case ignored, ß cut", 0, 0, "straße", "STRA", 5, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LocaleCompareKeyText(c.LanguageId, c.SortId, c.Text1, c.Text2, c.Length,
                                   c.CaseInsensitive),
              c.Expected);
  }
}

TEST(Collation, IllFormedBytesCompareTheSameWayEveryTime) {
  // Ill-formed UTF-8 mixed with well-formed texts, including a real U+FFFD, so that replaced bytes
  // and genuine characters must still compare consistently.
  const std::vector<std::string> texts = {
      "a\xFF", "a\xC3", "a\xC3(", "\xE2\x82", "\x80\x80", "a\xED\xA0\x80", "\xF8\x88\x80\x80\x80",
      "a",     "ab",    "a\xEF\xBF\xBD", "\xC0\xAF", "Z"};
  for (TLocale l : {TLocale{0, 0}, TLocale{kGerman, 0}, TLocale{kGerman, 1}}) {
    for (bool ci : {false, true}) {
      for (const auto& a : texts) {
        for (const auto& b : texts) {
          // Each pair must compare the same way twice, and with the opposite sign when swapped.
          int ab = LocaleCompareStrings(l.LanguageId, l.SortId, a, b, 0, ci);
          EXPECT_EQ(ab, LocaleCompareStrings(l.LanguageId, l.SortId, a, b, 0, ci));
          EXPECT_EQ(ab, -LocaleCompareStrings(l.LanguageId, l.SortId, b, a, 0, ci));
        }
      }
      auto sorted = texts;
      // Sorting with the compare and then requiring every neighbouring pair to be in order checks
      // that the compare gives one consistent order over these texts.
      std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
        return LocaleCompareStrings(l.LanguageId, l.SortId, a, b, 0, ci) < 0;
      });
      for (std::size_t i = 1; i < sorted.size(); ++i) {
        EXPECT_LE(LocaleCompareStrings(l.LanguageId, l.SortId, sorted[i - 1], sorted[i], 0, ci), 0);
      }
    }
  }
}

TEST(Collation, Characters) {
  // In byte order, B (0x42) sorts before a (0x61). Under English, letters decide first and case
  // second: a comes before B, and a before A when case is kept.
  EXPECT_EQ(LocaleCompareChars(0, 0, U'a', U'B'), 1);   // bytes: B (0x42) < a (0x61)
  EXPECT_EQ(LocaleCompareChars(0, 0, U'é', U'z'), 1);   // code-point order
  EXPECT_EQ(LocaleCompareChars(0, 0, U'x', U'x'), 0);
  EXPECT_EQ(LocaleCompareChars(kEnglish, 0, U'a', U'B'), -1);
  EXPECT_EQ(LocaleCompareChars(kEnglish, 0, U'a', U'A'), -1);  // case-sensitive
  // CompareCollationChars under German treats ä as equal to a; under Swedish, ä sorts after z.
  EXPECT_EQ(CompareCollationChars(kGerman, 0, U'ä', U'a'), 0);
  EXPECT_EQ(CompareCollationChars(kSwedish, 0, U'ä', U'z'), 1);

  std::vector<char32_t> chars = {U'b', U'A', U'ä', U'a', U'1', U'Z'};
  // TCollationCharLess serves as the strict ordering a standard sort needs.
  std::stable_sort(chars.begin(), chars.end(), TCollationCharLess{kEnglish, 0});
  // ä equals a (accents ignored), so the stable sort keeps them as given.
  EXPECT_EQ(chars, (std::vector<char32_t>{U'1', U'ä', U'a', U'A', U'b', U'Z'}));
}

TEST(Collation, CaseMappingKeepsLengths) {
  std::string s = "straße ÿ";
  // Upper-casing never changes the byte count: ß has no one-character upper form and stays, while
  // ÿ and Ÿ are both two bytes and do map.
  LocaleUpperCase(kEnglish, 0, s);
  EXPECT_EQ(s, "STRAßE Ÿ");
  EXPECT_EQ(s.size(), std::string("straße ÿ").size());

  char russian[] = "привет";
  LocaleUpperCase(kRussian, 0, russian);
  EXPECT_STREQ(russian, "ПРИВЕТ");
  LocaleLowerCase(kRussian, 0, russian);
  EXPECT_STREQ(russian, "привет");

  std::string dotless = "ı";  // upper form "I" is one byte shorter
  // Under Turkish, dotless ı and dotted İ would each shrink by a byte, so they are left unchanged;
  // plain i maps to I.
  LocaleUpperCase(0x041F, 0, dotless);
  EXPECT_EQ(dotless, "ı");
  std::string dotted = "İ";  // lower form "i" is one byte shorter
  LocaleLowerCase(0x041F, 0, dotted);
  EXPECT_EQ(dotted, "İ");
  std::string turkishI = "i";
  LocaleUpperCase(0x041F, 0, turkishI);
  EXPECT_EQ(turkishI, "I");  // simple mapping, not linguistic casing

  // The char-pointer forms stop at the given size or at the first NUL, whichever comes first; the
  // first call stops at size 2, just before the NUL.
  char key[8] = {'a', 'b', '\0', 'c', 'd', 'e', 'f', 'g'};
  LocaleUpperCase(0, 0, key, 2);  // stops at the size
  EXPECT_EQ(std::string(key, 8), std::string("AB\0cdefg", 8));
  LocaleUpperCase(0, 0, key + 3, 5);  // no NUL within the size
  EXPECT_EQ(std::string(key, 8), std::string("AB\0CDEFG", 8));
  LocaleLowerCase(0, 0, key, 8);  // stops at the NUL
  EXPECT_EQ(std::string(key, 8), std::string("ab\0CDEFG", 8));
  // A null pointer must not fail.
  LocaleUpperCase(0, 0, static_cast<char*>(nullptr));
}

TEST(Collation, HighFillSortsAfterEveryCharacter) {
  const std::string samples[] = {"~",  "z",    "ÿ",  "Ω",     "中", "😀", "\xF4\x8F\xBF\xBD",
                                 "\xEF\xBF\xBD", "\xFF", "zzzz", "ก",  "ي"};
  for (const TLocale& l : AllLocales()) {
    char fill[8];
    // For each locale, the high fill must sort above every sample after the same prefix, including
    // case-insensitively against an upper-case prefix.
    FillCollationHigh(l.LanguageId, fill, sizeof fill);
    std::string high(fill, sizeof fill);
    for (const auto& s : samples) {
      SCOPED_TRACE(testing::Message() << std::hex << l.LanguageId << " " << s);
      EXPECT_EQ(LocaleCompareStrings(l.LanguageId, l.SortId, "ab" + high, "ab" + s, 0, false), 1);
      EXPECT_EQ(LocaleCompareStrings(l.LanguageId, l.SortId, "ab" + high, "AB" + s, 0, true), 1);
    }
  }
  char fill[8];
  FillCollationHigh(kGerman, fill, sizeof fill);
  // For German the fill is whole three-byte U+FFFF sequences, with the remaining bytes left as
  // NUL: 8 bytes give two sequences and two zeros.
  EXPECT_EQ(std::string(fill, 8), std::string("\xEF\xBF\xBF\xEF\xBF\xBF\0\0", 8));
  FillCollationHigh(0, fill, 3);
  // Byte order fills with 0xFF bytes instead; the low fill is all zeros.
  EXPECT_EQ(std::string(fill, 3), "\xFF\xFF\xFF");
  FillCollationLow(fill, sizeof fill);
  EXPECT_EQ(std::string(fill, 8), std::string(8, '\0'));
  EXPECT_EQ(kCollationHighCharUtf8, "\uFFFF");
}

// Compares through the ASCII tables agree with ICU on random texts
// (controls, digits, punctuation, both cases, shared beginnings, characters
// beyond ASCII that join the one before), and a collator whose ASCII order
// they cannot express (a contraction such as "ch") gets none.
TEST(Collation, AsciiTablesOrderAsIcuDoesOrAreRefused) {
  struct TCase {
    const char* Name;
    std::uint16_t LanguageId;
    std::uint16_t SortId;
    int Expected;  // 1: tables, 0: none, -1: either
  } cases[] = {
      {"English", kEnglish, 0, 1},          {"German", kGerman, 0, 1},
      {"German phone book", kGerman, 1, -1}, {"Swedish", kSwedish, 0, -1},
      {"Castilian", kCastilian, 0, 0},      {"Modern Spanish", kModernSpanish, 0, -1},
      {"Czech", 0x0405, 0, 0},              {"Danish", 0x0406, 0, -1},
      {"Hungarian", 0x040E, 0, -1},         {"Lithuanian", 0x0427, 0, -1},
      {"Turkish", 0x041F, 0, -1},           {"Russian", kRussian, 0, -1},
  };
  // ASCII of every kind, and some characters beyond it that join a letter
  // next to them (a combining ring, a middle dot after "l", U+FDD1 before
  // "4" or "L" in the root order).
  const std::vector<std::string> alphabet = {"a", "A", "b", "B", "c", "C", "h", "H", "i", "I", "l", "L",
                                             "s", "S", "z", "Z", "0", "4", "9", " ", "-", "_", ".", ",",
                                             "'", "\x01", "\x09", "\x7F", "\xC3\xA9", "\xC3\xBC",
                                             "\xCC\x8A", "\xC2\xB7", "\xC3\xA5", "\xEF\xB7\x91"};
  // A fixed-seed linear congruential generator (modulo 2^32, returning the upper 24 bits) makes
  // every run reproducible.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  auto randomText = [&](const std::string& start) {
    std::string t = start;
    // A text is its start plus 0 to 7 entries from the alphabet.
    for (std::uint32_t n = next() % 8; n > 0; --n) t += alphabet[next() % alphabet.size()];
    return t;
  };
  for (const TCase& c : cases) {
    for (bool caseInsensitive : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (caseInsensitive ? ", case ignored" : ", with case"));
      const TAsciiOrder* order = KeyTextAsciiOrder(c.LanguageId, c.SortId, caseInsensitive);
      // Presence is checked only where Expected is 0 or 1; Castilian, where ch sorts after c, and
      // Czech must get no tables.
      if (c.Expected >= 0) EXPECT_EQ(order != nullptr, c.Expected == 1);
      if (order == nullptr) continue;
      const UCollator* collator = KeyTextCollator(c.LanguageId, c.SortId, caseInsensitive);
      for (int round = 0; round < 3000; ++round) {
        // a and b share a random beginning, and one time in four b extends all of a, so long
        // common prefixes are well covered.
        const std::string shared = randomText("");
        std::string a = randomText(shared);
        std::string b = randomText(next() % 4 == 0 ? a : shared);
        // Key fields are padded with NULs and may be cut by their size.
        if (next() % 3 == 0) a.append(next() % 3, '\0');
        // Half the rounds use limit 64, longer than any text built here; the other half use 0 to
        // 9, which cuts texts and sequences.
        const std::size_t limit = next() % 2 == 0 ? 64 : next() % 10;
        const int icu = CompareKeyTextWith(collator, c.LanguageId, c.SortId, a, b, limit);
        // The overload that uses the ASCII table must give exactly what the collator alone gives,
        // for every text, limit and case setting.
        const int fast = CompareKeyTextWith(collator, order, c.LanguageId, c.SortId, a, b, limit);
        ASSERT_EQ(fast, icu) << '"' << a << "\" against \"" << b << "\" within " << limit;
      }
      // Non-ASCII text still goes to ICU.
      EXPECT_EQ(CompareKeyTextWith(collator, order, c.LanguageId, c.SortId, "M\xC3\xBCller", "Muller", 64),
                CompareKeyTextWith(collator, c.LanguageId, c.SortId, "M\xC3\xBCller", "Muller", 64));
    }
  }
}

TEST(Collation, ThreadsShareCollators) {
  // Many threads open and use the same collators at once; each must see
  // the answers one thread sees alone.
  const std::uint16_t languages[] = {0x0405, 0x040E, 0x0415, 0x041F, 0x042A, 0x0408};
  std::vector<int> expected;
  // Each run records two compares per language, twelve results, always in the same order.
  auto run = [&](std::vector<int>& out) {
    for (std::uint16_t id : languages) {
      out.push_back(LocaleCompareStrings(id, 0, "Zebra", "apple", 0, true));
      out.push_back(LocaleCompareStrings(id, 0, "ábc", "ABD", 0, false));
    }
  };
  std::vector<std::vector<int>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back(run, std::ref(r));
  for (auto& t : threads) t.join();
  // After the joins, the main thread runs alone to produce the reference answers.
  run(expected);
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

}  // namespace collation_test
}  // namespace molvex
