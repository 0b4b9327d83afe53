#pragma once
// GridDelegate: the data-aware grid's editors by column class. Memo and
// BLOB columns edit in a pop-up text box, lookup columns in a combo of the
// lookup dataset's values (storing the key), button columns paint a button
// whose click runs the column's callback; the others use a line editor
// whose text the field converts (a bad date is the field's error).

#include <QStyledItemDelegate>

namespace lumora::ui {

class DatasetTableModel;

class GridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  GridDelegate(DatasetTableModel* model, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  DatasetTableModel* model_;
};

}  // namespace lumora::ui
