#pragma once
// TkxBasicSearch: exact words and their Boolean combination into the result
// bits; TkxModeSearch: a new search narrowing or widening the previous
// result.
//
// Execute, in order:
// | step | what happens                                                          |
// |------|-----------------------------------------------------------------------|
// | 1    | links checked ("TextLink not assigned", "WordsLink not assigned"); a  |
// |      | leftover cancel and the rank table go; the text table's range is read |
// |      | again                                                                 |
// | 2    | the state becomes {search}: the words link reads the properties once  |
// |      | (an incomplete index is refused with "Index incomplete"), the bits    |
// |      | are sized to the text table's range                                   |
// | 3    | start: the clock, the search delimiters (the engine's less AnyChar    |
// |      | and OneChar), the result sized, the reset of SearchMode               |
// | 4    | the search of SearchFor (RunSearch)                                   |
// | 5    | finish, also after an error: the saved result combined (SearchMode),  |
// |      | the cache trimmed, the time taken; search leaves the state (a cancel  |
// |      | stays until the next Execute)                                         |
//
// Result bits: bit n stands for the record whose index value is MinIndex()
// + n. Bits of records that do not exist never count as hits: a result
// that is inverted (NOT) is limited to the records the text table holds.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fulltext/bitmaps/bit_set.h"
#include "fulltext/kx_engine.h"
#include "fulltext/search/search_types.h"
#include "fulltext/word_delims.h"
#include "platform/data/object.h"

namespace lumora::fulltext {

class TkxBits;
class TkxTextDataSetLink;
class TkxWordsDataSetLink;

class TkxBasicSearch : public TkxReadEngine {
 public:
  explicit TkxBasicSearch(TComponent* AOwner = nullptr);
  ~TkxBasicSearch() override;

  // --- Published -------------------------------------------------------------
  const std::string& SearchFor() const { return searchFor_; }
  void SetSearchFor(const std::string& text) { searchFor_ = text; }
  TSearchLogic SearchLogic() const { return searchLogic_; }
  void SetSearchLogic(TSearchLogic logic) { searchLogic_ = logic; }
  TSearchMode SearchMode() const { return searchMode_; }
  void SetSearchMode(TSearchMode mode) { searchMode_ = mode; }
  TSearchOptions SearchOptions() const { return options_; }
  void SetSearchOptions(TSearchOptions options);
  // Each refuses (silently) the value of the other.
  char AnyChar() const { return anyChar_; }
  void SetAnyChar(char c);
  char OneChar() const { return oneChar_; }
  void SetOneChar(char c);
  // Words match whatever their accents (folding, word_text.h).
  bool International() const { return international_; }
  void SetInternational(bool value) { international_ = value; }
  // Words of a NEAR search are near when fewer than this many positions
  // apart; only values above 0 are taken.
  int NearWord() const { return nearWord_; }
  void SetNearWord(int value);
  // Milliseconds; 0: no limit. Negative values are refused silently.
  std::int64_t TimeLimit() const { return timeLimit_; }
  void SetTimeLimit(std::int64_t ms);
  TPreviewWordEvent OnPreviewWord;
  // After every scanned words-table row and every verified record.
  TNotifyEvent OnSearch;
  // Called on every check past the time limit; without it the search is
  // cancelled.
  TNotifyEvent OnTimeout;

  // The clock of the time limit (a monotonic clock by default).
  void SetClock(TkxClock clock);

  // --- Searching ---------------------------------------------------------------
  void Execute();
  // Makes the next search read the stored settings again.
  void Refresh();

  std::int32_t HitCount() const { return result_.Count(); }
  const TgnBits& Result() const { return result_; }
  const std::unordered_map<std::string, TkxHitWord>& SearchedWords() const { return searched_; }
  const std::vector<std::string>& NotFound() const { return notFound_; }
  int WordCounter() const { return wordCounter_; }
  int WordsSearched() const { return wordsSearched_; }
  int WordsIgnored() const { return wordsIgnored_; }
  int HitWords() const { return hitWords_; }
  // Milliseconds the last search took.
  std::int64_t ElapsedTime() const { return elapsed_; }
  // Words-table rows the wildcard, like and international scans read.
  std::int64_t RowsScanned() const { return rowsScanned_; }

  void Reset() override;
  // Search, verify, rank and match besides the base states.
  TEngineStates NotificationStates() const override;
  void AddWord(std::string word, bool normalise) override;
  void FieldStarted() override;
  // Verification and ranking read SubFieldNames only, when there are any.
  bool LimitsToSubFields() const override { return true; }

 protected:
  // The word counts: the searcher reads its own words.
  void IndexWord(const std::string&) override {}

  // Step 3's reset (TkxModeSearch) and step 5's combination.
  virtual void ResetByMode();
  virtual void FinishSearch();
  // The search proper: SearchText(SearchFor) (the query language overrides it).
  virtual void RunSearch();
  // Before the links are touched (the rank table goes).
  virtual void SearchStarting() {}
  // Searches a text with the current logic: its words are processed and
  // combined into the result; then AfterWords (verification).
  void SearchText(const std::string& text);
  virtual void AfterWords(const std::string& text);
  // One word: preview, cut, ignored words, then SearchWord.
  void ProcessSearchWord(std::string word);
  // Exact search; TkxWildSearch adds wildcard and like searches.
  virtual void SearchWord(const std::string& word);
  void ExactSearch(const std::string& word);
  void RecordHit(const std::string& word, std::int32_t records);
  // Into the result: AND for slAnd, slPhrase, slNear and slLike, else OR.
  void Combine(const TgnBits& bits);
  static bool AndLogic(TSearchLogic logic) {
    return logic == slAnd || logic == slPhrase || logic == slNear || logic == slLike;
  }
  // Inverts the result, limited to the records that exist.
  void InvertResult();
  // The time limit: OnTimeout or Cancel.
  void CheckTime();
  std::int64_t Now() const;

  // Whether a words text is one that the search ignores (too short without
  // AnyChar, or an omit word); never with slLike.
  bool IgnoredWord(const std::string& word) const;
  // The search text's words (normalised, or folded with International).
  std::vector<std::string> ParseSearchText(const std::string& text, bool fold);
  // The words table's actual word and like sizes.
  int WordSize() const;
  int LikeSize() const;

  TkxBits& EngineBits();
  TkxWordsDataSetLink& DataSetWordsLink();
  TkxTextDataSetLink& DataSetTextLink();

  // The record words of verification and ranking (AddWord routes them).
  enum class TCollecting { None, Verify, Rank };
  virtual void VerifyWord(const std::string&) {}
  virtual void VerifyFieldStarted() {}
  virtual void RankWord(const std::string&) {}
  TCollecting collecting_ = TCollecting::None;

  TgnBits result_;
  TSearchLogic logic_ = slAnd;  // the logic of the running search
  std::unordered_map<std::string, TkxHitWord> searched_;
  std::vector<std::string> notFound_;
  int wordCounter_ = 0;
  int wordsSearched_ = 0;
  int wordsIgnored_ = 0;
  int hitWords_ = 0;
  std::int64_t start_ = 0;
  std::int64_t elapsed_ = 0;
  std::int64_t rowsScanned_ = 0;
  TkxDelimiters searchDelims_;

 private:
  bool LoadFromCache(const std::string& word, TgnBits& bits);
  void AddToCache(const std::string& word, const TgnBits& bits);
  void LeaveSearch();

  std::string searchFor_;
  TSearchLogic searchLogic_ = slAnd;
  TSearchMode searchMode_ = smSearch;
  TSearchOptions options_ = 0;
  char anyChar_ = '*';
  char oneChar_ = '?';
  bool international_ = false;
  int nearWord_ = 8;
  std::int64_t timeLimit_ = 0;
  TkxClock clock_;
  // The records that exist, read once per search when a result is inverted.
  std::optional<TgnBits> existing_;

 protected:
  // SearchOptions changed from old (the rank table may go).
  virtual void OptionsChanged(TSearchOptions) {}
};

class TkxModeSearch : public TkxBasicSearch {
 public:
  using TkxBasicSearch::TkxBasicSearch;

 protected:
  void ResetByMode() override;
  void FinishSearch() override;

  // The previous result, kept while narrowing or widening.
  std::optional<TgnBits> saved_;
};

}  // namespace lumora::fulltext
