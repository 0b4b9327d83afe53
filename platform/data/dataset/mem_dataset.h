#pragma once
// TMemDataSet: a dataset over rows kept in memory, implementing every hook
// of TDataSet. It is the framework's reference dataset: the fixture of the
// framework's tests and of the data-aware views' tests.
//
// Definitions: the FieldDefs given before opening, or, when there are
// none, definitions made from the persistent data fields. Rows stay when
// the dataset closes and opens again with the same definitions;
// EmptyDataSet drops them.
//
// Record buffer layout (one block per buffer):
// | part                 | size                                                 |
// |----------------------|------------------------------------------------------|
// | record               | per field definition: a null byte (1 = has a value) |
// |                      | and the native value; a BLOB field holds its 8-byte  |
// |                      | BLOB number (0 for none)                             |
// | calculated fields    | CalcFieldsSize: per calculated or lookup field a     |
// |                      | null byte and the value, at the field's Offset       |
// | record information   | 8-byte row number (the bookmark), 1-byte bookmark flag |
//
// Bookmarks are row numbers that are never reused, so a bookmark stays
// valid, and comparable in the current order, while other rows come and go.
// Filtered with an OnFilterRecord shows only the rows it accepts; the Filter
// text is kept but not evaluated (expressions are the engine's).
// Master-detail: with a MasterSource and MasterFields, only the rows whose
// DetailFields hold the master's current MasterFields values show, and a
// new row takes those values; a master that closes shows every row again.
// Locate and Lookup compare field values: strings with loCaseInsensitive
// through the simple case mapping, with loPartialKey as prefixes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/dataset.h"

namespace lumora {

class TMemDataSet : public TDataSet {
 public:
  explicit TMemDataSet(TComponent* AOwner = nullptr);
  ~TMemDataSet() override;

  // Drops every row (the dataset may be open: it then shows no record).
  void EmptyDataSet();
  int RowCount() const { return static_cast<int>(rows_.size()); }

  // Makes RecordCount and RecNo answer -1, as a cursor that does not know
  // its size does, so that views walk the records instead.
  bool UnknownRecordCount = false;
  bool ReadOnly = false;

  TDataSource* MasterSource() const { return masterLink_.DataSource(); }
  // "Circular data links are not allowed." for a source that shows this
  // dataset or one of its details.
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const { return masterLink_.FieldNames(); }
  void SetMasterFields(const std::string& names) { masterLink_.SetFieldNames(names); }
  // This dataset's fields that match MasterFields, in the same order.
  std::string DetailFields;
  TDataSource* GetDataSource() override { return masterLink_.DataSource(); }
  void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) override;

  bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) override;
  Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                 const std::string& resultFields) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  bool GetFieldData(TField* field, void* buffer) override;
  bool GetFieldData(int fieldNo, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  bool IsSequenced() override { return !UnknownRecordCount; }

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  int GetRecordSize() override { return recordSize_; }
  void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) override;
  void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;

  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return open_; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = static_cast<int>(rows_.size()); }
  void InternalPost() override;
  void InternalDelete() override;
  void InternalEdit() override;
  void InternalCancel() override {}
  void InternalInsert() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalRefresh() override {}
  bool GetCanModify() override { return !ReadOnly; }
  int GetRecNo() override;
  void SetRecNoValue(int value) override;
  int GetRecordCount() override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  bool FindRecord(bool restart, bool goForward) override;
  void DoBeforeClose() override;
  void DoOnNewRecord() override;
  void SetFiltered(bool value) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;
  TRecordBuffer GetActiveRecBuf() override;

 private:
  class TMemBlobStream;
  struct TRow {
    std::int64_t id;
    std::vector<std::uint8_t> data;
  };

  int BufferSize() const { return recordSize_ + CalcFieldsSize() + kInfoSize; }
  // The row number in a record buffer's information (unaligned).
  std::int64_t RowIdOf(TRecordBuffer buffer) const;
  void SetRowId(TRecordBuffer buffer, std::int64_t id) const;
  int IndexOfId(std::int64_t id) const;
  bool Accepts(int index);
  bool FilterActive() const { return Filtered() && static_cast<bool>(OnFilterRecord()); }
  void FillBuffer(TRecordBuffer buffer, int index);
  // The row index matching the key values, searching forward from start;
  // -1 when none.
  int FindKeyRow(const std::vector<TField*>& fields, const Variant& values, TLocateOptions options);
  std::uint8_t* FieldSlot(TRecordBuffer buffer, int fieldNo) const;

  void MasterChanged();
  void MasterDisabled();
  // Takes the master's current values as the rows to show.
  bool ReadMasterValues();

  static constexpr int kInfoSize = 16;

  TMasterDataLink masterLink_{this};
  bool masterRange_ = false;
  std::vector<Variant> masterValues_;
  std::vector<TField*> detailFields_;

  std::vector<TRow> rows_;
  std::map<std::int64_t, std::string> blobs_;
  std::int64_t nextRowId_ = 1;
  std::int64_t nextBlobId_ = 1;
  std::vector<int> fieldOffsets_;  // by field number; 0 unused
  std::vector<TFieldType> fieldTypes_;
  std::vector<int> fieldSizes_;
  int recordSize_ = 0;
  int cursor_ = -1;  // row index, -1 before the first, rows_.size() after the last
  bool open_ = false;
  std::vector<std::uint8_t> oldBuffer_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace lumora
