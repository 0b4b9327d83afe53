/*
 * Binds the framework's generic dataset to an engine cursor: CreateCursor supplies the cursor
 * (here it gives none, so OpenCursor fails with the handle error unless a derived class returns
 * one), InternalOpen sizes the buffers from it, and every read, edit, bookmark, BLOB and filter
 * call is passed on to it. Each record buffer holds, in order, the engine record, the
 * calculated-field slots, an 8-byte info area (a 4-byte sequence number, then a bookmark flag byte
 * at +4) and a bookmark area of kKeyBufferSize bytes. Key edits use separate key buffers, each a
 * kKeyHeaderSize header (a modified byte, a field count at +4) followed by a record. Filters are
 * engine filters on the cursor, and block reads fill their own buffer of whole records.
 */
#include "engine/components/molvex_dataset.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <optional>

#include "engine/components/field_type_map.h"
#include "engine/components/molvex_blob_stream.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/filter.h"
#include "engine/support/engine_error.h"
#include "engine/support/field_desc.h"
#include "platform/data/app_exception.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"
#include "platform/data/stream.h"

namespace molvex {

using lumora::DatabaseError;
using lumora::DatabaseErrorFmt;
using lumora::TBookmark;
using lumora::TBookmarkFlag;
using lumora::TDataSetState;
using lumora::TField;
using lumora::TFieldKind;
using lumora::TFieldType;
using lumora::TGetMode;
using lumora::TGetResult;
using lumora::TRecordBuffer;

namespace {

// Raised by OpenCursor when CreateCursor gives no cursor.
constexpr const char* SHandleError = "Error creating table handle.";
// Raised when a key edit sets a field that is not a data field, or not in the active index.
constexpr const char* SNotIndexFieldKey = "Field %s is not in the current index.";

// Runs a cursor read and gives its status, an exception turned into its
// code with the exception's message kept for the result check.
template <typename Read>
std::uint16_t Guarded(Read read, std::string& message) {
  try {
    return read();
  } catch (const std::exception& e) {
    message = e.what();
    // Only std::exception is turned into a code; any other exception leaves the read.
    return ExceptionErrorCode(e);
  }
}

}  // namespace

TMolvexDataSet::TMolvexDataSet(lumora::TComponent* AOwner) : TDataSet(AOwner) {}

TMolvexDataSet::~TMolvexDataSet() {
  // Close's failure is swallowed so the destructor goes on; DestroyCursor then frees the cursor
  // even if Close threw before it reached CloseCursor.
  BeginDestroy();
  try {
    Close();
  } catch (...) {
  }
  DestroyCursor();
}

// --- Cursor --------------------------------------------------------------------

TDataCursor* TMolvexDataSet::CreateCursor() { return nullptr; }

void TMolvexDataSet::DestroyCursor() {
  // cursor_ is cleared before the engine close, so a throwing Close or a re-entrant call never
  // sees a cursor that is being freed.
  TDataCursor* cursor = cursor_;
  cursor_ = nullptr;
  if (!cursor) return;
  try {
    cursor->Close(false);
  } catch (...) {
    // The cursor's destructor lets go of the table whatever happens.
  }
  delete cursor;
}

void TMolvexDataSet::OpenCursor(bool infoQuery) {
  // The cursor must exist before the base open, because InternalOpen and InternalInitFieldDefs use
  // cursor_ without checking it.
  cursor_ = CreateCursor();
  if (!cursor_) DatabaseError(SHandleError);
  TDataSet::OpenCursor(infoQuery);
}

void TMolvexDataSet::CloseCursor() {
  // The base close runs first, so InternalClose still has the cursor; the cursor is freed last.
  TDataSet::CloseCursor();
  DestroyCursor();
}

void TMolvexDataSet::SetReadAhead(int count) {
  // Counts below one become one: SetReadAhead(0) or SetReadAhead(-5) gives 1. A live cursor gets
  // the value at once, otherwise InternalOpen hands it over.
  readAhead_ = std::max(count, 1);
  if (cursor_) cursor_->BlockReadCount = readAhead_;
}

// --- Opening and closing --------------------------------------------------------

void TMolvexDataSet::InternalOpen() {
  // Record and bookmark sizes come first: the offsets, the old-value buffer and the key buffers
  // below are all sized from them.
  recordSize_ = cursor_->GetRecordSize();
  bookmarkSize_ = cursor_->GetBookmarkSize();
  canModify_ = !cursor_->ReadOnly;
  // Marking the definitions stale makes Update read them again from this cursor instead of keeping
  // those of an earlier open.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  ReadIndexInfo();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  UpdateDisplayLabels();
  UpdateFieldOrigins();
  // Offsets are computed only after the fields are created and bound, since CalcFieldsSize depends
  // on the calculated fields that exist.
  ComputeOffsets();
  oldBuffer_.assign(BufferSize(), 0);
  // One flag per engine field number 1..FieldCount; slot 0 is never used, hence the +1.
  blobModified_.assign(cursor_->FieldCount + 1u, false);
  for (auto& key : keyBuffers_) {
    // Each key buffer is the header followed by a record-sized area, which the engine blanks as it
    // does any empty record.
    key.assign(recordSize_ + kKeyHeaderSize, 0);
    cursor_->ClearRecordBuffer(key.data() + kKeyHeaderSize);
  }
  keyBuffer_ = kiLookup;
  cursor_->BlockReadCount = readAhead_;
  // The cursor starts before the first record, so the framework's first GetNext fetches record 1.
  cursor_->SetToBegin();
  PrepareCursor();
  // Filters come last because they are added to the now open cursor.
  OpenFilters();
}

void TMolvexDataSet::InternalClose() {
  // The cursor drops its filters with itself.
  exprFilter_ = nullptr;
  funcFilter_ = nullptr;
  filterRecord_ = nullptr;
  // The index state is reset too, so a reopen starts from what ReadIndexInfo finds on the new
  // cursor.
  FreeKeyBuffers();
  oldBuffer_.clear();
  blobModified_.clear();
  FreeBlockBuffer();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  indexFieldCount_ = 0;
  keySize_ = 0;
  keyCaseInsensitive_ = false;
  canModify_ = false;
}

// Field definitions come from the engine field descriptors, through ReadFieldDefs.
void TMolvexDataSet::InternalInitFieldDefs() { ReadFieldDefs(*cursor_); }

// Example: recordSize_ 100 and 20 bytes of calculated fields give calcOffset_ 100, infoOffset_
// 120, bookmarkOffset_ 128, so a buffer is 128 + kKeyBufferSize bytes; the bookmark area is
// kKeyBufferSize wide whatever bookmarkSize_ is.
int TMolvexDataSet::BufferSize() const { return bookmarkOffset_ + static_cast<int>(kKeyBufferSize); }

void TMolvexDataSet::IndexChanged() {
  // Switching the index can change the bookmark size and the key fields, so both are read again.
  bookmarkSize_ = cursor_->GetBookmarkSize();
  ReadIndexInfo();
}

void TMolvexDataSet::ReadFieldDefs(TDataCursor& cursor) {
  lumora::TFieldDefs& defs = FieldDefs();
  defs.Clear();
  // Engine field numbers start at 1. A hidden field or one with no framework type is skipped, but
  // later fields keep their engine number n as FieldNo.
  for (std::uint16_t n = 1; n <= cursor.FieldCount; ++n) {
    TFieldDesc desc;
    cursor.ReadFieldDescriptor(n, desc);
    if (desc.Hidden()) continue;
    TFieldType type = FieldTypeOfEngineType(desc.DataType(), desc.SubType());
    if (type == TFieldType::ftUnknown) continue;
    std::string base(desc.FieldName());
    std::string name = base;
    // Duplicate names get a suffix: two fields named A become A and A_1; if A_1 is already taken,
    // the loop goes on to A_2.
    for (int i = 1; defs.IndexOf(name) >= 0; ++i) name = base + "_" + std::to_string(i);
    int size = 0;
    // For BCD the size is the number of decimals and the precision is always kBcdPrecision; other
    // types carry a size only when the engine type takes one, else 0.
    if (desc.DataType() == dtBCD) {
      size = desc.Decimals();
    } else if (EngineTypeTakesSize(desc.DataType())) {
      size = desc.FieldSize();
    }
    lumora::TFieldDef& def = defs.Add(name, type, size, desc.Required(), n);
    if (type == TFieldType::ftBCD) def.Precision = kBcdPrecision;
  }
}

void TMolvexDataSet::ReadIndexInfo() {
  // Everything is reset first, so a query result or a cursor in physical order ends up with no
  // index fields, no key size and case-sensitive keys.
  indexFields_.fill(0);
  indexFieldCount_ = 0;
  keySize_ = 0;
  keyCaseInsensitive_ = false;
  if (cursor_->QueryResult || cursor_->IsPhysicalOrder()) return;
  // At most kMaxIndexFields key fields are kept; any further ones of a longer key are ignored.
  indexFieldCount_ = std::min<int>(static_cast<int>(cursor_->KeyFields.size()), kMaxIndexFields);
  for (int i = 0; i < indexFieldCount_; ++i) indexFields_[i] = cursor_->KeyFields[i].FieldNumber();
  keySize_ = cursor_->KeySize;
  keyCaseInsensitive_ = cursor_->KeyCaseInsensitive;
}

void TMolvexDataSet::ComputeOffsets() {
  // Layout: the record in [0, recordSize_), calculated slots from calcOffset_, then the info area
  // at infoOffset_ (sequence at +0, flag at +4), then the bookmark 8 bytes after it.
  calcOffset_ = recordSize_;
  infoOffset_ = recordSize_ + CalcFieldsSize();
  bookmarkOffset_ = infoOffset_ + 8;
}

void TMolvexDataSet::FreeKeyBuffers() {
  // Swapping with an empty vector also frees the capacity; an empty key buffer is what the key
  // methods treat as no buffer.
  for (auto& key : keyBuffers_) std::vector<std::uint8_t>().swap(key);
}

void TMolvexDataSet::DoBeforeClose() {
  TDataSetState state = State();
  // A pending edit, insert or key edit is cancelled before the base close steps run, so closing
  // discards it.
  if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert || state == TDataSetState::dsSetKey) Cancel();
  TDataSet::DoBeforeClose();
}

void TMolvexDataSet::UpdateDisplayLabels() {
  // Only when automatic labels are on; only data fields with an engine number are looked up, and
  // an empty description leaves the label as it is.
  if (!cursor_ || !autoDisplayLabels_) return;
  for (int i = 0; i < Fields().Count(); ++i) {
    TField* field = Fields()[i];
    if (field->FieldKind() != TFieldKind::fkData || field->FieldNo() < 1) continue;
    TFieldDesc desc;
    cursor_->ReadFieldDescriptor(static_cast<std::uint16_t>(field->FieldNo()), desc);
    if (!desc.Description().empty()) field->SetDisplayLabel(std::string(desc.Description()));
  }
}

void TMolvexDataSet::UpdateFieldOrigins() {
  // Every data field with an engine number gets its origin from the descriptor's qualified name.
  if (!cursor_) return;
  for (int i = 0; i < Fields().Count(); ++i) {
    TField* field = Fields()[i];
    if (field->FieldKind() != TFieldKind::fkData || field->FieldNo() < 1) continue;
    TFieldDesc desc;
    cursor_->ReadFieldDescriptor(static_cast<std::uint16_t>(field->FieldNo()), desc);
    field->Origin = std::string(desc.QualifiedName());
  }
}

void TMolvexDataSet::SetAutoDisplayLabels(bool value) {
  // The labels are reapplied only on a change; turning the option off leaves the labels already
  // set.
  if (value == autoDisplayLabels_) return;
  autoDisplayLabels_ = value;
  UpdateDisplayLabels();
}

// --- Record buffers ----------------------------------------------------------------

TRecordBuffer TMolvexDataSet::AllocRecordBuffer() { return new std::uint8_t[BufferSize()](); }

void TMolvexDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // The caller's pointer is cleared, so a second free deletes nothing.
  delete[] buffer;
  buffer = nullptr;
}

std::int32_t TMolvexDataSet::SequenceOf(TRecordBuffer buffer) const {
  // The sequence number stored in the info area; -1 marks a record being inserted (see
  // InitRecord).
  std::int32_t n = 0;
  std::memcpy(&n, buffer + infoOffset_, sizeof n);
  return n;
}

void TMolvexDataSet::GetBookmarkData(TRecordBuffer buffer, TBookmark& data) {
  // Exactly bookmarkSize_ bytes are copied from the bookmark area.
  data.assign(buffer + bookmarkOffset_, buffer + bookmarkOffset_ + bookmarkSize_);
}

void TMolvexDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {
  // The whole area is zeroed first; shorter data leaves the rest zero, longer data is cut to
  // bookmarkSize_.
  std::memset(buffer + bookmarkOffset_, 0, bookmarkSize_);
  std::memcpy(buffer + bookmarkOffset_, data.data(), std::min<std::size_t>(data.size(), bookmarkSize_));
}

TBookmarkFlag TMolvexDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  // The flag byte sits right after the 4-byte sequence number.
  return static_cast<TBookmarkFlag>(buffer[infoOffset_ + 4]);
}

void TMolvexDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[infoOffset_ + 4] = static_cast<std::uint8_t>(flag);
}

TGetResult TMolvexDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  std::string message;
  // While the framework fills its buffers, the cursor may fetch as many
  // records ahead as the buffers show.
  const std::int32_t readAhead = cursor_->BlockReadCount;
  // Example: readAhead_ 1 and 20 framework buffers give 20 records per engine fetch while
  // scrolling; a gmCurrent read keeps the cursor's own count.
  if (mode != TGetMode::gmCurrent) cursor_->BlockReadCount = std::max(readAhead_, BufferCount());
  std::uint16_t code = Guarded(
      [&] {
        switch (mode) {
          case TGetMode::gmCurrent: return cursor_->GetCurrentRecord(buffer, false);
          case TGetMode::gmNext: return cursor_->GetNextRecord(buffer);
          default: return cursor_->GetPriorRecord(buffer);
        }
      },
      message);
  // The earlier read-ahead is restored after the read, whatever its status.
  cursor_->BlockReadCount = readAhead;
  switch (code) {
    case 0: {
      // On success the buffer gets its sequence number and the current flag, then its calculated
      // fields, and the bookmark is copied from the cursor last.
      std::int32_t sequence = cursor_->GetSequenceNumber();
      std::memcpy(buffer + infoOffset_, &sequence, sizeof sequence);
      SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
      GetCalcFields(buffer);
      cursor_->GetBookmark(buffer + bookmarkOffset_);
      return TGetResult::grOK;
    }
    // Reaching either end is a normal result, not an error.
    case MOLVEX_BOF: return TGetResult::grBOF;
    case MOLVEX_EOF: return TGetResult::grEOF;
    default:
      // Other codes raise an error only when the caller asks for a check, with the message Guarded
      // kept; otherwise, or if CheckResult returns, the result is grError.
      if (doCheck) cursor_->CheckResult(code, message);
      return TGetResult::grError;
  }
}

bool TMolvexDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  // No record when there is no cursor, the dataset is empty, or the active buffer does not hold a
  // fetched record (an inserted one, for example).
  if (!cursor_ || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent) return false;
  // The cursor is first put back on the active record; any failure of the read shows only as
  // false.
  UpdateCursorPos();
  std::string message;
  return Guarded([&] { return cursor_->GetCurrentRecord(buffer, false); }, message) == 0;
}

int TMolvexDataSet::GetRecordCount() {
  CheckActive();
  // The count is the cursor's, for an active dataset only.
  return cursor_->GetRecordCount();
}

int TMolvexDataSet::GetRecNo() {
  // Inside a calculated-fields event the number of the record being calculated is given; otherwise
  // -1 for an inactive or empty dataset.
  TRecordBuffer buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : nullptr;
  if (!buffer) {
    if (!Active() || IsEmpty()) return -1;
    buffer = ActiveBuffer();
  }
  return SequenceOf(buffer);
}

void TMolvexDataSet::SetRecNoValue(int value) {
  CheckBrowseMode();
  // Moving to the current number does nothing and fires no scroll events.
  if (value == GetRecNo()) return;
  DoBeforeScroll();
  bool found = cursor_->SetToRecordNumber(value);
  CursorPosChanged();
  // When the number is not found, the cursor returns to the active record with no resync and no
  // after-scroll event.
  if (!found) {
    UpdateCursorPos();
    return;
  }
  Resync(lumora::rmCenter);
  DoAfterScroll();
}

bool TMolvexDataSet::IsSequenced() {
  // Record numbers count as usable only when no active callback filter is on the cursor and it is
  // not a query result with a query source.
  if (!cursor_) return false;
  for (const auto& filter : cursor_->Filters) {
    if (filter->Active && filter->IsCallback) return false;
  }
  return !(cursor_->QueryResult && cursor_->QuerySource);
}

void TMolvexDataSet::InternalFirst() { cursor_->SetToBegin(); }

void TMolvexDataSet::InternalLast() { cursor_->SetToEnd(); }

void TMolvexDataSet::InternalRefresh() { cursor_->Refresh(); }

// --- Field values -----------------------------------------------------------------------

TRecordBuffer TMolvexDataSet::GetActiveRecBuf() {
  // Each state reads from its own buffer: the current key buffer, the snapshot taken at edit, the
  // record a filter callback is testing, or slot blockPosition_ of the block buffer (position 3
  // with recordSize_ 100 starts at byte 300); a freed or exhausted buffer gives null.
  switch (State()) {
    case TDataSetState::dsSetKey: return keyBuffers_[keyBuffer_].empty() ? nullptr : KeyRecord(keyBuffer_);
    case TDataSetState::dsOldValue: return oldBuffer_.empty() ? nullptr : oldBuffer_.data();
    case TDataSetState::dsFilter: return filterRecord_ ? filterRecord_ : TDataSet::GetActiveRecBuf();
    case TDataSetState::dsBlockRead:
      if (blockCount_ <= 0 || blockPosition_ >= blockCount_) return nullptr;
      return blockBuffer_.data() + static_cast<std::size_t>(blockPosition_) * recordSize_;
    default: return TDataSet::GetActiveRecBuf();
  }
}

bool TMolvexDataSet::GetFieldData(int fieldNo, void* buffer) {
  TRecordBuffer record = GetActiveRecBuf();
  if (!record || !cursor_) return false;
  // The engine decodes the value and reports null; the result is true only for a non-null value.
  bool isNull = true;
  cursor_->GetFieldValue(static_cast<std::uint16_t>(fieldNo), record, buffer, isNull);
  return !isNull;
}

bool TMolvexDataSet::GetFieldData(TField* field, void* buffer) {
  // A BLOB field's value is never copied into the buffer, so only its null state is asked for.
  if (field->FieldNo() > 0) return GetFieldData(field->FieldNo(), field->IsBlob() ? nullptr : buffer);
  TRecordBuffer record = nullptr;
  // Calculated and lookup fields live in the slot area, filled only in these states; during a
  // block read they come from TempBuffer, which BlockReadNext fills.
  switch (State()) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc: record = GetActiveRecBuf(); break;
    case TDataSetState::dsBlockRead: record = TempBuffer(); break;
    default: return false;
  }
  if (!record) return false;
  const std::uint8_t* slot = record + calcOffset_ + field->Offset();
  // Slot byte 0 is the not-null flag; the value, DataSize bytes, follows it.
  if (slot[0] == 0) return false;
  if (buffer) std::memcpy(buffer, slot + 1, static_cast<std::size_t>(field->DataSize()));
  return true;
}

void TMolvexDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  switch (state) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc: break;
    // Any other state, browse included, refuses to write.
    default: DatabaseError(lumora::SNotEditing);
  }
  const bool dataField = field->FieldKind() == TFieldKind::fkData || field->FieldKind() == TFieldKind::fkInternalCalc;
  if (state == TDataSetState::dsSetKey &&
      (field->FieldKind() != TFieldKind::fkData || (indexFieldCount_ > 0 && !GetIsIndexField(field)))) {
    DatabaseErrorFmt(SNotIndexFieldKey, {field->DisplayName()});
  }
  TRecordBuffer record = GetActiveRecBuf();
  if (!record) DatabaseError(lumora::SNotEditing);
  // Fields with no engine number are stored in their slot: a value sets the flag and copies
  // DataSize bytes, null clears the flag and the value (DataSize + 1 bytes).
  if (!dataField || field->FieldNo() < 1) {
    field->Validate(buffer);
    std::uint8_t* slot = record + calcOffset_ + field->Offset();
    if (buffer) {
      slot[0] = 1;
      std::memcpy(slot + 1, buffer, static_cast<std::size_t>(field->DataSize()));
    } else {
      std::memset(slot, 0, static_cast<std::size_t>(field->DataSize()) + 1);
    }
  } else {
    // A calculated-fields event may set only calculated fields, not data fields.
    if (state == TDataSetState::dsCalcFields) DatabaseError(lumora::SNotEditing);
    // Read-only fields can still be set as key values or from a filter.
    if (field->ReadOnly && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter)
      DatabaseErrorFmt(lumora::SFieldReadOnly, {field->DisplayName()});
    field->Validate(buffer);
    // Internal calculated fields are validated but never written to the engine record.
    if (field->FieldKind() != TFieldKind::fkInternalCalc)
      cursor_->SetFieldValue(static_cast<std::uint16_t>(field->FieldNo()), record, buffer);
  }
  // No field-change event while calculating, filtering or setting new values.
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter && state != TDataSetState::dsNewValue)
    DataEvent(lumora::TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

void TMolvexDataSet::SetStateFieldValue(TDataSetState state, TField* field, const lumora::Variant& value) {
  // Old values can be read but never set.
  if (state == TDataSetState::dsOldValue) DatabaseErrorFmt(lumora::SFieldReadOnly, {field->DisplayName()});
  TDataSet::SetStateFieldValue(state, field, value);
}

bool TMolvexDataSet::GetIsIndexField(TField* field) {
  // Only fields with an engine number can be key fields; the check compares them with the numbers
  // ReadIndexInfo stored.
  if (field->FieldNo() < 1) return false;
  for (int i = 0; i < indexFieldCount_; ++i) {
    if (indexFields_[i] == field->FieldNo()) return true;
  }
  return false;
}

void TMolvexDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // Zeroing the area also clears every slot's not-null flag, so all calculated fields read as
  // null.
  std::memset(buffer + calcOffset_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// --- Editing -------------------------------------------------------------------------------

void TMolvexDataSet::InitRecord(TRecordBuffer buffer) {
  TDataSet::InitRecord(buffer);
  // Sequence -1 and the inserted flag make GetRecNo report -1 and GetCurrentRecord refuse this
  // buffer.
  std::int32_t sequence = -1;
  std::memcpy(buffer + infoOffset_, &sequence, sizeof sequence);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

// The engine sets up the empty record's values.
void TMolvexDataSet::InternalInitRecord(TRecordBuffer buffer) { cursor_->InitRecord(buffer); }

void TMolvexDataSet::InternalInsert() { std::fill(blobModified_.begin(), blobModified_.end(), false); }

void TMolvexDataSet::InternalEdit() {
  std::string message;
  TRecordBuffer buffer = ActiveBuffer();
  // The record is read again from the engine before editing, and an error is raised on failure;
  // the snapshot then serves old values.
  std::uint16_t code = Guarded([&] { return cursor_->GetCurrentRecord(buffer, true); }, message);
  if (code != 0) cursor_->CheckResult(code, message);
  std::memcpy(oldBuffer_.data(), buffer, oldBuffer_.size());
  std::fill(blobModified_.begin(), blobModified_.end(), false);
}

void TMolvexDataSet::InternalPost() {
  // Edit modifies the record in place; any other state, an insert, appends it.
  TDataSet::InternalPost();
  if (State() == TDataSetState::dsEdit) {
    cursor_->ModifyRecord(ActiveBuffer(), true, true);
  } else {
    cursor_->AppendRecord(ActiveBuffer(), true);
  }
  // The values written during the edit stayed open on the record until
  // the post; they are stored now and go, as they do on a cancel.
  cursor_->FreeAllBlobs(true);
  std::fill(blobModified_.begin(), blobModified_.end(), false);
}

// Always appends; the append flag is ignored.
void TMolvexDataSet::InternalAddRecord(TRecordBuffer buffer, bool) { cursor_->AppendRecord(buffer, true); }

void TMolvexDataSet::InternalDelete() { cursor_->DeleteRecord(ActiveBuffer(), true); }

void TMolvexDataSet::InternalCancel() {
  // Only an edit has an engine record to cancel; an insert has none yet.
  if (State() == TDataSetState::dsEdit) cursor_->CancelRecord();
  // Every BLOB opened during the edit goes, its changes with it. A server
  // from 31100 on keeps the values of a record in the client's buffers:
  // the record's own open values go, and values other buffers opened stay.
  if (cursor_->IsRemote() && cursor_->GetServerVersion() >= kServerVersionBlobBuffers) {
    cursor_->FreeRecordBlobs(ActiveBuffer());
  } else {
    cursor_->FreeAllBlobs(true);
  }
  // A new edit or insert starts with no BLOB marked as modified.
  std::fill(blobModified_.begin(), blobModified_.end(), false);
}

void TMolvexDataSet::DoBeforeInsert() {
  // The source is remembered before the base insert moves away from the current record; an empty
  // dataset has none.
  copySource_.clear();
  if (CopyOnAppend && !IsEmpty()) GetBookmarkData(ActiveBuffer(), copySource_);
  TDataSet::DoBeforeInsert();
}

void TMolvexDataSet::DoOnNewRecord() {
  bool copied = false;
  if (CopyOnAppend && !copySource_.empty()) {
    TRecordBuffer buffer = ActiveBuffer();
    // The new buffer is filled from the source record and also kept as the old values; if
    // positioning or cloning fails, the old values are zeroed instead.
    if (cursor_->SetToBookmark(copySource_.data(), false)) {
      CursorPosChanged();
      if (cursor_->CloneCurrentRecord(buffer) == 0) {
        std::memcpy(oldBuffer_.data(), buffer, oldBuffer_.size());
        copied = true;
      }
    }
  }
  if (!copied) std::fill(oldBuffer_.begin(), oldBuffer_.end(), 0);
  // The source is used once, so a later insert does not copy it again.
  copySource_.clear();
  TDataSet::DoOnNewRecord();
}

// --- Key editing -------------------------------------------------------------------------------

std::int32_t TMolvexDataSet::KeyFieldCountOf(int index) const {
  // The field count is the int32 at header offset 4; a freed buffer gives 0.
  std::int32_t count = 0;
  if (!keyBuffers_[index].empty()) std::memcpy(&count, keyBuffers_[index].data() + 4, sizeof count);
  return count;
}

void TMolvexDataSet::SetKeyFieldCountOf(int index, std::int32_t count) {
  // A freed key buffer ignores the count.
  if (!keyBuffers_[index].empty()) std::memcpy(keyBuffers_[index].data() + 4, &count, sizeof count);
}

void TMolvexDataSet::ClearKeyBuffer(int index) {
  std::vector<std::uint8_t>& key = keyBuffers_[index];
  // The header and record are zeroed, then the engine blanks the record part as it does empty
  // records.
  std::fill(key.begin(), key.end(), 0);
  if (cursor_ && !key.empty()) cursor_->ClearRecordBuffer(key.data() + kKeyHeaderSize);
}

void TMolvexDataSet::PostKeyEdit() {
  // keyPosting_ stops DataEvent from starting PostKeyEdit again for the check this raises; it is
  // reset even when the check throws.
  keyPosting_ = true;
  try {
    TDataSet::DataEvent(lumora::TDataEvent::deCheckBrowseMode, 0);
  } catch (...) {
    keyPosting_ = false;
    throw;
  }
  keyPosting_ = false;
  // Header byte 0 records whether the key was changed.
  if (!keyBuffers_[keyBuffer_].empty()) keyBuffers_[keyBuffer_][0] = Modified() ? 1 : 0;
  SetState(TDataSetState::dsBrowse);
  DataEvent(lumora::TDataEvent::deDataSetChange, 0);
}

void TMolvexDataSet::CancelKeyEdit() {
  // The key buffer gets back the copy saved in kiSave, when both exist.
  if (!keyBuffers_[keyBuffer_].empty() && !keyBuffers_[kiSave].empty())
    keyBuffers_[keyBuffer_] = keyBuffers_[kiSave];
  SetState(TDataSetState::dsBrowse);
  DataEvent(lumora::TDataEvent::deDataSetChange, 0);
}

void TMolvexDataSet::Post() {
  TDataSet::Post();
  // The base post leaves a key edit open; it is finished here.
  if (State() == TDataSetState::dsSetKey) PostKeyEdit();
}

void TMolvexDataSet::Cancel() {
  TDataSet::Cancel();
  // A key edit still open after the base cancel is rolled back here.
  if (State() == TDataSetState::dsSetKey) CancelKeyEdit();
}

void TMolvexDataSet::DataEvent(lumora::TDataEvent event, std::intptr_t info) {
  TDataSet::DataEvent(event, info);
  // A check of browse mode during a key edit posts the key, except the one PostKeyEdit itself
  // raises.
  if (event == lumora::TDataEvent::deCheckBrowseMode && !keyPosting_ && State() == TDataSetState::dsSetKey)
    PostKeyEdit();
}

// --- Bookmarks ---------------------------------------------------------------------------------

void TMolvexDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  // A bookmark shorter than this cursor's bookmark size is refused.
  if (bookmark.size() < bookmarkSize_) DatabaseError(lumora::SInvalidBookmark);
  cursor_->SetToBookmark(bookmark.data(), true);
}

void TMolvexDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  cursor_->SetToBookmark(buffer + bookmarkOffset_, true);
}

int TMolvexDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks sort after all others; without a cursor, or when either is too short, they
  // count as equal.
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  if (!cursor_ || a.size() < bookmarkSize_ || b.size() < bookmarkSize_) return 0;
  return cursor_->CompareBookmarks(a.data(), b.data());
}

bool TMolvexDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!cursor_ || bookmark.size() < bookmarkSize_ || bookmark.empty()) return false;
  // The check moves the engine cursor, so the position is first marked as changed for the next
  // resync.
  CursorPosChanged();
  return cursor_->SetToBookmark(bookmark.data(), false);
}

// --- BLOBs ----------------------------------------------------------------------------------------

bool TMolvexDataSet::BlobFieldModified(int fieldNo) const {
  // Valid numbers are 1..FieldCount; others read as false and are ignored when set.
  return fieldNo > 0 && static_cast<std::size_t>(fieldNo) < blobModified_.size() && blobModified_[fieldNo];
}

void TMolvexDataSet::SetBlobFieldModified(int fieldNo, bool modified) {
  if (fieldNo > 0 && static_cast<std::size_t>(fieldNo) < blobModified_.size()) blobModified_[fieldNo] = modified;
}

std::uint16_t TMolvexDataSet::OpenBlobField(std::uint16_t fieldNo, TRecordBuffer record, std::uint8_t mode,
                                            std::int32_t& size) {
  std::string message;
  auto open = [&] { return cursor_->OpenBlob(fieldNo, record, mode, false, false, size); };
  std::uint16_t code = Guarded(open, message);
  // Only a read that failed because the record was deleted or its BLOB ended is tried again; any
  // other mode or code is returned as it is.
  if (mode != TDataCursor::bmRead || (code != MOLVEX_KEYORRECDELETED && code != MOLVEX_ENDOFBLOB)) return code;
  // The record changed since it was read: once more on a fresh copy.
  cursor_->Refresh();
  // The active record is found again by its bookmark; a buffer that is not the active one just
  // gets the cursor's current record.
  if (!IsEmpty() && record == ActiveBuffer()) {
    CursorPosChanged();
    if (!cursor_->SetToBookmark(record + bookmarkOffset_, false)) return MOLVEX_KEYORRECDELETED;
  }
  code = Guarded([&] { return cursor_->GetCurrentRecord(record, false); }, message);
  // Any failure to find or read the record again is reported as deleted.
  if (code != 0) return MOLVEX_KEYORRECDELETED;
  return Guarded(open, message);
}

std::int32_t TMolvexDataSet::GetBlobFieldData(int fieldNo, std::vector<std::uint8_t>& bytes) {
  TRecordBuffer record = GetActiveRecBuf();
  if (!record || !cursor_) return 0;
  const auto number = static_cast<std::uint16_t>(fieldNo);
  std::string name;
  // The field name only labels error messages.
  if (TField* field = FieldByNumber(fieldNo)) name = field->FieldName();
  std::int32_t size = 0;
  std::uint16_t code = OpenBlobField(number, record, TDataCursor::bmRead, size);
  if (code != 0) {
    // During a block read a failed open gives an empty value without an error.
    if (State() == TDataSetState::dsBlockRead) return 0;
    cursor_->CheckBlobResult(code, name);
  }
  if (size == 0) {
    cursor_->FreeBlob(number, record, false, false);
    return 0;
  }
  // The buffer never shrinks and grows with a quarter extra: 400 bytes needed makes it 500.
  if (bytes.size() < static_cast<std::size_t>(size)) bytes.resize(static_cast<std::size_t>(size) + size / 4);
  std::int32_t read = 0;
  try {
    // Every path frees the opened BLOB, the exception path included.
    code = cursor_->GetBlob(number, record, 0, bytes.data(), size, read, false);
  } catch (...) {
    cursor_->FreeBlob(number, record, false, false);
    throw;
  }
  cursor_->FreeBlob(number, record, false, false);
  // Reaching the end of the BLOB counts as success; the size from the open is returned.
  if (code != 0 && code != MOLVEX_ENDOFBLOB) cursor_->CheckBlobResult(code, name);
  return size;
}

std::unique_ptr<lumora::TStream> TMolvexDataSet::CreateBlobStream(TField* field, lumora::TBlobStreamMode mode) {
  return std::make_unique<TMolvexBlobStream>(field, mode);
}

void TMolvexDataSet::CloseBlob(TField* field) {
  TRecordBuffer record = GetActiveRecBuf();
  // Frees the BLOB of the active record's field; no record, no cursor or no engine number does
  // nothing.
  if (!record || !cursor_ || field->FieldNo() < 1) return;
  cursor_->FreeBlob(static_cast<std::uint16_t>(field->FieldNo()), record, false, false);
}

// --- Filters -----------------------------------------------------------------------------------

TFilter* TMolvexDataSet::MakeExpressionFilter(const std::string& text, lumora::TFilterOptions options) {
  // Empty text gives no filter; the two framework options map to case-insensitive matching and no
  // partial compare.
  if (text.empty()) return nullptr;
  return cursor_->AddFilter({}, text, nullptr, true, false, true, true, (options & lumora::foCaseInsensitive) != 0,
                            (options & lumora::foNoPartialCompare) != 0);
}

TFilter* TMolvexDataSet::MakeCallbackFilter() {
  // The engine calls back for each record, and RecordFilter decides.
  return cursor_->AddFilter(
      [this](TDataCursor*, const std::uint8_t* record, std::uint32_t) { return RecordFilter(record); },
      std::nullopt, nullptr, false, false, false, false, false, false);
}

bool TMolvexDataSet::RecordFilter(const std::uint8_t* record) {
  const lumora::TFilterRecordEvent& handler = OnFilterRecord();
  // Without a handler every record is accepted.
  if (!handler) return true;
  TRecordBuffer saved = filterRecord_;
  // Field reads in the handler see this record through the filter state; the previous record and
  // state are restored afterwards, so nested calls work.
  filterRecord_ = const_cast<TRecordBuffer>(record);
  const TDataSetState state = SetTempState(TDataSetState::dsFilter);
  bool accept = true;
  try {
    handler(this, accept);
  } catch (...) {
    // The handler's failure goes to the application; its Accept counts.
    lumora::HandleApplicationException(std::current_exception());
  }
  RestoreState(state);
  filterRecord_ = saved;
  return accept;
}

void TMolvexDataSet::ActivateFilters() {
  // Deactivation runs in the reverse of this order.
  if (exprFilter_) cursor_->ActivateFilter(exprFilter_);
  if (funcFilter_) cursor_->ActivateFilter(funcFilter_);
}

void TMolvexDataSet::DeactivateFilters() {
  if (funcFilter_) cursor_->DeactivateFilter(funcFilter_);
  if (exprFilter_) cursor_->DeactivateFilter(exprFilter_);
}

void TMolvexDataSet::OpenFilters() {
  // Both filters are built when configured, but are active only when Filtered is set.
  if (!Filter().empty()) exprFilter_ = MakeExpressionFilter(Filter(), FilterOptions());
  if (OnFilterRecord()) funcFilter_ = MakeCallbackFilter();
  if (Filtered()) ActivateFilters();
}

void TMolvexDataSet::ReplaceFilter(TFilter*& slot, TFilter* made) {
  // When filtered, the shown records change at once, so the position is marked changed, the lookup
  // cursor goes and the new filter is activated; otherwise it waits for SetFiltered.
  if (Filtered()) {
    CursorPosChanged();
    DestroyLookupCursor();
    if (slot) cursor_->DropFilter(slot);
    slot = made;
    if (made) cursor_->ActivateFilter(made);
  } else {
    if (slot) cursor_->DropFilter(slot);
    slot = made;
  }
}

void TMolvexDataSet::SetFilterText(const std::string& text) {
  // An open dataset builds a new filter only for changed text; a closed one just keeps the text
  // for OpenFilters.
  if (Active()) {
    CheckBrowseMode();
    if (text != Filter()) ReplaceFilter(exprFilter_, MakeExpressionFilter(text, FilterOptions()));
  }
  TDataSet::SetFilterText(text);
  if (Active() && Filtered()) First();
}

void TMolvexDataSet::SetFilterOptions(lumora::TFilterOptions options) {
  if (Active()) {
    CheckBrowseMode();
    // The expression is rebuilt with the new options only on an open dataset and a real change.
    if (options != FilterOptions()) ReplaceFilter(exprFilter_, MakeExpressionFilter(Filter(), options));
  }
  TDataSet::SetFilterOptions(options);
  if (Active() && Filtered()) First();
}

void TMolvexDataSet::SetOnFilterRecord(lumora::TFilterRecordEvent handler) {
  if (!Active()) {
    TDataSet::SetOnFilterRecord(std::move(handler));
    return;
  }
  CheckBrowseMode();
  // The handler is stored before the callback filter is rebuilt, since the callback reads it from
  // the dataset.
  const bool assigned = static_cast<bool>(handler);
  TDataSet::SetOnFilterRecord(std::move(handler));
  ReplaceFilter(funcFilter_, assigned ? MakeCallbackFilter() : nullptr);
  if (Filtered()) First();
}

void TMolvexDataSet::SetFiltered(bool value) {
  if (!Active()) {
    TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  // Activating or deactivating the filters changes the shown records, hence the lookup cursor and
  // position reset; First runs even when the value did not change.
  if (value != Filtered()) {
    DestroyLookupCursor();
    CursorPosChanged();
    if (value) {
      ActivateFilters();
    } else {
      DeactivateFilters();
    }
    TDataSet::SetFiltered(value);
  }
  First();
}

bool TMolvexDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  // On an unfiltered dataset the filters are on only for this search, so it finds records they
  // would show.
  const bool searchFilters = !Filtered();
  // Where the search starts: activating the filters may move the cursor
  // off a record they hide, onto the nearest one they show.
  std::vector<std::uint8_t> start(kKeyBufferSize, 0);
  cursor_->GetBookmark(start.data());
  if (searchFilters) ActivateFilters();
  std::uint16_t code = 0;
  try {
    std::vector<std::uint8_t> now(kKeyBufferSize, 0);
    cursor_->GetBookmark(now.data());
    // restart skips the comparison, since the search starts from an end anyway.
    const int moved = restart ? 0 : cursor_->CompareBookmarks(now.data(), start.data());
    if (!restart && ((goForward && moved > 0) || (!goForward && moved < 0)) &&
        cursor_->GetCurrentRecord(nullptr, false) == 0) {
      code = 0;  // already on the next shown record in the search's direction
    } else if (goForward) {
      if (restart) cursor_->SetToBegin();
      code = cursor_->GetNextRecord(nullptr);
    } else {
      if (restart) cursor_->SetToEnd();
      code = cursor_->GetPriorRecord(nullptr);
    }
  } catch (...) {
    if (searchFilters) DeactivateFilters();
    throw;
  }
  // The filters go off again on both paths, before the resync shows the found record.
  if (searchFilters) DeactivateFilters();
  if (code == 0) {
    Resync(lumora::rmExact | lumora::rmCenter);
    SetFound(true);
  }
  // The after-scroll event fires only when a record was found.
  if (Found()) DoAfterScroll();
  return Found();
}

// --- Block reads ----------------------------------------------------------------------------------

void TMolvexDataSet::FreeBlockBuffer() {
  // Frees the memory and resets the block counters.
  std::vector<std::uint8_t>().swap(blockBuffer_);
  blockCapacity_ = 0;
  blockPosition_ = 0;
  blockCount_ = 0;
  blockTotal_ = 0;
}

void TMolvexDataSet::SetBlockReadSize(int size) {
  // A size below one ends block reading and frees the buffer.
  if (size < 1) {
    TDataSet::SetBlockReadSize(size);
    FreeBlockBuffer();
    return;
  }
  CheckActive();
  // Nothing starts at the end of data or while more than one record buffer is in use.
  if (Eof() || BufferCount() > 1) return;
  FreeBlockBuffer();
  UpdateCursorPos();
  // One back, so that the first block starts with the current record.
  cursor_->GetPriorRecord(nullptr);
  // Example: size 50 and recordSize_ 200 give 10000 bytes and room for 50 records; INT_MAX takes
  // kLargestBlockBytes instead, and at least one record always fits.
  std::int64_t bytes = size == INT_MAX ? kLargestBlockBytes : static_cast<std::int64_t>(size) * recordSize_;
  bytes = std::max<std::int64_t>(bytes, recordSize_);
  blockBuffer_.assign(static_cast<std::size_t>(bytes), 0);
  blockCapacity_ = static_cast<int>(bytes / std::max<int>(recordSize_, 1));
  // Position and count set to the capacity make the first BlockReadNext read a block.
  blockPosition_ = blockCapacity_;
  blockCount_ = blockCapacity_;
  blockTotal_ = 0;
  TDataSet::SetBlockReadSize(size);
  BlockReadNext();
}

void TMolvexDataSet::ReadBlock() {
  // count goes in as the capacity and comes back as the records read; the end of data is not an
  // error.
  std::int32_t count = blockCapacity_;
  std::string message;
  std::uint16_t code = Guarded([&] { return cursor_->ReadRecordBlock(count, blockBuffer_.data()); }, message);
  if (code != 0 && code != MOLVEX_EOF) cursor_->CheckResult(code, message);
  blockCount_ = count;
  blockTotal_ += count;
  blockPosition_ = 0;
}

void TMolvexDataSet::BlockReadNext() {
  // Within a block only the position moves; example capacity 50, count 50 and position 49 means
  // the next call reads a new block.
  if (blockPosition_ < blockCount_ - 1) {
    ++blockPosition_;
  } else if (blockCount_ < blockCapacity_) {
    SetEof(true);
    return;
  } else {
    ReadBlock();
    if (blockCount_ == 0) {
      SetEof(true);
      return;
    }
  }
  // Calculated fields are worked out in TempBuffer, where GetFieldData reads them during a block
  // read.
  if (CalcFieldsSize() > 0) {
    std::memcpy(TempBuffer(), GetActiveRecBuf(), recordSize_);
    GetCalcFields(TempBuffer());
  }
  DataEvent(lumora::TDataEvent::deDataSetScroll, 0);
}

}  // namespace molvex
