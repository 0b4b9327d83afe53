/*
 * Checks candidate records word by word for searches that bitmaps cannot decide. AfterWords
 * decides whether a search needs checking and collects the phrase words. Verify marks the engine
 * esVerify and walks the candidate bits. VerifyRecord locates each record and lets the text link
 * process it, which feeds the words into TkxPhraseMatcher through VerifyWord and
 * VerifyFieldStarted. The matcher's answer keeps or clears each bit.
 */
#include "fulltext/search/proximity_search.h"

#include <algorithm>

#include "fulltext/kx_error.h"
#include "fulltext/links/text_links.h"
#include "fulltext/word_text.h"

namespace lumora::fulltext {

// --- The phrase matcher ---------------------------------------------------------------------

void TkxPhraseMatcher::Setup(const std::vector<std::string>& phraseWords, TSearchLogic logic, bool international,
                             int nearWord, char anyChar, char oneChar, int likeSize) {
  // matchers_ and likeKeys_ run parallel to phrase_: a wildcard matcher only for words holding
  // AnyChar or OneChar, a sound-alike key only under slLike.
  phrase_ = phraseWords;
  logic_ = logic;
  international_ = international;
  nearWord_ = nearWord;
  likeSize_ = likeSize;
  matchers_.clear();
  likeKeys_.clear();
  for (const std::string& w : phrase_) {
    if (w.find(anyChar) != std::string::npos || w.find(oneChar) != std::string::npos)
      matchers_.emplace_back(std::in_place, w, oneChar, anyChar, false);
    else
      matchers_.emplace_back();
    likeKeys_.push_back(logic == slLike ? LikeKey(w, static_cast<std::size_t>(likeSize)) : std::string());
  }
  StartRecord();
}

void TkxPhraseMatcher::StartRecord() {
  found_ = false;
  seen_.assign(phrase_.size(), false);
  StartField();
}

void TkxPhraseMatcher::StartField() {
  active_.clear();
  lastSeen_.assign(phrase_.size(), -1);
  position_ = 0;
}

// A wildcard matcher wins over the like key, and the key over plain equality.
bool TkxPhraseMatcher::Matches(const std::string& word, std::size_t i) const {
  if (matchers_[i]) return matchers_[i]->Match(word);
  if (logic_ == slLike) return LikeKey(word, static_cast<std::size_t>(likeSize_)) == likeKeys_[i];
  return word == phrase_[i];
}

void TkxPhraseMatcher::Word(const std::string& input) {
  // Once found, the rest of the record is skipped; an empty phrase never finds.
  if (found_ || phrase_.empty()) return;
  const std::string word = international_ ? FoldText(input) : input;
  const std::size_t n = phrase_.size();
  switch (logic_) {
    // Phrase A A B over A A A B: the first A gives active {1}, the second {1,2}, the third still
    // {1,2} since B fails at 2; B then completes position 2 and the phrase is found.
    case slPhrase: {
      // Every partial match in progress is tested, and the word may also
      // start a new one.
      std::vector<std::size_t> next;
      auto test = [&](std::size_t p) {
        if (!Matches(word, p)) return;
        if (p + 1 == n)
          found_ = true;
        else
          next.push_back(p + 1);
      };
      test(0);
      for (const std::size_t p : active_) test(p);
      // Deduplication keeps active_ at no more than n positions, however many starts overlap.
      std::sort(next.begin(), next.end());
      next.erase(std::unique(next.begin(), next.end()), next.end());
      active_ = std::move(next);
      break;
    }
    // With NearWord 8, CATS at position 2 and DOGS at 9 is found, because 9 < 2 + 8; DOGS at 10
    // would not be.
    case slNear: {
      ++position_;
      for (std::size_t i = 0; i < n; ++i)
        if (Matches(word, i)) lastSeen_[i] = position_;
      bool near = true;
      for (const std::int64_t seen : lastSeen_)
        if (seen < 0 || position_ >= seen + nearWord_) near = false;
      found_ = near;
      break;
    }
    case slOr:
    case slNot:
      for (std::size_t i = 0; i < n && !found_; ++i) found_ = Matches(word, i);
      break;
    // seen_ is only reset by StartRecord, so slAnd and slLike marks add up across all fields of
    // the record.
    default:
      for (std::size_t i = 0; i < n; ++i)
        if (!seen_[i] && Matches(word, i)) seen_[i] = true;
      found_ = std::all_of(seen_.begin(), seen_.end(), [](bool b) { return b; });
      break;
  }
}

// --- Verification ----------------------------------------------------------------------------

void TkxProximitySearch::AfterWords(const std::string& text) {
  const bool subFields = TextLink()->SubFieldNames().Count() > 0;
  if (!subFields && logic_ != slPhrase && logic_ != slNear) return;
  // An empty result has nothing to check, except under slNot, where verification can add clear
  // records.
  if (result_.Count() == 0 && logic_ != slNot) return;
  std::vector<std::string> words = ParseSearchText(text, International());
  // A phrase or NEAR group is matched word for word; the other logics only
  // ask for the words the search looked up.
  if (logic_ != slPhrase && logic_ != slNear)
    std::erase_if(words, [this](const std::string& w) { return IgnoredWord(w); });
  phraseWords_ = words;
  // One phrase or NEAR word without sub-fields is already answered by its bitmap, so it is not
  // verified.
  bool verify = !words.empty() && !((logic_ == slPhrase || logic_ == slNear) && !subFields && words.size() == 1);
  if (verify && PairWords() && logic_ == slPhrase && SearchPairWords()) verify = false;
  if (verify) Verify();
  // Phrase words not yet in searched_ get an empty hit entry.
  for (const std::string& w : phraseWords_)
    if (searched_.find(w) == searched_.end()) searched_.emplace(w, TkxHitWord{});
}

// Pairs of neighbouring words are searched as dotted words. With WordSize 20, INTERNATIONAL and
// BUSINESS give 23 bytes, so each part is cut with CutWord to half = 9. True skips verification:
// always under soLazyPhrase, otherwise only for two words without AnyChar whose dotted pair fits
// uncut.
bool TkxProximitySearch::SearchPairWords() {
  const std::size_t size = static_cast<std::size_t>(WordSize());
  for (std::size_t i = 0; i + 1 < phraseWords_.size(); ++i) {
    const std::string& a = phraseWords_[i];
    const std::string& b = phraseWords_[i + 1];
    std::string pair = "." + a + b + ".";
    if (pair.size() > size) {
      const std::size_t half = size / 2 >= 1 ? size / 2 - 1 : 0;
      pair = "." + CutWord(a, half) + CutWord(b, half) + ".";
    }
    SearchWord(pair);
  }
  if ((SearchOptions() & soLazyPhrase) != 0) return true;
  if (phraseWords_.size() != 2) return false;
  const std::string joined = phraseWords_[0] + phraseWords_[1];
  return joined.find(AnyChar()) == std::string::npos && size >= joined.size() + 2;
}

void TkxProximitySearch::Verify() {
  matcher_.Setup(phraseWords_, logic_, International(), NearWord(), AnyChar(), OneChar(), LikeSize());
  TEngineStates verifying = State();
  verifying.Include(esVerify);
  SetState(verifying);
  collecting_ = TCollecting::Verify;
  auto leave = [this] {
    collecting_ = TCollecting::None;
    TEngineStates after = State();
    after.Exclude(esVerify);
    SetState(after);
  };
  try {
    // Under smNarrow the saved result is applied first, so only records surviving it are re-read.
    if (saved_ && SearchMode() == smNarrow) result_.AndWith(*saved_);
    const bool reverse = (SearchOptions() & soNavReverse) != 0;
    const bool notLogic = logic_ == slNot;
    // The next candidate after (before, in reverse) bit from: a set bit, or
    // with slNot a clear one.
    auto candidate = [&](std::int32_t from) -> std::int32_t {
      if (!notLogic) return reverse ? result_.PriorSet(from) : result_.NextSet(from);
      for (std::int32_t b = reverse ? from - 1 : from + 1; b >= 0 && b <= result_.Max(); b += reverse ? -1 : 1)
        if (!result_.Bit(b)) return b;
      return -1;
    };
    // Starting one past either end lets the first call include bit 0 or bit Max.
    std::int32_t c = candidate(reverse ? result_.Max() + 1 : -1);
    while (c >= 0) {
      if (Cancelled()) {
        // Stopped early: the candidates after the next one are not hits.
        if (!notLogic)
          for (std::int32_t b = candidate(c); b >= 0; b = candidate(b)) result_.SetBit(b, false);
        break;
      }
      const int found = VerifyRecord(c);
      // Under slNot a record is added only when it was located and holds none of the words;
      // otherwise a bit stays set only on a find, so unlocatable records drop out.
      if (notLogic) {
        if (found == 0) result_.SetBit(c, true);
      } else if (found != 1) {
        result_.SetBit(c, false);
      }
      if (OnSearch) OnSearch(this);
      CheckTime();
      c = candidate(c);
    }
  } catch (...) {
    leave();
    throw;
  }
  leave();
}

int TkxProximitySearch::VerifyRecord(std::int32_t bit) {
  TkxTextDataSetLink& text = DataSetTextLink();
  // Bits count from MinIndex, so the record index is MinIndex plus the bit.
  if (!text.Locate(static_cast<std::int32_t>(static_cast<std::int64_t>(MinIndex()) + bit))) return -1;
  matcher_.StartRecord();
  text.ProcessRecord(*this);
  return matcher_.Found() ? 1 : 0;
}

void TkxProximitySearch::VerifyWord(const std::string& word) { matcher_.Word(word); }

void TkxProximitySearch::VerifyFieldStarted() { matcher_.StartField(); }

}  // namespace lumora::fulltext
