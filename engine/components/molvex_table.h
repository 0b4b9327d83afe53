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
//
// Maintenance (molvex_table_maintenance.cpp): each operation holds the
// database-use flag 3 (table) or 5 (index) and works on the table's own
// cursor or on a temporary one, released also on failure. Progress and log
// callbacks go to the events below, and the engine is asked for them only
// while the event is assigned. CreateTable builds the engine's descriptors
// from FieldDefs and IndexDefs:
//  - FieldDefs empty: taken from the persistent data fields (calculated
//    and lookup fields are skipped); more than 1,024 definitions raise
//    engine error 9492 before anything is built;
//  - a primary definition that is not the first moves to the front; without
//    one the table keeps its records in physical order (internal primary
//    index) and every definition is a secondary index;
//  - an index keeps at most its first 16 fields: further names are ignored,
//    so a definition over 17 fields gives an index over 16;
//  - names keep at most 30 bytes, cut back to the start of a character;
//  - an existing table raises engine error 13060.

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
class TFieldDesc;
class TIndexDesc;

// The restructure definitions a table owns. Nothing fills them; they are
// marked stale with IndexDefs whenever a property of the table changes.
struct TRestructureFieldDef {
  std::string Name;
  lumora::TFieldType DataType = lumora::TFieldType::ftUnknown;
  int Size = 0;
  bool Required = false;
  int FieldNo = 0;
};

class TRestructureFieldDefs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TRestructureFieldDef& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
  TRestructureFieldDef& Add(const std::string& name, lumora::TFieldType dataType, int size = 0,
                            bool required = false);
  void Clear() { items_.clear(); }
  // -1 or the place of the definition of that name (any case).
  int IndexOf(std::string_view name) const;
  // "Field '%s' not found" when there is none.
  TRestructureFieldDef& Find(std::string_view name);
  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }

 private:
  std::vector<std::unique_ptr<TRestructureFieldDef>> items_;
  bool updated_ = false;
};

struct TRestructureIndexDef {
  std::string Name;
  std::string Fields;
  lumora::TIndexOptions Options = 0;
};

class TRestructureIndexDefs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TRestructureIndexDef& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
  TRestructureIndexDef& Add(const std::string& name, const std::string& fields, lumora::TIndexOptions options);
  void Clear() { items_.clear(); }
  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }

 private:
  std::vector<std::unique_ptr<TRestructureIndexDef>> items_;
  bool updated_ = false;
};

// The maintenance events; each answers by returning, the engine always
// goes on.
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

  // --- Maintenance -------------------------------------------------------------------
  // The table must be closed for CreateTable, DeleteTable, OptimizeTable,
  // VerifyTable and RepairTable, open for LockTable and UnlockTable.
  void CreateTable();
  void DeleteTable();
  // An open table must be exclusive; it stays open, empty.
  void EmptyTable();
  // fields: names separated by ";" (at most the first 16 count).
  void AddIndex(const std::string& name, const std::string& fields, lumora::TIndexOptions options);
  // "" is the primary index.
  void DeleteIndex(const std::string& name);
  void LockTable();
  void UnlockTable();
  // The records the table shows (all of them when closed) with their BLOB
  // values and the table's indexes, into a new table.
  void CopyTable(const std::string& destinationDatabase, const std::string& destinationTable);
  // Rewrites the table in the order of indexName ("": the primary index).
  void OptimizeTable(const std::string& indexName, bool keepBackups);
  // True when the table is sound.
  bool VerifyTable();
  // The engine's answer: true when the table was sound.
  bool RepairTable(bool forceIndexRebuild);
  TRestructureFieldDefs& RestructureFieldDefs() { return restructureFieldDefs_; }
  TRestructureIndexDefs& RestructureIndexDefs() { return restructureIndexDefs_; }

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

  // A cursor on the table of this dataset's options (exclusive also when
  // asked), opened or not, for the operations of a closed table and the
  // dataset's own cursor. The database flag is the caller's.
  virtual std::unique_ptr<TDataCursor> NewCursor(bool open, bool exclusive = false);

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
  // Maintenance: the callbacks of cursor routed to the events, and the
  // descriptors CreateTable and AddIndex hand to the engine.
  // repair: the repair events, else the verify events.
  void RouteCallbacks(TDataCursor& cursor, bool repair);
  void FillFieldDefsFromFields();
  void BuildFieldDescriptor(const lumora::TFieldDef& def, int position, TFieldDesc& desc) const;
  // Field numbers by position in FieldDefs (a new table), else the
  // definitions' own numbers.
  void BuildIndexDescriptor(const std::string& name, const std::string& fields, lumora::TIndexOptions options,
                            bool byPosition, TIndexDesc& desc);
  // After an index was added or deleted through the own cursor (which the
  // engine leaves on another index or position): the cursor back on the
  // index current before (the primary one when that went, then on the
  // first record), its range set again.
  void RestoreIndexAfterChange(const std::string& current, bool lost, bool wasPhysical);
  // VerifyTable and RepairTable.
  bool CheckTable(bool verifyOnly, bool forceIndexRebuild);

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
  TRestructureFieldDefs restructureFieldDefs_;
  TRestructureIndexDefs restructureIndexDefs_;
};

}  // namespace molvex
