#pragma once
// DatasetTableModel: the item model of the data-aware grid, an adapter of
// DatasetRows and ColumnSet. Flat, its rows are the dataset's rows and its
// columns the visible columns in display order. Grouped (the set's first
// group-by column), the top level holds one row per value, in value order,
// with the row count in its caption, and the dataset's rows under them.
//
// The cells' roles and writes are DataCellModel's (data_cell_model.h). With
// the preview on, column 0 of every dataset row answers kPreviewRole with
// the first line of the preview field; the view paints it under the row.
//
// Cursors that cannot count grow through canFetchMore/fetchMore. Grouping
// reads one column of every row in one pass and is refused for a cursor
// with more than kGroupLimit rows.

#include <QString>
#include <vector>

#include "platform/ui/grid/data_cell_model.h"

namespace lumora::ui {

class ColumnSet;
class DatasetRows;
struct GridColumn;

class DatasetTableModel : public DataCellModel {
  Q_OBJECT

 public:
  static constexpr int kGroupLimit = 100000;

  DatasetTableModel(DatasetRows& rows, ColumnSet& columns, QObject* parent = nullptr);
  ~DatasetTableModel() override;

  // Takes the column set's columns and grouping again. False, with the
  // reason, when grouping had to be refused (the model is then flat).
  bool Rebuild(QString* why = nullptr);
  bool Grouped() const { return grouping_; }
  int GroupCount() const { return static_cast<int>(groups_.size()); }
  // The dataset row of an index, -1 for a group row or an invalid index.
  int RowOfIndex(const QModelIndex& index) const override;
  QModelIndex IndexOfRow(int row, int column = 0) const;
  // The column set's index of a model column.
  int ColumnOf(int modelColumn) const;
  int ModelColumnOf(int columnIndex) const;
  // The column set's indexes of the model's columns, in model order.
  const std::vector<int>& ColumnsShown() const { return visible_; }
  const GridColumn* ColumnAt(const QModelIndex& index) const override;
  DatasetRows& CellRows() const override { return rows_; }

  DatasetRows& Rows() { return rows_; }
  // Whether rows carry a preview line.
  bool PreviewOn() const override;
  // What a model column's footer shows ("" for none).
  QString FooterText(int modelColumn) const;
  // The horizontal alignment of a model column's cells.
  Qt::Alignment AlignmentOf(int modelColumn) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  void CurrentRowChanged(int row);
  void Reset();

 protected:
  void CellsWritten(const QModelIndex& index) override;

 private:
  struct Group {
    QString value;
    std::vector<int> rows;
  };
  void DatasetReset();
  void SyncCount();
  bool BuildGroups(QString* why);

  DatasetRows& rows_;
  ColumnSet& columns_;
  std::vector<int> visible_;
  std::vector<Group> groups_;
  std::vector<int> groupOf_;     // dataset row -> group
  std::vector<int> placeOf_;     // dataset row -> place in its group
  bool grouping_ = false;
  int shownRows_ = 0;
  bool syncQueued_ = false;
};

}  // namespace lumora::ui
