#pragma once
// GridFooter: the data-aware grid's footer row. One cell under each column
// of the view, following the header's section positions and widths as the
// user resizes, moves or scrolls; a cell shows the model's footer text
// for that column (a count), aligned as the column's cells are.

#include <QWidget>

class QTreeView;

namespace lumora::ui {

class DatasetTableModel;

class GridFooter : public QWidget {
  Q_OBJECT

 public:
  GridFooter(QTreeView* view, DatasetTableModel* model, QWidget* parent);

  // The rectangle of a model column's cell in the footer (empty when the
  // column is hidden or scrolled out).
  QRect CellRect(int modelColumn) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTreeView* view_;
  DatasetTableModel* model_;
};

}  // namespace lumora::ui
