#pragma once
// TMolvexTable: the dataset over one engine table: a table file of a
// directory database, a table of the in-memory store ("Memory"), or a
// table on a server. It chooses the index that orders the records,
// searches by keys, restricts the records to a key range, follows a master
// dataset as a detail table and offers cursors on other indexes for Locate
// and Lookup.
//
// Key buffers (TMolvexDataSet): 0 search key, 1 range start, 2 range end,
// 3 and 4 the applied range, 5 the saved key.
//
// Key editing, a temporary state:
//  1. SetKey (cleared search key) or EditKey (kept) save the search key
//     and enter dsSetKey; field assignments go into the key;
//  2. Post (or any browse-mode check) stores the modified flag into the
//     key and returns to browse; Cancel restores the saved key.
//
// Paths: TableName takes "\" as "/"; a name holding "/", "\" or ":" is a
// path, and a table that is not in memory then takes its directory (with
// the trailing "/") as DatabaseName and its file name as TableName.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/molvex_db_dataset.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field_defs.h"
#include "platform/data/variant.h"

namespace molvex {

class TDataCursor;

// The maintenance events (their engine calls come with the maintenance
// operations); each answers by returning, the engine always goes on.
using TMolvexProgressEvent = std::function<void(lumora::TObject* Sender, int PercentDone)>;
using TMolvexStepProgressEvent =
    std::function<void(lumora::TObject* Sender, const std::string& Step, int PercentDone)>;
using TMolvexLogEvent = std::function<void(lumora::TObject* Sender, const std::string& LogMessage)>;

class TMolvexTable : public TMolvexDBDataSet {
 public:
  explicit TMolvexTable(lumora::TComponent* AOwner = nullptr);
  ~TMolvexTable() override;

  // --- Published properties, in their order -------------------------------------
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  lumora::TIndexDefs& IndexDefs() { return indexDefs_; }
  // Read only when the choice lists fields.
  std::string IndexFieldNames() const { return fieldsIndex_ ? indexChoice_ : std::string(); }
  void SetIndexFieldNames(const std::string& value);
  // Read only when the choice names an index.
  std::string IndexName() const { return fieldsIndex_ ? std::string() : indexChoice_; }
  void SetIndexName(const std::string& value);
  TMolvexStepProgressEvent OnVerifyProgress;
  TMolvexLogEvent OnVerifyLog;
  TMolvexStepProgressEvent OnRepairProgress;
  TMolvexLogEvent OnRepairLog;
  TMolvexProgressEvent OnIndexProgress;
  TMolvexProgressEvent OnCopyProgress;
  TMolvexProgressEvent OnOptimizeProgress;
  const std::string& MasterFields() const { return masterLink_.FieldNames(); }
  void SetMasterFields(const std::string& value) { masterLink_.SetFieldNames(value); }
  lumora::TDataSource* MasterSource() const { return masterLink_.DataSource(); }
  // "Circular data links are not allowed." for a source linked to this
  // table.
  void SetMasterSource(lumora::TDataSource* source);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& value);
  bool StoreDefs = false;

  bool InMemory() const { return inMemory_; }

  // --- Keys --------------------------------------------------------------------------
  bool FindKey(const std::vector<lumora::Variant>& values);
  void FindNearest(const std::vector<lumora::Variant>& values);
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  // The search key's field count; the table must be editing a key.
  int KeyFieldCount();
  void SetKeyFieldCount(int value);

  // --- Ranges ------------------------------------------------------------------------
  void SetRange(const std::vector<lumora::Variant>& startValues, const std::vector<lumora::Variant>& endValues);
  void ApplyRange();
  void CancelRange();

  // --- Index facts -------------------------------------------------------------------
  void UpdateIndexDefs();
  int GetIndexFieldCount();
  lumora::TField* GetIndexField(int index);

  // --- Table facts -------------------------------------------------------------------
  bool Exists();
  std::int32_t LastAutoIncValue();
  std::string TextIndexFields();

  // --- Master-detail -----------------------------------------------------------------
  lumora::TDataSource* GetDataSource() override { return masterLink_.DataSource(); }
  void GetDetailLinkFields(std::vector<lumora::TField*>& masterFields,
                           std::vector<lumora::TField*>& detailFields) override;

  void InitFieldDefs() override;
  void DataEvent(lumora::TDataEvent event, std::intptr_t info) override;

 protected:
  TDataCursor* CreateCursor() override;
  void DestroyCursor() override;
  void PrepareCursor() override;
  TDataCursor* GetLookupCursor(const std::string& keyFields, bool caseInsensitive) override;
  void DestroyLookupCursor() override;
  void InternalRefresh() override;
  bool GetCanModify() override;
  void DoOnNewRecord() override;
  void DatabaseNameChanged() override;

  // A cursor on the table of this dataset's options, opened or not, for
  // the operations of a closed table. The database flag is the caller's.
  std::unique_ptr<TDataCursor> NewCursor(bool open);

 private:
  // Assigns values to the current index's fields in key buffer index.
  void SetKeyFields(int index, const std::vector<lumora::Variant>& values);
  void BeginKeyEdit(int index, bool clear);
  bool ApplyRangeKeys();
  bool ResetRangeKeys();
  // The index name the choice resolves to.
  std::string ResolveIndexName();
  void SwitchIndex(const std::string& name);
  void SetIndexChoice(const std::string& text, bool fields);
  void ApplyMasterRange();
  void MasterChanged();
  void MasterDisabled();
  void FillIndexDefs(TDataCursor& cursor);

  std::string tableName_;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool inMemory_ = false;
  std::string indexChoice_;
  bool fieldsIndex_ = false;
  lumora::TIndexDefs indexDefs_;
  lumora::TMasterDataLink masterLink_{this};
  TDataCursor* lookupCursor_ = nullptr;
  std::string lookupFields_;
  bool lookupCaseInsensitive_ = false;
  bool lookupCached_ = false;
};

}  // namespace molvex
