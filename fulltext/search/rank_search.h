#pragma once
// Hit navigation and ranking: TkxNavSearch visits the hits through the text
// table in record order; TkxRankSearch scores them and visits them by rank;
// TkxSearch is the searcher the application places.
//
// The rank table, built on demand, one 8-byte entry per ranked hit:
//
// | offset | width            | field                                      |
// |--------|------------------|--------------------------------------------|
// | 0      | 32 bits, signed  | the hit's record number (its index value)  |
// | 4      | 16 bits, unsigned| score (or, for rmPresense, words present)  |
// | 6      | 16 bits, unsigned| percent of the highest score, truncated    |
//
// It holds the first min(8000, HitCount, RankLimit) hits in natural order
// (from the end with soNavReverse), sorted by score, highest first, and
// equal scores by record number, unless RankMode is rmNone or soNavNatural
// is set. It goes when a search starts, when RankMode changes to or from
// rmPresense and when soNavNatural or soNavReverse changes.
//
// A record's score: every occurrence in its fields (SubFieldNames when
// set) of a searched word adds the word's weight, OnRankWord or 1.

#include <cstdint>
#include <vector>

#include "fulltext/search/logic_search.h"

namespace lumora::fulltext {

inline constexpr std::int32_t kMaxRankEntries = 8000;
inline constexpr std::int32_t kMaxRankLimit = 536870911;

class TkxNavSearch : public TkxLogicSearch {
 public:
  using TkxLogicSearch::TkxLogicSearch;

  // Each moves the text table to a hit and returns whether it stands on
  // one. soNavReverse swaps First and Last, Next and Prior.
  virtual bool First();
  virtual bool Next();
  virtual bool Prior();
  virtual bool Last();
  // Whether the text table's current record is a hit.
  bool IsMatch();

 protected:
  enum class TMove { First, Next, Prior, Last };
  bool NaturalMove(TMove move);
  // The current record's bit; false on an empty or closed table.
  bool CurrentBit(std::int64_t& bit);
};

struct TkxRankEntry {
  std::int32_t Record = 0;
  std::uint16_t Score = 0;
  std::uint16_t Percent = 0;
};
static_assert(sizeof(TkxRankEntry) == 8);

class TkxRankSearch : public TkxNavSearch {
 public:
  explicit TkxRankSearch(TComponent* AOwner = nullptr);

  TRankMode RankMode() const { return rankMode_; }
  void SetRankMode(TRankMode mode);
  // The most hits ranked (default 8000); values above 536,870,911 or below
  // 0 are refused silently.
  std::int32_t RankLimit() const { return rankLimit_; }
  void SetRankLimit(std::int32_t limit);
  TRankWordEvent OnRankWord;

  bool First() override;
  bool Next() override;
  bool Prior() override;
  bool Last() override;

  // The current record's score (words present for rmPresense): 0 when it
  // is not a hit; from the rank table when there is one (-1 when the record
  // is not in it); else computed now.
  int Score();
  // The rank table, built when missing.
  const std::vector<TkxRankEntry>& RankTable();
  bool HasRankTable() const { return built_; }
  std::int32_t RankPosition() const { return position_; }
  // Milliseconds the last table or score took.
  std::int64_t RankTime() const { return rankTime_; }
  void DropRankTable();
  // The match state around copying hits (the text link keeps its position).
  void BeginMatch();
  void EndMatch();

 protected:
  void SearchStarting() override;
  void OptionsChanged(TSearchOptions old) override;
  void RankWord(const std::string& word) override;

 private:
  bool Ranked() const;
  bool RankedMove(TMove move);
  void BuildRankTable();
  // Scores the text table's current record: the sum of the counters and
  // the number of words with a count.
  void ScoreCurrent(int& score, int& presence);

  TRankMode rankMode_ = rmNone;
  std::int32_t rankLimit_ = kMaxRankEntries;
  std::vector<TkxRankEntry> table_;
  bool built_ = false;
  bool builtForPresence_ = false;
  std::int32_t position_ = -1;
  std::int64_t rankTime_ = 0;
};

class TkxSearch : public TkxRankSearch {
 public:
  using TkxRankSearch::TkxRankSearch;
};

}  // namespace lumora::fulltext
