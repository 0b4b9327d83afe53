/*
 * Checks search words against a field's word list for TEXTSEARCH and TEXTOCCURS, builds one word's
 * index key, and drops the words two lists share. Plain search words are found with IndexOf in the
 * sorted field list and are skipped when they are stop words. Wildcard words are matched by
 * walking every field word with their prefix.
 */
#include "engine/storage/text_words.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/support/collation.h"
#include "engine/support/key_encoding.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// Calls visit(i) for each word of field that begins with prefix, in order.
// Every word is looked at: under a collation the words that begin with a
// prefix need not lie together in the sorted list (in the phone-book order
// "ärger" sorts between "aeb" and "aez" without beginning with "ae").
template <typename Visit>
void ForEachWordWithPrefix(const TLanguageStringList& field, std::string_view prefix, Visit visit) {
  // The prefix length counts code points, because LocaleCompareStrings cuts both texts to that
  // many. An empty prefix (the search word "*") is handled apart, since a length of 0 there would
  // compare the whole field word with the empty text instead.
  const std::size_t length = Utf8CodePointCount(prefix);
  for (std::size_t i = 0; i < field.Count(); ++i) {
    if (length == 0 ||
        LocaleCompareStrings(field.LanguageId, field.SortId, field.Strings(i), prefix, length, true) == 0) {
      visit(i);
    }
  }
}

// Only called on a word that IsWildcardWord accepted, so size() is at least 1: "abc*" gives "abc",
// and "*" gives the empty prefix.
std::string_view WithoutWildcard(std::string_view word) { return word.substr(0, word.size() - 1); }

}  // namespace

void BuildWordKey(std::uint16_t fieldNumber, std::string_view word, std::int32_t recordId, std::uint8_t* key) {
  std::memset(key, 0, kWordKeyLength);
  key[0] = 1;
  WordToKey(fieldNumber, key + 1);
  const std::size_t length = Utf8CutLength(word, kWordKeyWordBytes);
  char* text = reinterpret_cast<char*>(key + kWordKeyWordAt);
  std::memcpy(text, word.data(), length);
  Utf8UpperCaseInPlace(text, length);
  IntegerToKey(recordId, key + kWordKeyIdAt);
}

bool IsWildcardWord(std::string_view word) { return !word.empty() && word.back() == '*'; }

bool IsStopWord(const TLanguageStringList& stopWords, std::string_view word) {
  return stopWords.IndexOf(word) >= 0;
}

bool TextWordsFound(const TLanguageStringList& search, const TLanguageStringList& field,
                    const TLanguageStringList& stopWords) {
  for (std::size_t i = 0; i < search.Count(); ++i) {
    const std::string& word = search.Strings(i);
    if (IsWildcardWord(word)) {
      bool any = false;
      ForEachWordWithPrefix(field, WithoutWildcard(word), [&any](std::size_t) { any = true; });
      if (!any) return false;
    } else if (!IsStopWord(stopWords, word) && field.IndexOf(word) < 0) {
      return false;
    }
  }
  return true;
}

std::int32_t TextWordsOccurring(const TLanguageStringList& search, const TLanguageStringList& field,
                                const TLanguageStringList& stopWords) {
  std::int64_t total = 0;
  for (std::size_t i = 0; i < search.Count(); ++i) {
    const std::string& word = search.Strings(i);
    if (IsWildcardWord(word)) {
      // A field word is counted once for each search word that names it: search words "ab*" and
      // "abc" over a field holding "abc" twice add 4.
      ForEachWordWithPrefix(field, WithoutWildcard(word), [&](std::size_t at) { total += field.Numbers(at); });
    } else if (!IsStopWord(stopWords, word)) {
      const long at = field.IndexOf(word);
      if (at >= 0) total += field.Numbers(static_cast<std::size_t>(at));
    }
  }
  // The sum is kept in 64 bits and capped, so many large counts give 2,147,483,647 instead of
  // wrapping.
  return static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

void RemoveCommonWords(TLanguageStringList& a, TLanguageStringList& b) {
  // Walking a from its end keeps the indices still to be visited valid after a.Delete(i).
  for (std::size_t i = a.Count(); i-- > 0;) {
    const long at = b.IndexOf(a.Strings(i));
    if (at < 0) continue;
    b.Delete(static_cast<std::size_t>(at));
    a.Delete(i);
  }
}

}  // namespace molvex
