#pragma once
// TkxMatchMaker: a search result as an ordinary table, the match table.
//
// Execute recreates the match table with the text table's fields (those of
// FieldNames, or all; an auto-increment field becomes a 32-bit integer) and,
// when the searcher ranks, an integer rank column named RankFieldName, then
// copies the hits in navigation order (best first when ranking) up to
// MatchLimit rows. The rank column holds the score (rmCount), the percent
// of the best score (rmPercent) or the number of searched words present
// (rmPresense) of the hit; null for a hit that is not ranked.
//
// | step | what happens                                                        |
// |------|---------------------------------------------------------------------|
// | 1    | nothing without DataSet or Searcher; the searcher's text table must |
// |      | be open ("Invalid Text DataSet")                                    |
// | 2    | the match table's controls are disabled until the end              |
// | 3    | the table is recreated through its table adapter ("Invalid field   |
// |      | name" when the rank column's name is a copied field's), opened      |
// | 4    | with hits and MatchLimit above 0: the searcher's state gains match; |
// |      | rows are appended for the hits OnAcceptRecord accepts, committed   |
// |      | every Transactions rows, until MatchLimit rows, the last hit, the  |
// |      | TimeLimit or a cancel; an error rolls the open transaction back    |
// | 5    | the display properties of the text fields are copied               |

#include <cstdint>
#include <functional>
#include <string>

#include "fulltext/kx_base.h"
#include "fulltext/search/search_types.h"
#include "platform/data/strings.h"

namespace lumora {
class TDataSet;
}  // namespace lumora

namespace lumora::fulltext {

class TkxRankSearch;
class TkxMatchMaker;

using TAcceptRecordEvent = std::function<bool(TkxMatchMaker* Sender)>;

inline constexpr int kDefaultMatchLimit = 25;
inline constexpr const char* kDefaultRankFieldName = "Rank";

class TkxMatchMaker : public TkxBase {
 public:
  explicit TkxMatchMaker(TComponent* AOwner = nullptr);
  ~TkxMatchMaker() override;

  lumora::TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(lumora::TDataSet* table);
  TkxRankSearch* Searcher() const { return searcher_; }
  void SetSearcher(TkxRankSearch* searcher);
  // The text-table fields to copy; empty: all.
  TStringList& FieldNames() { return fieldNames_; }
  int MatchLimit() const { return matchLimit_; }
  // Negative values are refused silently.
  void SetMatchLimit(int limit);
  const std::string& RankFieldName() const { return rankFieldName_; }
  // An empty name gives "Rank" again.
  void SetRankFieldName(const std::string& name);
  int Transactions() const { return transactions_; }
  void SetTransactions(int rows);
  std::int64_t TimeLimit() const { return timeLimit_; }
  void SetTimeLimit(std::int64_t ms);
  TAcceptRecordEvent OnAcceptRecord;
  void SetClock(TkxClock clock) { clock_ = std::move(clock); }

  void Execute();
  // Rows written by the last Execute.
  int RowsWritten() const { return rows_; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void Recreate(lumora::TDataSet& match, lumora::TDataSet& text, bool ranked);
  void CopyHits(lumora::TDataSet& match, lumora::TDataSet& text, std::int64_t start);
  std::int64_t Now() const;

  lumora::TDataSet* dataSet_ = nullptr;
  TkxRankSearch* searcher_ = nullptr;
  TStringList fieldNames_;
  int matchLimit_ = kDefaultMatchLimit;
  std::string rankFieldName_ = kDefaultRankFieldName;
  int transactions_ = 0;
  std::int64_t timeLimit_ = 0;
  TkxClock clock_;
  int rows_ = 0;
};

}  // namespace lumora::fulltext
