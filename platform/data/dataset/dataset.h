#pragma once
// TDataSet: the base of every dataset. It keeps the state, a ring of record
// buffers over the records around the current one, the fields and their
// definitions, and the events; descendants supply the records through the
// virtual Internal... operations and the record buffer hooks.
//
// Record buffers. BufferCount buffers (one unless data links ask for more)
// hold the records shown, in order; RecordCount of them are filled and the
// current record is buffer ActiveRecord. One more buffer past the filled
// ones is the fetch target (TempBuffer). The descendant's cursor stands on
// the record of buffer CurrentRecord (-1: unknown); UpdateCursorPos brings
// it back to the active record before any operation that uses it.
//
// Invariants:
// 1. 0 <= RecordCount <= BufferCount, and ActiveRecord < RecordCount
//    unless the dataset is empty (then both are 0).
// 2. Buffers 0 .. RecordCount-1 hold consecutive records in the dataset's
//    order.
// 3. Eof (Bof) is true only when a move forward (back) found no further
//    record, or right after Last (First); any other move clears them.
//
// Calling order of the operations (the events and hooks each calls, in
// order; tests/dataset_order_test.cpp keeps this table):
// | Open    | BeforeOpen, InternalOpen, (fill buffers: GetRecord ...), AfterOpen, AfterScroll unless empty |
// | Close   | BeforeClose, InternalClose, AfterClose |
// | Next    | BeforeScroll, (GetRecord when the ring must move), AfterScroll |
// | Edit    | BeforeEdit, InternalEdit, AfterEdit |
// | Insert  | BeforeInsert, BeforeScroll, InternalInitRecord, OnNewRecord, AfterInsert, AfterScroll |
// | Append  | BeforeInsert, BeforeScroll, InternalInitRecord, (fill buffers backwards), OnNewRecord, AfterInsert, AfterScroll |
// | Post    | (UpdateRecord), BeforePost, InternalPost, AfterPost |
// | Cancel  | BeforeCancel, InternalCancel, AfterCancel |
// | Delete  | BeforeDelete, BeforeScroll, InternalDelete, AfterDelete, AfterScroll |
// | Refresh | BeforeRefresh, InternalRefresh, AfterRefresh |
// CheckBrowseMode posts a modified edit or insert and cancels an
// unmodified one; a key edit it posts. An exception from a Before... event
// stops the operation there, leaving the state as it was.
//
// Data sources: every event goes to the dataset's data sources and through
// them to their links (dataset/data_link.h), except while controls are
// disabled: then nothing is sent, and the EnableControls that ends the
// last DisableControls sends a state update when the state changed
// meanwhile and one dataset change (a layout change when the layout
// changed or the dataset closed meanwhile).
//
// Destruction: a descendant calls BeginDestroy and Close in its own
// destructor, so that its Internal... operations still run.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/component.h"
#include "platform/data/dataset/dataset_types.h"
#include "platform/data/fields/field_defs.h"
#include "platform/data/fields/fields.h"
#include "platform/data/variant.h"

namespace lumora {

class TField;
class TStream;
class TDataSource;
class TDataLink;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner = nullptr);
  ~TDataSet() override;

  // --- Opening and closing
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != TDataSetState::dsInactive && state_ != TDataSetState::dsOpening; }
  // While loading, only records the value; Loaded opens the dataset.
  void SetActive(bool value);
  TDataSetState State() const { return state_; }

  // --- Moving
  void First();
  void Last();
  void Next();
  void Prior();
  // The number of records actually moved.
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecNo() { return GetRecNo(); }
  void SetRecNo(int value) { SetRecNoValue(value); }
  int RecordCount() { return GetRecordCount(); }
  bool IsEmpty() const { return activeRecord_ >= recordCount_; }
  void Refresh();
  void Resync(TResyncMode mode);

  // --- Editing
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();
  // Asks the controls to write their pending values (deUpdateRecord).
  void UpdateRecord();
  void ClearFields();
  bool Modified() const { return modified_; }
  bool CanModify() { return GetCanModify(); }

  // --- Bookmarks
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  bool BookmarkAvailable();
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  virtual bool BookmarkValid(const TBookmark& bookmark);

  // --- Searching
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }
  bool Found() const { return found_; }
  virtual bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                         const std::string& resultFields);

  // --- Fields
  TFields& Fields() { return fields_; }
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  TField* FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
  TField* FieldByNumber(int fieldNo) const { return fields_.FieldByNumber(fieldNo); }
  // One field's value, or an array of the values of several fields
  // (names separated by ";").
  Variant FieldValues(const std::string& fieldNames) const;
  void SetFieldValues(const std::string& fieldNames, const Variant& values);
  // The fields named (";"-separated) in order; an unknown name raises.
  std::vector<TField*> GetFieldList(const std::string& fieldNames) const;
  bool DefaultFields() const { return defaultFields_; }
  // Reads the field definitions: from the open cursor, else through a
  // cursor opened for the purpose (OpenCursor(true)).
  virtual void InitFieldDefs();
  bool AutoCalcFields = true;
  int CalcFieldsSize() const { return calcFieldsSize_; }

  // --- Filters
  const std::string& Filter() const { return filterText_; }
  void SetFilter(const std::string& text) { SetFilterText(text); }
  bool Filtered() const { return filtered_; }
  void SetFilteredValue(bool value) { SetFiltered(value); }
  TFilterOptions FilterOptions() const { return filterOptions_; }
  void SetFilterOptionsValue(TFilterOptions options) { SetFilterOptions(options); }
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  void SetOnFilterRecordValue(TFilterRecordEvent handler) { SetOnFilterRecord(std::move(handler)); }

  // --- Block reads
  int BlockReadSize() const { return blockReadSize_; }
  void SetBlockReadSizeValue(int size) { SetBlockReadSize(size); }

  // --- Controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ != 0; }

  // --- Record buffers
  int BufferCount() const { return bufferCount_; }
  int ActiveRecord() const { return activeRecord_; }
  int CurrentRecord() const { return currentRecord_; }
  // Filled buffers (not the dataset's record count).
  int BufferedRecordCount() const { return recordCount_; }
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer Buffer(int index) const { return buffers_.at(index); }
  void UpdateCursorPos();
  void CursorPosChanged() { currentRecord_ = -1; }
  // Makes another filled buffer the active one without any event, so that
  // a view can read the fields of each record it shows; it must put the
  // old one back.
  void SetActiveRecordIndex(int index);

  // --- Field data (the fields call these)
  virtual bool GetFieldData(TField* field, void* buffer);
  virtual bool GetFieldData(int fieldNo, void* buffer);
  virtual void SetFieldData(TField* field, const void* buffer);
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  virtual void CloseBlob(TField* field) {}
  virtual bool GetCurrentRecord(TRecordBuffer buffer) { return false; }
  virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
  virtual void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);
  virtual bool GetIsIndexField(TField* field) { return false; }
  // Copies the text unchanged (no character set conversion); the result
  // is its length.
  virtual int Translate(const char* src, char* dest, bool toOem);
  virtual bool IsSequenced() { return true; }

  // --- Events
  virtual void DataEvent(TDataEvent event, std::intptr_t info);

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

  // The master's data source of a detail dataset (none for others).
  virtual TDataSource* GetDataSource() { return nullptr; }
  // The master fields and this dataset's fields that select its records
  // from the master's current one; the base gives none.
  virtual void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);
  // Whether source reaches this dataset, directly or through the masters
  // of the datasets it shows: such a source cannot be this dataset's
  // master ("Circular data links are not allowed.").
  bool IsLinkedTo(TDataSource* source) const;
  int DataSourceCount() const { return static_cast<int>(dataSources_.size()); }

 protected:
  friend class TField;
  friend class TDataSource;
  friend class TDataLink;

  void Loaded() override;

  // --- Record buffer hooks
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual int GetRecordSize() { return 0; }
  virtual void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) {}
  virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {}
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) { return TBookmarkFlag::bfCurrent; }
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {}

  // --- Cursor operations
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // The base checks that every required data field has a value.
  virtual void InternalPost() { CheckRequiredFields(); }
  virtual void InternalDelete() {}
  virtual void InternalEdit() {}
  virtual void InternalCancel() {}
  virtual void InternalInsert() {}
  virtual void InternalInitRecord(TRecordBuffer buffer) {}
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) {}
  virtual void InternalGotoBookmark(const TBookmark& bookmark) {}
  virtual void InternalSetToRecord(TRecordBuffer buffer) {}
  virtual void InternalRefresh() {}
  // Hands the exception being handled to the application's exception
  // handler; call it only inside a catch block.
  virtual void InternalHandleException();
  virtual bool GetCanModify() { return true; }
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNoValue(int value) {}
  virtual int GetRecordCount() { return -1; }
  virtual void ClearCalcFields(TRecordBuffer buffer) {}
  virtual void InitRecord(TRecordBuffer buffer);
  // InfoQuery: only the field definitions are wanted.
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual bool FindRecord(bool restart, bool goForward) { return false; }

  // --- Filters and block reads; the base stores the values.
  virtual void SetFiltered(bool value);
  virtual void SetFilterText(const std::string& text);
  virtual void SetFilterOptions(TFilterOptions options);
  virtual void SetOnFilterRecord(TFilterRecordEvent handler);
  virtual void SetBlockReadSize(int size);
  virtual void BlockReadNext();

  // --- Event callers; descendants may add to them.
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnCalcFields();
  virtual void DoOnNewRecord();

  // --- Fields
  // Makes a field per field definition that has no field of its name.
  virtual void CreateFields();
  // Binding gives data fields their field numbers (an unknown name or a
  // type that does not fit raises) and calculated and lookup fields their
  // places in the calculated-field area; unbinding clears them.
  virtual void BindFields(bool binding);
  // Frees the default fields.
  void DestroyFields();
  // Computes the calculated and lookup fields of the buffer in the
  // calculate state (when there are any).
  void GetCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);
  // The lookup field's value through its lookup dataset.
  virtual void CalcLookupValue(TField* field);
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  // The record buffer the current state's field values live in.
  virtual TRecordBuffer GetActiveRecBuf();

  // --- States
  void SetState(TDataSetState value);
  // Enters a state for a moment; RestoreState returns to the one given.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  void SetModified(bool value) { modified_ = value; }
  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify();
  // "Field '%s' must have a value" for the first required data field
  // that is null.
  void CheckRequiredFields();
  // The buffer a filter test reads (the filter state's record).
  TRecordBuffer filterBuffer_ = nullptr;

  // --- Buffer ring
  void SetBufferCount(int value);
  // Keeps as many buffers as the largest link asks for (at least 1).
  virtual void UpdateBufferCount();
  // The largest buffer count of the links of the data sources (at least 1).
  int LinksBufferCount() const;
  int GetNextRecords();
  int GetPriorRecords();
  bool GetNextRecord();
  bool GetPriorRecord();
  void ClearBuffers();
  void ActivateBuffers();
  void SetCurrentRecord(int index);
  void MoveBuffer(int from, int to);
  TRecordBuffer TempBuffer() const { return buffers_[recordCount_]; }
  void SetBof(bool value) { bof_ = value; }
  void SetEof(bool value) { eof_ = value; }
  void SetFound(bool value) { found_ = value; }

  // Runs an operation, offering its failure to the error event: fail
  // raises it, abort raises EAbort, retry runs the operation again.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);

  // Data sources linked to this dataset (their links see its events).
  std::vector<TDataSource*> dataSources_;

 private:
  void DoInternalOpen();
  void OpenCursorComplete();
  void BeginInsertAppend();
  void EndInsertAppend();
  void AllocateBuffers(int count);
  void FreeBuffers();
  void UpdateCalcFields();
  void NotifyDataSources(TDataEvent event, std::intptr_t info);
  void AdjustLinkWindows(int delta);

  TDataSetState state_ = TDataSetState::dsInactive;
  TFields fields_;
  TFieldDefs fieldDefs_;
  std::vector<TRecordBuffer> buffers_;
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool defaultFields_ = false;
  bool internalOpenComplete_ = false;
  bool streamedActive_ = false;
  bool internalCalcFields_ = false;
  int calcFieldsSize_ = 0;
  TRecordBuffer calcBuffer_ = nullptr;
  std::string filterText_;
  bool filtered_ = false;
  TFilterOptions filterOptions_ = 0;
  TFilterRecordEvent onFilterRecord_;
  int blockReadSize_ = 0;
  int disableCount_ = 0;
  TDataSetState disableState_ = TDataSetState::dsInactive;
  TDataEvent enableEvent_ = TDataEvent::deDataSetChange;
};

}  // namespace lumora
