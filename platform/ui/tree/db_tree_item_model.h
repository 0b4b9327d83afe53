#pragma once
// DbTreeItemModel: the item model of the data-aware tree list, an adapter
// of DbTreeModel (the nodes) and ColumnSet (the grid's columns). An index's
// internal id is its node; rows under a parent are that node's children in
// the tree's order; columns are the set's visible columns in display order.
// The cells are DataCellModel's, read through the tree's row cache.
//
// Column 0 also shows the node's image (NodeIcon, by the image field's
// value) and answers kStateImageRole: 0 for a leaf, 1 for a node with
// children, 2 for an expanded one. kNodeRole gives an index's node.
//
// Every rebuild of the tree is a layout change that carries each persistent
// index (the view's expanded nodes, selection, current node) to the node of
// the same key, so a refresh keeps them without walking the tree.

#include <QIcon>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/grid/data_cell_model.h"

namespace lumora::ui {

class ColumnSet;
class DbTreeModel;

class DbTreeItemModel : public DataCellModel {
  Q_OBJECT

 public:
  static constexpr int kStateImageRole = Qt::UserRole + 10;
  static constexpr int kNodeRole = Qt::UserRole + 11;

  DbTreeItemModel(DbTreeModel& tree, ColumnSet& columns, QObject* parent = nullptr);
  ~DbTreeItemModel() override;

  // Takes the column set's visible columns again.
  void Rebuild();
  DbTreeModel& Tree() { return tree_; }
  // The node of an index, -1 for none.
  int NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOfNode(int node, int column = 0) const;
  int ColumnOf(int modelColumn) const;
  int ModelColumnOf(int columnIndex) const;

  // Node images by the image field's value.
  std::function<QIcon(int image)> NodeIcon;

  int RowOfIndex(const QModelIndex& index) const override;
  const GridColumn* ColumnAt(const QModelIndex& index) const override;
  DatasetRows& CellRows() const override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  // After every rebuild of the tree (the model has been reset).
  void TreeRebuilt();
  void CurrentNodeChanged(int node);

 protected:
  void CellsWritten(const QModelIndex& index) override;

 private:
  DbTreeModel& tree_;
  ColumnSet& columns_;
  std::vector<int> visible_;
  bool changing_ = false;
  QModelIndexList saved_;
  std::vector<std::optional<std::int64_t>> savedKeys_;
};

}  // namespace lumora::ui
