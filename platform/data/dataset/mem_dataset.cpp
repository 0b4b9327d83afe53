/*
 * Keeps an in-memory dataset's rows as fixed-size byte vectors, each tagged with an id that is
 * never reused, and answers the TDataSet hooks over them. cursor_ indexes rows_, and GetRecord
 * moves it while skipping rows that Accepts rejects for the master-detail range or the filter.
 * FillBuffer copies a row into a record buffer and writes the id and bookmark flag into the
 * trailing information block. Field writes go to the active buffer through SetFieldData, and
 * InternalPost copies the record part back into rows_. BLOB values live in blobs_, keyed by a
 * number stored in the field's slot, and Locate, Lookup and FindRecord reuse Accepts and scratch_.
 * InternalOpen must run first, since it fixes the offsets, sizes and buffer lengths that every
 * other method reads.
 */
#include "platform/data/dataset/mem_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/data/app_exception.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"
#include "platform/data/stream.h"
#include "platform/data/utf8_text.h"

namespace lumora {

namespace {

// Bytes a field's value takes in a stored row: BLOBs hold their number.
int SlotSize(TFieldType type, int size) {
  // A BLOB slot holds only the 8-byte key into blobs_, so a row keeps the same byte size however
  // large its BLOB values grow.
  if (IsBlobType(type)) return 8;
  return NativeDataSize(type, size);
}

// The row id fills bytes 0 to 7 of the information block, and the flag byte follows at 8, inside
// the 16-byte kInfoSize.
constexpr int kFlagOffset = 8;  // within the record information

}  // namespace

// A BLOB value of the active record. Reading takes a copy of the value;
// writing starts a new, empty value that becomes the field's at once and
// tells the dataset of the change when the stream is freed.
class TMemDataSet::TMemBlobStream : public TMemoryStream {
 public:
  // A null target makes this a reading stream, and then Write and SetSize throw.
  TMemBlobStream(TMemDataSet* dataSet, TField* field, std::string* target)
      : dataSet_(dataSet), field_(field), target_(target) {}
  // Only a writing stream that actually received data raises deFieldChange. An exception from that
  // event goes to HandleApplicationException rather than escaping the destructor.
  ~TMemBlobStream() override {
    if (target_ == nullptr || !modified_) return;
    try {
      dataSet_->DataEvent(TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(field_));
    } catch (...) {
      HandleApplicationException(std::current_exception());
    }
  }
  // Every write mirrors the whole stream memory into the target string, so the blobs_ entry is
  // current after each call. Writing 3 bytes and then 2 more leaves a 5-byte value.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (target_ == nullptr) throw EStreamError("Stream write error");
    std::int64_t n = TMemoryStream::Write(buffer, count);
    target_->assign(reinterpret_cast<const char*>(Memory()), static_cast<std::size_t>(Size()));
    modified_ = true;
    return n;
  }
  // SetSize mirrors the same way, so SetSize(0) empties the stored value.
  void SetSize(std::int64_t size) override {
    if (target_ == nullptr) throw EStreamError("Stream write error");
    TMemoryStream::SetSize(size);
    target_->assign(reinterpret_cast<const char*>(Memory()), static_cast<std::size_t>(Size()));
    modified_ = true;
  }

 private:
  TMemDataSet* dataSet_;
  TField* field_;
  std::string* target_;  // none for a reading stream
  // This stays false until Write or SetSize succeeds, so a writing stream that is freed unused
  // raises no change event.
  bool modified_ = false;
};

namespace {

bool ValuesMatch(const TField* field, const Variant& have, const Variant& want, TLocateOptions options) {
  if (want.IsNull() || have.IsNull()) return want.IsNull() && have.IsNull();
  if (have.Type() == TVarType::varString || want.Type() == TVarType::varString) {
    std::string a = have.AsString(), b = want.AsString();
    if (options & loCaseInsensitive) {
      a = Utf8UpperCase(a);
      b = Utf8UpperCase(b);
    }
    // A partial key is a prefix test: "Smithers" matches "SMI" when loCaseInsensitive is also set.
    // A want longer than have never matches.
    if (options & loPartialKey) return a.compare(0, b.size(), b) == 0;
    return a == b;
  }
  try {
    switch (have.Type()) {
      case TVarType::varBoolean: return have.AsBoolean() == want.AsBoolean();
      case TVarType::varBytes: return have.AsBytes() == want.AsBytes();
      case TVarType::varCurrency: return have.AsCurrency() == want.AsCurrency();
      case TVarType::varInteger:
      case TVarType::varInt64:
        if (want.Type() == TVarType::varDouble) return have.AsDouble() == want.AsDouble();
        return have.AsInt64() == want.AsInt64();
      default: return have.AsDouble() == want.AsDouble();
    }
  } catch (const std::exception&) {
    return false;  // a value of another kind matches nothing
  }
}

}  // namespace

// The master link's callbacks route master record changes and master closing to MasterChanged and
// MasterDisabled.
TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner) {
  masterLink_.OnMasterChange = [this](TMasterDataLink*, TField*) { MasterChanged(); };
  masterLink_.OnMasterDisable = [this](TMasterDataLink*) { MasterDisabled(); };
}

// Closing in this destructor runs InternalClose while this class's members still exist, which the
// base destructor could not do.
TMemDataSet::~TMemDataSet() {
  BeginDestroy();
  Close();
}

// nextRowId_ is not reset, so bookmarks taken before emptying find no row rather than a new one.
// Resync(0) refreshes the open dataset's buffers to show no record.
void TMemDataSet::EmptyDataSet() {
  if (Active()) CheckBrowseMode();
  rows_.clear();
  blobs_.clear();
  cursor_ = -1;
  if (Active()) Resync(0);
}

// --- Opening -----------------------------------------------------------------

void TMemDataSet::InternalInitFieldDefs() {
  // The definitions are what the user gave; without any, the persistent
  // data fields make them.
  if (FieldDefs().Count() > 0) return;
  // Only fkData fields yield definitions; calculated and lookup fields are kept in the
  // calculated-field area instead.
  for (TField* f : Fields().Items())
    if (f->FieldKind() == TFieldKind::fkData) FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required);
}

// Slot 0 of each table is a placeholder so that a field number indexes directly. Each field takes
// one null byte plus its slot. With a 4-byte field then a BLOB, the offsets are [0, 0, 5] and
// recordSize_ is 5 + 9 = 14.
void TMemDataSet::InternalOpen() {
  InternalInitFieldDefs();
  FieldDefs().SetUpdated(true);
  std::vector<int> offsets(1, 0);
  std::vector<TFieldType> types(1, TFieldType::ftUnknown);
  std::vector<int> sizes(1, 0);
  int offset = 0;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef& def = FieldDefs()[i];
    // fieldOffsets_, fieldTypes_ and fieldSizes_ are indexed by FieldNo, so definition i must
    // carry number i + 1.
    if (def.FieldNo != i + 1) DatabaseError("Field numbers of an in-memory dataset must count from 1");
    offsets.push_back(offset);
    types.push_back(def.DataType);
    sizes.push_back(def.Size);
    offset += 1 + SlotSize(def.DataType, def.Size);
  }
  // Rows of other definitions cannot be read with these.
  if (types != fieldTypes_ || sizes != fieldSizes_) {
    // With the same types and sizes as the last open, rows_ and blobs_ survive a close and reopen.
    rows_.clear();
    blobs_.clear();
  }
  fieldOffsets_ = std::move(offsets);
  fieldTypes_ = std::move(types);
  fieldSizes_ = std::move(sizes);
  recordSize_ = offset;
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // oldBuffer_ and scratch_ have the full BufferSize of an allocated record buffer, so FillBuffer
  // and whole-buffer copies into them fit.
  oldBuffer_.assign(static_cast<std::size_t>(BufferSize()), 0);
  scratch_.assign(static_cast<std::size_t>(BufferSize()), 0);
  // Before the first row, so the first gmNext lands on row 0.
  cursor_ = -1;
  open_ = true;
  // This runs after BindFields, so GetFieldList can resolve the DetailFields names.
  masterRange_ = ReadMasterValues();
}

// detailFields_ holds field pointers that DestroyFields may free, so it is cleared before the
// fields go.
void TMemDataSet::InternalClose() {
  masterRange_ = false;
  detailFields_.clear();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  open_ = false;
}

void TMemDataSet::DoBeforeClose() {
  // An edit is given up before the close, as a table releases its lock.
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
  // The pending edit is cancelled before the base handler runs.
  TDataSet::DoBeforeClose();
}

// --- Buffers -----------------------------------------------------------------

TRecordBuffer TMemDataSet::AllocRecordBuffer() { return new std::uint8_t[BufferSize()](); }

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // The caller's pointer is nulled so it cannot be freed a second time.
  delete[] buffer;
  buffer = nullptr;
}

std::int64_t TMemDataSet::RowIdOf(TRecordBuffer buffer) const {
  std::int64_t id;
  // The id sits after the record and calculated areas at any byte offset, so it is copied rather
  // than read through a cast.
  std::memcpy(&id, buffer + recordSize_ + CalcFieldsSize(), 8);
  return id;
}

void TMemDataSet::SetRowId(TRecordBuffer buffer, std::int64_t id) const {
  std::memcpy(buffer + recordSize_ + CalcFieldsSize(), &id, 8);
}

void TMemDataSet::GetBookmarkData(TRecordBuffer buffer, TBookmark& data) {
  // A bookmark is exactly the 8 raw bytes of the row id.
  data.resize(8);
  std::int64_t id = RowIdOf(buffer);
  std::memcpy(data.data(), &id, 8);
}

void TMemDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {
  std::int64_t id = 0;
  // A bookmark of any other length gives id 0. Ids start at 1, so id 0 never finds a row.
  if (data.size() == 8) std::memcpy(&id, data.data(), 8);
  SetRowId(buffer, id);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[recordSize_ + CalcFieldsSize() + kFlagOffset]);
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[recordSize_ + CalcFieldsSize() + kFlagOffset] = static_cast<std::uint8_t>(flag);
}

int TMemDataSet::IndexOfId(std::int64_t id) const {
  // The search is linear and by id, because inserts and deletes shift row indices but never change
  // ids.
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    if (rows_[i].id == id) return i;
  return -1;
}

void TMemDataSet::FillBuffer(TRecordBuffer buffer, int index) {
  // Only the record part and the information block are written. The calculated area is left for
  // callers: Accepts clears it, and GetRecord recomputes it.
  std::memcpy(buffer, rows_[index].data.data(), static_cast<std::size_t>(recordSize_));
  SetRowId(buffer, rows_[index].id);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
}

// When neither a filter nor a master range applies, every row is visible. Otherwise the row is
// loaded into scratch_, and filterBuffer_ points there in dsFilter state so field values read that
// row. The master values are checked first, and OnFilterRecord runs only if they pass. The
// previous state and filter buffer are restored on every path, so nested callers such as
// FindKeyRow keep theirs.
bool TMemDataSet::Accepts(int index) {
  bool byMaster = masterRange_ && !detailFields_.empty();
  if (!FilterActive() && !byMaster) return true;
  FillBuffer(scratch_.data(), index);
  // Calculated fields then read as null instead of leftovers from an earlier row.
  ClearCalcFields(scratch_.data());
  TRecordBuffer savedFilter = filterBuffer_;
  filterBuffer_ = scratch_.data();
  TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  bool accept = true;
  try {
    // Pairs are compared up to the shorter list, so extra detail fields are ignored.
    for (std::size_t k = 0; k < detailFields_.size() && k < masterValues_.size() && byMaster && accept; ++k)
      accept = ValuesMatch(detailFields_[k], detailFields_[k]->Value(), masterValues_[k], 0);
  } catch (...) {
    RestoreState(saved);
    filterBuffer_ = savedFilter;
    throw;
  }
  if (accept && FilterActive()) {
    try {
      OnFilterRecord()(this, accept);
    } catch (...) {
      // A handler exception does not propagate; accept keeps whatever value it had when the
      // handler threw.
      InternalHandleException();
    }
  }
  RestoreState(saved);
  filterBuffer_ = savedFilter;
  return accept;
}

// --- Master-detail -------------------------------------------------------------

void TMemDataSet::SetMasterSource(TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) DatabaseError(SCircularDataLink);
  masterLink_.SetDataSource(source);
}

// This returns true only with an active link and non-empty names on both sides. masterValues_ is a
// snapshot of the master's values, refreshed only when this runs again.
bool TMemDataSet::ReadMasterValues() {
  masterValues_.clear();
  detailFields_.clear();
  if (!masterLink_.Active() || masterLink_.Fields().empty() || DetailFields.empty()) return false;
  detailFields_ = GetFieldList(DetailFields);
  for (TField* f : masterLink_.Fields()) masterValues_.push_back(f->Value());
  return true;
}

// The range is re-read from the master's new record, and the dataset moves to its first visible
// row.
void TMemDataSet::MasterChanged() {
  if (!Active()) return;
  CheckBrowseMode();
  masterRange_ = ReadMasterValues();
  First();
}

void TMemDataSet::MasterDisabled() {
  // The old values stay stored but are unused, so every row shows again.
  masterRange_ = false;
  if (Active()) First();
}

void TMemDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  // Both lists stay empty when there is no master dataset or no MasterFields.
  if (masterLink_.DataSet() == nullptr || MasterFields().empty()) return;
  masterFields = masterLink_.DataSet()->GetFieldList(MasterFields());
  if (!DetailFields.empty()) detailFields = GetFieldList(DetailFields);
}

void TMemDataSet::DoOnNewRecord() {
  // A new detail row belongs to the master's current record.
  if (masterRange_)
    for (std::size_t k = 0; k < detailFields_.size() && k < masterValues_.size(); ++k)
      detailFields_[k]->SetValue(masterValues_[k]);
  // The master values are set before the base call, so anything it triggers already sees them.
  TDataSet::DoOnNewRecord();
}

// gmNext past the end leaves cursor_ at rows_.size(), and gmPrior before the start leaves it at
// -1, matching InternalLast and InternalFirst. For example, with rows 0 to 3, cursor_ at 1 and row
// 2 rejected, gmNext returns row 3.
TGetResult TMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  int n = static_cast<int>(rows_.size());
  int index = cursor_;
  switch (mode) {
    case TGetMode::gmCurrent:
      // gmCurrent fails when the row is out of range or no longer visible.
      if (index < 0 || index >= n || !Accepts(index)) return TGetResult::grError;
      break;
    case TGetMode::gmNext:
      do ++index;
      while (index < n && !Accepts(index));
      if (index >= n) {
        cursor_ = n;
        return TGetResult::grEOF;
      }
      break;
    case TGetMode::gmPrior:
      do --index;
      while (index >= 0 && !Accepts(index));
      if (index < 0) {
        cursor_ = -1;
        return TGetResult::grBOF;
      }
      break;
  }
  cursor_ = index;
  FillBuffer(buffer, index);
  GetCalcFields(buffer);
  return TGetResult::grOK;
}

bool TMemDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  // This fails for an empty set or when the active buffer is not a stored row, such as one being
  // inserted. UpdateCursorPos then aligns cursor_ with the active record before the copy.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent) return false;
  UpdateCursorPos();
  if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size())) return false;
  FillBuffer(buffer, cursor_);
  return true;
}

void TMemDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // Every calculated field's null byte becomes 0, so each reads as null.
  std::memset(buffer + recordSize_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Only the record part is zeroed; the information block keeps its id and flag.
  std::memset(buffer, 0, static_cast<std::size_t>(recordSize_));
}

// --- Positioning -------------------------------------------------------------

void TMemDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  std::int64_t id = 0;
  // A wrong-length bookmark becomes id 0, and no row has id 0, so it raises SInvalidBookmark.
  if (bookmark.size() == 8) std::memcpy(&id, bookmark.data(), 8);
  int index = IndexOfId(id);
  if (index < 0) DatabaseError(SInvalidBookmark);
  cursor_ = index;
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  int index = IndexOfId(RowIdOf(buffer));
  // An id that no row has leaves cursor_ where it was.
  if (index >= 0) cursor_ = index;
}

// Order follows current positions, not ids. A row inserted before an older one has a larger id but
// compares as -1 against it. An id no row has gets position -1, so it sorts first.
int TMemDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  std::int64_t ia = 0, ib = 0;
  if (a.size() == 8) std::memcpy(&ia, a.data(), 8);
  if (b.size() == 8) std::memcpy(&ib, b.data(), 8);
  int pa = IndexOfId(ia), pb = IndexOfId(ib);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

bool TMemDataSet::BookmarkValid(const TBookmark& bookmark) {
  // Only an open dataset and an 8-byte bookmark can be valid.
  if (!open_ || bookmark.size() != 8) return false;
  std::int64_t id;
  std::memcpy(&id, bookmark.data(), 8);
  CursorPosChanged();
  return IndexOfId(id) >= 0;
}

// The count includes every visible row up to and including the active one, which counts even if
// Accepts would now reject it. For example, with rows 0 to 4, row 1 hidden and row 3 active, the
// result is 3. During calculation the calc buffer is the record asked about.
int TMemDataSet::GetRecNo() {
  if (UnknownRecordCount || !Active()) return -1;
  TRecordBuffer buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (buffer == nullptr || IsEmpty() || GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent) return -1;
  int index = IndexOfId(RowIdOf(buffer));
  if (index < 0) return -1;
  int recNo = 0;
  for (int i = 0; i <= index; ++i)
    if ((!FilterActive() && !masterRange_) || i == index || Accepts(i)) ++recNo;
  return recNo;
}

void TMemDataSet::SetRecNoValue(int value) {
  CheckBrowseMode();
  // A value below 1, equal to the current RecNo, or beyond the visible rows changes nothing.
  if (UnknownRecordCount || value == GetRecNo() || value < 1) return;
  int seen = 0;
  // The walk counts visible rows only. For value 2 with row 1 hidden, it lands on index 2.
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (!Accepts(i)) continue;
    if (++seen == value) {
      DoBeforeScroll();
      cursor_ = i;
      Resync(rmCenter);
      DoAfterScroll();
      return;
    }
  }
}

int TMemDataSet::GetRecordCount() {
  CheckActive();
  if (UnknownRecordCount) return -1;
  // With no filter and no master range the count is immediate; otherwise each row is tested
  // through Accepts.
  if (!FilterActive() && !masterRange_) return static_cast<int>(rows_.size());
  int count = 0;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    if (Accepts(i)) ++count;
  return count;
}

// --- Editing -----------------------------------------------------------------

void TMemDataSet::InternalEdit() {
  // The whole active buffer is copied, so old-value reads during the edit see the record as it
  // was.
  std::memcpy(oldBuffer_.data(), ActiveBuffer(), static_cast<std::size_t>(BufferSize()));
}

void TMemDataSet::InternalInsert() {
  // A new record has no old values.
  std::fill(oldBuffer_.begin(), oldBuffer_.end(), 0);
}

void TMemDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer buffer = ActiveBuffer();
  // Only the record part is stored; calculated values and information are rebuilt on each read.
  std::vector<std::uint8_t> data(buffer, buffer + recordSize_);
  if (State() == TDataSetState::dsEdit) {
    // An edited row is found by its id and keeps it, so bookmarks to it stay valid.
    int index = IndexOfId(RowIdOf(buffer));
    if (index < 0) DatabaseError("Record not found");
    rows_[index].data = std::move(data);
    cursor_ = index;
    return;
  }
  // A new record goes before the record it was inserted at, or at the end
  // when it was appended.
  int at = static_cast<int>(rows_.size());
  // This uses the id the inserted buffer carries; if no row has that id, the record is appended.
  if (GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) {
    int index = IndexOfId(RowIdOf(buffer));
    if (index >= 0) at = index;
  } else if (GetBookmarkFlag(buffer) == TBookmarkFlag::bfBOF) {
    at = 0;
  }
  // Each new row takes a fresh id from the counter, which never goes back.
  rows_.insert(rows_.begin() + at, TRow{nextRowId_++, std::move(data)});
  cursor_ = at;
}

void TMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  std::vector<std::uint8_t> data(buffer, buffer + recordSize_);
  // The row goes at cursor_ unless append is set or cursor_ is outside 0 to rows_.size(). A
  // cursor_ equal to rows_.size() therefore appends too.
  int at = append || cursor_ < 0 || cursor_ > static_cast<int>(rows_.size()) ? static_cast<int>(rows_.size()) : cursor_;
  rows_.insert(rows_.begin() + at, TRow{nextRowId_++, std::move(data)});
  cursor_ = at;
}

void TMemDataSet::InternalDelete() {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size())) DatabaseError("Record not found");
  // After the erase, cursor_ names the following row, or rows_.size() when the last row went.
  rows_.erase(rows_.begin() + cursor_);
}

// --- Field values ------------------------------------------------------------

TRecordBuffer TMemDataSet::GetActiveRecBuf() {
  // dsOldValue reads oldBuffer_. dsCurValue reads a fresh copy of the stored row in scratch_,
  // which leaves out unposted edits. Every other state uses the base buffer.
  switch (State()) {
    case TDataSetState::dsOldValue:
      return State() == TDataSetState::dsOldValue && !IsEmpty() ? oldBuffer_.data() : nullptr;
    case TDataSetState::dsCurValue: {
      if (IsEmpty()) return nullptr;
      int index = IndexOfId(RowIdOf(ActiveBuffer()));
      if (index < 0) return nullptr;
      FillBuffer(scratch_.data(), index);
      return scratch_.data();
    }
    default: return TDataSet::GetActiveRecBuf();
  }
}

std::uint8_t* TMemDataSet::FieldSlot(TRecordBuffer buffer, int fieldNo) const {
  // Field numbers run from 1 to the definition count; 0 or any number beyond gives null.
  if (fieldNo < 1 || fieldNo >= static_cast<int>(fieldOffsets_.size())) return nullptr;
  return buffer + fieldOffsets_[fieldNo];
}

// This returns false for no record, an unknown number, or a null byte of 0. A null buffer only
// asks whether a value exists. A BLOB copies its 8-byte number, not its value.
bool TMemDataSet::GetFieldData(int fieldNo, void* buffer) {
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) return false;
  std::uint8_t* slot = FieldSlot(record, fieldNo);
  if (slot == nullptr || slot[0] == 0) return false;
  if (buffer != nullptr)
    std::memcpy(buffer, slot + 1, static_cast<std::size_t>(SlotSize(fieldTypes_[fieldNo], fieldSizes_[fieldNo])));
  return true;
}

bool TMemDataSet::GetFieldData(TField* field, void* buffer) {
  if (field->FieldNo() > 0) {
    // For a BLOB only presence is reported, since its slot holds a key, not the value.
    if (field->IsBlob()) return GetFieldData(field->FieldNo(), nullptr);
    return GetFieldData(field->FieldNo(), buffer);
  }
  TRecordBuffer record = GetActiveRecBuf();
  // Negative field numbers are calculated fields, stored in the calculated area at the field's
  // Offset; number 0 has no storage.
  if (record == nullptr || field->FieldNo() == 0) return false;
  std::uint8_t* slot = record + recordSize_ + field->Offset();
  if (slot[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<std::size_t>(field->DataSize()));
  return true;
}

void TMemDataSet::SetFieldData(TField* field, const void* buffer) {
  TDataSetState state = State();
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
      state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter &&
      state != TDataSetState::dsNewValue && state != TDataSetState::dsInternalCalc)
    DatabaseError(SNotEditing);
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) DatabaseError(SNotEditing);
  std::uint8_t* slot;
  int size;
  if (field->FieldNo() > 0) {
    // In dsCalcFields only calculated fields may be written; ReadOnly is not enforced in dsFilter.
    if (state == TDataSetState::dsCalcFields) DatabaseError(SNotEditing);
    if (field->ReadOnly && state != TDataSetState::dsFilter)
      DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
    slot = FieldSlot(record, field->FieldNo());
    size = SlotSize(fieldTypes_[field->FieldNo()], fieldSizes_[field->FieldNo()]);
    if (slot == nullptr) DatabaseErrorFmt(SFieldNotFound, {field->FieldName()});
  } else {
    if (field->FieldNo() == 0) DatabaseErrorFmt(SFieldNotFound, {field->FieldName()});
    slot = record + recordSize_ + field->Offset();
    size = field->DataSize();
  }
  // Validation comes before the slot is touched, so a validator that throws leaves the stored
  // value unchanged.
  field->Validate(buffer);
  if (buffer == nullptr) {
    // A null value zeroes the null byte and the whole value.
    std::memset(slot, 0, static_cast<std::size_t>(size) + 1);
  } else {
    slot[0] = 1;
    std::memcpy(slot + 1, buffer, static_cast<std::size_t>(size));
  }
  // No change event is raised in the states that write temporary or calculation buffers.
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter &&
      state != TDataSetState::dsNewValue)
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  // Only stored BLOB fields have streams, which rules out calculated fields and fields that are
  // not BLOBs.
  if (field->FieldNo() < 1 || !field->IsBlob()) DatabaseErrorFmt(SFieldAccessError, {field->DisplayName(), "BLOB"});
  TRecordBuffer record = GetActiveRecBuf();
  std::uint8_t* slot = record == nullptr ? nullptr : FieldSlot(record, field->FieldNo());
  if (mode == TBlobStreamMode::bmRead) {
    auto stream = std::make_unique<TMemBlobStream>(this, field, nullptr);
    if (slot != nullptr && slot[0] != 0) {
      std::int64_t id;
      std::memcpy(&id, slot + 1, 8);
      auto it = blobs_.find(id);
      if (it != blobs_.end()) {
        // The base Write is called directly, because this stream's own Write throws when it has no
        // target.
        stream->TMemoryStream::Write(it->second.data(), static_cast<std::int64_t>(it->second.size()));
        stream->SetPosition(0);
      }
    }
    return stream;
  }
  TDataSetState state = State();
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert) DatabaseError(SNotEditing);
  if (field->ReadOnly) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
  // A new value each time: the old one stays for the old-value buffer and
  // for a cancel.
  std::int64_t id = nextBlobId_++;
  // The slot points at the new, empty entry at once, before anything is written.
  std::string& target = blobs_[id];
  slot[0] = 1;
  std::memcpy(slot + 1, &id, 8);
  auto stream = std::make_unique<TMemBlobStream>(this, field, &target);
  // Only dsEdit carries an old value forward; an inserted record's read-write stream starts empty.
  if (mode == TBlobStreamMode::bmReadWrite && oldBuffer_.size() > 0) {
    // Read-write starts from the value as it was.
    std::uint8_t* old = FieldSlot(oldBuffer_.data(), field->FieldNo());
    if (state == TDataSetState::dsEdit && old != nullptr && old[0] != 0) {
      std::int64_t oldId;
      std::memcpy(&oldId, old + 1, 8);
      auto it = blobs_.find(oldId);
      if (it != blobs_.end() && !it->second.empty()) {
        std::string copy = it->second;
        // Writing through the stream stores the copy in the new entry and marks the stream
        // modified.
        stream->Write(copy.data(), static_cast<std::int64_t>(copy.size()));
        stream->SetPosition(0);
      }
    }
  }
  return stream;
}

// --- Filters and searches ------------------------------------------------------

void TMemDataSet::SetFiltered(bool value) {
  // While open, any pending edit is settled first, and the dataset moves to the first row visible
  // under the new setting.
  if (Active()) {
    CheckBrowseMode();
    TDataSet::SetFiltered(value);
    First();
  } else {
    TDataSet::SetFiltered(value);
  }
}

void TMemDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active()) {
    CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(handler));
    // The dataset moves only when the filter is on, since otherwise the handler does not affect
    // what is shown.
    if (Filtered()) First();
  } else {
    TDataSet::SetOnFilterRecord(std::move(handler));
  }
}

// With restart set, cursor_ goes before the first or after the last row, so the search covers
// every row in that direction. Resync and the after-scroll event happen only when a row is found.
bool TMemDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  // FindFirst and the rest search through the filter even while it is
  // not applied to the records shown.
  bool wasFiltered = Filtered();
  // Calling the base setter turns the filter on without the override's First, so cursor_ stays
  // where the search starts.
  if (!wasFiltered) TDataSet::SetFiltered(true);
  bool found = false;
  try {
    if (restart) cursor_ = goForward ? -1 : static_cast<int>(rows_.size());
    found = GetRecord(TempBuffer(), goForward ? TGetMode::gmNext : TGetMode::gmPrior, false) ==
            TGetResult::grOK;
  } catch (...) {
    if (!wasFiltered) TDataSet::SetFiltered(false);
    throw;
  }
  if (!wasFiltered) TDataSet::SetFiltered(false);
  if (found) {
    Resync(rmExact | rmCenter);
    SetFound(true);
    DoAfterScroll();
  }
  return found;
}


// This finds the first visible row, in rows_ order, whose fields all match. A single field with a
// non-array value compares against that value; otherwise field i compares against values[i].
int TMemDataSet::FindKeyRow(const std::vector<TField*>& fields, const Variant& values,
                            TLocateOptions options) {
  auto valueFor = [&](std::size_t i) -> Variant {
    if (fields.size() == 1 && !values.IsArray()) return values;
    return values[static_cast<int>(i)];
  };
  TRecordBuffer savedFilter = filterBuffer_;
  int result = -1;
  TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  try {
    for (int i = 0; i < static_cast<int>(rows_.size()) && result < 0; ++i) {
      // Accepts sets its own temporary state and filter buffer, so the outer state is restored
      // around it. dsFilter is then re-entered so field values read scratch_.
      RestoreState(saved);
      bool visible = Accepts(i);
      SetTempState(TDataSetState::dsFilter);
      if (!visible) continue;
      FillBuffer(scratch_.data(), i);
      filterBuffer_ = scratch_.data();
      bool match = true;
      for (std::size_t k = 0; k < fields.size() && match; ++k)
        match = ValuesMatch(fields[k], fields[k]->Value(), valueFor(k), options);
      if (match) result = i;
    }
  } catch (...) {
    RestoreState(saved);
    filterBuffer_ = savedFilter;
    throw;
  }
  RestoreState(saved);
  filterBuffer_ = savedFilter;
  return result;
}

bool TMemDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  DoBeforeScroll();
  CursorPosChanged();
  int index = FindKeyRow(fields, keyValues, options);
  // A failed search returns false after DoBeforeScroll, with cursor_ unchanged and no after-scroll
  // event.
  if (index < 0) return false;
  cursor_ = index;
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

Variant TMemDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                            const std::string& resultFields) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  // Matching is exact and case-sensitive, and cursor_ never moves. With no match the result is a
  // null Variant.
  int index = FindKeyRow(fields, keyValues, 0);
  if (index < 0) return Variant();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(BufferSize()), 0);
  FillBuffer(buffer.data(), index);
  // The found row is copied into a private buffer, and its calculated fields are computed in
  // dsCalcFields before the result fields are read.
  TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  Variant result;
  try {
    CalculateFields(buffer.data());
    result = FieldValues(resultFields);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return result;
}

}  // namespace lumora
