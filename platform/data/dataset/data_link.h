#pragma once
// Data sources and data links: how controls and detail datasets follow a
// dataset. A dataset notifies its data sources of every event
// (TDataSet::DataEvent); a source passes them on to its links, each link
// turning them into the notification it stands for.
//
// Each link sees a window of BufferCount record buffers over the dataset's
// ring. The window moves only as far as needed to keep the active record
// inside it: after a scroll that shifted the buffers by n places the window
// first follows its records (n places) and then moves the fewest places
// that bring the active record back in; DataSetScrolled reports that last
// move. ActiveRecord is the active record's place in the window and
// RecordCount the number of filled buffers in it. The dataset keeps as many
// buffers as its largest link asks for.
//
// Event kind           | the link is told
// ---------------------|----------------------------------------------------
// deFieldChange        | RecordChanged(field)
// deRecordChange       | RecordChanged(field or none)
// deDataSetChange      | DataSetChanged
// deDataSetScroll      | DataSetScrolled(distance)
// deLayoutChange       | LayoutChanged
// deFieldListChange    | LayoutChanged
// deUpdateRecord       | UpdateData (through UpdateRecord)
// deUpdateState        | ActiveChanged when the dataset opened or closed,
//                      | EditingChanged when editing started or ended
// deCheckBrowseMode    | CheckBrowseMode
// deFocusControl       | FocusControl(field)
// dePropertyChange     | nothing
//
// A link is never notified re-entrantly: an event that a link causes from
// inside one of its notifications reaches it after that one has finished.
// The base notifications do what a plain link needs: DataSetChanged calls
// RecordChanged(none), DataSetScrolled calls DataSetChanged.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/component.h"
#include "platform/data/dataset/dataset_types.h"

namespace lumora {

class TDataLink;
class TDataSet;
class TField;

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* AOwner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  // "Circular data links are not allowed." when the dataset is linked to
  // this source through its own masters.
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool AutoEdit = true;
  // The dataset's state while enabled, else inactive.
  TDataSetState State() const { return state_; }
  // Puts the dataset into edit state when AutoEdit allows and it browses.
  void Edit();
  // Whether dataSet reaches this source through its masters (or is this
  // source's own dataset's master chain's start).
  bool IsLinkedTo(TDataSet* dataSet) const;

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

  int LinkCount() const { return static_cast<int>(links_.size()); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  void DataEvent(TDataEvent event, std::intptr_t info);
  void SetState(TDataSetState value);
  void NotifyLinks(TDataEvent event, std::intptr_t info);
  void UpdateState();

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink : public TObject {
 public:
  TDataLink();
  ~TDataLink() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  // The active record's place in the window; 0 when inactive.
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int value);
  // Filled buffers in the window.
  int RecordCount() const;
  int FirstRecord() const { return firstRecord_; }
  bool ReadOnly = false;
  // Asks the dataset into edit state (unless ReadOnly); the result is
  // whether the link is editing then.
  bool Edit();
  // Runs UpdateData (the controls write their values) without taking the
  // field changes it causes back as RecordChanged.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, std::intptr_t info);
  void Dispatch(TDataEvent event, std::intptr_t info);
  void UpdateState();
  void UpdateRange();
  void SetActive(bool value);
  void SetEditing(bool value);

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
  bool busy_ = false;
  int bufferCount_ = 1;
  int firstRecord_ = 0;
  std::deque<std::pair<TDataEvent, std::intptr_t>> pending_;
};

// A link that drives a dataset of its own (a detail); DetailDataSet names it.
class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* DetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master: FieldNames (";"-separated)
// name the master's fields that select the detail's records.
// OnMasterChange reports a move of the master to another record (field
// none) and a change of one of the master fields (that field);
// OnMasterDisable reports that the master closed or has no such fields.
class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* dataSet) : dataSet_(dataSet) {}

  TDataSet* DetailDataSet() const override { return dataSet_; }
  const std::string& FieldNames() const { return fieldNames_; }
  void SetFieldNames(const std::string& names);
  const std::vector<TField*>& Fields() const { return fields_; }

  std::function<void(TMasterDataLink* Link, TField* Field)> OnMasterChange;
  std::function<void(TMasterDataLink* Link)> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  void DoMasterChange(TField* field);
  void DoMasterDisable();

  TDataSet* dataSet_;
  std::string fieldNames_;
  std::vector<TField*> fields_;
};

}  // namespace lumora
