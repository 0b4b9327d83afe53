/*
 * Implements the grid's item model over DatasetRows and ColumnSet. The constructor hooks the rows'
 * callbacks so that dataset resets, moves of the current row, repaints of one row and cursor
 * growth reach the view as Qt model signals, and the destructor unhooks them. Rebuild takes the
 * visible columns and, when a group-by column is set, builds the groups from one read of that
 * column. shownRows_ is the row count the view has been told of. While grouped, an index's
 * internal id is 0 for a group row and the group's number plus one for a dataset row, and index,
 * parent, RowOfIndex and IndexOfRow all decode it that way.
 */
#include "platform/ui/grid/dataset_table_model.h"

#include <QMetaObject>
#include <algorithm>
#include <map>

#include "platform/data/dataset/dataset.h"
#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/grid/dataset_rows.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

DatasetTableModel::DatasetTableModel(DatasetRows& rows, ColumnSet& columns, QObject* parent)
    : DataCellModel(parent), rows_(rows), columns_(columns) {
  rows_.OnReset = [this] { DatasetReset(); };
  rows_.OnCurrentChanged = [this](int row) { emit CurrentRowChanged(row); };
  rows_.OnRowChanged = [this](int row) {
    // Rows at or past shownRows_ are not yet known to the view, so there is nothing of theirs to
    // repaint.
    if (row >= shownRows_) return;
    QModelIndex first = IndexOfRow(row, 0), last = IndexOfRow(row, columnCount() - 1);
    if (first.isValid()) emit dataChanged(first, last);
  };
  rows_.OnCountGrown = [this](int, int) {
    // While grouped, the model's shape comes from the groups and not from the cursor's count. One
    // queued SyncCount also covers any further growth before it runs.
    if (grouping_ || syncQueued_) return;
    // Counts grow while the view reads; the view hears of it afterwards.
    syncQueued_ = true;
    // The count grows while the view is reading, for example inside data(). The queued call
    // inserts the rows after that read has finished, not in the middle of it.
    QMetaObject::invokeMethod(this, [this] { SyncCount(); }, Qt::QueuedConnection);
  };
  Rebuild();
}

// The callbacks capture this, so they are cleared here and rows_ keeps no handler that points into
// a destroyed model.
DatasetTableModel::~DatasetTableModel() {
  rows_.OnReset = nullptr;
  rows_.OnCurrentChanged = nullptr;
  rows_.OnRowChanged = nullptr;
  rows_.OnCountGrown = nullptr;
}

// Everything is cleared first, so a refusal or an empty grouping leaves a flat model. A missing
// group column, or one without a field, also gives a flat model but returns true, because that is
// not a refusal.
bool DatasetTableModel::BuildGroups(QString* why) {
  groups_.clear();
  groupOf_.clear();
  placeOf_.clear();
  grouping_ = false;
  if (columns_.groupBy.empty()) return true;
  int column = columns_.IndexOf(columns_.groupBy.front());
  if (column < 0 || columns_.At(column).fieldName.empty()) return true;
  std::vector<std::string> values;
  if (!rows_.ReadColumn(columns_.At(column).fieldName, values, kGroupLimit)) {
    if (why) *why = QString("Too many records to group (more than %1).").arg(kGroupLimit);
    return false;
  }
  // The map orders the distinct values, so the groups come in value order. For example, values
  // B,A,B give group 0 = A with row 1 and group 1 = B with rows 0 and 2, so groupOf_ = {1,0,1} and
  // placeOf_ = {0,0,1}.
  std::map<std::string, int> byValue;
  for (const auto& v : values) byValue.emplace(v, 0);
  for (auto& [value, index] : byValue) {
    index = static_cast<int>(groups_.size());
    groups_.push_back({ToQ(value), {}});
  }
  groupOf_.resize(values.size());
  placeOf_.resize(values.size());
  for (std::size_t r = 0; r < values.size(); ++r) {
    Group& g = groups_[byValue[values[r]]];
    groupOf_[r] = byValue[values[r]];
    placeOf_[r] = static_cast<int>(g.rows.size());
    g.rows.push_back(static_cast<int>(r));
  }
  grouping_ = true;
  return true;
}

bool DatasetTableModel::Rebuild(QString* why) {
  // The reset makes the view drop every index it holds. While grouped, shownRows_ is the number of
  // values that were read.
  beginResetModel();
  visible_ = columns_.VisibleColumns();
  bool ok = BuildGroups(why);
  shownRows_ = grouping_ ? static_cast<int>(groupOf_.size()) : rows_.RowCount();
  endResetModel();
  return ok;
}

void DatasetTableModel::DatasetReset() {
  // A refresh that keeps the number of rows repaints in place, so that the
  // view keeps its current row and selection.
  if (!grouping_ && rows_.RowCount() == shownRows_ && shownRows_ > 0 && columnCount() > 0) {
    emit dataChanged(index(0, 0), index(shownRows_ - 1, columnCount() - 1));
    emit Reset();
    return;
  }
  Rebuild();
  emit Reset();
}

// This only grows the model, and a shrink waits for a reset. The flag is cleared first so that
// later growth can queue again. For example, shownRows_ 50 and a count of 80 insert rows 50 to 79.
void DatasetTableModel::SyncCount() {
  syncQueued_ = false;
  if (grouping_) return;
  int now = rows_.RowCount();
  if (now > shownRows_) {
    beginInsertRows({}, shownRows_, now - 1);
    shownRows_ = now;
    endInsertRows();
  }
}

int DatasetTableModel::RowOfIndex(const QModelIndex& index) const {
  if (!index.isValid()) return -1;
  if (!grouping_) return index.row();
  if (index.internalId() == 0) return -1;
  // A child with id g+1 at row r is the dataset row groups_[g].rows[r].
  const Group& g = groups_.at(index.internalId() - 1);
  return g.rows.at(index.row());
}

QModelIndex DatasetTableModel::IndexOfRow(int row, int column) const {
  if (row < 0 || row >= shownRows_ || column < 0 || column >= columnCount()) return {};
  if (!grouping_) return createIndex(row, column, quintptr(0));
  // This is the inverse of RowOfIndex: the row's place in its group, under the parent whose id is
  // the group's number plus one.
  return createIndex(placeOf_.at(row), column, quintptr(groupOf_.at(row) + 1));
}

int DatasetTableModel::ColumnOf(int modelColumn) const {
  // visible_ maps each model column to its index in the column set. ModelColumnOf searches it and
  // returns -1 for a hidden column.
  return modelColumn >= 0 && modelColumn < static_cast<int>(visible_.size()) ? visible_[modelColumn] : -1;
}

int DatasetTableModel::ModelColumnOf(int columnIndex) const {
  auto it = std::find(visible_.begin(), visible_.end(), columnIndex);
  return it == visible_.end() ? -1 : static_cast<int>(it - visible_.begin());
}

const GridColumn* DatasetTableModel::ColumnAt(const QModelIndex& index) const {
  // Group rows have no column, so they get nullptr and no cell behaviour.
  if (RowOfIndex(index) < 0) return nullptr;
  int column = ColumnOf(index.column());
  return column < 0 ? nullptr : &columns_.At(column);
}

bool DatasetTableModel::PreviewOn() const {
  return columns_.options.showPreview && !columns_.options.previewField.empty();
}

QString DatasetTableModel::FooterText(int modelColumn) const {
  int column = ColumnOf(modelColumn);
  if (column < 0 || !columns_.At(column).footerCount) return {};
  // The count is shownRows_. For a cursor that is still fetching, this is only the number of rows
  // loaded so far.
  return QString::number(shownRows_);
}

Qt::Alignment DatasetTableModel::AlignmentOf(int modelColumn) const {
  int column = ColumnOf(modelColumn);
  if (column < 0) return Qt::AlignLeft;
  switch (columns_.At(column).alignment) {
    case CellAlignment::Center: return Qt::AlignHCenter;
    case CellAlignment::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
  }
}

QModelIndex DatasetTableModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= columnCount() || row < 0) return {};
  if (!grouping_) {
    if (parent.isValid() || row >= shownRows_) return {};
    return createIndex(row, column, quintptr(0));
  }
  // While grouped, the top-level rows are the groups, each with id 0. Their children carry the
  // parent row plus one.
  if (!parent.isValid()) return row < GroupCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
  if (parent.internalId() != 0 || parent.row() >= GroupCount()) return {};
  if (row >= static_cast<int>(groups_[parent.row()].rows.size())) return {};
  return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex DatasetTableModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || !grouping_ || child.internalId() == 0) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 carries children, as a tree view expects.
  if (parent.column() > 0) return 0;
  if (!grouping_) return parent.isValid() ? 0 : shownRows_;
  if (!parent.isValid()) return GroupCount();
  if (parent.internalId() != 0) return 0;
  return static_cast<int>(groups_.at(parent.row()).rows.size());
}

int DatasetTableModel::columnCount(const QModelIndex&) const { return static_cast<int>(visible_.size()); }

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  int row = RowOfIndex(index);
  if (row < 0) {
    if (index.column() != 0 || role != Qt::DisplayRole) return {};
    const Group& g = groups_.at(index.row());
    int column = columns_.IndexOf(columns_.groupBy.front());
    // The caption reads, for example, "City: Oslo (3)". groupBy is non-empty here because
    // grouping_ is set only after a group column was found.
    return QString("%1: %2 (%3)").arg(ToQ(columns_.At(column).caption), g.value).arg(g.rows.size());
  }
  if (role == kPreviewRole) {
    if (index.column() != 0 || !PreviewOn()) return {};
    // Only the preview field's first line is kept, because the view reserves one text line for it.
    return ToQ(rows_.Text(row, columns_.options.previewField)).section('\n', 0, 0);
  }
  return CellData(index, role);
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  return SetCellData(index, value, role);
}

void DatasetTableModel::CellsWritten(const QModelIndex& index) {
  int row = RowOfIndex(index);
  // Every column of the written row is repainted.
  QModelIndex first = IndexOfRow(row, 0), last = IndexOfRow(row, columnCount() - 1);
  if (first.isValid()) emit dataChanged(first, last);
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = CellFlags(index);
  // Marking dataset rows as childless keeps the view from offering to expand them. Group rows keep
  // the cell flags.
  return RowOfIndex(index) < 0 ? f : f | Qt::ItemNeverHasChildren;
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  int column = ColumnOf(section);
  return column < 0 ? QVariant() : QVariant(ToQ(columns_.At(column).caption));
}

bool DatasetTableModel::canFetchMore(const QModelIndex& parent) const {
  // Grouping has already read every row, so fetching applies to the flat model only.
  return !parent.isValid() && !grouping_ && rows_.CanFetchMore();
}

void DatasetTableModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || grouping_) return;
  rows_.FetchMore();
  // SyncCount is called directly so the view sees the new rows at once. A sync that is already
  // queued then finds nothing left to insert.
  SyncCount();
}

}  // namespace lumora::ui
