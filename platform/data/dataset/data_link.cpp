/*
 * Relays a dataset's events through data sources to data links, and keeps each link's window over
 * the dataset's record buffers. A source sits in its dataset's dataSources_ list and a link in its
 * source's links_. Each change to either list asks the dataset to recount its buffers from the
 * largest link. State travels as deUpdateState: the dataset tells its sources, each source
 * recomputes its own state and tells its links, and the links set Active and Editing. Other events
 * pass only through active sources and links, and a link queues any event that arrives while it is
 * already dispatching.
 */
#include "platform/data/dataset/data_link.h"

#include <algorithm>

#include "platform/data/dataset/dataset.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"

namespace lumora {

namespace {

// A link counts as editing in these three states; browse, inactive and the temporary calculation
// states leave Editing false.
bool IsEditState(TDataSetState s) {
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
}

}  // namespace

// --- TDataSource --------------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

// BeginDestroy comes first so that SetState, reached through the links and SetDataSet, skips the
// OnStateChange and OnDataChange handlers. The list is copied because each SetDataSource(nullptr)
// calls RemoveLink, which erases from links_ during the loop.
TDataSource::~TDataSource() {
  BeginDestroy();
  // The links stay with their owners; they only lose their source.
  std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) link->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

// The circular check runs before anything changes, so a rejected dataset leaves the source as it
// was. The old dataset recounts after this source has left its list. The new one recounts only
// after UpdateState has activated the links, so each count sees the links as they now stand.
void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet != nullptr && IsLinkedTo(dataSet)) DatabaseError(SCircularDataLink);
  if (dataSet_ != nullptr) {
    auto& list = dataSet_->dataSources_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    RemoveFreeNotification(dataSet_);
  }
  TDataSet* old = dataSet_;
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) {
    dataSet_->dataSources_.push_back(this);
    FreeNotification(dataSet_);
  }
  // The links' windows and the datasets' buffer counts follow.
  if (old != nullptr && !old->Destroying()) old->UpdateBufferCount();
  UpdateState();
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

// A disabled source reports inactive even on an open dataset, which deactivates every link it has.
void TDataSource::UpdateState() {
  SetState(enabled_ && dataSet_ != nullptr ? dataSet_->State() : TDataSetState::dsInactive);
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The dataset is going away, so the source drops it directly, with no RemoveFreeNotification or
  // buffer recount on it, and then goes inactive.
  if (Operation == TOperation::opRemove && AComponent == dataSet_) {
    auto& list = dataSet_->dataSources_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    dataSet_ = nullptr;
    UpdateState();
  }
}

void TDataSource::Edit() {
  // Only a browsing dataset is asked to edit; in any other state, or with AutoEdit off, nothing
  // happens.
  if (AutoEdit && dataSet_ != nullptr && state_ == TDataSetState::dsBrowse) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
  // Walk from the dataset up through its masters' sources.
  int guard = 0;
  // Example: if the offered dataset D has this very source as its own data source, D is a detail
  // of this source and the link would be circular. The guard stops the walk after 1000 steps and
  // answers false.
  while (dataSet != nullptr && guard++ < 1000) {
    TDataSource* source = dataSet->GetDataSource();
    if (source == nullptr) return false;
    if (source == this) return true;
    dataSet = source->DataSet();
  }
  return false;
}

void TDataSource::AddLink(TDataLink* link) {
  // A new link may ask for more buffers than any before it, so the dataset recounts; RemoveLink
  // skips the recount while the dataset is being destroyed.
  links_.push_back(link);
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  if (dataSet_ != nullptr && !dataSet_->Destroying()) dataSet_->UpdateBufferCount();
}

void TDataSource::SetState(TDataSetState value) {
  if (state_ == value) return;
  TDataSetState prior = state_;
  state_ = value;
  // Links always hear the new state, even during destruction, when the handlers are skipped.
  // Leaving the inactive state also raises OnDataChange with no field, so a handler sees freshly
  // opened data once.
  NotifyLinks(TDataEvent::deUpdateState, 0);
  if (Destroying()) return;
  if (OnStateChange) OnStateChange(this);
  if (prior == TDataSetState::dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info) {
  // Links of one record first, then those of several (grids), so that an
  // editor has written its value before a grid repaints. A link removed by
  // an earlier one's notification is skipped.
  std::vector<TDataLink*> links = links_;
  // Links are visited newest first. A link added during the loop is not in the copy and misses
  // this event. Pass 0 takes links with a BufferCount of 1, pass 1 those with more.
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
      TDataLink* link = *it;
      if ((link->BufferCount() > 1) != (pass == 1)) continue;
      if (std::find(links_.begin(), links_.end(), link) == links_.end()) continue;
      link->DataEvent(event, info);
    }
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
  // A state event only recomputes this source's state, and SetState passes it on. Other events are
  // dropped while the source is inactive; otherwise they reach the links before the source's own
  // handlers, with info carrying the changed field for field and record changes.
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == TDataSetState::dsInactive) return;
  NotifyLinks(event, info);
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

// --- TDataLink ----------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  // Unregisters, so the source keeps no pointer to a freed link.
  if (dataSource_ != nullptr) dataSource_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_ != nullptr) dataSource_->RemoveLink(this);
  dataSource_ = source;
  // UpdateState adopts the new source's state, which can call ActiveChanged and EditingChanged.
  if (dataSource_ != nullptr) dataSource_->AddLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetBufferCount(int value) {
  // Values below 1 become 1. Example: going from 1 to 10 on an active link over a 4-buffer ring
  // with the active record at 3, the first UpdateRange keeps the start at 0. The dataset then
  // resizes, possibly shifting windows through AdjustLinkWindows, and the second UpdateRange
  // clamps the start against the new ring.
  value = std::max(value, 1);
  if (value == bufferCount_) return;
  bufferCount_ = value;
  if (active_) {
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  } else if (DataSet() != nullptr) {
    DataSet()->UpdateBufferCount();
  }
}

int TDataLink::ActiveRecord() const {
  if (!active_) return 0;
  // The dataset's active index minus the window start: active 5 with FirstRecord 3 gives 2.
  return DataSet()->ActiveRecord() - firstRecord_;
}

void TDataLink::SetActiveRecord(int value) {
  // Turns a window place back into a ring index; the dataset ignores indexes outside its filled
  // records.
  if (active_) DataSet()->SetActiveRecordIndex(value + firstRecord_);
}

int TDataLink::RecordCount() const {
  if (!active_) return 0;
  // Example: 8 buffered records, FirstRecord 3 and BufferCount 4 give 5, clamped to 4.
  int n = DataSet()->BufferedRecordCount() - firstRecord_;
  return std::clamp(n, 0, bufferCount_);
}

bool TDataLink::Edit() {
  // The dataset's new state normally reaches this link through deUpdateState before Edit returns,
  // unless the event is held back by disabled controls or queued because this link is already
  // dispatching.
  if (!ReadOnly && dataSource_ != nullptr) dataSource_->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    // updating_ is cleared on both paths, so a failing UpdateData leaves later RecordChanged calls
    // unsuppressed.
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  int active = ds->ActiveRecord();
  // The start must keep the active record in the window without running past the ring: it lies
  // from active - BufferCount + 1 up to the smaller of active and the ring's BufferCount minus
  // this link's. Example: active 6, BufferCount 3, ring 10: range 4 to 6, so a start of 0 becomes
  // 4. An empty range yields its lower end.
  int min = std::max(active - bufferCount_ + 1, 0);
  int max = std::max(ds->BufferCount() - bufferCount_, 0);
  max = std::min(max, active);
  firstRecord_ = std::clamp(firstRecord_, min, std::max(min, max));
}

void TDataLink::UpdateState() {
  TDataSetState state = dataSource_ != nullptr ? dataSource_->State() : TDataSetState::dsInactive;
  // Active is settled before Editing, so ActiveChanged runs before EditingChanged.
  SetActive(state != TDataSetState::dsInactive);
  SetEditing(IsEditState(state));
}

void TDataLink::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  // The window is computed before ActiveChanged, so an override already sees a valid ActiveRecord.
  if (value)
    UpdateRange();
  else
    firstRecord_ = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (editing_ == value) return;
  editing_ = value;
  EditingChanged();
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
  // Queued events run afterwards in arrival order, including any queued while the queue drains. On
  // an exception the rest of the queue is dropped and busy_ cleared, so the next event dispatches
  // normally.
  if (busy_) {
    pending_.emplace_back(event, info);
    return;
  }
  busy_ = true;
  try {
    Dispatch(event, info);
    while (!pending_.empty()) {
      auto [e, i] = pending_.front();
      pending_.pop_front();
      Dispatch(e, i);
    }
  } catch (...) {
    busy_ = false;
    pending_.clear();
    throw;
  }
  busy_ = false;
}

void TDataLink::Dispatch(TDataEvent event, std::intptr_t info) {
  // State events pass even while inactive, since they are how the link becomes active.
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
    case TDataEvent::deFieldListChange: {
      int count = 0;
      // While the dataset takes key values the window stays put and the distance reported is 0.
      if (dataSource_->State() != TDataSetState::dsSetKey) {
        // The window follows its records by the distance the buffers
        // moved, then moves as little as keeps the active record inside.
        int active = DataSet()->ActiveRecord();
        // Example: FirstRecord 2, BufferCount 3, a scroll of -1 from a fetch into a full ring:
        // first 1, last 3; active 4 gives count 1, so the start becomes 2 and DataSetScrolled(1)
        // is called.
        int first = firstRecord_ + (event == TDataEvent::deDataSetScroll ? static_cast<int>(info) : 0);
        int last = first + bufferCount_ - 1;
        if (active > last)
          count = active - last;
        else if (active < first)
          count = active - first;
        firstRecord_ = std::max(first + count, 0);
      }
      if (event == TDataEvent::deDataSetChange)
        DataSetChanged();
      else if (event == TDataEvent::deDataSetScroll)
        DataSetScrolled(count);
      else
        LayoutChanged();
      break;
    }
    case TDataEvent::deUpdateRecord: UpdateRecord(); break;
    case TDataEvent::deCheckBrowseMode: CheckBrowseMode(); break;
    case TDataEvent::deFocusControl: FocusControl(reinterpret_cast<TField*>(info)); break;
    default: break;
  }
}

// --- TMasterDataLink ----------------------------------------------------------

void TMasterDataLink::SetFieldNames(const std::string& names) {
  // New names are resolved at once through ActiveChanged, which also tells the detail.
  if (names == fieldNames_) return;
  fieldNames_ = names;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    try {
      // DataSet() is the master's dataset here; a throwing lookup leaves fields_ empty before the
      // error goes on.
      fields_ = DataSet()->GetFieldList(fieldNames_);
    } catch (...) {
      fields_.clear();
      throw;
    }
  }
  // dataSet_ is the detail, and a closed or dying detail is not told. An active master with
  // resolved fields reports a change with no field; otherwise the link disables.
  if (dataSet_->Active() && !dataSet_->Destroying()) {
    if (Active() && !fields_.empty())
      DoMasterChange(nullptr);
    else
      DoMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  // The master's request to leave edit mode is passed on to an open detail.
  if (dataSet_->Active()) dataSet_->CheckBrowseMode();
}

// A layout change can replace the master's field objects, so they are resolved again.
void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* field) {
  // Ignored while the master takes key values, the detail is closed or no link fields resolved. A
  // null field, which a master scroll produces through the base DataSetChanged, or one of the link
  // fields reaches OnMasterChange; any other field is ignored.
  if (DataSource()->State() == TDataSetState::dsSetKey || !dataSet_->Active() || fields_.empty()) return;
  if (field == nullptr || std::find(fields_.begin(), fields_.end(), field) != fields_.end())
    DoMasterChange(field);
}

void TMasterDataLink::DoMasterChange(TField* field) {
  if (OnMasterChange) OnMasterChange(this, field);
}

void TMasterDataLink::DoMasterDisable() {
  if (OnMasterDisable) OnMasterDisable(this);
}

}  // namespace lumora
