#pragma once
// TkxProximitySearch: verification of phrases, NEAR searches and searches
// limited to some fields, by re-reading each candidate record.
//
// The word bitmaps tell which records hold a word, not where. After the
// words of a phrase (slPhrase), a NEAR group (slNear) or any search while
// the text link has SubFieldNames are combined, every candidate record is
// located and its fields processed, each word going in order to the phrase
// matcher (TkxPhraseMatcher); a record the matcher finds nothing in leaves
// the result (with slNot, a clear record whose fields hold none of the
// words joins it).
//
// A verification stopped early (cancel, time limit) keeps the next
// candidate's bit and clears the bits after it (before it in reverse
// order): unverified candidates are not reported as hits.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fulltext/search/wild_search.h"
#include "fulltext/wild_matcher.h"

namespace lumora::fulltext {

// The matcher of one record's words against the phrase words.
//
// | logic             | a find when                                              |
// |-------------------|----------------------------------------------------------|
// | slPhrase          | the phrase words occur in order, one after the other     |
// | slNear            | every phrase word occurred within NearWord positions     |
// | slOr, slNot       | any phrase word occurs                                   |
// | slAnd, slLike     | every phrase word occurs (anywhere in the record)        |
//
// A phrase keeps every partial match in progress, so overlapping starts are
// all found (A A B in A A A B, NEW YORK in NEW NEW YORK). Phrases and NEAR
// groups start afresh in each field; the marks of the other logics span
// the record. A record word matches a phrase word when both are equal
// (folded under International), when the phrase word's wildcards match it,
// or, for slLike, when their sound-alike keys are equal.
class TkxPhraseMatcher {
 public:
  void Setup(const std::vector<std::string>& phraseWords, TSearchLogic logic, bool international, int nearWord,
             char anyChar, char oneChar, int likeSize);
  // Back to nothing seen, for the next record.
  void StartRecord();
  void StartField();
  void Word(const std::string& word);
  bool Found() const { return found_; }
  std::size_t Size() const { return phrase_.size(); }

 private:
  bool Matches(const std::string& word, std::size_t i) const;

  std::vector<std::string> phrase_;
  std::vector<std::optional<TWildMatcher>> matchers_;
  std::vector<std::string> likeKeys_;
  TSearchLogic logic_ = slAnd;
  bool international_ = false;
  int nearWord_ = 8;
  int likeSize_ = 5;
  bool found_ = false;
  std::vector<std::size_t> active_;      // phrase positions expected next
  std::vector<std::int64_t> lastSeen_;   // NEAR: position of each word, -1 unseen
  std::vector<bool> seen_;
  std::int64_t position_ = 0;
};

class TkxProximitySearch : public TkxWildSearch {
 public:
  using TkxWildSearch::TkxWildSearch;

  // The phrase words of the last verification.
  const std::vector<std::string>& PhraseWords() const { return phraseWords_; }

 protected:
  void AfterWords(const std::string& text) override;
  void VerifyWord(const std::string& word) override;
  void VerifyFieldStarted() override;

 private:
  // The candidates re-read; false when the text has nothing to verify.
  void Verify();
  // 1 found, 0 not found, -1 no such record.
  int VerifyRecord(std::int32_t bit);
  // The pair words of the phrase (an index with pair words).
  bool SearchPairWords();

  std::vector<std::string> phraseWords_;
  TkxPhraseMatcher matcher_;
};

}  // namespace lumora::fulltext
