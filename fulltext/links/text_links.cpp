/*
 * Binds the text table's records to the engines over any dataset, with the TMolvexTable ordering
 * and positioning at the end. The lowest and highest index values are cached in two optionals and
 * cleared whenever the table or index field changes. Position saves nest by a counter: only the
 * outermost one bookmarks, disables controls and reorders by IndexFieldName through
 * OrderByIndexField, and the matching restore reverses it. The engine state hooks drive this:
 * make, verify, rank and match hold a saved position for their whole duration, while search reads
 * the bounds once when they are unknown.
 */
#include "fulltext/links/text_links.h"

#include <string>

#include "engine/components/molvex_table.h"
#include "fulltext/kx_engine.h"
#include "fulltext/kx_error.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_defs.h"
#include "platform/data/strings.h"
#include "platform/data/utf8_text.h"
#include "platform/data/variant.h"

namespace lumora::fulltext {

namespace {

// Linear scan comparing with SameNameText rather than exact string equality.
bool ListHas(const TStringList& list, const std::string& name) {
  for (int i = 0; i < list.Count(); ++i) {
    if (SameNameText(list[i], name)) return true;
  }
  return false;
}

}  // namespace

TkxTextDataSetLink::TkxTextDataSetLink(TComponent* AOwner) : TkxTextLink(AOwner) {}

TkxTextDataSetLink::~TkxTextDataSetLink() { BeginDestroy(); }

void TkxTextDataSetLink::SetIndexFieldName(const std::string& name) {
  std::string kept = name;
  // An open table checks its live fields; a closed one that names its table refreshes its field
  // definitions to check without opening. A dataset with neither keeps the name unchecked.
  if (!name.empty()) {
    if (lumora::TDataSet* table = DataSet()) {
      if (table->Active()) {
        if (table->FindField(name) == nullptr) kept.clear();
      } else if (HasTableName()) {
        table->FieldDefs().Update();
        if (table->FieldDefs().IndexOf(name) < 0) kept.clear();
      }
    }
  }
  TkxTextLink::SetIndexFieldName(kept);
  // The cached bounds belong to the old index field, so they are dropped.
  ForgetIndexBounds();
}

void TkxTextDataSetLink::ForgetIndexBounds() {
  lowest_.reset();
  highest_.reset();
}

bool TkxTextDataSetLink::Active() const {
  const lumora::TDataSet* table = DataSet();
  return table != nullptr && table->Active();
}

void TkxTextDataSetLink::RequireOpen() const {
  if (!Active()) RaiseKestrix(kxeTextDataSetClosed);
}

lumora::TField* TkxTextDataSetLink::RequireIndexField() {
  lumora::TField* field = IndexFieldName().empty() ? nullptr : FindTextField(IndexFieldName());
  if (field == nullptr) RaiseKestrix(kxeMissingIndexFieldName);
  return field;
}

void TkxTextDataSetLink::Open() {
  lumora::TDataSet* table = DataSet();
  if (table == nullptr) RaiseKestrix(kxeInvalidTextDataSet);
  if (!table->Active()) table->Open();
  TStringList& names = FieldNames();
  // Walks backwards so that Delete does not shift entries not yet visited.
  for (int i = names.Count() - 1; i >= 0; --i) {
    if (table->FindField(names[i]) == nullptr) names.Delete(i);
  }
  TStringList& sub = SubFieldNames();
  for (int i = sub.Count() - 1; i >= 0; --i) {
    // A sub-field must also survive in FieldNames as just pruned above.
    if (table->FindField(sub[i]) == nullptr || !ListHas(names, sub[i])) sub.Delete(i);
  }
}

lumora::TField* TkxTextDataSetLink::FindTextField(const std::string& name) {
  lumora::TDataSet* table = DataSet();
  return table == nullptr || !table->Active() ? nullptr : table->FindField(name);
}

int TkxTextDataSetLink::CurrentIndexValue() {
  RequireOpen();
  return RequireIndexField()->AsInteger();
}

std::int32_t TkxTextDataSetLink::EndValue(bool first) {
  RequireOpen();
  lumora::TField* field = RequireIndexField();
  SavePosition();
  // Defaults for an empty table: lowest 0, highest -1, so the bounds come out with lowest above
  // highest.
  std::int32_t value = first ? 0 : -1;
  try {
    lumora::TDataSet* table = DataSet();
    // descending_ comes from SavePosition's OrderByIndexField. Ascending index, first requested:
    // First(). Descending index, first requested: Last(), because the lowest value then sits at
    // the end.
    if (first != descending_) {
      table->First();
    } else {
      table->Last();
    }
    if (!table->IsEmpty()) value = field->AsInteger();
  } catch (...) {
    RestorePosition();
    throw;
  }
  RestorePosition();
  return value;
}

std::int32_t TkxTextDataSetLink::LowestIndex() {
  // OnMinIndex, when set, replaces the table scan; the value is then cached until
  // ForgetIndexBounds.
  if (!lowest_) lowest_ = OnMinIndex ? OnMinIndex(this) : EndValue(true);
  return *lowest_;
}

std::int32_t TkxTextDataSetLink::HighestIndex() {
  if (!highest_) highest_ = OnMaxIndex ? OnMaxIndex(this) : EndValue(false);
  return *highest_;
}

bool TkxTextDataSetLink::Locate(std::int32_t indexValue) {
  RequireOpen();
  RequireIndexField();
  return DataSet()->Locate(IndexFieldName(), Variant(indexValue), 0);
}

void TkxTextDataSetLink::GoToNearest(std::int32_t indexValue) {
  RequireOpen();
  RequireIndexField();
  FindNearestValue(indexValue);
}

void TkxTextDataSetLink::CheckNewIndex(std::int32_t indexValue) {
  // Reading LowestIndex may scan the table on first use. A value above the known highest simply
  // widens the cache.
  if (indexValue < LowestIndex()) RaiseKestrix(kxeDictionaryInvalidated);
  if (indexValue > HighestIndex()) highest_ = indexValue;
}

void TkxTextDataSetLink::CheckDeletedIndex(std::int32_t indexValue) {
  // Deleting any value other than the lowest leaves the cached bounds as they are.
  if (indexValue == LowestIndex()) RaiseKestrix(kxeDictionaryInvalidated);
}

void TkxTextDataSetLink::First() {
  RequireOpen();
  DataSet()->First();
}

void TkxTextDataSetLink::Last() {
  RequireOpen();
  DataSet()->Last();
}

void TkxTextDataSetLink::Next() {
  RequireOpen();
  DataSet()->Next();
}

bool TkxTextDataSetLink::Eof() {
  RequireOpen();
  return DataSet()->Eof();
}

void TkxTextDataSetLink::SavePosition() {
  // Inner saves only count. The counter rises before the checks, so every failure path below
  // brings it back down.
  if (nesting_++ > 0) return;
  lumora::TDataSet* table = DataSet();
  if (table == nullptr || !table->Active()) {
    --nesting_;
    RaiseKestrix(kxeTextDataSetClosed);
  }
  table->DisableControls();
  try {
    // An empty table has no bookmark; the empty one stored makes RestorePosition skip
    // GotoBookmark.
    savedPosition_ = table->IsEmpty() ? lumora::TBookmark() : table->GetBookmark();
    // Reset so that OrderByIndexField reports the direction of the index it picks.
    descending_ = false;
    savedOrder_ = OrderByIndexField(descending_);
  } catch (...) {
    --nesting_;
    table->EnableControls();
    throw;
  }
}

void TkxTextDataSetLink::RestorePosition() {
  // A restore at zero does nothing, and only the call that brings the count back to zero restores
  // order and position.
  if (nesting_ == 0 || --nesting_ > 0) return;
  lumora::TDataSet* table = DataSet();
  if (table == nullptr || !table->Active()) return;
  try {
    // Order is restored before the bookmark is followed.
    RestoreOrder(savedOrder_);
    if (!savedPosition_.empty() && table->BookmarkValid(savedPosition_)) table->GotoBookmark(savedPosition_);
  } catch (...) {
    table->EnableControls();
    throw;
  }
  table->EnableControls();
}

void TkxTextDataSetLink::ProcessCurrent(TkxEngine& engine) {
  ProcessRecord(engine);
  ++processed_;
  if (AfterProcess) AfterProcess(this);
}

void TkxTextDataSetLink::StateEntered(TkxEngine& engine, TEngineState state) {
  TkxTextLink::StateEntered(engine, state);
  switch (state) {
    case esMake:
      // A build needs at least one field to index; the bounds are read afresh after this state.
      if (FieldNames().Count() == 0) RaiseKestrix(kxeNoFieldNames);
      ForgetIndexBounds();
      Open();
      // Saved here and restored in StateExited for esMake, so the whole build walks the table in
      // IndexFieldName order.
      SavePosition();
      break;
    case esUpdate: Open(); break;
    case esSearch:
      if (Active()) {
        TStringList& sub = SubFieldNames();
        for (int i = sub.Count() - 1; i >= 0; --i) {
          if (FindTextField(sub[i]) == nullptr) sub.Delete(i);
        }
      }
      // Bounds are read once while unknown, inside a save and restore pair so the caller's
      // position and order come back.
      if (!lowest_ || !highest_) {
        Open();
        SavePosition();
        try {
          LowestIndex();
          HighestIndex();
        } catch (...) {
          RestorePosition();
          throw;
        }
        RestorePosition();
      }
      break;
    case esVerify:
    case esRank:
    case esMatch: SavePosition(); break;
    default: break;
  }
}

void TkxTextDataSetLink::StateExited(TkxEngine& engine, TEngineState state) {
  TkxTextLink::StateExited(engine, state);
  switch (state) {
    case esMake:
    case esVerify:
    case esRank:
    case esMatch: RestorePosition(); break;
    default: break;
  }
}

// --- TMolvexTable --------------------------------------------------------------------------

void TkxCustomTextMolvexLink::SetMolvexTable(molvex::TMolvexTable* table) {
  table_ = table;
  ForgetIndexBounds();
}

lumora::TDataSet* TkxCustomTextMolvexLink::DataSet() const { return table_; }

bool TkxCustomTextMolvexLink::HasTableName() const { return table_ != nullptr && !table_->TableName().empty(); }

std::string TkxCustomTextMolvexLink::OrderByIndexField(bool& descending) {
  // Encodes the order in use: 'F' plus field names when IndexFieldNames is set, else 'N' plus the
  // index name. For example, IndexFieldNames "Id" gives "FId"; none and IndexName "ByDate" give
  // "NByDate". RestoreOrder reads the first character.
  std::string saved = table_->IndexFieldNames().empty() ? "N" + table_->IndexName() : "F" + table_->IndexFieldNames();
  descending = false;
  if (IndexFieldName().empty()) return saved;
  table_->UpdateIndexDefs();
  lumora::TIndexDefs& defs = table_->IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const std::vector<std::string> fields = lumora::SplitFieldNames(defs[i].Fields);
    // Only the leading field of each index counts; the first index led by IndexFieldName is used.
    if (fields.empty() || !SameNameText(fields[0], IndexFieldName())) continue;
    // The primary index is chosen by an empty index name.
    const std::string name = (defs[i].Options & lumora::ixPrimary) ? std::string() : defs[i].Name;
    descending = (defs[i].Options & lumora::ixDescending) != 0;
    table_->SetIndexName(name);
    return saved;
  }
  // No index is led by the field: the framework's "No index for fields".
  table_->SetIndexFieldNames(IndexFieldName());
  return saved;
}

void TkxCustomTextMolvexLink::RestoreOrder(const std::string& saved) {
  if (saved.empty()) return;
  if (saved[0] == 'F') {
    table_->SetIndexFieldNames(saved.substr(1));
  } else {
    table_->SetIndexName(saved.substr(1));
  }
}

bool TkxCustomTextMolvexLink::FindNearestValue(std::int32_t indexValue) {
  // Lands on the first record not below the value in the current order; Eof means there is none.
  table_->FindNearest({Variant(indexValue)});
  return !table_->Eof();
}

}  // namespace lumora::fulltext
