// TMolvexTable: the operations on a table as a whole, each a thin layer over
// one engine cursor operation, and the restructure definition lists.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/field_type_map.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_table.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_header.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_definition_check.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/field_desc.h"
#include "engine/support/utf8_text.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"

namespace molvex {

using lumora::DatabaseError;
using lumora::DatabaseErrorFmt;
using lumora::TFieldDef;
using lumora::TIndexDef;

namespace {

constexpr const char* SMaintenanceMissingTableName = "Missing table name.";
// Names handed to the engine's copy keep at most this many bytes.
constexpr std::size_t kCopyNameMax = 255;

// Works on a copy, so the caller's string is left unchanged; the shortening to maxBytes is left to
// Utf8Truncate.
std::string CutName(const std::string& name, std::size_t maxBytes) {
  std::string cut = name;
  Utf8Truncate(cut, maxBytes);
  return cut;
}

}  // namespace

// --- Restructure definitions ---------------------------------------------------------

TRestructureFieldDef& TRestructureFieldDefs::Add(const std::string& name, lumora::TFieldType dataType, int size,
                                                 bool required) {
  auto def = std::make_unique<TRestructureFieldDef>();
  def->Name = name;
  def->DataType = dataType;
  def->Size = size;
  def->Required = required;
  // Field numbers start at 1 and follow the order of addition; for example, the third definition
  // added gets FieldNo 3.
  def->FieldNo = Count() + 1;
  items_.push_back(std::move(def));
  // Items are held through unique_ptr, so this reference stays valid when later Adds make the
  // vector reallocate.
  return *items_.back();
}

int TRestructureFieldDefs::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // This is a linear scan with SameNameText matching. With duplicate names the first one wins,
    // and an unknown name gives -1.
    if (SameNameText(items_[i]->Name, name)) return static_cast<int>(i);
  }
  return -1;
}

TRestructureFieldDef& TRestructureFieldDefs::Find(std::string_view name) {
  const int i = IndexOf(name);
  // An unknown name is reported as SFieldNotFound, with the name as the argument.
  if (i < 0) DatabaseErrorFmt(lumora::SFieldNotFound, {std::string(name)});
  return *items_[static_cast<std::size_t>(i)];
}

TRestructureIndexDef& TRestructureIndexDefs::Add(const std::string& name, const std::string& fields,
                                                 lumora::TIndexOptions options) {
  auto def = std::make_unique<TRestructureIndexDef>();
  def->Name = name;
  def->Fields = fields;
  def->Options = options;
  // Unlike field definitions, index definitions get no number and are not checked for duplicate
  // names.
  items_.push_back(std::move(def));
  return *items_.back();
}

// --- Callbacks and descriptors -----------------------------------------------------------

void TMolvexTable::RouteCallbacks(TDataCursor& cursor, bool repair) {
  // Only an assigned event is routed: the engine reports nothing to an
  // empty callback. Every callback answers true, the operation goes on.
  auto progress = [this](TMolvexProgressEvent TMolvexTable::*event) -> TProgressCallback {
    // An unassigned event yields an empty callback, so the engine is not asked to report it at
    // all.
    if (!(this->*event)) return {};
    return [this, event](TDataCursor*, int percent) {
      // The handler is checked again when the callback fires, because it may have been cleared
      // after the callback was routed.
      if (this->*event) (this->*event)(this, percent);
      return true;
    };
  };
  cursor.SetIndexProgressCallback(progress(&TMolvexTable::OnIndexProgress));
  cursor.SetCopyProgressCallback(progress(&TMolvexTable::OnCopyProgress));
  cursor.SetOptimizeProgressCallback(progress(&TMolvexTable::OnOptimizeProgress));
  // The repair flag decides which pair of events is routed: repair uses OnRepairLog and
  // OnRepairProgress, and verify uses the OnVerify pair.
  TMolvexLogEvent TMolvexTable::*log = repair ? &TMolvexTable::OnRepairLog : &TMolvexTable::OnVerifyLog;
  TMolvexStepProgressEvent TMolvexTable::*step =
      repair ? &TMolvexTable::OnRepairProgress : &TMolvexTable::OnVerifyProgress;
  if (this->*log) {
    cursor.SetRepairLogCallback([this, log](TDataCursor*, std::string_view message) {
      if (this->*log) (this->*log)(this, std::string(message));
      return true;
    });
  } else {
    // Every setter is called, either with a callback or with an empty one. The table's own cursor_
    // is reused by AddIndex and CopyTable, so this replaces callbacks left over from an earlier
    // operation.
    cursor.SetRepairLogCallback({});
  }
  if (this->*step) {
    cursor.SetRepairProgressCallback([this, step](TDataCursor*, std::string_view text, int percent) {
      if (this->*step) (this->*step)(this, std::string(text), percent);
      return true;
    });
  } else {
    cursor.SetRepairProgressCallback({});
  }
}

void TMolvexTable::FillFieldDefsFromFields() {
  lumora::TFieldDefs& defs = FieldDefs();
  for (int i = 0; i < Fields().Count(); ++i) {
    lumora::TField* field = Fields()[i];
    // Only data fields become definitions; fields of any other kind are skipped. The list is
    // appended to, not cleared first.
    if (field->FieldKind() != lumora::TFieldKind::fkData) continue;
    defs.Add(field->FieldName(), field->DataType(), field->Size(), field->Required);
  }
}

void TMolvexTable::BuildFieldDescriptor(const TFieldDef& def, int position, TFieldDesc& desc) const {
  desc.Clear();
  // position is zero-based, and the engine's field numbers start at 1.
  desc.SetFieldNumber(static_cast<std::uint16_t>(position + 1));
  desc.SetFieldName(def.Name);
  const TEngineFieldType type = EngineTypeOfFieldType(def.DataType);
  desc.SetDataType(type.Type);
  desc.SetSubType(type.SubType);
  // A size the byte cannot hold is kept as 255, which the engine's checks
  // refuse with their own error.
  const auto size = static_cast<std::uint8_t>(std::clamp(def.Size, 0, 255));
  // A BCD field keeps the byte in its decimals, not in its size. Types that TypeHasSize rejects
  // get no size and keep what Clear left.
  if (type.Type == dtBCD) {
    desc.SetDecimals(size);
  } else if (TypeHasSize(type.Type)) {
    // Every string kind (fixed-length, wide and GUID strings too) takes
    // its size: the engine refuses a string field without one.
    desc.SetFieldSize(size);
  }
  desc.SetRequired(def.Required);
}

void TMolvexTable::BuildIndexDescriptor(const std::string& name, const std::string& fields,
                                        lumora::TIndexOptions options, bool byPosition, TIndexDesc& desc) {
  desc.Clear();
  desc.SetName(name);
  const bool descending = (options & lumora::ixDescending) != 0;
  desc.SetDescending(descending);
  // Each key field takes the index's own direction, so an index cannot mix ascending and
  // descending fields.
  for (int i = 0; i < kMaxKeyFields; ++i) desc.SetFieldDescending(i, descending);
  desc.SetCaseInsensitive((options & lumora::ixCaseInsensitive) != 0);
  desc.SetUnique((options & lumora::ixUnique) != 0);
  desc.SetCompression(0);
  // At most 16 key fields: names past the sixteenth are ignored.
  std::vector<std::string> names = lumora::SplitFieldNames(fields);
  // For example, 20 names keep the first 16, and the field count becomes 16.
  if (names.size() > static_cast<std::size_t>(kMaxKeyFields)) names.resize(kMaxKeyFields);
  desc.SetFieldCount(static_cast<std::uint8_t>(names.size()));
  lumora::TFieldDefs& defs = FieldDefs();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int at = defs.IndexOf(names[i]);
    if (at < 0) defs.Find(names[i]);  // raises "Field '%s' not found"
    // With byPosition the number is the definition's place plus one, which matches the numbers
    // BuildFieldDescriptor gives in CreateTable. Otherwise the definition's own FieldNo is used.
    // For example, if "Title" sits at place 1, the number is 2 either way when the FieldNo values
    // are 1, 2, 3 and so on.
    const int number = byPosition ? at + 1 : defs[at].FieldNo;
    desc.SetFieldNumber(static_cast<int>(i), static_cast<std::uint16_t>(number));
  }
}

void TMolvexTable::RestoreIndexAfterChange(const std::string& current, bool lost, bool wasPhysical) {
  // The index list is marked not updated, whether or not the index was lost.
  indexDefs_.SetUpdated(false);
  if (lost) {
    indexChoice_.clear();
    fieldsIndex_ = false;
  }
  // When the cursor's index went away, it falls back to the empty name; otherwise the remembered
  // index is selected again.
  cursor_->SetIndexName(lost ? std::string() : current);
  IndexChanged();
  // A range of the index the cursor had is set again; that index's
  // bookmarks no longer name records when it went or when the order
  // changed between physical and index order.
  if (KeyModified(kiCurRangeStart) || KeyModified(kiCurRangeEnd)) {
    ClearKeyBuffer(kiCurRangeStart);
    ClearKeyBuffer(kiCurRangeEnd);
    // The range is set again only when its index is still there.
    if (!lost) ApplyRangeKeys();
  }
  // Otherwise the buffers still hold the same records in the same order,
  // and the cursor finds its way back to them (its position was marked
  // changed).
  if (lost || wasPhysical != cursor_->IsPhysicalOrder()) First();
}

// --- Creating, deleting, emptying ----------------------------------------------------------

void TMolvexTable::CreateTable() {
  CheckInactive();
  // The table must be closed and have a name before anything is built.
  if (tableName_.empty()) DatabaseError(SMaintenanceMissingTableName);
  lumora::TFieldDefs& fieldDefs = FieldDefs();
  // When no field definitions are given, they are taken from the data fields the table holds.
  if (fieldDefs.Count() == 0) FillFieldDefsFromFields();
  TDBFlagGuard guard(*this, dbfExecute);
  std::unique_ptr<TDataCursor> cursor = NewCursor(false, true);
  cursor->SetReadOnly(false);
  // More than kMaxFields definitions raises MOLVEX_FLDLIMIT, naming the database and the table.
  if (fieldDefs.Count() > kMaxFields)
    RaiseEngineError(MOLVEX_FLDLIMIT, {}, {}, cursor->GetDatabaseName(), tableName_);

  TTableDefinition definition;
  definition.Fields.resize(static_cast<std::size_t>(fieldDefs.Count()));
  for (int i = 0; i < fieldDefs.Count(); ++i) BuildFieldDescriptor(fieldDefs[i], i, definition.Fields[i]);

  // The primary definition goes first, the others after it in their order.
  for (int i = 1; i < indexDefs_.Count(); ++i) {
    if ((indexDefs_[i].Options & lumora::ixPrimary) == 0) continue;
    // Copies are taken before Clear, because Clear would invalidate references into indexDefs_.
    std::vector<TIndexDef> ordered{indexDefs_[i]};
    for (int k = 0; k < indexDefs_.Count(); ++k) {
      if (k != i) ordered.push_back(indexDefs_[k]);
    }
    indexDefs_.Clear();
    // Add does not take the expression, so each one is copied over separately.
    for (const TIndexDef& def : ordered) indexDefs_.Add(def.Name, def.Fields, def.Options).Expression = def.Expression;
    break;
  }
  for (int i = 0; i < indexDefs_.Count(); ++i) {
    const TIndexDef& def = indexDefs_[i];
    TIndexDesc desc;
    // Numbers by position, because these descriptors refer to definition.Fields as just built.
    BuildIndexDescriptor(def.Name, def.Fields, def.Options, true, desc);
    // Only the first definition can become the primary index; a second primary-flagged definition
    // is created as a secondary index.
    if (i == 0 && (def.Options & lumora::ixPrimary) != 0) {
      definition.PrimaryIndex = desc;
    } else {
      definition.SecondaryIndexes.push_back(desc);
    }
  }
  // Without a primary definition the primary descriptor stays all zeros:
  // the table keeps its records in physical order.
  definition.TextIndex.SetName(kSysTextName);
  definition.TextIndex.SetCompression(kSysTextCompression);
  definition.BlobBlockSize = 512;
  definition.Overwrite = false;
  cursor->CreateTable(definition);
}

void TMolvexTable::DeleteTable() {
  CheckInactive();
  TDBFlagGuard guard(*this, dbfExecute);
  // The table must be closed; the engine drops the table through a cursor of its own.
  std::unique_ptr<TDataCursor> cursor = NewCursor(false);
  cursor->DeleteTable();
}

void TMolvexTable::EmptyTable() {
  TDBFlagGuard guard(*this, dbfExecute);
  if (Active()) {
    // On an open table the table's own cursor empties the table, and the position, the buffers and
    // the listeners are brought up to date afterwards.
    CheckBrowseMode();
    cursor_->EmptyTable();
    CursorPosChanged();
    ClearBuffers();
    DataEvent(lumora::TDataEvent::deDataSetChange, 0);
    return;
  }
  // On a closed table a temporary cursor is used, and it is freed when the method returns.
  std::unique_ptr<TDataCursor> cursor = NewCursor(true, true);
  cursor->EmptyTable();
}

// --- Indexes ------------------------------------------------------------------------------

void TMolvexTable::AddIndex(const std::string& name, const std::string& fields, lumora::TIndexOptions options) {
  // The definitions are updated first because BuildIndexDescriptor looks fields up in them by
  // FieldNo. Building the descriptor before anything else means an unknown field raises while the
  // table is still untouched.
  FieldDefs().Update();
  TIndexDesc desc;
  BuildIndexDescriptor(name, fields, options, false, desc);
  TDBFlagGuard guard(*this, dbfIndexList);
  std::unique_ptr<TDataCursor> temporary;
  // The table's open cursor is used if there is one; otherwise a temporary cursor lives until
  // return.
  TDataCursor* cursor = cursor_;
  std::string current;
  bool wasPhysical = false;
  if (Active()) {
    CheckBrowseMode();
    CursorPosChanged();
    // The current index and the physical-order flag are saved, so RestoreIndexAfterChange can
    // compare them afterwards.
    current = cursor_->IndexName;
    wasPhysical = cursor_->IsPhysicalOrder();
  } else {
    temporary = NewCursor(true, true);
    cursor = temporary.get();
  }
  RouteCallbacks(*cursor, false);
  // The engine is asked for progress only when OnIndexProgress is assigned.
  const bool progress = static_cast<bool>(OnIndexProgress);
  try {
    if (options & lumora::ixPrimary) {
      cursor->AddPrimaryIndex(desc, progress);
    } else {
      cursor->AddSecondaryIndex(desc, progress);
    }
  } catch (...) {
    // On failure the index list is still marked, and the open table's state is restored before the
    // error goes on. An added index cannot remove the current one, so lost is false on both paths.
    indexDefs_.SetUpdated(false);
    if (Active()) RestoreIndexAfterChange(current, false, wasPhysical);
    throw;
  }
  indexDefs_.SetUpdated(false);
  if (Active()) RestoreIndexAfterChange(current, false, wasPhysical);
}

void TMolvexTable::DeleteIndex(const std::string& name) {
  TDBFlagGuard guard(*this, dbfIndexList);
  if (!Active()) {
    std::unique_ptr<TDataCursor> cursor = NewCursor(true, true);
    // On a closed table the index is dropped through a temporary cursor; there is no position to
    // restore.
    cursor->DeleteIndex(name, true);
    indexDefs_.SetUpdated(false);
    return;
  }
  CheckBrowseMode();
  CursorPosChanged();
  const std::string current = cursor_->IndexName;
  const bool wasPhysical = cursor_->IsPhysicalOrder();
  // The primary index is "" (and the cursor's own name for it).
  const bool primary = name.empty() || SameNameText(name, kPrimaryIndexName);
  // Index number 0 means the cursor is on the primary index.
  const bool currentPrimary = cursor_->IndexNumber == 0;
  // For example, with current "ByTitle", deleting "ByTitle" makes lost true, so
  // RestoreIndexAfterChange clears the index choice and moves to First. Deleting the primary loses
  // the current index only when the cursor was on the primary.
  const bool lost = primary ? currentPrimary : SameNameText(current, name);
  try {
    cursor_->DeleteIndex(name, true);
  } catch (...) {
    indexDefs_.SetUpdated(false);
    // When the delete fails, the restore passes lost as false, so the saved index name is selected
    // again.
    RestoreIndexAfterChange(current, false, wasPhysical);
    throw;
  }
  RestoreIndexAfterChange(current, lost, wasPhysical);
}

// --- Locks --------------------------------------------------------------------------------

void TMolvexTable::LockTable() {
  // Locking acts on the table's own cursor, so the table must be open.
  CheckActive();
  cursor_->LockTable();
}

void TMolvexTable::UnlockTable() {
  CheckActive();
  cursor_->UnlockTable();
}

// --- Copy, optimise, verify, repair ---------------------------------------------------------

void TMolvexTable::CopyTable(const std::string& destinationDatabase, const std::string& destinationTable) {
  TDBFlagGuard guard(*this, dbfExecute);
  std::unique_ptr<TDataCursor> temporary;
  TDataCursor* cursor = cursor_;
  if (Active()) {
    CheckBrowseMode();
    // The table's cursor is positioned on the dataset's record before the engine copies.
    UpdateCursorPos();
  } else {
    temporary = NewCursor(true);
    cursor = temporary.get();
  }
  RouteCallbacks(*cursor, false);
  // Both names are cut to kCopyNameMax (255) bytes before they reach the engine.
  cursor->CopyTable(CutName(destinationDatabase, kCopyNameMax), CutName(destinationTable, kCopyNameMax),
                    static_cast<bool>(OnCopyProgress), true);
}

void TMolvexTable::OptimizeTable(const std::string& indexName, bool keepBackups) {
  CheckInactive();
  TDBFlagGuard guard(*this, dbfExecute);
  std::unique_ptr<TDataCursor> cursor = NewCursor(false, true);
  RouteCallbacks(*cursor, false);
  // The engine's flag is the inverse of keepBackups: keeping backups passes false.
  cursor->OptimizeTable(indexName, !keepBackups, static_cast<bool>(OnOptimizeProgress));
}

bool TMolvexTable::CheckTable(bool verifyOnly, bool forceIndexRebuild) {
  // An open table is refused before the engine is asked anything.
  CheckInactive();
  TDBFlagGuard guard(*this, dbfExecute);
  std::unique_ptr<TDataCursor> cursor = NewCursor(false, true);
  // The repair events are routed only when this is a repair, and the two flags below are read from
  // the same pair of events.
  RouteCallbacks(*cursor, !verifyOnly);
  const bool log = static_cast<bool>(verifyOnly ? OnVerifyLog : OnRepairLog);
  const bool progress = static_cast<bool>(verifyOnly ? OnVerifyProgress : OnRepairProgress);
  // Whatever the engine returns is passed back unchanged to VerifyTable and RepairTable.
  return cursor->RepairTable(verifyOnly, false, forceIndexRebuild, log, progress);
}

// Verifying never forces an index rebuild.
bool TMolvexTable::VerifyTable() { return CheckTable(true, false); }

bool TMolvexTable::RepairTable(bool forceIndexRebuild) { return CheckTable(false, forceIndexRebuild); }

}  // namespace molvex
