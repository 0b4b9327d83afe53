/*
 * Picks an editor for each column kind from the model's column list. Button columns are handled
 * here directly: a push button is painted in the cell, and a mouse release runs the column's
 * callback. Lookup combos carry the shown text as item text and the key as item data; the editor
 * is selected by text and writes back the key through kLookupKeyRole, so the model decides how a
 * key becomes a field value. Everything else falls to QStyledItemDelegate.
 */
#include "platform/ui/grid_delegate.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>

#include "platform/ui/dataset_table_model.h"
#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/grid/dataset_rows.h"

namespace lumora::ui {

GridDelegate::GridDelegate(DatasetTableModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  const GridColumn* column = model_->ColumnAt(index);
  // An index the model has no column for gets no editor.
  if (!column) return nullptr;
  switch (column->kind) {
    case ColumnClass::Blob: {
      auto* memo = new QPlainTextEdit(parent);
      memo->setObjectName("memoPopup");
      return memo;
    }
    case ColumnClass::Lookup: {
      auto* combo = new QComboBox(parent);
      combo->setObjectName("lookupCombo");
      for (const auto& [shown, key] : model_->LookupChoices(index)) combo->addItem(shown, key);
      return combo;
    }
    // Button, check and image-index columns never open an editor; button clicks arrive through
    // editorEvent instead.
    case ColumnClass::Button:
    case ColumnClass::Check:
    case ColumnClass::ImageIndex: return nullptr;
    default: return QStyledItemDelegate::createEditor(parent, option, index);
  }
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  QString text = index.data(Qt::EditRole).toString();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
    memo->setPlainText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // When no item has matching text, findText gives -1 and the combo is left with nothing chosen.
    combo->setCurrentIndex(combo->findText(text));
  } else {
    QStyledItemDelegate::setEditorData(editor, index);
  }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
    model->setData(index, memo->toPlainText(), Qt::EditRole);
  } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // With nothing chosen no write happens, so closing an empty combo keeps the field's value.
    if (combo->currentIndex() >= 0)
      model->setData(index, combo->currentData(), DatasetTableModel::kLookupKeyRole);
  } else {
    QStyledItemDelegate::setModelData(editor, model, index);
  }
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  if (qobject_cast<QPlainTextEdit*>(editor)) {
    // The memo opens below the cell, larger than it.
    QRect r = option.rect;
    // The editor is at least 260 by 120 pixels, or wider and six rows tall. A 100 by 20 cell gives
    // 260 by 120; a 300 by 30 cell gives 300 by 180.
    editor->setGeometry(r.x(), r.y(), std::max(r.width(), 260), std::max(r.height() * 6, 120));
    return;
  }
  QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const GridColumn* column = model_->ColumnAt(index);
  if (column && column->kind == ColumnClass::Button) {
    QStyleOptionButton button;
    button.rect = option.rect.adjusted(1, 1, -1, -1);
    button.text = "...";
    button.state = QStyle::State_Enabled;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
    return;
  }
  QStyledItemDelegate::paint(painter, option, index);
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
  const GridColumn* column = model_->ColumnAt(index);
  // A release of any mouse button on a button column is consumed, whether or not a callback is
  // set. The callback gets the bookmark of the dataset row under the cell.
  if (column && column->kind == ColumnClass::Button && event->type() == QEvent::MouseButtonRelease) {
    if (column->onButtonClick) column->onButtonClick(model_->Rows().Bookmark(model_->RowOfIndex(index)));
    return true;
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace lumora::ui
