#pragma once
// DataCellModel: the cells of a data-aware list, shared by the grid's item
// model (DatasetTableModel) and the tree's (DbTreeItemModel). A descendant
// says which dataset row and which column an index stands for; the cells'
// roles, their writes through the dataset and their flags follow from the
// column's class, and the grid's delegate edits any such model.
//
// Roles by column class: check columns answer CheckStateRole from the
// mapped value and write the mapped value back; image columns answer
// DecorationRole from their icon list (by the field's integer value, or by
// the stored text through the column's imageOf map); a custom-draw hook
// sets the text, colours, boldness and strike-out. Date columns answer
// kDateRole with the field's QDateTime (invalid for a null) and take one
// back, a null QDateTime clearing the field. Edits go through the dataset
// (Edit, text, Post); a failing one is reported by EditFailed and leaves
// the record as it was.

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace lumora::ui {

class DatasetRows;
struct GridColumn;

class DataCellModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // setData role of lookup columns: the value is the key to store in the
  // lookup field's key field.
  static constexpr int kLookupKeyRole = Qt::UserRole + 1;
  static constexpr int kDateRole = Qt::UserRole + 2;
  static constexpr int kPreviewRole = Qt::UserRole + 3;

  explicit DataCellModel(QObject* parent = nullptr);
  ~DataCellModel() override;

  // The dataset row of an index, -1 for a row of no record (a group row).
  virtual int RowOfIndex(const QModelIndex& index) const = 0;
  // The column of an index's cell, null for none.
  virtual const GridColumn* ColumnAt(const QModelIndex& index) const = 0;
  virtual DatasetRows& CellRows() const = 0;
  // Whether rows carry a preview line.
  virtual bool PreviewOn() const { return false; }

  // A lookup column's choices: (shown value, key) of its lookup dataset.
  std::vector<std::pair<QString, QString>> LookupChoices(const QModelIndex& index) const;
  // Whether a date column's field keeps a time as well.
  bool HasTime(const QModelIndex& index) const;

  // Icons for image columns, by icon name.
  std::function<QIcon(const QString& name)> IconFor;

 signals:
  void EditFailed(const QString& message);

 protected:
  QVariant CellData(const QModelIndex& index, int role) const;
  bool SetCellData(const QModelIndex& index, const QVariant& value, int role);
  Qt::ItemFlags CellFlags(const QModelIndex& index) const;
  // Tells the views that a row's cells changed after a write.
  virtual void CellsWritten(const QModelIndex& index) = 0;
};

}  // namespace lumora::ui
