/*
 * Implements the table dataset: it opens engine cursors on one named table, keeps the index
 * definitions read from the engine, and maps an index choice (an index name or a field list) onto
 * the cursor's active index. Searches and ranges are written into key buffers under the temporary
 * dsSetKey state, turned into engine keys with BuildKey, and passed to Find or SetRange. The
 * currently applied range is kept in its own buffers so that a range is only reapplied when it
 * changed. A master link reapplies an equal start and end range from the master's values on every
 * master change. Locate and Lookup get a cached clone cursor on a matching index, and that clone
 * is dropped whenever the range changes or the cursor goes away.
 */
#include "engine/components/molvex_table.h"

#include <algorithm>

#include "engine/components/component_texts.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/index_header.h"
#include "engine/support/field_desc.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"

namespace molvex {

using lumora::DatabaseError;
using lumora::DatabaseErrorFmt;
using lumora::TDataSetState;
using lumora::TField;
using lumora::Variant;

namespace {

constexpr const char* SMissingTableName = "Missing table name.";
constexpr const char* SNoIndexFields = "No fields defined for the current index.";
constexpr const char* SIndexFieldAccess = "Cannot access index field %s.";

// Joins the names with ';' and no trailing separator: {"A","B"} gives "A;B", and an empty list
// gives "".
std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ';';
    joined += name;
  }
  return joined;
}

// The names of the fields an index descriptor lists, numbers beyond the
// cursor's fields skipped.
std::string IndexFieldNamesOf(const TDataCursor& cursor, const TIndexDesc& desc) {
  std::vector<std::string> names;
  for (int i = 0; i < desc.FieldCount() && i < kMaxKeyFields; ++i) {
    std::uint16_t number = desc.FieldNumber(i);
    if (number < 1 || number > cursor.FieldCount) continue;
    TFieldDesc field;
    cursor.ReadFieldDescriptor(number, field);
    names.emplace_back(field.FieldName());
  }
  return JoinNames(names);
}

}  // namespace

// The master link's callbacks capture this, so the link is detached in the destructor before the
// table goes away.
TMolvexTable::TMolvexTable(lumora::TComponent* AOwner) : TMolvexDBDataSet(AOwner) {
  masterLink_.OnMasterChange = [this](lumora::TMasterDataLink*, TField*) { MasterChanged(); };
  masterLink_.OnMasterDisable = [this](lumora::TMasterDataLink*) { MasterDisabled(); };
}

TMolvexTable::~TMolvexTable() {
  // Errors from Close are swallowed so that the cursors are still destroyed and the master link is
  // still detached.
  BeginDestroy();
  try {
    Close();
  } catch (...) {
  }
  DestroyCursor();
  masterLink_.SetDataSource(nullptr);
}

std::string TMolvexTable::EngineVersion() const { return kComponentEngineVersion; }

// --- Options ---------------------------------------------------------------------

void TMolvexTable::SetExclusive(bool value) {
  if (value == exclusive_) return;
  CheckInactive();
  exclusive_ = value;
}

void TMolvexTable::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  CheckInactive();
  readOnly_ = value;
}

// Sets the in-memory flag, which decides how table paths and existence checks are treated.
void TMolvexTable::DatabaseNameChanged() { inMemory_ = SameNameText(DatabaseName(), kMemoryDatabaseName); }

void TMolvexTable::SetTableName(const std::string& value) {
  std::string name = NormalizePathDelimiters(value);
  // While loading, the stored name is kept as given, with no inactive check and no path split,
  // because DatabaseName may still be arriving.
  if (Loading()) {
    tableName_ = name;
    return;
  }
  if (name == tableName_) return;
  CheckInactive();
  if (!name.empty() && IsPathName(name) && !inMemory_) {
    // A path: its directory (with the delimiter) is the database.
    std::size_t cut = name.find_last_of("/:");
    SetDatabaseName(name.substr(0, cut + 1));
    tableName_ = name.substr(cut + 1);
  } else {
    tableName_ = name;
  }
  // This property change marks the index and restructure definitions stale (see DataEvent).
  DataEvent(lumora::TDataEvent::dePropertyChange, 0);
}

void TMolvexTable::SetMasterSource(lumora::TDataSource* source) {
  if (source && IsLinkedTo(source)) DatabaseError(lumora::SCircularDataLink);
  masterLink_.SetDataSource(source);
}

// --- Cursors -----------------------------------------------------------------------

std::unique_ptr<TDataCursor> TMolvexTable::NewCursor(bool open, bool exclusive) {
  if (tableName_.empty()) DatabaseError(SMissingTableName);
  auto cursor = std::make_unique<TDataCursor>(Database()->EngineDatabase());
  cursor->SetTableName(tableName_);
  // The table's Exclusive setting wins, so a caller can only make the cursor stricter, never
  // looser.
  cursor->SetExclusive(exclusive_ || exclusive);
  cursor->SetReadOnly(readOnly_);
  cursor->SetInMemory(inMemory_);
  TMolvexSession* session = &GetDBSession();
  // The lambda holds the session pointer, so the engine can ask for a password whenever it meets a
  // protected table, including during Open below.
  cursor->SetPasswordCallback([session](TDataCursor*) { return session->GetPassword(); });
  if (open) cursor->Open();
  return cursor;
}

TDataCursor* TMolvexTable::CreateCursor() {
  if (tableName_.empty()) DatabaseError(SMissingTableName);
  indexDefs_.SetUpdated(false);
  std::unique_ptr<TDataCursor> cursor = NewCursor(true);
  // A table the engine could only open read-only reads as ReadOnly.
  readOnly_ = cursor->ReadOnly;
  std::string name = indexChoice_;
  // cursor_ is not assigned yet, so the definitions are read from the new cursor in order to
  // resolve the field list to an index name.
  if (fieldsIndex_ && !indexChoice_.empty()) {
    FillIndexDefs(*cursor);
    name = indexDefs_.FindIndexForFields(indexChoice_).Name;
  }
  if (!name.empty()) cursor->SetIndexName(name);
  // Ownership passes to the caller, the base dataset, which releases it in DestroyCursor.
  return cursor.release();
}

void TMolvexTable::DestroyCursor() {
  // The lookup clone comes from the main cursor and is released before the main cursor.
  DestroyLookupCursor();
  TMolvexDBDataSet::DestroyCursor();
}

// Reapplies the master range once the cursor exists; ApplyMasterRange returns at once without a
// cursor or an active master link.
void TMolvexTable::PrepareCursor() { ApplyMasterRange(); }

void TMolvexTable::InternalRefresh() {
  TMolvexDBDataSet::InternalRefresh();
  // Keeps the cached lookup clone in step with the refreshed data.
  if (lookupCursor_) lookupCursor_->Refresh();
}

bool TMolvexTable::GetCanModify() { return TMolvexDBDataSet::GetCanModify() && !readOnly_; }

void TMolvexTable::DataEvent(lumora::TDataEvent event, std::intptr_t info) {
  // Any property change makes the cached definitions stale, so the next UpdateIndexDefs reads them
  // from the engine again.
  if (event == lumora::TDataEvent::dePropertyChange) {
    indexDefs_.SetUpdated(false);
    restructureFieldDefs_.SetUpdated(false);
    restructureIndexDefs_.SetUpdated(false);
  }
  TMolvexDBDataSet::DataEvent(event, info);
}

void TMolvexTable::InitFieldDefs() {
  if (cursor_) {
    ReadFieldDefs(*cursor_);
    return;
  }
  // With the table closed, a temporary cursor is opened under the field-list flag and freed when
  // this scope ends.
  TDBFlagGuard guard(*this, dbfFieldList);
  std::unique_ptr<TDataCursor> cursor = NewCursor(true);
  ReadFieldDefs(*cursor);
}

// --- Index definitions and choice ------------------------------------------------------

void TMolvexTable::FillIndexDefs(TDataCursor& cursor) {
  indexDefs_.Clear();
  const std::uint8_t count = cursor.GetIndexCount();
  // Slot 0 is the primary index and the later slots are the secondary ones. A table whose records
  // keep physical order has an internal primary index that is not listed.
  for (std::uint8_t n = 0; n <= count; ++n) {
    if (n == 0 && cursor.HasInternalPrimaryIndex()) continue;
    TIndexDesc desc;
    cursor.GetIndexDescriptor(n, desc);
    lumora::TIndexOptions options = 0;
    if (n == 0) options |= lumora::ixPrimary;
    if (desc.Descending()) options |= lumora::ixDescending;
    if (desc.CaseInsensitive()) options |= lumora::ixCaseInsensitive;
    if (desc.Unique()) options |= lumora::ixUnique;
    indexDefs_.Add(std::string(desc.Name()), IndexFieldNamesOf(cursor, desc), options);
  }
  // Marked as current so that UpdateIndexDefs does not read them again until a property change
  // clears the mark.
  indexDefs_.SetUpdated(true);
}

void TMolvexTable::UpdateIndexDefs() {
  if (indexDefs_.Updated()) return;
  TDBFlagGuard guard(*this, dbfIndexList);
  // Field definitions are brought up to date first, inside the same flag guard.
  FieldDefs().Update();
  if (cursor_) {
    FillIndexDefs(*cursor_);
  } else {
    std::unique_ptr<TDataCursor> cursor = NewCursor(true);
    FillIndexDefs(*cursor);
  }
}

std::string TMolvexTable::ResolveIndexName() {
  // An index name, or an empty choice, is used as it is; a field list has to be matched to an
  // index definition.
  if (!fieldsIndex_ || indexChoice_.empty()) return indexChoice_;
  UpdateIndexDefs();
  return indexDefs_.FindIndexForFields(indexChoice_).Name;
}

void TMolvexTable::SwitchIndex(const std::string& name) {
  // The position is saved before the switch so that Resync can find the same record on the new
  // index.
  UpdateCursorPos();
  // Any applied range was built from keys of the old index and is dropped.
  ResetRangeKeys();
  cursor_->SetIndexName(name);
  IndexChanged();
}

void TMolvexTable::SetIndexChoice(const std::string& text, bool fields) {
  if (Active()) CheckBrowseMode();
  // Also runs CheckBrowseMode first, which posts or checks any pending key or record edit before
  // the choice changes.
  if (text == indexChoice_ && fields == fieldsIndex_) return;
  if (Active()) {
    const std::string oldText = indexChoice_;
    const bool oldFields = fieldsIndex_;
    indexChoice_ = text;
    fieldsIndex_ = fields;
    std::string name;
    try {
      // If the fields match no index, the old choice is put back before the error propagates, so
      // the properties still describe the open cursor.
      name = ResolveIndexName();
    } catch (...) {
      indexChoice_ = oldText;
      fieldsIndex_ = oldFields;
      throw;
    }
    SwitchIndex(name);
    // A detail table needs its master range rebuilt in terms of the new index's key fields.
    ApplyMasterRange();
    Resync(0);
    return;
  }
  // When closed, the choice is only stored; it is resolved in CreateCursor.
  indexChoice_ = text;
  fieldsIndex_ = fields;
}

void TMolvexTable::SetIndexName(const std::string& value) { SetIndexChoice(value, false); }

// An empty field list becomes an index-name choice, which selects the primary index.
void TMolvexTable::SetIndexFieldNames(const std::string& value) { SetIndexChoice(value, !value.empty()); }

int TMolvexTable::GetIndexFieldCount() { return IndexFieldCount(); }

TField* TMolvexTable::GetIndexField(int index) {
  if (index < 0 || index >= IndexFieldCount()) DatabaseError(lumora::SFieldIndexError);
  int number = IndexField(index);
  TField* field = FieldByNumber(number);
  // For a field with no TField object, the message names the definition that carries that number,
  // or else the bare number.
  if (!field) {
    std::string name = std::to_string(number);
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      if (FieldDefs()[i].FieldNo == number) name = FieldDefs()[i].Name;
    }
    DatabaseErrorFmt(SIndexFieldAccess, {name});
  }
  return field;
}

// --- Keys -------------------------------------------------------------------------------------

void TMolvexTable::SetKeyFields(int index, const std::vector<Variant>& values) {
  if (IndexFieldCount() == 0) DatabaseError(SNoIndexFields);
  // In dsSetKey, assigning a field's value writes into the key buffer selected by keyBuffer_
  // instead of the record.
  const TDataSetState saved = SetTempState(TDataSetState::dsSetKey);
  const int previous = keyBuffer_;
  try {
    keyBuffer_ = index;
    // Values beyond those given stay cleared. Two values on a three-field index give a key field
    // count of 2, so searches compare only the first two fields.
    ClearKeyBuffer(index);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // More values than the index has fields raises SFieldIndexError; the catch below restores
      // keyBuffer_ and the state before rethrowing.
      if (static_cast<int>(i) >= IndexFieldCount()) DatabaseError(lumora::SFieldIndexError);
      GetIndexField(static_cast<int>(i))->SetValue(values[i]);
    }
    SetKeyFieldCountOf(index, static_cast<std::int32_t>(values.size()));
    // Marks the buffer as holding a key; KeyModified reads this for the range and lookup checks.
    keyBuffers_[index][0] = 1;
  } catch (...) {
    keyBuffer_ = previous;
    RestoreState(saved);
    throw;
  }
  keyBuffer_ = previous;
  RestoreState(saved);
}

bool TMolvexTable::FindKey(const std::vector<Variant>& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  return GotoKey();
}

void TMolvexTable::FindNearest(const std::vector<Variant>& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  GotoNearest();
}

void TMolvexTable::BeginKeyEdit(int index, bool clear) {
  CheckBrowseMode();
  keyBuffer_ = index;
  // Copies the current key into the save slot so that a Cancel can restore it.
  keyBuffers_[kiSave] = keyBuffers_[index];
  if (clear) ClearKeyBuffer(index);
  SetState(TDataSetState::dsSetKey);
  // The modified flag starts from the key's own flag, so EditKey on an unset key does not report
  // changes.
  SetModified(KeyModified(index));
  DataEvent(lumora::TDataEvent::deDataSetChange, 0);
}

void TMolvexTable::SetKey() { BeginKeyEdit(kiLookup, true); }

void TMolvexTable::EditKey() { BeginKeyEdit(kiLookup, false); }

bool TMolvexTable::GotoKey() {
  CheckBrowseMode();
  // DoBeforeScroll runs before the search even if nothing is found; on failure the position and
  // the after-scroll event are left alone.
  DoBeforeScroll();
  CursorPosChanged();
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);
  cursor_->BuildKey(KeyRecord(kiLookup), key.data());
  // Only KeyFieldCountOf(kiLookup) leading fields are compared, which gives a partial-key match
  // after FindKey with fewer values than index fields.
  bool found = cursor_->Find(true, key.data(), nullptr, 0, false, KeyFieldCountOf(kiLookup));
  if (!found) return false;
  Resync(lumora::rmExact | lumora::rmCenter);
  DoAfterScroll();
  return true;
}

void TMolvexTable::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);
  cursor_->BuildKey(KeyRecord(kiLookup), key.data());
  // The nearest flag is true, so the cursor lands on the closest record and the result is not
  // checked; the dataset is always resynced.
  cursor_->Find(true, key.data(), nullptr, 0, true, KeyFieldCountOf(kiLookup));
  Resync(lumora::rmCenter);
  DoAfterScroll();
}

int TMolvexTable::KeyFieldCount() {
  // Only valid between SetKey/EditKey and Post or Cancel, because keyBuffer_ names the edited
  // buffer only in that state.
  if (State() != TDataSetState::dsSetKey) DatabaseError(lumora::SNotEditing);
  return KeyFieldCountOf(keyBuffer_);
}

void TMolvexTable::SetKeyFieldCount(int value) {
  if (State() != TDataSetState::dsSetKey) DatabaseError(lumora::SNotEditing);
  SetKeyFieldCountOf(keyBuffer_, value);
}

// --- Ranges -------------------------------------------------------------------------------------

bool TMolvexTable::ApplyRangeKeys() {
  // When the requested range equals the one in force, nothing is sent to the engine and false is
  // returned, so ApplyRange does not move to the first record.
  if (keyBuffers_[kiRangeStart] == keyBuffers_[kiCurRangeStart] &&
      keyBuffers_[kiRangeEnd] == keyBuffers_[kiCurRangeEnd]) {
    return false;
  }
  std::vector<std::uint8_t> low(kKeyBufferSize, 0);
  std::vector<std::uint8_t> high(kKeyBufferSize, 0);
  const std::uint8_t* start = nullptr;
  const std::uint8_t* end = nullptr;
  // A bound that was never set stays null, which leaves that end of the range open.
  if (KeyModified(kiRangeStart)) {
    cursor_->BuildKey(KeyRecord(kiRangeStart), low.data());
    start = low.data();
  }
  if (KeyModified(kiRangeEnd)) {
    cursor_->BuildKey(KeyRecord(kiRangeEnd), high.data());
    end = high.data();
  }
  cursor_->SetRange(true, start, KeyFieldCountOf(kiRangeEnd), end, KeyFieldCountOf(kiRangeStart));
  // The applied copies record what the cursor now holds; ResetRangeKeys and the check above
  // compare against them.
  keyBuffers_[kiCurRangeStart] = keyBuffers_[kiRangeStart];
  keyBuffers_[kiCurRangeEnd] = keyBuffers_[kiRangeEnd];
  // GetLookupCursor returns null while a range is applied, so the cached lookup is discarded here
  // and decided again on the next request.
  DestroyLookupCursor();
  return true;
}

bool TMolvexTable::ResetRangeKeys() {
  // Returns false when no range is in force, so CancelRange skips the resync.
  if (!KeyModified(kiCurRangeStart) && !KeyModified(kiCurRangeEnd)) return false;
  cursor_->ResetRange();
  ClearKeyBuffer(kiCurRangeStart);
  ClearKeyBuffer(kiCurRangeEnd);
  DestroyLookupCursor();
  return true;
}

void TMolvexTable::SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues) {
  CheckBrowseMode();
  SetKeyFields(kiRangeStart, startValues);
  SetKeyFields(kiRangeEnd, endValues);
  ApplyRange();
}

void TMolvexTable::ApplyRange() {
  CheckBrowseMode();
  if (ApplyRangeKeys()) First();
}

void TMolvexTable::CancelRange() {
  CheckBrowseMode();
  UpdateCursorPos();
  if (ResetRangeKeys()) Resync(0);
}

// --- Master-detail --------------------------------------------------------------------------

void TMolvexTable::ApplyMasterRange() {
  // Does nothing when closed, when no master dataset is active, or when no master fields are
  // listed.
  if (!cursor_ || !masterLink_.Active() || masterLink_.Fields().empty()) return;
  const std::vector<TField*>& masterFields = masterLink_.Fields();
  if (IndexFieldCount() == 0) DatabaseError(SNoIndexFields);
  const TDataSetState saved = SetTempState(TDataSetState::dsSetKey);
  const int previous = keyBuffer_;
  try {
    keyBuffer_ = kiRangeStart;
    ClearKeyBuffer(kiRangeStart);
    for (std::size_t i = 0; i < masterFields.size(); ++i) {
      if (static_cast<int>(i) >= IndexFieldCount()) DatabaseError(lumora::SFieldIndexError);
      // Master field i fills index field i by position, so MasterFields must list fields in the
      // order of the detail index.
      GetIndexField(static_cast<int>(i))->SetValue(masterFields[i]->Value());
    }
  } catch (...) {
    keyBuffer_ = previous;
    RestoreState(saved);
    throw;
  }
  keyBuffer_ = previous;
  RestoreState(saved);
  keyBuffers_[kiRangeStart][0] = 1;
  SetKeyFieldCountOf(kiRangeStart, static_cast<std::int32_t>(masterFields.size()));
  // Start and end get the same values and count. With master CustNo 7 and a detail index on
  // CustNo;OrderNo, the range holds exactly the records with CustNo 7.
  keyBuffers_[kiRangeEnd] = keyBuffers_[kiRangeStart];
  // Skips the engine call when the master values did not change the keys.
  ApplyRangeKeys();
}

void TMolvexTable::MasterChanged() {
  if (!Active()) return;
  CheckBrowseMode();
  ApplyMasterRange();
  // The detail table always returns to its first matching record after the master moves.
  First();
}

void TMolvexTable::MasterDisabled() {
  if (Active()) CancelRange();
}

void TMolvexTable::DoOnNewRecord() {
  // A new detail record gets the master's current values in its leading index fields; master
  // fields beyond the index's field count are ignored.
  if (masterLink_.Active() && !masterLink_.Fields().empty()) {
    const std::vector<TField*>& masterFields = masterLink_.Fields();
    for (std::size_t i = 0; i < masterFields.size() && static_cast<int>(i) < IndexFieldCount(); ++i) {
      GetIndexField(static_cast<int>(i))->SetValue(masterFields[i]->Value());
    }
  }
  TMolvexDBDataSet::DoOnNewRecord();
}

void TMolvexTable::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  lumora::TDataSet* master = masterLink_.DataSet();
  if (!master || MasterFields().empty()) return;
  masterFields = master->GetFieldList(MasterFields());
  UpdateIndexDefs();
  const lumora::TIndexDef* index = nullptr;
  // The index is chosen the same way as the cursor's: a named index, the index for a field list,
  // or otherwise the definition flagged primary.
  if (!fieldsIndex_ && !indexChoice_.empty()) {
    index = &indexDefs_.Find(indexChoice_);
  } else if (fieldsIndex_) {
    index = &indexDefs_.FindIndexForFields(indexChoice_);
  } else {
    for (int i = 0; i < indexDefs_.Count(); ++i) {
      if (indexDefs_[i].Options & lumora::ixPrimary) {
        index = &indexDefs_[i];
        break;
      }
    }
  }
  if (index) detailFields = GetFieldList(index->Fields);
}

// --- Lookup cursor ---------------------------------------------------------------------------

TDataCursor* TMolvexTable::GetLookupCursor(const std::string& keyFields, bool caseInsensitive) {
  // A repeat request with the same fields (compared ignoring case) and the same case setting
  // returns the cached cursor, which may be null when no index matched.
  if (lookupCached_ && SameNameText(keyFields, lookupFields_) && caseInsensitive == lookupCaseInsensitive_)
    return lookupCursor_;
  DestroyLookupCursor();
  // With a range applied, no clone is made and null is not cached, so each call checks again.
  if (KeyModified(kiCurRangeStart) || KeyModified(kiCurRangeEnd)) return nullptr;
  UpdateIndexDefs();
  bool stringKey = false;
  for (const std::string& name : lumora::SplitFieldNames(keyFields)) {
    TField* field = FindField(name);
    if (field && (field->DataType() == lumora::TFieldType::ftString ||
                  field->DataType() == lumora::TFieldType::ftFixedChar)) {
      stringKey = true;
    }
  }
  auto fits = [&](const lumora::TIndexDef& def) {
    if (def.Options & (lumora::ixDescending | lumora::ixExpression)) return false;
    // Case sensitivity only matters when a key field holds text; for numeric keys either kind of
    // index fits.
    if (stringKey && ((def.Options & lumora::ixCaseInsensitive) != 0) != caseInsensitive) return false;
    for (const std::string& name : lumora::SplitFieldNames(def.Fields)) {
      // An index over a field missing from FieldDefs raises "field not found" instead of being
      // skipped.
      if (FieldDefs().IndexOf(name) < 0) DatabaseErrorFmt(lumora::SFieldNotFound, {name});
    }
    return true;
  };
  const lumora::TIndexDef* found = nullptr;
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (int i = 0; i < indexDefs_.Count() && !found; ++i) {
      const lumora::TIndexDef& def = indexDefs_[i];
      if (!fits(def)) continue;
      // Pass 0 wants the exact field list. Pass 1 accepts an index whose fields start with the key
      // fields followed by ';', so "Name" matches "Name;City" but not "NameX".
      bool match = pass == 0 ? SameNameText(def.Fields, keyFields)
                             : def.Fields.size() > keyFields.size() &&
                                   SameNameText(std::string_view(def.Fields).substr(0, keyFields.size()), keyFields) &&
                                   def.Fields[keyFields.size()] == ';';
      if (match) found = &def;
    }
  }
  if (found) {
    // The clone shares the table but carries its own index, so lookups do not move the dataset's
    // cursor.
    std::unique_ptr<TDataCursor> clone = cursor_->Clone();
    clone->SetIndexName(found->Name);
    lookupCursor_ = clone.release();
  }
  lookupFields_ = keyFields;
  lookupCaseInsensitive_ = caseInsensitive;
  // A miss is cached too, so later calls with the same fields return null without searching again.
  lookupCached_ = true;
  return lookupCursor_;
}

void TMolvexTable::DestroyLookupCursor() {
  TDataCursor* cursor = lookupCursor_;
  // Fields are cleared before Close so that a failing Close cannot leave a dangling cached
  // pointer; Close errors are ignored.
  lookupCursor_ = nullptr;
  lookupCached_ = false;
  lookupFields_.clear();
  if (!cursor) return;
  try {
    cursor->Close(false);
  } catch (...) {
  }
  delete cursor;
}

// --- Table facts -----------------------------------------------------------------------------

bool TMolvexTable::Exists() {
  // An open table exists by definition, and an empty name never does; otherwise the engine is
  // asked under the execute flag.
  if (Active()) return true;
  if (tableName_.empty()) return false;
  TDBFlagGuard guard(*this, dbfExecute);
  return Database()->EngineDatabase()->TableExists(tableName_, inMemory_);
}

std::int32_t TMolvexTable::LastAutoIncValue() {
  if (cursor_) return cursor_->GetLastAutoIncValue();
  TDBFlagGuard guard(*this, dbfExecute);
  // A cursor that is not opened reads the value from the table's header.
  std::unique_ptr<TDataCursor> cursor = NewCursor(false);
  return cursor->GetLastAutoIncValue();
}

std::string TMolvexTable::TextIndexFields() {
  auto names = [this](TDataCursor& cursor) {
    TIndexDesc desc;
    // The descriptor in the text-index slot lists field numbers; each number is mapped to its
    // field definition's name, and numbers with no definition are dropped.
    cursor.GetIndexDescriptor(kSysTextSlot, desc);
    std::vector<std::string> list;
    for (int i = 0; i < desc.FieldCount() && i < kMaxKeyFields; ++i) {
      int number = desc.FieldNumber(i);
      for (int d = 0; d < FieldDefs().Count(); ++d) {
        if (FieldDefs()[d].FieldNo == number) list.push_back(FieldDefs()[d].Name);
      }
    }
    return JoinNames(list);
  };
  // An open table reads from its own cursor; a closed one opens a temporary cursor that is freed
  // on return.
  if (cursor_) return names(*cursor_);
  TDBFlagGuard guard(*this, dbfExecute);
  std::unique_ptr<TDataCursor> cursor = NewCursor(true);
  return names(*cursor);
}

}  // namespace molvex
