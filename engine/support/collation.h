#pragma once
// Comparing and case-mapping text in a table's language and sort order.
//
// Text is UTF-8. Language 0 ("ANSI Standard") compares bytes, which for
// UTF-8 is code-point order. Every other language compares with an ICU
// collator of its locale (language_names.h), set up to
//   - ignore accents and other non-spacing marks (primary strength),
//   - tell case apart only in case-sensitive compares (the case level:
//     "a" < "A" < "b"),
//   - count punctuation as characters (alternates are not ignorable),
//   - compare composed and decomposed input alike (normalisation on).
// Ill-formed bytes compare as U+FFFD, the same way on every call, so a
// compare never fails on stored data. A collator that cannot be opened
// raises 15878: answering "less" instead would quietly break the order of
// an index.
//
// Collators are opened once per language, sort and case flag and shared by
// all threads; ICU allows concurrent compares on one collator.
//
// Case mapping is simple and one-to-one ("ß" stays "ß", Turkish "i" becomes
// "I"), and a code point whose mapped form has another UTF-8 length is kept,
// so mapping never changes a length and is safe in place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct UCollator;  // ICU's collator; only passed through here

namespace molvex {

// Whether a table with this locale identifier (sort id << 16 | language id)
// can be opened: the language is in the table, the sort order is one it
// offers, and the collator opens. Locales that ICU serves through a fallback
// (often the root collation) count as installed.
bool IsLocaleInstalled(std::uint32_t localeId);

// The version of the collation rules of a language and sort (the four bytes
// of ICU's collator version, most significant first). An index stores it
// and is rebuilt when it changes. Language 0 has version 0.
std::uint32_t CollatorVersion(std::uint16_t languageId, std::uint16_t sortId);

// Compares two texts: -1, 0 or 1. Each text ends at its first NUL or at the
// end of the view. A length of 0 compares the whole texts; otherwise only
// their first `length` characters (code points) take part.
int LocaleCompareStrings(std::uint16_t languageId, std::uint16_t sortId, std::string_view text1,
                         std::string_view text2, std::size_t length, bool caseInsensitive);

// The compare of key text: each text ends at its first NUL, at the end of
// the view, or at maxBytes, whichever comes first, and only the UTF-8
// sequences lying wholly within that end take part. A sequence cut by the
// limit is left out, never compared by halves.
int LocaleCompareKeyText(std::uint16_t languageId, std::uint16_t sortId, std::string_view text1,
                         std::string_view text2, std::size_t maxBytes, bool caseInsensitive);

// The collator LocaleCompareKeyText uses for a language other than 0, for
// callers that compare many keys in one order; raises 15878 as the compare
// would when it cannot be opened.
const UCollator* KeyTextCollator(std::uint16_t languageId, std::uint16_t sortId, bool caseInsensitive);
// LocaleCompareKeyText with the collator KeyTextCollator gave for the same
// language, sort and case flag.
int CompareKeyTextWith(const UCollator* collator, std::uint16_t languageId, std::uint16_t sortId,
                       std::string_view text1, std::string_view text2, std::size_t maxBytes);

// A collator's order of ASCII text as two small tables: the rank of each
// character's primary weight (0 for an ignorable one) and, for a
// case-sensitive collator, its case key. Key compares of texts that are
// ASCII up to where they differ then need no ICU call. KeyTextAsciiOrder
// builds it once per collator and hands it out only when the collator
// orders every ASCII text exactly so: one primary weight per character, no
// contraction or expansion touching ASCII, and every pair of texts of up
// to two characters ordered alike (checked against ICU when it is built).
// Otherwise null, and compares go to ICU.
struct TAsciiOrder {
  std::uint8_t Rank[128] = {};
  std::uint8_t Case[128] = {};
  bool CaseLevel = false;
  // How many characters after a deciding one must be ASCII as well for the
  // tables to decide: the longest run of ASCII a contraction with other
  // characters begins with (at least 1, for a combining mark that follows).
  std::uint8_t Lookahead = 1;
};
const TAsciiOrder* KeyTextAsciiOrder(std::uint16_t languageId, std::uint16_t sortId, bool caseInsensitive);
// CompareKeyTextWith, through the ASCII tables where they decide (the texts
// are ASCII up to their first difference and a little beyond), else through
// ICU; ascii may be null.
int CompareKeyTextWith(const UCollator* collator, const TAsciiOrder* ascii, std::uint16_t languageId,
                       std::uint16_t sortId, std::string_view text1, std::string_view text2, std::size_t maxBytes);

// Whether a text may end inside a contraction of the language's order, so
// that a continuation could collate together with its end (Spanish
// (Castilian) "c" before "h", a Cyrillic letter before a combining breve):
// its last primary weight is the last primary weight of a proper beginning
// of some contraction, or it has no primary weight. When it may not, every
// text that begins with it sorts between it and it followed by the high
// fill. Conservative: it may answer yes where no contraction applies.
// Language 0 has none.
bool TextMayEndInsideContraction(std::uint16_t languageId, std::uint16_t sortId, std::string_view text);

// Compares two characters (code points), case-sensitive: -1, 0 or 1.
int LocaleCompareChars(std::uint16_t languageId, std::uint16_t sortId, char32_t c1, char32_t c2);
// The same compare, for the LIKE matcher and the filters.
int CompareCollationChars(std::uint16_t languageId, std::uint16_t sortId, char32_t c1, char32_t c2);

// CompareCollationChars as a "less" for sorting a list of characters.
struct TCollationCharLess {
  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;
  bool operator()(char32_t a, char32_t b) const {
    return CompareCollationChars(LanguageId, SortId, a, b) < 0;
  }
};

// Case mapping in place. The zero-terminated form maps up to the NUL; the
// sized form up to the first NUL or `size` bytes; the string form the whole
// string. The language and sort do not change the simple mapping; they are
// taken so that callers say whose text they map.
void LocaleUpperCase(std::uint16_t languageId, std::uint16_t sortId, char* text);
void LocaleUpperCase(std::uint16_t languageId, std::uint16_t sortId, char* text, std::size_t size);
void LocaleUpperCase(std::uint16_t languageId, std::uint16_t sortId, std::string& text);
void LocaleLowerCase(std::uint16_t languageId, std::uint16_t sortId, char* text);
void LocaleLowerCase(std::uint16_t languageId, std::uint16_t sortId, char* text, std::size_t size);
void LocaleLowerCase(std::uint16_t languageId, std::uint16_t sortId, std::string& text);

// Mapping never changes a length here, so it is always done in place; no
// platform needs the detour through a separate buffer.
inline constexpr bool CaseMapThroughCopy = false;

// Fill characters for the ends of a key range over text.
//
// Lowest: the empty remainder (zero bytes). A text ends at its first NUL,
// so a key cut short sorts before every key that continues it.
//
// Highest: in a collated language U+FFFF, which ICU sorts after every other
// character; in language 0 the byte 0xFF, which no UTF-8 text holds (U+FFFF
// is not highest in byte order: U+10000 and above encode higher).
//
// A caveat for range bounds: in orders with contractions (Spanish
// (Castilian) "ch", Czech "ch", Hungarian "cs" ...) a prefix followed by the
// high fill may sort before words that continue the prefix into a
// contraction ("c" + U+FFFF < "cha"). A range bounded this way in such an
// order may miss records, so its condition is checked record by record.
inline constexpr char32_t kCollationHighChar = 0xFFFF;
inline constexpr std::string_view kCollationHighCharUtf8 = "\xEF\xBF\xBF";
inline constexpr unsigned char kByteOrderHighByte = 0xFF;

// Zero-fills size bytes.
void FillCollationLow(char* dest, std::size_t size);
// Fills size bytes with the highest fill of the language: 0xFF bytes for
// language 0, else as many whole U+FFFF as fit and zero bytes after them.
void FillCollationHigh(std::uint16_t languageId, char* dest, std::size_t size);

}  // namespace molvex
