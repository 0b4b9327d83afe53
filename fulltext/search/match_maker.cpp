/*
 * Builds a match table from the hits of a rank searcher. Execute finds the text table through the
 * searcher's TkxTextDataSetLink and disables the match table's controls. Recreate then rebuilds
 * the match table's fields from the text table, CopyHits appends one row per accepted hit, and the
 * text fields' display properties are copied last. The searcher and match table are held as plain
 * pointers. Free notifications clear those pointers when either component is removed, so Execute
 * quietly does nothing afterwards.
 */
#include "fulltext/search/match_maker.h"

#include <chrono>
#include <vector>

#include "fulltext/kx_error.h"
#include "fulltext/links/table_adapters.h"
#include "fulltext/links/text_links.h"
#include "fulltext/search/rank_search.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_defs.h"
#include "platform/data/utf8_text.h"
#include "platform/data/variant.h"

namespace lumora::fulltext {

namespace {

// Linear scan with SameNameText; an empty list never matches, which is why Recreate checks the
// count first.
bool Listed(const TStringList& names, const std::string& name) {
  for (int i = 0; i < names.Count(); ++i)
    if (SameNameText(names[i], name)) return true;
  return false;
}

}  // namespace

TkxMatchMaker::TkxMatchMaker(TComponent* AOwner) : TkxBase(AOwner) {}

TkxMatchMaker::~TkxMatchMaker() { BeginDestroy(); }

// The old table's free notification is dropped and the new one's registered, so Notification can
// clear dataSet_ if that table is destroyed.
void TkxMatchMaker::SetDataSet(lumora::TDataSet* table) {
  if (dataSet_ == table) return;
  if (dataSet_) RemoveFreeNotification(dataSet_);
  dataSet_ = table;
  if (dataSet_) dataSet_->FreeNotification(this);
}

void TkxMatchMaker::SetSearcher(TkxRankSearch* searcher) {
  if (searcher_ == searcher) return;
  if (searcher_) RemoveFreeNotification(searcher_);
  searcher_ = searcher;
  if (searcher_) searcher_->FreeNotification(this);
}

// Both pointers are checked separately; only opRemove clears them.
void TkxMatchMaker::Notification(TComponent* AComponent, TOperation Operation) {
  TkxBase::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == dataSet_) dataSet_ = nullptr;
  if (AComponent == searcher_) searcher_ = nullptr;
}

// Zero is kept and makes Execute skip CopyHits, leaving an empty recreated table.
void TkxMatchMaker::SetMatchLimit(int limit) {
  if (limit >= 0) matchLimit_ = limit;
}

void TkxMatchMaker::SetRankFieldName(const std::string& name) {
  rankFieldName_ = name.empty() ? std::string(kDefaultRankFieldName) : name;
}

// Zero turns transactions off; CopyHits only starts one when this is above 0.
void TkxMatchMaker::SetTransactions(int rows) {
  if (rows >= 0) transactions_ = rows;
}

// Zero means no time limit; CopyHits only checks it when above 0.
void TkxMatchMaker::SetTimeLimit(std::int64_t ms) {
  if (ms >= 0) timeLimit_ = ms;
}

// A clock set through SetClock replaces the steady clock. Only differences from start are used, so
// the epoch does not matter.
std::int64_t TkxMatchMaker::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TkxMatchMaker::Execute() {
  // Reset before the early return, so RowsWritten is 0 after a call without DataSet or Searcher.
  rows_ = 0;
  if (dataSet_ == nullptr || searcher_ == nullptr) return;
  auto* link = dynamic_cast<TkxTextDataSetLink*>(searcher_->TextLink());
  lumora::TDataSet* text = link ? link->DataSet() : nullptr;
  if (text == nullptr || !text->Active()) RaiseKestrix(kxeInvalidTextDataSet);
  lumora::TDataSet& match = *dataSet_;
  // Every exit re-enables controls: the catch block does it before rethrowing, and the last line
  // does it on success.
  match.DisableControls();
  try {
    // Taken before Recreate, so TimeLimit also counts the time spent rebuilding the table.
    const std::int64_t start = Now();
    Recreate(match, *text, searcher_->RankMode() != rmNone);
    if (searcher_->HitCount() > 0 && matchLimit_ > 0) CopyHits(match, *text, start);
    // The text fields' display properties go to the match fields.
    for (int i = 0; i < match.Fields().Count(); ++i) {
      TField* to = match.Fields()[i];
      const TField* from = text->FindField(to->FieldName());
      // Match fields with no text field of the same name, such as the rank column, keep their own
      // properties.
      if (from == nullptr) continue;
      to->Alignment = from->Alignment;
      to->SetDisplayLabel(from->DisplayLabel());
      to->SetDisplayWidth(from->DisplayWidth());
      to->ReadOnly = from->ReadOnly;
      to->Visible = from->Visible;
    }
  } catch (...) {
    match.EnableControls();
    throw;
  }
  match.EnableControls();
}

// RecreateTable and CreateTable, with the definitions added between them, rebuild the table, which
// is opened empty. The rank column goes last and exists only when the searcher ranks. A copied
// field with the rank column's name raises, and only then.
void TkxMatchMaker::Recreate(lumora::TDataSet& match, lumora::TDataSet& text, bool ranked) {
  RecreateTable(match, true);
  lumora::TFieldDefs& defs = match.FieldDefs();
  for (int i = 0; i < text.Fields().Count(); ++i) {
    const TField* f = text.Fields()[i];
    if (fieldNames_.Count() > 0 && !Listed(fieldNames_, f->FieldName())) continue;
    if (ranked && SameNameText(f->FieldName(), rankFieldName_)) RaiseKestrix(kxeInvalidFieldName);
    // An auto-increment field would number rows itself; as an integer it stores the copied value
    // instead.
    const TFieldType type = f->DataType() == TFieldType::ftAutoInc ? TFieldType::ftInteger : f->DataType();
    defs.Add(f->FieldName(), type, f->Size(), f->Required);
  }
  if (ranked) defs.Add(rankFieldName_, TFieldType::ftInteger);
  CreateTable(match);
  match.Open();
}

void TkxMatchMaker::CopyHits(lumora::TDataSet& match, lumora::TDataSet& text, std::int64_t start) {
  TkxRankSearch& s = *searcher_;
  const TRankMode mode = s.RankMode();
  const bool natural = (s.SearchOptions() & soNavNatural) != 0;
  TField* rank = mode != rmNone ? match.FindField(rankFieldName_) : nullptr;
  // The match fields and the text fields they copy.
  std::vector<std::pair<TField*, const TField*>> copies;
  for (int i = 0; i < match.Fields().Count(); ++i) {
    TField* to = match.Fields()[i];
    if (to == rank) continue;
    if (const TField* from = text.FindField(to->FieldName())) copies.emplace_back(to, from);
  }
  s.BeginMatch();
  bool inTransaction = false;
  try {
    // Percentages need the table also under natural navigation.
    if (mode == rmPercent && natural) s.RankTable();
    std::int64_t visited = 0;
    // visited counts every hit walked, accepted or not.
    for (bool on = s.First(); on; on = s.Next(), ++visited) {
      // A transaction opens lazily at the first hit and again after each commit.
      if (!inTransaction && transactions_ > 0) {
        TableTransaction(match, TkxTransaction::Start);
        inTransaction = true;
      }
      // The rank value of the hit the searcher stands on.
      std::int64_t value = -1;
      if (mode != rmNone) {
        const std::int32_t position = s.RankPosition();
        // In rank order RankPosition indexes the rank table; a negative position gives no value
        // and the column stays null.
        if (!natural && position >= 0) {
          const TkxRankEntry& e = s.RankTable()[static_cast<std::size_t>(position)];
          value = mode == rmPercent ? e.Percent : e.Score;
        } else if (mode == rmPercent) {
          const std::vector<TkxRankEntry>& table = s.RankTable();
          if (visited < static_cast<std::int64_t>(table.size()) && visited < s.RankLimit())
            value = table[static_cast<std::size_t>(visited)].Percent;
        } else {
          value = s.Score();
        }
      }
      if (!OnAcceptRecord || OnAcceptRecord(this)) {
        match.Append();
        for (const auto& [to, from] : copies) to->SetValue(from->Value());
        if (rank != nullptr) rank->SetValue(value >= 0 ? Variant(static_cast<int>(value)) : Variant());
        match.Post();
        ++rows_;
        // With Transactions 100, commits follow rows 100, 200 and so on; the remainder is
        // committed after the loop.
        if (inTransaction && rows_ % transactions_ == 0) {
          TableTransaction(match, TkxTransaction::Commit);
          inTransaction = false;
        }
      }
      // Checked after every hit, including ones OnAcceptRecord rejected, so the loop ends as soon
      // as MatchLimit rows exist.
      if (rows_ >= matchLimit_ || s.Cancelled()) break;
      if (timeLimit_ > 0 && Now() - start > timeLimit_) break;
    }
    if (inTransaction) TableTransaction(match, TkxTransaction::Commit);
  } catch (...) {
    // The pending append is cancelled and the transaction rolled back. EndMatch is still called,
    // and errors from both are swallowed so the original exception is the one rethrown.
    if (match.State() != lumora::TDataSetState::dsBrowse && match.Active()) match.Cancel();
    if (inTransaction) {
      try {
        TableTransaction(match, TkxTransaction::Rollback);
      } catch (...) {
      }
    }
    try {
      s.EndMatch();
    } catch (...) {
    }
    throw;
  }
  s.EndMatch();
}

}  // namespace lumora::fulltext
