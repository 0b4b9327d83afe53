#pragma once
// TTableBatchRows: the batch tools' rows over a table component on bib
// (located by key, Edit, field written, Post). The list is given as its
// Ref_IDs; the soft delete is the recycle-store routine the caller binds.

#include <functional>
#include <vector>

#include "app/references/batch/batch_rows.h"

namespace molvex {
class TMolvexTable;
}

namespace lumora::references {

class TTableBatchRows : public BatchRows {
 public:
  // table: open on bib with the Ref_ID index active. softDelete removes the
  // located reference into the recycle store; without one, deleting raises.
  TTableBatchRows(molvex::TMolvexTable& table, std::vector<long long> list, std::vector<long long> selected,
                  std::function<void(long long refId)> softDelete = {});

  std::vector<long long> ListIds() const override { return list_; }
  std::vector<long long> SelectedIds() const override { return selected_; }
  long long TableRecordCount() const override;
  int CurrentRow() const override { return current_; }
  void GoToRow(int row) override { current_ = row; }
  bool Locate(long long refId) override;
  std::vector<TFieldText> Fields() const override;
  void Edit() override;
  void SetField(const std::string& name, const std::string& text) override;
  void Post() override;
  void SoftDelete() override;

 private:
  molvex::TMolvexTable& table_;
  std::vector<long long> list_;
  std::vector<long long> selected_;
  std::function<void(long long)> softDelete_;
  int current_ = 0;
  long long located_ = 0;
};

}  // namespace lumora::references
