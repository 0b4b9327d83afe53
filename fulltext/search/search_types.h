#pragma once
// The published types of the searchers: logics, modes, options, rank
// modes, their events, and the hit record of a searched word.

#include <cstdint>
#include <functional>
#include <string>

namespace lumora::fulltext {

class TkxEngine;

// How the words of SearchFor combine. slExpression and slSmart read it as
// a query (TkxLogicSearch).
enum TSearchLogic : int { slAnd, slPhrase, slNear, slLike, slOr, slNot, slExpression, slSmart };

// A new result (smSearch), or the new one combined with the previous
// result: AND (smNarrow) or OR (smWiden).
enum TSearchMode : int { smSearch, smNarrow, smWiden };

enum TSearchOption : unsigned {
  soLazyPhrase = 1,  // with pair words, trust the pair words of a phrase
  soNavNatural = 2,  // visit hits in record order even when ranking
  soNavReverse = 4,  // visit hits from the highest record number down
};
using TSearchOptions = unsigned;

enum TRankMode : int { rmNone, rmCount, rmPercent, rmPresense };

// May change a search word before it is looked up.
using TPreviewWordEvent = std::function<void(TkxEngine* Sender, std::string& Word)>;
// The weight of one occurrence of a searched word when scoring a record.
using TRankWordEvent = std::function<int(TkxEngine* Sender, const std::string& Word)>;
// Milliseconds of a monotonic clock; tests replace it.
using TkxClock = std::function<std::int64_t()>;

// What the searched-words dictionary holds per word.
struct TkxHitWord {
  std::uint16_t Order = 0;    // the word counter when the word was last searched
  std::uint16_t Counter = 0;  // occurrences counted while scoring a record
  std::int32_t Records = 0;   // records the word's bitmap holds (0: a phrase word only)
};

}  // namespace lumora::fulltext
