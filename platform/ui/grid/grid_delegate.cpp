/*
 * Paints and edits the cells of a DataCellModel according to each column's kind. createEditor
 * picks the editor. setEditorData and setModelData carry values between the editor and the model
 * through the model's date, edit and lookup-key roles. With the preview on, each row grows by one
 * text line, and painting and editor placement use only the upper cell part. Button columns paint
 * a "..." push button and, on mouse release, pass the row's bookmark to the column's
 * onButtonClick.
 */
#include "platform/ui/grid/grid_delegate.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>

#include "platform/data/format_settings.h"
#include "platform/ui/grid/data_cell_model.h"
#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/grid/dataset_rows.h"

namespace lumora::ui {

namespace {

// The first day a date editor offers; shown empty, it stands for no date.
const QDate kNoDate(100, 1, 1);

// The program's date and time patterns in Qt's letters ("mm" is the month
// in a date pattern and "nn" the minutes in a time pattern).
QString QtPattern(const std::string& pattern, bool time) {
  QString out;
  for (char c : pattern) {
    // For example, the date "dd/mm/yyyy" becomes "dd/MM/yyyy" and the time "hh:nn:ss" becomes
    // "hh:mm:ss". Every other letter passes through unchanged.
    if (!time && (c == 'm' || c == 'M')) out += 'M';
    else if (time && (c == 'n' || c == 'N')) out += 'm';
    else out += QChar(c);
  }
  return out;
}

// The part of a row's rectangle that holds its cells (the rest is the
// preview line).
QRect CellPart(const QRect& rect, const QFontMetrics& metrics, bool preview) {
  if (!preview) return rect;
  // The bottom text line plus 2 pixels is removed, leaving at least 1 pixel. A 40-pixel row with a
  // 14-pixel font leaves 24 pixels for the cells.
  return QRect(rect.x(), rect.y(), rect.width(), std::max(1, rect.height() - metrics.height() - 2));
}

}  // namespace

GridDelegate::GridDelegate(DataCellModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  const GridColumn* column = model_->ColumnAt(index);
  // Group rows have no column, so they never get an editor.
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
      // Each item shows its text and carries its key as data, and setModelData writes that key
      // back.
      for (const auto& [shown, key] : model_->LookupChoices(index)) combo->addItem(shown, key);
      return combo;
    }
    case ColumnClass::Date: {
      auto* edit = new QDateTimeEdit(parent);
      edit->setObjectName("dateEditor");
      edit->setCalendarPopup(true);
      edit->setTimeSpec(Qt::UTC);
      edit->setMinimumDate(kNoDate);
      // The minimum date shows as blank text, and that blank is how "no date" appears in the
      // editor.
      edit->setSpecialValueText(" ");
      const TFormatSettings& fs = FormatSettings();
      QString pattern = QtPattern(fs.ShortDateFormat, false);
      // When the model reports a time for the cell, the long time pattern follows the date.
      if (model_->HasTime(index)) pattern += " " + QtPattern(fs.LongTimeFormat, true);
      edit->setDisplayFormat(pattern);
      return edit;
    }
    case ColumnClass::Button:
    case ColumnClass::Check:
    case ColumnClass::ImageIndex: return nullptr;
    default: return QStyledItemDelegate::createEditor(parent, option, index);
  }
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* edit = qobject_cast<QDateTimeEdit*>(editor)) {
    QDateTime value = index.data(DataCellModel::kDateRole).toDateTime();
    // A null value is shown as kNoDate, which displays blank.
    edit->setDateTime(value.isValid() ? value : QDateTime(kNoDate, QTime(0, 0), Qt::UTC));
    return;
  }
  QString text = index.data(Qt::EditRole).toString();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
    memo->setPlainText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // Text that is not in the list gives index -1, so no item is shown. setModelData then writes
    // nothing.
    combo->setCurrentIndex(combo->findText(text));
  } else {
    QStyledItemDelegate::setEditorData(editor, index);
  }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* edit = qobject_cast<QDateTimeEdit*>(editor)) {
    QDateTime value = edit->dateTime();
    // Leaving the blank minimum turns back into a null QDateTime, which is written as no date.
    if (value.date() == kNoDate) value = QDateTime();
    model->setData(index, value, DataCellModel::kDateRole);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
    model->setData(index, memo->toPlainText(), Qt::EditRole);
  } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    if (combo->currentIndex() >= 0)
      model->setData(index, combo->currentData(), DataCellModel::kLookupKeyRole);
  } else {
    QStyledItemDelegate::setModelData(editor, model, index);
  }
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  if (qobject_cast<QPlainTextEdit*>(editor)) {
    // The memo opens below the cell, larger than it.
    QRect r = option.rect;
    // The memo is anchored at the cell's top-left and is at least 260 wide and 120 high, or six
    // row heights if that is taller. A 30-pixel row gives 180.
    editor->setGeometry(r.x(), r.y(), std::max(r.width(), 260), std::max(r.height() * 6, 120));
    return;
  }
  QStyleOptionViewItem cells = option;
  // Other editors cover only the cell part, leaving the preview line visible.
  cells.rect = CellPart(option.rect, option.fontMetrics, model_->PreviewOn());
  QStyledItemDelegate::updateEditorGeometry(editor, cells, index);
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // This adds the same line height plus 2 that CellPart removes, so cell part and preview line
  // fill the row exactly.
  if (model_->PreviewOn()) size.rheight() += option.fontMetrics.height() + 2;
  return size;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const GridColumn* column = model_->ColumnAt(index);
  QStyleOptionViewItem cells = option;
  // Group rows keep the whole rectangle.
  if (column) cells.rect = CellPart(option.rect, option.fontMetrics, model_->PreviewOn());
  if (column && column->kind == ColumnClass::Button) {
    QStyleOptionButton button;
    button.rect = cells.rect.adjusted(1, 1, -1, -1);
    button.text = "...";
    button.state = QStyle::State_Enabled;
    // Returning here skips the base painting, so the cell shows only the button.
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
    return;
  }
  QStyledItemDelegate::paint(painter, cells, index);
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
  const GridColumn* column = model_->ColumnAt(index);
  // Only the release triggers the click. Returning true consumes it, and other events go to the
  // base delegate.
  if (column && column->kind == ColumnClass::Button && event->type() == QEvent::MouseButtonRelease) {
    if (column->onButtonClick) column->onButtonClick(model_->CellRows().Bookmark(model_->RowOfIndex(index)));
    return true;
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace lumora::ui
