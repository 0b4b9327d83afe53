/*
 * Moves the text table from hit to hit, where a hit is a set bit of result_ at the record's index
 * value minus MinIndex, and can visit the hits by score instead. Natural moves take the next set
 * bit in the wanted direction and locate its record. Ranked moves first build a table by walking
 * the hits naturally and scoring each record: ScoreCurrent zeroes the counters in searched_, has
 * the text link process the record, and RankWord adds a weight per searched word. The table is
 * sorted and read through position_; SearchStarting, OptionsChanged and SetRankMode drop it for a
 * rebuild.
 */
#include "fulltext/search/rank_search.h"

#include <algorithm>

#include "fulltext/links/text_links.h"
#include "fulltext/text_utils.h"
#include "fulltext/word_text.h"
#include "platform/data/dataset/dataset.h"

namespace lumora::fulltext {

namespace {

// Saturates into the 16-bit fields of a rank entry: 70000 gives 65535 and -3 gives 0.
std::uint16_t Clamp16(std::int64_t value) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535)); }

}  // namespace

// --- Natural navigation ------------------------------------------------------------------------

bool TkxNavSearch::First() { return NaturalMove(TMove::First); }
bool TkxNavSearch::Next() { return NaturalMove(TMove::Next); }
bool TkxNavSearch::Prior() { return NaturalMove(TMove::Prior); }
bool TkxNavSearch::Last() { return NaturalMove(TMove::Last); }

// The bit comes out negative or past result_.Max() when the current record lies outside the
// searched range, so callers range-check it before use.
bool TkxNavSearch::CurrentBit(std::int64_t& bit) {
  TkxTextDataSetLink& text = DataSetTextLink();
  if (!text.Active() || text.DataSet()->IsEmpty()) return false;
  bit = static_cast<std::int64_t>(text.CurrentIndexValue()) - MinIndex();
  return true;
}

bool TkxNavSearch::IsMatch() {
  std::int64_t bit = 0;
  if (!CurrentBit(bit) || bit < 0 || bit > result_.Max()) return false;
  return result_.Bit(static_cast<std::int32_t>(bit));
}

bool TkxNavSearch::NaturalMove(TMove move) {
  // Swapping first means forward below already reflects soNavReverse, so the skip loop runs the
  // same way as the first lookup.
  if ((SearchOptions() & soNavReverse) != 0) {
    switch (move) {
      case TMove::First: move = TMove::Last; break;
      case TMove::Last: move = TMove::First; break;
      case TMove::Next: move = TMove::Prior; break;
      case TMove::Prior: move = TMove::Next; break;
    }
  }
  std::int32_t bit = -1;
  const bool forward = move == TMove::First || move == TMove::Next;
  switch (move) {
    case TMove::First: bit = result_.FirstSet(); break;
    case TMove::Last: bit = result_.LastSet(); break;
    case TMove::Next:
    case TMove::Prior: {
      std::int64_t current = 0;
      if (!CurrentBit(current)) return false;
      // Clamped into -1..Max+1 so the int32 cast cannot wrap and an out-of-range record still
      // searches from the nearest end: with Max 10, NextSet(-1) looks from bit 0 and PriorSet(11)
      // from bit 10.
      current = std::clamp<std::int64_t>(current, -1, static_cast<std::int64_t>(result_.Max()) + 1);
      const auto from = static_cast<std::int32_t>(current);
      bit = forward ? result_.NextSet(from) : result_.PriorSet(from);
      break;
    }
  }
  // A hit whose record went since the search is stepped over.
  TkxTextDataSetLink& text = DataSetTextLink();
  // Each failed Locate steps to the next set bit in the same direction; the loop ends with false
  // when NextSet or PriorSet returns -1.
  for (; bit >= 0; bit = forward ? result_.NextSet(bit) : result_.PriorSet(bit))
    if (text.Locate(static_cast<std::int32_t>(static_cast<std::int64_t>(MinIndex()) + bit))) return true;
  return false;
}

// --- Ranking -------------------------------------------------------------------------------------

TkxRankSearch::TkxRankSearch(TComponent* AOwner) : TkxNavSearch(AOwner) {}

void TkxRankSearch::SetRankMode(TRankMode mode) {
  // Only a switch into or out of rmPresense changes what the Score field means (words present
  // against summed weights), so only that drops the table.
  if ((mode == rmPresense) != (rankMode_ == rmPresense)) DropRankTable();
  rankMode_ = mode;
}

void TkxRankSearch::SetRankLimit(std::int32_t limit) {
  if (limit < 0 || limit > kMaxRankLimit) return;
  rankLimit_ = limit;
}

void TkxRankSearch::DropRankTable() {
  table_.clear();
  built_ = false;
  position_ = -1;
}

void TkxRankSearch::SearchStarting() { DropRankTable(); }

void TkxRankSearch::BeginMatch() {
  TEngineStates matching = State();
  matching.Include(esMatch);
  try {
    SetState(matching);
  } catch (...) {
    // If setting the match state fails, esMatch is taken out again before the exception goes on.
    EndMatch();
    throw;
  }
}

void TkxRankSearch::EndMatch() {
  TEngineStates after = State();
  after.Exclude(esMatch);
  SetState(after);
}

void TkxRankSearch::OptionsChanged(TSearchOptions old) {
  // The XOR leaves the option bits that differ; only a change in soNavNatural or soNavReverse
  // alters the table's order.
  if (((old ^ SearchOptions()) & (soNavNatural | soNavReverse)) != 0) DropRankTable();
}

bool TkxRankSearch::Ranked() const {
  // A built table keeps ranked navigation even when RankMode is rmNone; such a table is in natural
  // order.
  return (rankMode_ != rmNone || built_) && (SearchOptions() & soNavNatural) == 0 && rankLimit_ != 0;
}

bool TkxRankSearch::First() { return Ranked() ? RankedMove(TMove::First) : NaturalMove(TMove::First); }
bool TkxRankSearch::Next() { return Ranked() ? RankedMove(TMove::Next) : NaturalMove(TMove::Next); }
bool TkxRankSearch::Prior() { return Ranked() ? RankedMove(TMove::Prior) : NaturalMove(TMove::Prior); }
bool TkxRankSearch::Last() { return Ranked() ? RankedMove(TMove::Last) : NaturalMove(TMove::Last); }

bool TkxRankSearch::RankedMove(TMove move) {
  std::int64_t wanted = 0;
  switch (move) {
    case TMove::First: wanted = 0; break;
    case TMove::Next: wanted = static_cast<std::int64_t>(position_) + 1; break;
    // Prior with no position yet starts from the bottom: with 5 hits and position_ -1, wanted is
    // 4.
    case TMove::Prior: wanted = position_ < 0 ? HitCount() - 1 : static_cast<std::int64_t>(position_) - 1; break;
    case TMove::Last: wanted = HitCount() - 1; break;
  }
  // Checked before building, so an out-of-range move costs no table.
  if (wanted < 0 || wanted >= rankLimit_ || wanted >= HitCount()) return false;
  BuildRankTable();
  // The table can be shorter than HitCount: it stops at its capacity or at a cancel, and hits
  // whose records are gone are skipped.
  if (wanted >= static_cast<std::int64_t>(table_.size())) return false;
  // position_ moves even when the Locate below fails.
  position_ = static_cast<std::int32_t>(wanted);
  return DataSetTextLink().Locate(table_[static_cast<std::size_t>(wanted)].Record);
}

const std::vector<TkxRankEntry>& TkxRankSearch::RankTable() {
  BuildRankTable();
  return table_;
}

void TkxRankSearch::BuildRankTable() {
  // With no hits or a zero limit nothing is built and built_ stays false, so every later call
  // returns here again.
  if (built_ || HitCount() == 0 || rankLimit_ == 0) return;
  const std::size_t capacity =
      static_cast<std::size_t>(std::min({kMaxRankEntries, HitCount(), rankLimit_}));
  const std::int64_t start = Now();
  const TRankMode mode = rankMode_;
  const bool presence = mode == rmPresense;
  // A cancel left by the search is over; a cancel while ranking stops it.
  TEngineStates ranking = State();
  ranking.Exclude(esCancel);
  ranking.Include(esRank);
  try {
    SetState(ranking);
    // rankMode_ reads rmNone during the walk and is restored afterwards, also on the failure path.
    rankMode_ = rmNone;
    table_.clear();
    int highest = 0;
    // The walk goes through NaturalMove, so it honours soNavReverse and leaves the text table on
    // the last ranked record.
    for (bool on = NaturalMove(TMove::First); on && table_.size() < capacity && !Cancelled();
         on = NaturalMove(TMove::Next)) {
      int score = 0, present = 0;
      ScoreCurrent(score, present);
      TkxRankEntry entry;
      entry.Record = DataSetTextLink().CurrentIndexValue();
      entry.Score = Clamp16(presence ? present : score);
      highest = std::max<int>(highest, entry.Score);
      table_.push_back(entry);
    }
    // Percent truncates: with highest 7, a score of 3 gives 300 / 7 = 42. When every score is 0
    // every Percent stays 0.
    if (highest > 0)
      for (TkxRankEntry& e : table_) e.Percent = static_cast<std::uint16_t>(e.Score * 100 / highest);
    rankMode_ = mode;
    if (mode != rmNone && (SearchOptions() & soNavNatural) == 0) {
      // Highest score first, then ascending record: (record 9, score 5), (4, 5), (2, 8) sort as
      // records 2, 4, 9.
      SortRecords(table_.data(), table_.size(), sizeof(TkxRankEntry), [](const void* a, const void* b) {
        const auto& x = *static_cast<const TkxRankEntry*>(a);
        const auto& y = *static_cast<const TkxRankEntry*>(b);
        if (x.Score != y.Score) return x.Score > y.Score ? -1 : 1;
        return x.Record < y.Record ? -1 : x.Record > y.Record ? 1 : 0;
      });
    }
    built_ = true;
    builtForPresence_ = presence;
    // Reset so that Next starts at entry 0 and Prior at the last hit.
    position_ = -1;
  } catch (...) {
    // A table that could not be built is dropped; navigation goes on
    // without it.
    rankMode_ = mode;
    // DropRankTable clears built_, so the next ranked move tries the build again.
    DropRankTable();
  }
  TEngineStates after = State();
  after.Exclude(esRank);
  try {
    // A failure to clear esRank is swallowed so rankTime_ is still set and the builder does not
    // throw from here.
    SetState(after);
  } catch (...) {
  }
  rankTime_ = Now() - start;
}

int TkxRankSearch::Score() {
  if (!IsMatch()) return 0;
  const bool presence = rankMode_ == rmPresense;
  // The table is used only when it holds the kind of score the current mode asks for; the lookup
  // is a linear search by record.
  if (built_ && builtForPresence_ == presence) {
    const std::int32_t record = DataSetTextLink().CurrentIndexValue();
    for (const TkxRankEntry& e : table_)
      if (e.Record == record) return e.Score;
    return -1;
  }
  const std::int64_t start = Now();
  int score = 0, present = 0;
  ScoreCurrent(score, present);
  rankTime_ = Now() - start;
  return presence ? present : score;
}

void TkxRankSearch::ScoreCurrent(int& score, int& presence) {
  // Counters start at zero for each record; RankWord adds to them while ProcessRecord runs.
  for (auto& [word, hit] : searched_) hit.Counter = 0;
  const TCollecting was = collecting_;
  // collecting_ is Rank only for the ProcessRecord call and is restored on both the normal and the
  // exception path.
  collecting_ = TCollecting::Rank;
  try {
    DataSetTextLink().ProcessRecord(*this);
  } catch (...) {
    collecting_ = was;
    throw;
  }
  collecting_ = was;
  std::int64_t sum = 0;
  presence = 0;
  // Summed in 64 bits before clamping: counters {3, 0, 2} give score 5 and presence 2.
  for (const auto& [word, hit] : searched_) {
    sum += hit.Counter;
    if (hit.Counter > 0) ++presence;
  }
  score = Clamp16(sum);
}

void TkxRankSearch::RankWord(const std::string& input) {
  // The word is cut to WordSize to match the keys of searched_; a word that was not searched adds
  // nothing.
  const std::string word = CutWord(input, static_cast<std::size_t>(WordSize()));
  auto it = searched_.find(word);
  if (it == searched_.end()) return;
  const int weight = OnRankWord ? OnRankWord(this, word) : 1;
  // A negative weight can lower the counter, but Clamp16 keeps it at 0 or above: counter 2 with
  // weight -5 gives 0.
  it->second.Counter = Clamp16(static_cast<std::int64_t>(it->second.Counter) + weight);
}

}  // namespace lumora::fulltext
