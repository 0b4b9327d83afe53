/*
 * Presents DbTreeModel's nodes as a Qt item model, with ColumnSet's visible columns as the model
 * columns and the cells read through DataCellModel. The constructor hooks the tree's callbacks.
 * OnAboutToRebuild records each persistent index's key, and OnReset moves those indexes to the
 * rebuilt nodes, so both sit inside one layout change. Node changes become dataChanged, and
 * current-node changes become CurrentNodeChanged. Rebuild instead resets the whole model so it can
 * take the visible columns again, and the destructor unhooks the callbacks.
 */
#include "platform/ui/tree/db_tree_item_model.h"

#include <algorithm>

#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/tree/db_tree_model.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

DbTreeItemModel::DbTreeItemModel(DbTreeModel& tree, ColumnSet& columns, QObject* parent)
    : DataCellModel(parent), tree_(tree), columns_(columns) {
  // A rebuild is a layout change: every persistent index (the view's
  // expanded nodes, selection and current node) is carried to the node of
  // the same key, or dropped when the key went.
  tree_.OnAboutToRebuild = [this] {
    // A second notice before the reset keeps the list saved first, so each layoutChanged has
    // exactly one layoutAboutToBeChanged before it.
    if (changing_) return;
    changing_ = true;
    emit layoutAboutToBeChanged();
    saved_ = persistentIndexList();
    savedKeys_.clear();
    for (const QModelIndex& index : saved_) {
      int node = NodeOf(index);
      // A node without a key has nothing to be found by after the rebuild, so its index gets no
      // key and is dropped.
      savedKeys_.push_back(tree_.HasKey(node) ? std::optional<std::int64_t>(tree_.Key(node)) : std::nullopt);
    }
  };
  tree_.OnReset = [this](bool) {
    // A reset with no notice before it still emits the pair of signals, but with nothing saved the
    // loop below moves nothing.
    if (!changing_) emit layoutAboutToBeChanged();
    QModelIndexList to;
    to.reserve(saved_.size());
    for (qsizetype i = 0; i < saved_.size() && changing_; ++i) {
      // IndexOfNode gives an invalid index for a key that is gone, which drops that persistent
      // index; the index keeps its column.
      int node = savedKeys_[i] ? tree_.NodeOfKey(*savedKeys_[i]) : DbTreeModel::kNone;
      to << IndexOfNode(node, saved_[i].column());
    }
    if (changing_) changePersistentIndexList(saved_, to);
    saved_.clear();
    savedKeys_.clear();
    changing_ = false;
    emit layoutChanged();
    emit TreeRebuilt();
  };
  tree_.OnCurrentChanged = [this](int node) { emit CurrentNodeChanged(node); };
  tree_.OnNodeChanged = [this](int node) {
    QModelIndex first = IndexOfNode(node, 0);
    // IndexOfNode is invalid for a node no longer in the tree or when no column is visible, and
    // then nothing is emitted.
    if (first.isValid()) emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
  };
  visible_ = columns_.VisibleColumns();
}

DbTreeItemModel::~DbTreeItemModel() {
  // The callbacks capture this, so they are cleared before the tree could call them on a destroyed
  // model.
  tree_.OnAboutToRebuild = nullptr;
  tree_.OnReset = nullptr;
  tree_.OnCurrentChanged = nullptr;
  tree_.OnNodeChanged = nullptr;
}

void DbTreeItemModel::Rebuild() {
  // A full reset rather than a layout change, since the column count itself may change; Qt
  // invalidates the persistent indexes here instead of moving them.
  beginResetModel();
  visible_ = columns_.VisibleColumns();
  endResetModel();
  emit TreeRebuilt();
}

int DbTreeItemModel::NodeOf(const QModelIndex& index) const {
  if (!index.isValid()) return DbTreeModel::kNone;
  // The internal id is checked against the tree, so an index naming a node that is now gone reads
  // as no node.
  int node = static_cast<int>(index.internalId());
  return tree_.Valid(node) ? node : DbTreeModel::kNone;
}

QModelIndex DbTreeItemModel::IndexOfNode(int node, int column) const {
  if (!tree_.Valid(node) || column < 0 || column >= columnCount()) return {};
  return createIndex(tree_.Position(node), column, quintptr(node));
}

int DbTreeItemModel::ColumnOf(int modelColumn) const {
  // Example: with visible_ {0, 2, 5}, model column 1 is set column 2 and model column 3 is -1;
  // ModelColumnOf(5) is 2, and ModelColumnOf(1), a hidden column, is -1.
  return modelColumn >= 0 && modelColumn < static_cast<int>(visible_.size()) ? visible_[modelColumn] : -1;
}

int DbTreeItemModel::ModelColumnOf(int columnIndex) const {
  auto it = std::find(visible_.begin(), visible_.end(), columnIndex);
  return it == visible_.end() ? -1 : static_cast<int>(it - visible_.begin());
}

int DbTreeItemModel::RowOfIndex(const QModelIndex& index) const { return tree_.RowOf(NodeOf(index)); }

const GridColumn* DbTreeItemModel::ColumnAt(const QModelIndex& index) const {
  if (NodeOf(index) < 0) return nullptr;
  int column = ColumnOf(index.column());
  return column < 0 || column >= columns_.Count() ? nullptr : &columns_.At(column);
}

DatasetRows& DbTreeItemModel::CellRows() const { return tree_.Rows(); }

QModelIndex DbTreeItemModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= columnCount()) return {};
  // Only column 0 has children, as QTreeView expects; an invalid parent asks for the top-level
  // nodes.
  if (parent.isValid() && parent.column() != 0) return {};
  int parentNode = parent.isValid() ? NodeOf(parent) : DbTreeModel::kNone;
  if (parent.isValid() && parentNode < 0) return {};
  const auto& kids = tree_.Children(parentNode);
  if (row >= static_cast<int>(kids.size())) return {};
  return createIndex(row, column, quintptr(kids[row]));
}

QModelIndex DbTreeItemModel::parent(const QModelIndex& child) const {
  int p = tree_.ParentOf(NodeOf(child));
  // Top-level nodes get an invalid parent index, and a parent is always addressed in column 0.
  return p < 0 ? QModelIndex() : createIndex(tree_.Position(p), 0, quintptr(p));
}

int DbTreeItemModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  if (!parent.isValid()) return tree_.ChildCount(DbTreeModel::kNone);
  int node = NodeOf(parent);
  return node < 0 ? 0 : tree_.ChildCount(node);
}

int DbTreeItemModel::columnCount(const QModelIndex&) const { return static_cast<int>(visible_.size()); }

bool DbTreeItemModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant DbTreeItemModel::data(const QModelIndex& index, int role) const {
  int node = NodeOf(index);
  if (node < 0) return {};
  if (role == kNodeRole) return node;
  if (index.column() == 0) {
    if (role == kStateImageRole) return !tree_.HasChildren(node) ? 0 : (tree_.IsExpanded(node) ? 2 : 1);
    const GridColumn* column = ColumnAt(index);
    // Image-index and check columns draw their own content, so they get no node image; a negative
    // image value also means no image.
    if (role == Qt::DecorationRole && NodeIcon && column && column->kind != ColumnClass::ImageIndex &&
        column->kind != ColumnClass::Check) {
      int image = tree_.ImageIndex(node);
      return image < 0 ? QVariant() : QVariant(NodeIcon(image));
    }
  }
  return CellData(index, role);
}

bool DbTreeItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  return SetCellData(index, value, role);
}

void DbTreeItemModel::CellsWritten(const QModelIndex& index) {
  // A write that changed the tree rebuilt it (and reset this model); one
  // that did not only repaints its row.
  int node = NodeOf(index);
  QModelIndex first = IndexOfNode(node, 0);
  if (first.isValid()) emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

Qt::ItemFlags DbTreeItemModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = CellFlags(index);
  // Every valid index accepts drops, whatever CellFlags gives; the empty area below the rows does
  // not.
  if (index.isValid()) f |= Qt::ItemIsDropEnabled;
  return f;
}

QVariant DbTreeItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display text is given, and it is the caption of the set's column behind the
  // model column.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  int column = ColumnOf(section);
  return column < 0 ? QVariant() : QVariant(ToQ(columns_.At(column).caption));
}

}  // namespace lumora::ui
