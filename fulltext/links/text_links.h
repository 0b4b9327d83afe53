#pragma once
// The text links over datasets: the records of the indexed table (the text
// table) for the engines.
//
// | class                    | level                                          |
// |--------------------------|------------------------------------------------|
// | TkxTextDataSetLink       | any dataset: binding, index values, positions  |
// | TkxTextBaseTableLink     | a table with indexes: the order by IndexFieldName |
// | TkxCustomTextMolvexLink  | TMolvexTable                                   |
// | TkxMakeTextMolvexLink    | builders                                       |
// | TkxTextMolvexLink        | updaters and searchers                         |
//
// The lowest and highest index values are kept once known: OnMinIndex and
// OnMaxIndex answer first, else the first and last records in the order of
// an index led by IndexFieldName. Saving the position nests: the outermost
// save disables the table's controls, keeps a bookmark and orders the
// table by IndexFieldName; the matching restore goes back.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fulltext/kx_base.h"
#include "platform/data/dataset/dataset_types.h"

namespace lumora {
class TDataSet;
}  // namespace lumora

namespace molvex {
class TMolvexTable;
}  // namespace molvex

namespace lumora::fulltext {

class TkxTextDataSetLink;
using TIndexValueEvent = std::function<int(TkxTextDataSetLink* Sender)>;
using TkxTextNotify = std::function<void(TkxTextDataSetLink* Sender)>;

class TkxTextDataSetLink : public TkxTextLink {
 public:
  explicit TkxTextDataSetLink(TComponent* AOwner = nullptr);
  ~TkxTextDataSetLink() override;

  TIndexValueEvent OnMinIndex;
  TIndexValueEvent OnMaxIndex;
  TkxTextNotify AfterProcess;

  virtual lumora::TDataSet* DataSet() const = 0;

  // A name the table does not have becomes empty; the known lowest and
  // highest values are forgotten.
  void SetIndexFieldName(const std::string& name) override;

  // Opens the table when closed, drops the FieldNames that are not fields
  // and the SubFieldNames that are not fields or not in FieldNames.
  void Open();
  bool Active() const;
  lumora::TField* FindTextField(const std::string& name) override;
  // "Missing IndexFieldName" without an index field.
  int CurrentIndexValue() override;
  std::int32_t LowestIndex() override;
  std::int32_t HighestIndex() override;
  void ForgetIndexBounds();
  // Exact; false when no record has the value.
  bool Locate(std::int32_t indexValue);
  // The first record whose index value is not below indexValue.
  void GoToNearest(std::int32_t indexValue);
  // A new value below the lowest, or a deleted one equal to it, raises
  // "Dictionary invalidated"; a new one above the highest becomes it.
  void CheckNewIndex(std::int32_t indexValue);
  void CheckDeletedIndex(std::int32_t indexValue);
  void First();
  void Last();
  void Next();
  bool Eof();
  void SavePosition();
  void RestorePosition();
  int ProcessedRecords() const { return processed_; }
  // ProcessRecord, counted, then AfterProcess.
  void ProcessCurrent(TkxEngine& engine);

  void StateEntered(TkxEngine& engine, TEngineState state) override;
  void StateExited(TkxEngine& engine, TEngineState state) override;

 protected:
  // Orders the table by IndexFieldName (an index led by it), giving what
  // was in use to restore; whether that index is descending.
  virtual std::string OrderByIndexField(bool& descending) = 0;
  virtual void RestoreOrder(const std::string& saved) = 0;
  // Positions by the order SavePosition set (the caller holds a saved
  // position).
  virtual bool FindNearestValue(std::int32_t indexValue) = 0;
  // Whether a closed table names its table (its fields can be asked).
  virtual bool HasTableName() const = 0;
  void RequireOpen() const;
  lumora::TField* RequireIndexField();

 private:
  // The index value of the first (first) or last record of the table in
  // the order of IndexFieldName.
  std::int32_t EndValue(bool first);

  std::optional<std::int32_t> lowest_;
  std::optional<std::int32_t> highest_;
  int nesting_ = 0;
  lumora::TBookmark savedPosition_;
  std::string savedOrder_;
  bool descending_ = false;
  int processed_ = 0;
};

class TkxTextBaseTableLink : public TkxTextDataSetLink {
 public:
  using TkxTextDataSetLink::TkxTextDataSetLink;
};

class TkxCustomTextMolvexLink : public TkxTextBaseTableLink {
 public:
  explicit TkxCustomTextMolvexLink(TComponent* AOwner = nullptr) : TkxTextBaseTableLink(AOwner) {}
  molvex::TMolvexTable* MolvexTable() const { return table_; }
  void SetMolvexTable(molvex::TMolvexTable* table);
  lumora::TDataSet* DataSet() const override;

 protected:
  std::string OrderByIndexField(bool& descending) override;
  void RestoreOrder(const std::string& saved) override;
  bool FindNearestValue(std::int32_t indexValue) override;
  bool HasTableName() const override;

 private:
  molvex::TMolvexTable* table_ = nullptr;
};

class TkxMakeTextMolvexLink : public TkxCustomTextMolvexLink {
 public:
  using TkxCustomTextMolvexLink::TkxCustomTextMolvexLink;
};

class TkxTextMolvexLink : public TkxCustomTextMolvexLink {
 public:
  using TkxCustomTextMolvexLink::TkxCustomTextMolvexLink;
};

}  // namespace lumora::fulltext
