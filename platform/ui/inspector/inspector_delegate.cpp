/*
 * Builds each inspector row's value editor from the row's kind, and moves values between editor
 * and InspectorRows through the model's WritePart, WriteDay and ChooseItem. Combo-style editors
 * write as soon as an item is activated, so setModelData leaves them alone. The other editors are
 * written on commit, and only when their value differs from the row's. A row split into several
 * parts gets one line edit per part inside a box, found again later by object name. Button and
 * hyperlink rows get no editor; a left-button release on them runs the row's click hook in
 * editorEvent.
 */
#include "platform/ui/inspector/inspector_delegate.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <memory>

#include "platform/ui/controls/date_picker.h"
#include "platform/ui/dbcontrols/byte_limit.h"
#include "platform/ui/inspector/inspector_model.h"
#include "platform/ui/kit/image_combo.h"
#include "platform/ui/model/inspector/inspector_rows.h"
#include "platform/ui/model/inspector/lookup_list.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace {
constexpr int kMemoLines = 6;

// Asks the row's completion hook after text was put in (never after a
// deletion, so that Backspace takes a proposal away).
void AttachCompletion(QLineEdit* edit, InspectorRows& rows, int id) {
  // Rows without a completion hook get no handler.
  if (!rows.Row(id).complete) return;
  // The last seen text is shared by the handler's copies, so growth can be judged from one edit to
  // the next.
  auto previous = std::make_shared<QString>();
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, &rows, id, previous](const QString& text) {
    const bool grew = text.size() > previous->size();
    *previous = text;
    if (!grew) return;
    const std::string utf8 = FromQ(text);
    // The caret is passed as a byte offset into the UTF-8 text, matching utf8.
    const std::size_t caret = FromQ(text.left(edit->cursorPosition())).size();
    Completion c;
    if (!rows.Complete(id, utf8, caret, c)) return;
    const QString done = ToQ(c.text);
    // The hook's byte offsets are turned back into QString positions by converting the prefix and
    // the selected part.
    const int start = static_cast<int>(ToQ(c.text.substr(0, c.selectionStart)).size());
    const int length = static_cast<int>(ToQ(c.text.substr(c.selectionStart, c.selectionLength)).size());
    // setText does not emit textEdited, so the handler does not run again. Example: typing Lon
    // with London proposed, selection at byte 3 for 3 bytes, gives setSelection(6, -3), which
    // selects don with the caret at 3.
    edit->setText(done);
    *previous = done;
    // The caret at the selection's start, so that Enter or typing on
    // accepts or replaces the proposal.
    edit->setSelection(start + length, -length);
  });
}

QLineEdit* LimitedLine(QWidget* parent, int maxBytes) {
  auto* edit = new QLineEdit(parent);
  // A limit of zero or less adds no validator.
  if (maxBytes > 0) edit->setValidator(new ByteLimitValidator(maxBytes, edit));
  return edit;
}
}  // namespace

InspectorDelegate::InspectorDelegate(InspectorModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QWidget* InspectorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  InspectorRows& rows = model_->Rows();
  const int id = model_->RowId(index);
  const InspectorRow& row = rows.Row(id);
  // Only the value column of a row that is not a category can be edited.
  if (index.column() != InspectorModel::kValueColumn || row.category) return nullptr;
  if (rows.Parts(id) > 1) {
    auto* box = new QWidget(parent);
    box->setObjectName("combinedEditor");
    box->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int part = 0; part < rows.Parts(id); ++part) {
      QLineEdit* edit = LimitedLine(box, rows.MaxBytes(id, part));
      edit->setObjectName(QString("part%1").arg(part));
      layout->addWidget(edit);
    }
    // The box's focus goes to the first part when the editor opens.
    box->setFocusProxy(layout->itemAt(0)->widget());
    return box;
  }
  switch (row.kind) {
    case EditorKind::Check:
    case EditorKind::Hyperlink:
    case EditorKind::Button:
    // Check, hyperlink, button and read-only rows get no editor; clicks on hyperlink and button
    // rows are handled in editorEvent.
    case EditorKind::ReadOnly: return nullptr;
    case EditorKind::Memo: {
      auto* memo = new QPlainTextEdit(parent);
      memo->setObjectName("memoEditor");
      memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      LimitPlainText(memo, rows.MaxBytes(id));
      return memo;
    }
    case EditorKind::PickList: {
      auto* combo = new QComboBox(parent);
      combo->setObjectName("pickEditor");
      // Separators carry no data. Every other item carries its index in pickItems rather than its
      // combo row, because separators shift the rows.
      for (size_t i = 0; i < row.pickItems.size(); ++i) {
        if (IsPickSeparator(row.pickItems[i]))
          combo->insertSeparator(combo->count());
        else
          combo->addItem(ToQ(row.pickItems[i]), static_cast<int>(i));
      }
      InspectorModel* model = model_;
      connect(combo, &QComboBox::activated, combo, [model, combo, id](int at) {
        const QVariant item = combo->itemData(at);
        // Activating a separator does nothing.
        if (!item.isValid()) return;
        model->ChooseItem(id, item.toInt());
        // "Edit..." writes nothing: the box shows the value again.
        const int shown = combo->findText(ToQ(model->Rows().Text(id)));
        combo->setCurrentIndex(shown);
      });
      return combo;
    }
    case EditorKind::ImageCombo: {
      auto* combo = new ImageCombo(parent);
      combo->setObjectName("imageEditor");
      for (const ImageItem& item : row.images) combo->AddImageItem(ToQ(item.caption), item.image, ToQ(item.value));
      InspectorModel* model = model_;
      connect(combo, &QComboBox::activated, combo, [model, combo, id](int) {
        model->WritePart(id, 0, combo->Value().toString());
      });
      return combo;
    }
    case EditorKind::Lookup: {
      auto* combo = new QComboBox(parent);
      combo->setObjectName("lookupEditor");
      if (LookupList* list = rows.Lookup(id)) {
        const int n = list->Count();
        // Items show the display text and keep the key as data; the key is what gets written.
        for (int i = 0; i < n; ++i) combo->addItem(ToQ(list->Display(i)), ToQ(list->Key(i)));
      }
      InspectorModel* model = model_;
      connect(combo, &QComboBox::activated, combo, [model, combo, id](int at) {
        model->WritePart(id, 0, combo->itemData(at).toString());
      });
      return combo;
    }
    case EditorKind::Date: {
      auto* date = new DatePicker(parent);
      date->setObjectName("dateEditor");
      date->SetNullable(true);
      return date;
    }
    case EditorKind::Text: break;
  }
  QLineEdit* edit = LimitedLine(parent, rows.MaxBytes(id));
  edit->setObjectName("textEditor");
  AttachCompletion(edit, rows, id);
  (void)option;
  return edit;
}

void InspectorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  InspectorRows& rows = model_->Rows();
  const int id = model_->RowId(index);
  if (editor->objectName() == "combinedEditor") {
    for (int part = 0; part < rows.Parts(id); ++part)
      if (auto* edit = editor->findChild<QLineEdit*>(QString("part%1").arg(part)))
        edit->setText(ToQ(rows.Text(id, part)));
    return;
  }
  const QString text = ToQ(rows.Text(id));
  // ImageCombo is tested before QComboBox because it is also a QComboBox and would otherwise take
  // the generic branch.
  if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
    memo->setPlainText(text);
  } else if (auto* image = qobject_cast<ImageCombo*>(editor)) {
    // A value with no matching image leaves the combo with nothing selected.
    if (!image->SetValue(text)) image->setCurrentIndex(-1);
  } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // The lookup combo is matched by key, which is its item data; other combos are matched by
    // shown text.
    int at = combo->objectName() == "lookupEditor" ? combo->findData(text) : combo->findText(text);
    combo->setCurrentIndex(at);
  } else if (auto* date = qobject_cast<DatePicker*>(editor)) {
    date->SetDay(rows.Day(id));
  } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    edit->setText(text);
  }
}

void InspectorDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  InspectorRows& rows = model_->Rows();
  const int id = model_->RowId(index);
  if (editor->objectName() == "combinedEditor") {
    for (int part = 0; part < rows.Parts(id); ++part) {
      auto* edit = editor->findChild<QLineEdit*>(QString("part%1").arg(part));
      // Only parts whose text changed are written, each on its own.
      if (edit && FromQ(edit->text()) != rows.Text(id, part)) model_->WritePart(id, part, edit->text());
    }
    return;
  }
  if (qobject_cast<QComboBox*>(editor)) return;  // written when chosen
  QString text;
  if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
    text = memo->toPlainText();
  } else if (auto* date = qobject_cast<DatePicker*>(editor)) {
    // Dates are compared by day, so opening and closing an unchanged picker writes nothing.
    if (date->Day() != rows.Day(id)) model_->WriteDay(id, date->Day());
    return;
  } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    text = edit->text();
  } else {
    return;
  }
  // Memo and line edits share this comparison against the row's text, written as part 0.
  if (FromQ(text) != rows.Text(id)) model_->WritePart(id, 0, text);
}

void InspectorDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
  QRect rect = option.rect;
  // Example: a 15-pixel font makes the memo at least 98 pixels tall; the editor keeps the cell's
  // width.
  if (qobject_cast<QPlainTextEdit*>(editor)) {
    // A drop-down: at least a few lines tall, over the rows below.
    rect.setHeight(std::max(rect.height(), option.fontMetrics.height() * kMemoLines + 8));
  }
  editor->setGeometry(rect);
}

void InspectorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int id = model_->RowId(index);
  const InspectorRow& row = model_->Rows().Row(id);
  if (index.column() == InspectorModel::kValueColumn && row.kind == EditorKind::Button && !row.category) {
    QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionButton button;
    // The button sits at the cell's right edge, its width the row height plus 8 but never wider
    // than the cell, so a 20-pixel row gets a 28-pixel button. The base paint has already drawn
    // the value text.
    const int w = std::min(option.rect.width(), option.rect.height() + 8);
    button.rect = QRect(option.rect.right() - w + 1, option.rect.top(), w, option.rect.height());
    button.text = "...";
    button.state = QStyle::State_Enabled;
    QWidget* widget = const_cast<QWidget*>(option.widget);
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    return;
  }
  QStyleOptionViewItem wrapped(option);
  // Rows with autoHeight are painted with text wrapping on; other rows keep the option as given.
  if (row.autoHeight) wrapped.features |= QStyleOptionViewItem::WrapText;
  QStyledItemDelegate::paint(painter, wrapped, index);
}

bool InspectorDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  const int id = model_->RowId(index);
  // Only releases on the value column of a real row are examined here.
  if (id >= 0 && index.column() == InspectorModel::kValueColumn && event->type() == QEvent::MouseButtonRelease) {
    const InspectorRow& row = model_->Rows().Row(id);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A left-button release on a hyperlink or button row that has a click hook runs the hook and
    // consumes the event; otherwise the base class handles it.
    if ((row.kind == EditorKind::Hyperlink || row.kind == EditorKind::Button) && mouse->button() == Qt::LeftButton &&
        row.onClick) {
      row.onClick(id);
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace lumora::ui
