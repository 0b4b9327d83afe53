/*
 * Keeps a dataset's base state: a ring of record buffers over a cursor, the editing states, and
 * the fan-out of events to data sources. The ring holds BufferCount records plus one spare buffer
 * that each fetch fills. recordCount_ counts filled buffers, activeRecord_ is the one shown, and
 * currentRecord_ is the one the cursor stands on, with -1 meaning unknown. Moves fetch through
 * GetRecord and rotate buffers with MoveBuffer, then send deDataSetScroll with how far records
 * shifted so each link can move its window. State changes reach links as deUpdateState through
 * SetState, and DisableControls holds events back until the matching EnableControls.
 */
#include "platform/data/dataset/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/data/abort.h"
#include "platform/data/app_exception.h"
#include "platform/data/database_error.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"
#include "platform/data/stream.h"

namespace lumora {

namespace {

// Upper bound of the ring size; SetBufferCount clamps link requests into 1 to this.
constexpr int kMaxBufferCount = 1024;

}  // namespace

// Each listed state has its name; any other value gives "Unknown".
const char* DataSetStateName(TDataSetState state) {
  switch (state) {
    case TDataSetState::dsInactive: return "Inactive";
    case TDataSetState::dsBrowse: return "Browse";
    case TDataSetState::dsEdit: return "Edit";
    case TDataSetState::dsInsert: return "Insert";
    case TDataSetState::dsSetKey: return "SetKey";
    case TDataSetState::dsCalcFields: return "CalcFields";
    case TDataSetState::dsFilter: return "Filter";
    case TDataSetState::dsNewValue: return "NewValue";
    case TDataSetState::dsOldValue: return "OldValue";
    case TDataSetState::dsCurValue: return "CurValue";
    case TDataSetState::dsBlockRead: return "BlockRead";
    case TDataSetState::dsInternalCalc: return "InternalCalc";
    case TDataSetState::dsOpening: return "Opening";
  }
  return "Unknown";
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), fields_(this), fieldDefs_(this) {}

TDataSet::~TDataSet() {
  // Destroying() is true from here on, which SetActive and TDataSource::RemoveLink check. state_
  // is set directly rather than through SetState, so no deUpdateState reaches sources. The field
  // list is copied and cleared before the fields are deleted, and each field loses its dataset
  // pointer first.
  BeginDestroy();
  // A descendant has closed already; this only tidies what the base holds.
  state_ = TDataSetState::dsInactive;
  FreeBuffers();
  // The fields in the list go with the dataset, persistent ones included.
  std::vector<TField*> fields = fields_.Items();
  fields_.Clear();
  for (TField* f : fields) {
    f->dataSet_ = nullptr;
    delete f;
  }
}

// --- Opening and closing -------------------------------------------------

void TDataSet::SetActive(bool value) {
  // While loading, the wanted state is only stored and Loaded applies it. Closing goes inactive
  // before CloseCursor, so links deactivate while the buffers still exist.
  if (Loading()) {
    streamedActive_ = value;
    return;
  }
  if (Active() == value) return;
  if (value) {
    DoBeforeOpen();
    try {
      OpenCursor(false);
    } catch (...) {
      // If InternalOpen did not finish, internalOpenComplete_ is false and OpenCursorComplete
      // closes the cursor again; in dsOpening nothing is completed here.
      if (state_ != TDataSetState::dsOpening) OpenCursorComplete();
      throw;
    }
    if (state_ != TDataSetState::dsOpening) OpenCursorComplete();
  } else {
    if (!Destroying()) DoBeforeClose();
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    if (!Destroying()) DoAfterClose();
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // The flag is cleared before opening, so a failed open does not leave it set.
  if (streamedActive_) {
    streamedActive_ = false;
    SetActive(true);
  }
}

void TDataSet::OpenCursor(bool infoQuery) {
  // An info query only reads the field definitions; in dsOpening no open is started.
  if (infoQuery)
    InternalInitFieldDefs();
  else if (state_ != TDataSetState::dsOpening)
    DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // internalOpenComplete_ turns true only after InternalOpen returns, which is how
  // OpenCursorComplete tells a finished open from a failed one. With no ring yet,
  // UpdateBufferCount only stores the links' count; at least one record buffer plus the spare is
  // then allocated and filled forward.
  internalOpenComplete_ = false;
  defaultFields_ = fields_.Count() == 0;
  InternalOpen();
  internalOpenComplete_ = true;
  UpdateBufferCount();
  AllocateBuffers(std::max(bufferCount_, 1));
  ClearBuffers();
  GetNextRecords();
  bof_ = true;
  // eof_ is true at once only for an empty result.
  eof_ = recordCount_ == 0;
}

void TDataSet::OpenCursorComplete() {
  // Browse state, AfterOpen and, with records, AfterScroll follow only a finished open; otherwise
  // the dataset goes back to inactive and closes the cursor.
  if (internalOpenComplete_) {
    SetState(TDataSetState::dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    SetState(TDataSetState::dsInactive);
    CloseCursor();
  }
}

void TDataSet::CloseCursor() {
  // calcBuffer_ can hold a ring buffer, since CalculateFields sets it, so it and filterBuffer_ are
  // reset once the ring is freed.
  blockReadSize_ = 0;
  internalOpenComplete_ = false;
  ClearBuffers();
  FreeBuffers();
  if (IsCursorOpen()) InternalClose();
  calcBuffer_ = nullptr;
  filterBuffer_ = nullptr;
}

void TDataSet::InitFieldDefs() {
  // An open cursor only rereads its definitions; otherwise it is opened for the query and closed
  // again whether or not that fails.
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  try {
    OpenCursor(true);
  } catch (...) {
    if (IsCursorOpen()) CloseCursor();
    throw;
  }
  if (IsCursorOpen()) CloseCursor();
}

// --- Buffers --------------------------------------------------------------

void TDataSet::AllocateBuffers(int count) {
  // Allocates count + 1 buffers: count for records and the last as the spare that fetches go into.
  // Example: count 3 gives 4 buffers.
  FreeBuffers();
  buffers_.reserve(count + 1);
  for (int i = 0; i <= count; ++i) buffers_.push_back(AllocRecordBuffer());
  bufferCount_ = count;
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& b : buffers_)
    if (b != nullptr) FreeRecordBuffer(b);
  buffers_.clear();
}

TRecordBuffer TDataSet::ActiveBuffer() const {
  // Null while no ring is allocated, as on a closed dataset.
  if (buffers_.empty()) return nullptr;
  return buffers_[activeRecord_];
}

void TDataSet::ClearBuffers() {
  // Only the counters reset; the buffers stay allocated. currentRecord_ -1 makes the next
  // SetCurrentRecord reposition the cursor whatever index it gets.
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  // The record just fetched into buffer 0 becomes the ring's only, active and current record.
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::MoveBuffer(int from, int to) {
  // Takes one pointer out and reinserts it, so the buffers between shift by one. Example:
  // MoveBuffer(0, 3) on A B C D gives B C D A.
  if (from == to) return;
  TRecordBuffer b = buffers_[from];
  buffers_.erase(buffers_.begin() + from);
  buffers_.insert(buffers_.begin() + to, b);
}

void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[index];
  // The bookmark flag chooses how the cursor reaches the record: its own position for a current or
  // inserted record, the first or last end for a BOF or EOF placeholder.
  switch (GetBookmarkFlag(buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted: InternalSetToRecord(buffer); break;
    case TBookmarkFlag::bfBOF: InternalFirst(); break;
    case TBookmarkFlag::bfEOF: InternalLast(); break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  // With an empty ring there is nothing to align the cursor to.
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = TGetMode::gmNext;
  // The cursor goes to the last filled buffer and the next record is fetched into the spare at
  // buffers_[recordCount_].
  if (recordCount_ > 0) {
    SetCurrentRecord(recordCount_ - 1);
    // A record being inserted is not in the cursor yet: the cursor stands
    // on the record it was inserted before, which is the next one.
    if (state_ == TDataSetState::dsInsert && currentRecord_ == activeRecord_ &&
        GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
      mode = TGetMode::gmCurrent;
  }
  bool ok = GetRecord(buffers_[recordCount_], mode, true) == TGetResult::grOK;
  if (!ok) {
    // A failed fetch may have moved the cursor, so its place is marked unknown.
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else if (recordCount_ < bufferCount_) {
    ++recordCount_;
  } else {
    // Example with BufferCount 3, ring A B C and fetched spare N: the oldest buffer A rotates into
    // the spare place, giving B C N A, and activeRecord_ drops by one so it still names the same
    // record.
    MoveBuffer(0, recordCount_);
    --activeRecord_;
  }
  currentRecord_ = recordCount_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  // The cursor goes to the first filled buffer before the fetch.
  if (recordCount_ > 0) SetCurrentRecord(0);
  bool ok = GetRecord(buffers_[recordCount_], TGetMode::gmPrior, true) == TGetResult::grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    // The fetched spare moves to the front. Example with BufferCount 3: A B C N becomes N A B C; a
    // full ring keeps recordCount_ at 3, leaving C in the spare place.
    MoveBuffer(recordCount_, 0);
    if (recordCount_ < bufferCount_)
      ++recordCount_;
    // The buffer that fell off the end is the spare now.
    ++activeRecord_;
  }
  currentRecord_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  // Fetches until the ring is full or the cursor runs out; SetBufferCount uses the backward count
  // to shift link windows.
  int n = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
  return n;
}

void TDataSet::UpdateBufferCount() {
  // With an allocated ring on an open cursor the ring is resized; otherwise only the count is
  // stored for the next allocation.
  if (IsCursorOpen() && !buffers_.empty())
    SetBufferCount(LinksBufferCount());
  else
    bufferCount_ = LinksBufferCount();
}

void TDataSet::SetBufferCount(int value) {
  // Shrinking example: BufferCount 5, active at 4, new value 3: drop is 2, the two front buffers
  // rotate to the back, the active record becomes 2, recordCount_ becomes 3, the two back buffers
  // are freed and link windows shift by -2.
  value = std::clamp(value, 1, kMaxBufferCount);
  if (value == bufferCount_) return;
  if (buffers_.empty()) {
    bufferCount_ = value;
    return;
  }
  if (value < bufferCount_) {
    // Keep the active record inside the smaller ring: records before it
    // go first, then those after it.
    int drop = std::max(0, activeRecord_ - (value - 1));
    for (int i = 0; i < drop; ++i) MoveBuffer(0, static_cast<int>(buffers_.size()) - 1);
    activeRecord_ -= drop;
    recordCount_ = std::max(0, recordCount_ - drop);
    if (currentRecord_ >= 0) currentRecord_ -= drop;
    if (recordCount_ > value) recordCount_ = value;
    // If the cursor's buffer has left the ring, its place becomes unknown.
    if (currentRecord_ < 0 || currentRecord_ >= recordCount_) CursorPosChanged();
    while (static_cast<int>(buffers_.size()) > value + 1) {
      FreeRecordBuffer(buffers_.back());
      buffers_.pop_back();
    }
    bufferCount_ = value;
    if (drop > 0) AdjustLinkWindows(-drop);
    return;
  }
  while (static_cast<int>(buffers_.size()) < value + 1) buffers_.push_back(AllocRecordBuffer());
  bufferCount_ = value;
  if (recordCount_ == 0) return;
  bool wasEof = eof_, wasBof = bof_;
  GetNextRecords();
  int prior = GetPriorRecords();
  eof_ = wasEof;
  bof_ = wasBof;
  if (prior > 0) AdjustLinkWindows(prior);
}

void TDataSet::Resync(TResyncMode mode) {
  // An exact resync needs the cursor's record to be refetched, else it raises. Otherwise the
  // current, then the next, then the prior record is tried; if none is found the ring is emptied
  // and the controls told.
  if (mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(buffers_[recordCount_], TGetMode::gmCurrent, true) != TGetResult::grOK)
      DatabaseError("Record not found");
  } else if (GetRecord(buffers_[recordCount_], TGetMode::gmCurrent, false) != TGetResult::grOK &&
             GetRecord(buffers_[recordCount_], TGetMode::gmNext, false) != TGetResult::grOK &&
             GetRecord(buffers_[recordCount_], TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange, 0);
    return;
  }
  // Taken before ActivateBuffers resets activeRecord_: (BufferCount - 1) / 2 records before the
  // active one when centring, else the place the active record had. Example: BufferCount 5 centred
  // gives 2.
  int count = (mode & rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  // The fetched record moves to the front as the only record; each GetPriorRecord then pushes it
  // one place on, so it stays active.
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  // Controls hear the dataset change even when a fetch throws.
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange, 0);
}

// --- Moving ---------------------------------------------------------------

void TDataSet::First() {
  // Pending edits are settled first; the ring is rebuilt from the start, so a full dataset change
  // is sent rather than a scroll.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  bof_ = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  // Filled backward from the end, with each prior fetch moving the active place on, so the active
  // record is the last record and sits at the end of the ring.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  eof_ = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Next() {
  // In block-read mode a step goes through BlockReadNext.
  if (blockReadSize_ > 0)
    BlockReadNext();
  else
    MoveBy(1);
}

void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int distance) {
  // Returns the records actually moved, negative backward. BeforeScroll always fires, but the
  // move, the scroll event and AfterScroll only happen when not already at the end being moved
  // towards. Example: a full ring of 3, active at 2, MoveBy(2) fetches twice and reports -2; if
  // the second fetch fails, eof_ is set, the result is 1 and the scroll -1.
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    // How far the records moved within the buffers: a fetch into a full
    // ring shifts every buffer by one place.
    int scrolled = 0;
    try {
      while (distance > 0) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          // Read before the fetch, which can change recordCount_; only a fetch into a full ring
          // rotates the buffers.
          bool full = recordCount_ >= bufferCount_;
          if (!GetNextRecord()) {
            eof_ = true;
            break;
          }
          if (full) --scrolled;
          ++activeRecord_;
        }
        --distance;
        ++result;
      }
      while (distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          if (!GetPriorRecord()) {
            bof_ = true;
            break;
          }
          // A record fetched in front shifts every buffer by one place.
          ++scrolled;
          // GetPriorRecord moved the active record along with the others;
          // the new first buffer is the one to show.
          activeRecord_ = 0;
        }
        ++distance;
        --result;
      }
    } catch (...) {
      // Links hear how far the buffers shifted even when a fetch throws, so their windows stay in
      // step.
      DataEvent(TDataEvent::deDataSetScroll, scrolled);
      throw;
    }
    DataEvent(TDataEvent::deDataSetScroll, scrolled);
    DoAfterScroll();
  }
  return result;
}

void TDataSet::Refresh() {
  // The cursor is put on the active record before InternalRefresh, so Resync(0) rebuilds the ring
  // around it at its old place.
  DoBeforeRefresh();
  CheckBrowseMode();
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  DoAfterRefresh();
}

// --- Editing --------------------------------------------------------------

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen);
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly);
}

void TDataSet::CheckRequiredFields() {
  // Only required, writable, null data fields count; the first such field gets the focus before
  // the error.
  for (TField* f : fields_.Items())
    if (f->Required && !f->ReadOnly && f->FieldKind() == TFieldKind::fkData && f->IsNull()) {
      f->FocusControl();
      DatabaseErrorFmt(SFieldRequired, {f->DisplayName()});
    }
}

void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& errorEvent) {
  // Reruns operation until it succeeds, realigning the cursor before each try. After a database
  // error the handler may set the action: daFail, also the default without a handler, rethrows,
  // daAbort calls Abort, and any other action tries again.
  for (;;) {
    try {
      UpdateCursorPos();
      operation();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = TDataAction::daFail;
      if (errorEvent) errorEvent(this, e, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) Abort();
    }
  }
}

void TDataSet::Edit() {
  // Editing an empty dataset becomes an insert. Calculated fields are refreshed before the state
  // change, and the record change that follows makes controls reread the record.
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  if (recordCount_ == 0) {
    CheckActive();
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  // bfInserted marks a record that is not in the cursor yet.
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::BeginInsertAppend() {
  // BeforeScroll fires too, because the new record becomes the active one.
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // OnNewRecord may set default values; modified_ is reset after it, so only later changes count.
  // If it throws, the dataset returns to browse and rebuilds its ring.
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync(0);
    throw;
  }
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Read before the buffers move, while the active buffer still holds the record the new one goes
  // before.
  TBookmark current = GetBookmark();
  // The new record takes the active place; the spare buffer moves there
  // and a full ring lets its last record go.
  MoveBuffer(recordCount_, activeRecord_);
  // Example with BufferCount 3, ring A B C, spare S and B active: the move gives A S B C, S is the
  // new record, recordCount_ stays 3 and C sits in the spare place. An empty ring gets a BOF
  // placeholder flag instead of a bookmark.
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (recordCount_ == 0)
    SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
  else
    SetBookmarkData(buffer, current);
  if (recordCount_ < bufferCount_) ++recordCount_;
  // The cursor's record moved one buffer on, or out of the ring.
  if (currentRecord_ >= activeRecord_) ++currentRecord_;
  // A cursor that stood on C in that example moves to index 3, outside the ring, so its place
  // becomes unknown.
  if (currentRecord_ >= recordCount_) CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  // The ring is rebuilt: the new record, flagged EOF, goes into buffer 0, and the records before
  // it are fetched backward, each pushing it one place on, so it ends last and active.
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Post() {
  // Controls write their values first; UpdateRecord raises unless the dataset is editing,
  // inserting or taking key values, and only edit and insert go on to post. Links then settle
  // their own pending edits before BeforePost, and the ring is rebuilt in browse state.
  UpdateRecord();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  DoBeforePost();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  DoAfterPost();
}

void TDataSet::Cancel() {
  // No UpdateRecord runs, so values still held by controls are dropped.
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  DoBeforeCancel();
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // An insert or key entry is cancelled rather than deleted.
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(SDataSetEmpty);
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
  // Links are asked first; then an unmodified edit or insert is cancelled and a modified one
  // posted.
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      UpdateRecord();
      if (modified_)
        Post();
      else
        Cancel();
      break;
    case TDataSetState::dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert &&
      state_ != TDataSetState::dsSetKey)
    DatabaseError(SNotEditing);
  // Makes each active link run UpdateData while its RecordChanged is held back.
  DataEvent(TDataEvent::deUpdateRecord, 0);
}

void TDataSet::ClearFields() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert &&
      state_ != TDataSetState::dsSetKey)
    DatabaseError(SNotEditing);
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  // Only writable data fields are cleared, and one record change follows instead of one per field.
  for (TField* f : fields_.Items())
    if (f->FieldKind() == TFieldKind::fkData && !f->ReadOnly) f->Clear();
  DataEvent(TDataEvent::deRecordChange, 0);
}

// --- Bookmarks ------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
  // Only a record flagged bfCurrent has a bookmark; inserted records and BOF or EOF placeholders
  // do not.
  return (state_ == TDataSetState::dsBrowse || state_ == TDataSetState::dsEdit ||
          state_ == TDataSetState::dsInsert) &&
         !IsEmpty() && GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  TBookmark b;
  // The bookmark stays empty when none is available.
  if (BookmarkAvailable()) GetBookmarkData(ActiveBuffer(), b);
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  // An empty bookmark is ignored; otherwise the ring is rebuilt centred on the record, which must
  // be found.
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks sort after non-empty ones.
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  return 0;
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

// --- Searching ------------------------------------------------------------

bool TDataSet::Locate(const std::string&, const Variant&, TLocateOptions) { return false; }

Variant TDataSet::Lookup(const std::string&, const Variant&, const std::string&) { return Variant(); }

// --- Fields ---------------------------------------------------------------

std::vector<TField*> TDataSet::GetFieldList(const std::string& fieldNames) const {
  std::vector<TField*> list;
  // Names keep their order; each is resolved through FieldByName.
  for (const std::string& name : SplitFieldNames(fieldNames)) list.push_back(FieldByName(name));
  return list;
}

Variant TDataSet::FieldValues(const std::string& fieldNames) const {
  std::vector<TField*> list = GetFieldList(fieldNames);
  // One field gives its value directly; any other count gives an array in list order.
  if (list.size() == 1) return list[0]->Value();
  std::vector<Variant> values;
  for (TField* f : list) values.push_back(f->Value());
  return Variant(std::move(values));
}

void TDataSet::SetFieldValues(const std::string& fieldNames, const Variant& values) {
  std::vector<TField*> list = GetFieldList(fieldNames);
  // A single field takes a non-array value directly; otherwise value i goes to field i.
  if (list.size() == 1 && !values.IsArray()) {
    list[0]->SetValue(values);
    return;
  }
  for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetValue(values[static_cast<int>(i)]);
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& def = fieldDefs_[i];
    // Definitions that already have a field of that name are skipped, as are types
    // CreateFieldOfType does not produce.
    if (fields_.FindField(def.Name) != nullptr) continue;
    TField* f = CreateFieldOfType(def.DataType, this);
    if (f == nullptr) continue;
    try {
      f->SetFieldName(def.Name);
      // The definition's size is copied only for string, byte, BCD and blob fields.
      if (IsStringType(def.DataType) || def.DataType == TFieldType::ftBytes ||
          def.DataType == TFieldType::ftVarBytes || def.DataType == TFieldType::ftBCD || f->IsBlob())
        f->size_ = def.Size;
      f->Required = def.Required;
      if (def.InternalCalcField) f->fieldKind_ = TFieldKind::fkInternalCalc;
      f->SetDataSet(this);
    } catch (...) {
      // A field that fails during setup is deleted before the error goes on.
      delete f;
      throw;
    }
  }
}

void TDataSet::DestroyFields() {
  std::vector<TField*> fields = fields_.Items();
  // Only fields owned by this dataset are destroyed; the list is copied because Remove changes it.
  for (TField* f : fields)
    if (f->Owner() == this) {
      fields_.Remove(f);
      f->dataSet_ = nullptr;
      delete f;
    }
}

namespace {

bool TypesFit(TFieldType field, TFieldType def) {
  // Equal types, two string types or two blob types fit; an integer field also fits an
  // autoincrement definition, but not the reverse.
  if (field == def) return true;
  if (IsStringType(field) && IsStringType(def)) return true;
  if (IsBlobType(field) && IsBlobType(def)) return true;
  return field == TFieldType::ftInteger && def == TFieldType::ftAutoInc;
}

}  // namespace

void TDataSet::BindFields(bool binding) {
  // Unbinding zeroes number and offset. Calculated and lookup fields get number -1 and DataSize +
  // 1 bytes of the calculated area: two such fields of sizes 4 and 8 get offsets 0 and 5 and a
  // total of 14. Other fields must match a definition by name and type, else binding raises.
  calcFieldsSize_ = 0;
  internalCalcFields_ = false;
  for (TField* f : fields_.Items()) {
    if (!binding) {
      f->fieldNo_ = 0;
      f->offset_ = 0;
      continue;
    }
    if (f->FieldKind() == TFieldKind::fkCalculated || f->FieldKind() == TFieldKind::fkLookup) {
      f->fieldNo_ = -1;
      f->offset_ = calcFieldsSize_;
      calcFieldsSize_ += f->DataSize() + 1;
      continue;
    }
    int i = fieldDefs_.IndexOf(f->FieldName());
    if (i < 0) DatabaseErrorFmt(SFieldNotFound, {f->FieldName()});
    const TFieldDef& def = fieldDefs_[i];
    if (!TypesFit(f->DataType(), def.DataType))
      DatabaseErrorFmt(SFieldTypeMismatch,
                       {f->FieldName(), FieldTypeName(f->DataType()), FieldTypeName(def.DataType)});
    f->fieldNo_ = def.FieldNo;
    if (def.InternalCalcField) internalCalcFields_ = true;
  }
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  // Nothing to do without calculated fields. The temporary dsCalcFields state is one in which
  // GetActiveRecBuf returns calcBuffer_, and the old state returns on both paths.
  if (calcFieldsSize_ == 0 && !internalCalcFields_) return;
  TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  try {
    CalculateFields(buffer);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  calcBuffer_ = buffer;
  // In dsInternalCalc the buffer is neither cleared nor given lookup values; only OnCalcFields
  // runs.
  if (state_ != TDataSetState::dsInternalCalc) {
    ClearCalcFields(buffer);
    for (TField* f : fields_.Items())
      if (f->FieldKind() == TFieldKind::fkLookup) CalcLookupValue(f);
  }
  DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* field) {
  TDataSet* lookup = field->LookupDataSet();
  // A missing or closed lookup dataset, or any empty name list, leaves the field untouched; the
  // keys come from this dataset's KeyFields.
  if (lookup == nullptr || !lookup->Active() || field->KeyFields.empty() ||
      field->LookupKeyFields.empty() || field->LookupResultField.empty())
    return;
  Variant keys = FieldValues(field->KeyFields);
  field->SetValue(lookup->Lookup(field->LookupKeyFields, keys, field->LookupResultField));
}

void TDataSet::UpdateCalcFields() {
  // Runs on each field change; skipped while taking key values or with AutoCalcFields off.
  if (state_ == TDataSetState::dsSetKey || !AutoCalcFields) return;
  if (calcFieldsSize_ != 0 || internalCalcFields_) GetCalcFields(ActiveBuffer());
}

TRecordBuffer TDataSet::GetActiveRecBuf() {
  // Chooses which buffer holds field data in the current state: none for an empty browse, the
  // active buffer while editing, the calculation or filter buffer in those temporary states.
  switch (state_) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsBlockRead: return IsEmpty() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue: return ActiveBuffer();
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc: return calcBuffer_;
    case TDataSetState::dsFilter: return filterBuffer_;
    default: return nullptr;
  }
}

bool TDataSet::GetFieldData(TField*, void*) { return false; }

bool TDataSet::GetFieldData(int, void*) { return false; }

void TDataSet::SetFieldData(TField*, const void*) {}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
  // Only data and internal calculated fields have per-state values; others give an empty Variant.
  // The temporary state, such as dsOldValue, makes Value read that version and is restored on both
  // paths.
  if (field->FieldKind() != TFieldKind::fkData && field->FieldKind() != TFieldKind::fkInternalCalc)
    return Variant();
  TDataSetState saved = SetTempState(state);
  Variant v;
  try {
    v = field->Value();
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return v;
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
  TDataSetState saved = SetTempState(state);
  try {
    field->SetValue(value);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

int TDataSet::Translate(const char* src, char* dest, bool) {
  // Copies including the terminator unless both pointers are equal; memmove allows overlap. The
  // result is the length without the terminator.
  std::size_t n = std::strlen(src);
  if (dest != src) std::memmove(dest, src, n + 1);
  return static_cast<int>(n);
}

// --- States and events ----------------------------------------------------

void TDataSet::SetState(TDataSetState value) {
  // Each real change clears modified_ before sources are told.
  if (state_ == value) return;
  state_ = value;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value) {
  // Temporary states are not announced to sources; each caller passes the result to RestoreState.
  TDataSetState old = state_;
  state_ = value;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) { state_ = value; }

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
  switch (event) {
    case TDataEvent::deFieldChange: {
      // Only data and internal calculated fields mark the record modified; calculated fields are
      // recomputed and the field's Change runs before any source hears the event.
      auto* field = reinterpret_cast<TField*>(info);
      if (field->FieldKind() == TFieldKind::fkData || field->FieldKind() == TFieldKind::fkInternalCalc)
        modified_ = true;
      UpdateCalcFields();
      field->Change();
      break;
    }
    case TDataEvent::deFieldListChange: break;
    // A property change marks the field definitions as not updated.
    case TDataEvent::dePropertyChange: fieldDefs_.SetUpdated(false); break;
    default: break;
  }
  NotifyDataSources(event, info);
}

void TDataSet::NotifyDataSources(TDataEvent event, std::intptr_t info) {
  // Events are dropped while controls are disabled, and in block-read mode for all but state
  // events. A layout change, a field-list change or a close sets the event EnableControls will
  // send to deLayoutChange.
  if (disableCount_ != 0 || (state_ == TDataSetState::dsBlockRead && event != TDataEvent::deUpdateState)) {
    if (event == TDataEvent::deLayoutChange || event == TDataEvent::deFieldListChange ||
        (event == TDataEvent::deUpdateState && state_ == TDataSetState::dsInactive))
      enableEvent_ = TDataEvent::deLayoutChange;
    return;
  }
  // A source may leave the list while an earlier one is told.
  std::vector<TDataSource*> sources = dataSources_;
  for (TDataSource* source : sources)
    if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end())
      source->DataEvent(event, info);
}

void TDataSet::DisableControls() {
  // Calls nest; the first remembers the state and sets the event to send later to a dataset
  // change.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = TDataEvent::deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  // Unbalanced calls are ignored and only the last one sends anything: a state event if the state
  // differs from when controls were disabled, then the saved event if the dataset was open both
  // then and now.
  if (disableCount_ == 0) return;
  if (--disableCount_ != 0) return;
  if (state_ != disableState_) NotifyDataSources(TDataEvent::deUpdateState, 0);
  if (state_ != TDataSetState::dsInactive && disableState_ != TDataSetState::dsInactive)
    NotifyDataSources(enableEvent_, 0);
}

int TDataSet::LinksBufferCount() const {
  // At least 1, otherwise the largest BufferCount among the links of all sources.
  int n = 1;
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->links_) n = std::max(n, link->BufferCount());
  return n;
}

void TDataSet::AdjustLinkWindows(int delta) {
  // Shifts active links' window starts by delta, never below 0; SetBufferCount calls it after
  // moving records within the ring.
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->links_)
      if (link->Active()) link->firstRecord_ = std::max(0, link->firstRecord_ + delta);
}

void TDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
}

bool TDataSet::IsLinkedTo(TDataSource* source) const {
  // Walks from source to its dataset, then to that dataset's own source, until it reaches this
  // dataset; the guard stops after 1000 steps with false.
  int guard = 0;
  while (source != nullptr && guard++ < 1000) {
    TDataSet* dataSet = source->DataSet();
    if (dataSet == nullptr) return false;
    if (dataSet == this) return true;
    source = dataSet->GetDataSource();
  }
  return false;
}

void TDataSet::SetActiveRecordIndex(int index) {
  // Indexes outside the filled records are ignored; an empty ring still accepts 0.
  if (index >= 0 && index < std::max(recordCount_, 1)) activeRecord_ = index;
}

// Passes on the exception currently being handled, which std::current_exception yields only inside
// a handler.
void TDataSet::InternalHandleException() { HandleApplicationException(std::current_exception()); }

// --- Filters and block reads ----------------------------------------------

void TDataSet::SetFiltered(bool value) { filtered_ = value; }
void TDataSet::SetFilterText(const std::string& text) { filterText_ = text; }
void TDataSet::SetFilterOptions(TFilterOptions options) { filterOptions_ = options; }
void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) { onFilterRecord_ = std::move(handler); }

void TDataSet::SetBlockReadSize(int size) {
  // A positive size needs an open dataset and enters block-read mode, in which only state events
  // reach sources; leaving it returns to browse.
  if (size > 0) {
    CheckActive();
    SetState(TDataSetState::dsBlockRead);
  } else if (state_ == TDataSetState::dsBlockRead) {
    blockReadSize_ = 0;
    SetState(TDataSetState::dsBrowse);
    // The controls missed the moves made meanwhile.
    DataEvent(TDataEvent::deDataSetChange, 0);
  }
  blockReadSize_ = std::max(size, 0);
}

// Goes through MoveBy, whose scroll events are dropped while in block-read mode.
void TDataSet::BlockReadNext() { MoveBy(1); }

// --- Event callers ----------------------------------------------------------

void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
// Each caller invokes its handler only when one is set.
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(this); }
void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
void TDataSet::DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
void TDataSet::DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
void TDataSet::DoBeforeRefresh() { if (BeforeRefresh) BeforeRefresh(this); }
void TDataSet::DoAfterRefresh() { if (AfterRefresh) AfterRefresh(this); }
void TDataSet::DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }

}  // namespace lumora
