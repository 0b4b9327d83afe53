#pragma once
// TMolvexDataSet: the dataset framework's TDataSet over one engine cursor
// (TDataCursor). Tables and queries derive from it through
// TMolvexDBDataSet; the cursor comes from their CreateCursor.
//
// Record buffer handed to the framework (one zero-filled block; values are
// read and written with memcpy, never through misaligned pointers):
// | part                | offset          | size                                  |
// |---------------------|-----------------|---------------------------------------|
// | engine record       | 0               | RecordSize, as the cursor reads it    |
// | calculated fields   | RecordSize      | CalcFieldsSize: per calculated or     |
// |                     |                 | lookup field a null byte and the value|
// | record information  | CalcEnd         | 8: sequence number (int32), then the  |
// |                     |                 | bookmark flag (one byte)              |
// | bookmark            | CalcEnd + 8     | the cursor's bookmark size            |
//
// Key buffers (the search and range keys of tables): six blocks of
// RecordSize + 8 bytes, an 8-byte header (byte 0 modified, bytes 4-7 the
// field count) and a record.
//
// Cursor failures inside record reads, edits and BLOB reads are caught,
// turned into codes (ExceptionErrorCode) and raised again through the
// cursor's result check, so the error names the table and database.
//
// Filter (the engine's filter grammar) and OnFilterRecord are filters on
// the cursor, made at opening or when set, active exactly while Filtered.
//
// Locate and Lookup search a record (molvex_dataset_search.cpp):
//  1. browse mode; the temporary buffer becomes the search buffer;
//  2. the own cursor serves when its index starts with the key fields in
//     their order (and folds case as asked, for string keys); otherwise
//     GetLookupCursor may offer a cursor on a fitting index;
//  3. with such a cursor the key fields take the values in the filter
//     state and the cursor finds the key (loPartialKey: the last string
//     field as a prefix of its characters); Locate then puts the own
//     cursor on a record found by another;
//  4. without one, "=" comparisons of the key fields with constants,
//     joined by AND, become a filter of the own cursor for the search; the
//     dataset's own filters and range stay in force.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset/dataset.h"

namespace molvex {

class TDataCursor;
class TExpToken;
class TFilter;
class TMolvexBlobStream;

// The six key buffers.
enum TKeyIndex : int { kiLookup = 0, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
inline constexpr int kKeyBufferCount = 6;
inline constexpr int kKeyHeaderSize = 8;
inline constexpr int kMaxIndexFields = 16;
// Bytes of a block-read buffer when the size asked is the largest 32-bit
// count.
inline constexpr int kLargestBlockBytes = 65536;

class TMolvexDataSet : public lumora::TDataSet {
 public:
  explicit TMolvexDataSet(lumora::TComponent* AOwner = nullptr);
  ~TMolvexDataSet() override;

  TDataCursor* Cursor() const { return cursor_; }

  bool AutoDisplayLabels() const { return autoDisplayLabels_; }
  void SetAutoDisplayLabels(bool value);
  bool CopyOnAppend = false;

  // The read-ahead count handed to the cursor (1 at creation).
  int ReadAhead() const { return readAhead_; }
  void SetReadAhead(int count);

  // --- Overrides of the framework's public operations -----------------------------
  int CompareBookmarks(const lumora::TBookmark& a, const lumora::TBookmark& b) override;
  bool BookmarkValid(const lumora::TBookmark& bookmark) override;
  bool GetFieldData(lumora::TField* field, void* buffer) override;
  bool GetFieldData(int fieldNo, void* buffer) override;
  void SetFieldData(lumora::TField* field, const void* buffer) override;
  std::unique_ptr<lumora::TStream> CreateBlobStream(lumora::TField* field, lumora::TBlobStreamMode mode) override;
  void CloseBlob(lumora::TField* field) override;
  bool GetCurrentRecord(lumora::TRecordBuffer buffer) override;
  void SetStateFieldValue(lumora::TDataSetState state, lumora::TField* field,
                          const lumora::Variant& value) override;
  bool GetIsIndexField(lumora::TField* field) override;
  bool IsSequenced() override;
  // Post and Cancel as the framework's; a key edit still under way after
  // them commits (Post) or restores (Cancel) its key buffer. A browse-mode
  // check in the key-editing state commits the key too.
  void Post();
  void Cancel();
  void DataEvent(lumora::TDataEvent event, std::intptr_t info) override;

  // The whole value of BLOB field fieldNo of the state's record buffer into
  // bytes (grown to size plus a quarter when short); the size. A code 8708
  // refreshes the cursor and retries once; a second failure is raised
  // naming the field.
  std::int32_t GetBlobFieldData(int fieldNo, std::vector<std::uint8_t>& bytes);

  // The first record whose key fields hold keyValues (one value, or an
  // array with one per field): the dataset moves there. Unknown key fields
  // raise "Field '%s' not found".
  bool Locate(const std::string& keyFields, const lumora::Variant& keyValues,
              lumora::TLocateOptions options) override;
  // The resultFields of that record (one value, or an array), null when
  // none has them; the dataset stays where it is.
  lumora::Variant Lookup(const std::string& keyFields, const lumora::Variant& keyValues,
                         const std::string& resultFields) override;

  // The current index as the cursor described it at opening.
  int IndexFieldCount() const { return indexFieldCount_; }
  int IndexField(int i) const { return indexFields_.at(i); }
  int KeySize() const { return keySize_; }
  bool KeyCaseInsensitive() const { return keyCaseInsensitive_; }

  // Opens BLOB field fieldNo of record (a record buffer of this dataset)
  // through the cursor and gives the code. Opening for reading retries
  // once when the value no longer matches the record as read (8708, or
  // 8711 for a chain freed meanwhile): the cursor is refreshed and the
  // record read again; a record that is gone gives 8708.
  std::uint16_t OpenBlobField(std::uint16_t fieldNo, lumora::TRecordBuffer record, std::uint8_t mode,
                              std::int32_t& size);

  // Whether a BLOB field was written in the edit under way (BLOB streams
  // share its open value).
  bool BlobFieldModified(int fieldNo) const;
  void SetBlobFieldModified(int fieldNo, bool modified);
  // The record buffer of the current state (public for the BLOB stream).
  lumora::TRecordBuffer StateRecordBuffer() { return GetActiveRecBuf(); }

 protected:
  // --- New virtual operations -----------------------------------------------------
  // The opened engine cursor; the base has none.
  virtual TDataCursor* CreateCursor();
  // Closes and frees the cursor.
  virtual void DestroyCursor();
  virtual void DestroyLookupCursor() {}
  virtual TDataCursor* GetLookupCursor(const std::string& keyFields, bool caseInsensitive) { return nullptr; }
  virtual void PrepareCursor() {}
  virtual void UpdateDisplayLabels();
  virtual void UpdateFieldOrigins();
  // Made at opening: the expression filter when Filter is set and the
  // callback filter when OnFilterRecord is, both active while Filtered
  // (expression first, then callback).
  virtual void OpenFilters();
  // FindFirst ... FindLast: with the dataset not Filtered, its filters are
  // active for the search only.
  bool FindRecord(bool restart, bool goForward) override;
  void SetFiltered(bool value) override;
  void SetFilterText(const std::string& text) override;
  void SetFilterOptions(lumora::TFilterOptions options) override;
  void SetOnFilterRecord(lumora::TFilterRecordEvent handler) override;

  // --- Framework hooks -----------------------------------------------------------
  lumora::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(lumora::TRecordBuffer& buffer) override;
  lumora::TGetResult GetRecord(lumora::TRecordBuffer buffer, lumora::TGetMode mode, bool doCheck) override;
  int GetRecordSize() override { return recordSize_; }
  void GetBookmarkData(lumora::TRecordBuffer buffer, lumora::TBookmark& data) override;
  void SetBookmarkData(lumora::TRecordBuffer buffer, const lumora::TBookmark& data) override;
  lumora::TBookmarkFlag GetBookmarkFlag(lumora::TRecordBuffer buffer) override;
  void SetBookmarkFlag(lumora::TRecordBuffer buffer, lumora::TBookmarkFlag flag) override;

  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return cursor_ != nullptr; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalInsert() override;
  void InternalInitRecord(lumora::TRecordBuffer buffer) override;
  void InternalAddRecord(lumora::TRecordBuffer buffer, bool append) override;
  void InternalGotoBookmark(const lumora::TBookmark& bookmark) override;
  void InternalSetToRecord(lumora::TRecordBuffer buffer) override;
  void InternalRefresh() override;
  bool GetCanModify() override { return canModify_; }
  int GetRecNo() override;
  void SetRecNoValue(int value) override;
  int GetRecordCount() override;
  void ClearCalcFields(lumora::TRecordBuffer buffer) override;
  void InitRecord(lumora::TRecordBuffer buffer) override;
  void DoBeforeClose() override;
  void DoBeforeInsert() override;
  void DoOnNewRecord() override;
  void SetBlockReadSize(int size) override;
  void BlockReadNext() override;
  lumora::TRecordBuffer GetActiveRecBuf() override;

  // Key editing: byte 0 of a key buffer's header is its modified flag,
  // bytes 4-7 its field count.
  bool KeyModified(int index) const { return !keyBuffers_[index].empty() && keyBuffers_[index][0] != 0; }
  std::int32_t KeyFieldCountOf(int index) const;
  void SetKeyFieldCountOf(int index, std::int32_t count);
  // Zero-fills the key buffer and lets the cursor clear its record.
  void ClearKeyBuffer(int index);
  void PostKeyEdit();
  void CancelKeyEdit();

  // Field definitions from the descriptors of cursor (InternalInitFieldDefs
  // with the own cursor; tables with a temporary one).
  void ReadFieldDefs(TDataCursor& cursor);
  // After the cursor switched its index: the bookmark size and the index
  // information taken again.
  void IndexChanged();

  // The cursor of the open dataset (set by OpenCursor).
  TDataCursor* cursor_ = nullptr;
  // The filters the filter support makes (none here).
  TFilter* exprFilter_ = nullptr;
  TFilter* funcFilter_ = nullptr;
  lumora::TRecordBuffer filterRecord_ = nullptr;

  // Key buffers: header then record.
  std::array<std::vector<std::uint8_t>, kKeyBufferCount> keyBuffers_;
  int keyBuffer_ = kiLookup;
  std::uint8_t* KeyBuffer(int index) { return keyBuffers_[index].data(); }
  std::uint8_t* KeyRecord(int index) { return keyBuffers_[index].data() + kKeyHeaderSize; }

  std::uint16_t recordSize_ = 0;

 private:
  // Room for the longest bookmark of any index, so that switching the
  // index never outgrows the buffers the framework holds.
  int BufferSize() const;
  TFilter* MakeExpressionFilter(const std::string& text, lumora::TFilterOptions options);
  TFilter* MakeCallbackFilter();
  // The callback filter's test: the filter state over record, Accept
  // starting true; a failing handler goes to the application's handler.
  bool RecordFilter(const std::uint8_t* record);
  void ActivateFilters();
  void DeactivateFilters();
  // Drops the old filter and stores made: active while Filtered.
  void ReplaceFilter(TFilter*& slot, TFilter* made);
  // The record search of Locate (follow) and Lookup; the found record is
  // in the temporary buffer.
  bool LocateRecord(const std::string& keyFields, const lumora::Variant& keyValues, lumora::TLocateOptions options,
                    bool follow);
  bool CursorFitsKeys(const std::vector<lumora::TField*>& fields, bool caseInsensitive) const;
  bool FindOnCursor(TDataCursor& cursor, const std::vector<lumora::TField*>& fields,
                    const lumora::Variant& keyValues, lumora::TLocateOptions options, bool follow,
                    lumora::TRecordBuffer buffer);
  bool FindByExpression(const std::vector<lumora::TField*>& fields, const lumora::Variant& keyValues,
                        lumora::TLocateOptions options, lumora::TRecordBuffer buffer);
  // field = value as an engine condition node (owned by the caller).
  TExpToken* LocateComparison(lumora::TField* field, const lumora::Variant& value, lumora::TLocateOptions options,
                              lumora::TRecordBuffer buffer);
  std::int32_t SequenceOf(lumora::TRecordBuffer buffer) const;
  void ReadIndexInfo();
  void ComputeOffsets();
  void FreeKeyBuffers();
  void FreeBlockBuffer();
  void ReadBlock();

  // The current index.
  std::array<std::uint16_t, kMaxIndexFields> indexFields_{};
  int indexFieldCount_ = 0;
  int keySize_ = 0;
  bool keyCaseInsensitive_ = false;

  bool canModify_ = false;
  std::vector<std::uint8_t> oldBuffer_;
  std::vector<bool> blobModified_;

  std::uint16_t bookmarkSize_ = 0;
  int calcOffset_ = 0;
  int infoOffset_ = 0;
  int bookmarkOffset_ = 0;

  // Block reads.
  std::vector<std::uint8_t> blockBuffer_;
  int blockCapacity_ = 0;
  int blockPosition_ = 0;
  int blockCount_ = 0;
  std::int64_t blockTotal_ = 0;

  bool keyPosting_ = false;
  // CopyOnAppend: the bookmark of the record current before an insert.
  lumora::TBookmark copySource_;

  int readAhead_ = 1;
  bool autoDisplayLabels_ = false;
};

}  // namespace molvex
