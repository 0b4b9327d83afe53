/*
 * Finds the words-table rows that match a wildcard pattern, a like key or a folded international
 * pattern and ORs each matching word's bitmap into the search result. SearchWord picks the path;
 * WildcardSearch and LikeSearch wrap Scan and put the words link back on the word index
 * afterwards, even when Scan throws. Scan picks the index and the start row, reads rows until one
 * leaves the literal prefix, records each hit and notes patterns that matched nothing.
 */
#include "fulltext/search/wild_search.h"

#include <algorithm>
#include <optional>

#include "fulltext/bitmaps/kx_bits.h"
#include "fulltext/kx_error.h"
#include "fulltext/links/words_links.h"
#include "fulltext/text_utils.h"
#include "fulltext/wild_matcher.h"
#include "fulltext/word_text.h"

namespace lumora::fulltext {

bool TkxWildSearch::HasWildcard(const std::string& word) const {
  return word.find(AnyChar()) != std::string::npos || word.find(OneChar()) != std::string::npos;
}

void TkxWildSearch::SearchWord(const std::string& word) {
  // slLike wins over any wildcard in the word.
  if (logic_ == slLike)
    LikeSearch(word);
  else if (HasWildcard(word) || International())
    WildcardSearch(word);
  else
    ExactSearch(word);
}

void TkxWildSearch::WildcardSearch(const std::string& pattern) {
  TkxWordsDataSetLink& link = DataSetWordsLink();
  try {
    Scan(pattern, false);
  } catch (...) {
    // Restoring the index may itself fail; that failure is swallowed so the scan's exception is
    // the one that propagates.
    try {
      link.UseIndex(TkxWordsIndex::Word);
    } catch (...) {
    }
    throw;
  }
  link.UseIndex(TkxWordsIndex::Word);
}

void TkxWildSearch::LikeSearch(const std::string& word) {
  TkxWordsDataSetLink& link = DataSetWordsLink();
  link.UseIndex(TkxWordsIndex::Like);
  try {
    Scan(LikeKey(word, static_cast<std::size_t>(LikeSize())), true);
  } catch (...) {
    try {
      link.UseIndex(TkxWordsIndex::Word);
    } catch (...) {
    }
    throw;
  }
  link.UseIndex(TkxWordsIndex::Word);
}

void TkxWildSearch::Scan(const std::string& input, bool likeKeys) {
  TkxWordsDataSetLink& link = DataSetWordsLink();
  const bool international = International() && !likeKeys;
  const std::string pattern = international ? FoldText(input) : input;
  const std::string wild{AnyChar(), OneChar()};
  const std::size_t cut = pattern.find_first_of(wild);
  const std::string prefix = pattern.substr(0, cut);
  const std::string reversed = ReverseText(pattern);
  const std::string reversedPrefix = reversed.substr(0, reversed.find_first_of(wild));
  // Example: *ING has no prefix but the reversed pattern GNI* has GNI, so with a reverse field the
  // reverse index is read from GNI on.
  const bool reverseScan = !likeKeys && !international && prefix.empty() && !reversedPrefix.empty() &&
                           link.HasReverseField();
  // With pair words, a leading wildcard that the reverse index cannot serve is refused.
  if (PairWords() && !likeKeys && !international && prefix.empty() && !reverseScan)
    RaiseKestrix(kxeLeadingWildcard);
  const std::string& scanPattern = reverseScan ? reversed : pattern;
  const std::string& stopPrefix = reverseScan ? reversedPrefix : prefix;
  std::optional<TWildMatcher> matcher;
  // Without a wildcard there is no matcher and rows are compared for equality.
  if (cut != std::string::npos) matcher.emplace(scanPattern, OneChar(), AnyChar(), false);

  // slOr and slNot collect straight into the result.
  const bool direct = logic_ == slOr || logic_ == slNot;
  // Other logics gather the matches apart and AND them into result_ once the scan ends; the direct
  // case needs no bits of its own.
  TgnBits collected(direct ? -1 : result_.Max());
  TgnBits& target = direct ? result_ : collected;
  TgnBits& bits = EngineBits().Set();

  if (reverseScan) link.UseIndex(TkxWordsIndex::Reverse);
  if (international)
    link.First();
  else
    link.FindNearest(scanPattern, AnyChar(), OneChar());
  bool matchedAny = false;
  while (!link.Eof() && !Cancelled()) {
    ++rowsScanned_;
    const std::string word = link.CurrentWord();
    const std::string key = likeKeys ? link.CurrentLike() : reverseScan ? link.CurrentReverse() : word;
    const std::string compared = international ? FoldText(key) : key;
    const bool match = matcher ? matcher->Match(compared) : compared == scanPattern;
    bool moved = false;
    if (match) {
      matchedAny = true;
      // Count exceeds Max only when every bit is already set; then the word's bitmap cannot add
      // anything, so only its row count is recorded.
      if (target.Count() <= target.Max()) {
        LoadWordBits();
        // Loading a segmented word's bitmap can move the link, in which case the Next below is
        // skipped.
        moved = Segmented();
        target.OrWith(bits);
        RecordHit(word, bits.Count());
      } else {
        RecordHit(word, link.CurrentCount());
      }
    }
    if (OnSearch) OnSearch(this);
    CheckTime();
    // Rows are in byte order of the scanned key: past the prefix nothing
    // can match (the international scan reads every row).
    if (!international && key.compare(0, stopPrefix.size(), stopPrefix) != 0) break;
    if (moved) continue;
    link.Next();
    if (Segmented())
      while (!link.Eof() && link.CurrentWord() == word) link.Next();
  }
  if (!direct) result_.AndWith(collected);
  // A pattern is listed once in notFound_ however often it fails.
  if (!matchedAny && std::find(notFound_.begin(), notFound_.end(), input) == notFound_.end())
    notFound_.push_back(input);
}

}  // namespace lumora::fulltext
