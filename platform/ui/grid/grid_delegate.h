#pragma once
// GridDelegate: the data-aware grid's editors by column class. Memo and
// BLOB columns edit in a pop-up text box, lookup columns in a combo of the
// lookup dataset's values (storing the key), button columns paint a button
// whose click runs the column's callback, date columns edit in a date (or
// date and time) box with a calendar pop-up in the program's date format,
// its empty first day standing for no date; the others use a line editor
// whose text the field converts.
//
// With the model's preview on, each row is one line taller: the cells keep
// the top line and the view paints the preview under them.

#include <QStyledItemDelegate>

namespace lumora::ui {

class DataCellModel;

class GridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  GridDelegate(DataCellModel* model, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  DataCellModel* model_;
};

}  // namespace lumora::ui
