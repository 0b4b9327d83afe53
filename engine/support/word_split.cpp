/*
 * Splits text into words for the full-text index, fills word lists from it, and sets up and
 * compares that index's stop words and character sets. ScanTextWords finds the words, and
 * SplitTextWords passes each one either to the list's Add, with its position, or to a per-word
 * count. The counted words go into the list in sorted order, or are appended when the list is not
 * sorted. Parsing and comparing stop words work apart from the scan.
 */
#include "engine/support/word_split.h"

#include <algorithm>
#include <string>

#include "engine/support/collation.h"
#include "engine/support/text_utils.h"

namespace molvex {

namespace {

// Length of w without a sequence that is cut short at its end.
std::size_t CompleteLength(std::string_view w) {
  // Walks back over at most three continuation bytes (10xxxxxx) to the lead byte, whose high bits
  // give the sequence length. A tail of E2 82 has lead E2, which needs 3 bytes but has 2, so the
  // word is cut just before E2.
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(w[i]); };
  std::size_t lead = w.size();
  for (int back = 0; back < 3 && lead > 0 && (byte(lead - 1) & 0xC0) == 0x80; ++back) --lead;
  // Only continuation bytes, with no lead byte to judge by: the word is kept whole.
  if (lead == 0) return w.size();
  --lead;
  std::uint8_t b = byte(lead);
  std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return w.size() - lead < need ? lead : w.size();
}

}  // namespace

void ScanTextWords(std::string_view text, const TCharSet& spaceChars, const TCharSet& includeChars,
                   bool wildcard,
                   const std::function<void(std::string_view word, std::size_t position)>& onWord) {
  // A fixed buffer: bytes of a run beyond kMaxTextWordBytes are skipped until the next space
  // character ends the word, so the rest of a long run is lost.
  char word[kMaxTextWordBytes];
  std::size_t length = 0;
  std::size_t start = 0;
  auto finish = [&] {
    if (length == 0) return;
    // Only a word that filled the buffer can end in a cut sequence, since every other word ends at
    // an ASCII space byte.
    std::string_view w(word, length);
    // The byte limit may have been met inside a sequence: drop its start.
    if (length == kMaxTextWordBytes) w = w.substr(0, CompleteLength(w));
    if (!w.empty()) onWord(w, start);
    length = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<std::uint8_t>(text[i]);
    bool star = wildcard && c == '*';
    if (c >= 0x80 || star || !spaceChars.Contains(c)) {
      if ((c >= 0x80 || star || includeChars.Contains(c)) && length < kMaxTextWordBytes) {
        // The position is taken at the first kept byte, so dropped leading bytes do not count.
        if (length == 0) start = i;
        word[length++] = static_cast<char>(c);
      }
    } else {
      finish();
    }
  }
  // The last word has no space character after it and is flushed here.
  finish();
}

void SplitTextWords(std::string_view text, TLanguageStringList& words, const TCharSet& spaceChars,
                    const TCharSet& includeChars, bool counting, bool wildcard) {
  constexpr std::uint32_t kMaxCount = 65535;
  words.Clear();
  ScanTextWords(text, spaceChars, includeChars, wildcard,
                [&](std::string_view word, std::size_t position) {
                  if (!counting) {
                    words.Add(word, static_cast<std::uint32_t>(position));
                    return;
                  }
                  std::size_t at = 0;
                  bool found;
                  // In a sorted list, Find also gives the insertion point of a missing word, so
                  // Insert keeps the order. An unsorted list appends at Count.
                  if (words.Sorted()) {
                    found = words.Find(word, at);
                  } else {
                    long index = words.IndexOf(word);
                    found = index >= 0;
                    at = found ? static_cast<std::size_t>(index) : words.Count();
                  }
                  if (found)
                    words.SetNumber(at, std::min(kMaxCount, words.Numbers(at) + 1));
                  else
                    words.Insert(at, word, 1);
                });
}

void SetDefaultTextIndexParams(TLanguageStringList& stopWords, TCharSet& spaceChars,
                               TCharSet& includeChars) {
  // stopWords is not cleared, so the defaults are added after any words already there.
  stopWords.SetCapacity(DefaultStopWords.size());
  for (std::string_view word : DefaultStopWords) stopWords.Add(word);
  spaceChars = DefaultSpaceChars;
  includeChars = DefaultIncludeChars;
}

void ParseStopWords(std::string_view text, TLanguageStringList& list) {
  list.Clear();
  std::string rest(text), part;
  // The loop ends only when SplitFirst has used up rest.
  while (!rest.empty()) {
    SplitFirst(rest, " ", part);
    list.Add(part);
  }
}

bool SameStringLists(std::uint16_t languageId, std::uint16_t sortId, const TLanguageStringList* a,
                     const TLanguageStringList* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->Count() != b->Count()) return false;
  for (std::size_t i = 0; i < a->Count(); ++i)
    if (LocaleCompareStrings(languageId, sortId, b->Strings(i), a->Strings(i), 0, true) != 0)
      return false;
  return true;
}

}  // namespace molvex
