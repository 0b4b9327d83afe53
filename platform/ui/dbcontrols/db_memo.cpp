/*
 * Binds a plain-text box to one field through a FieldBinding. The binding's change callback
 * reloads the text, the first edit keystroke asks the binding for edit state, and the binding's
 * update-data callback writes the text back. modified_ marks unsaved typing, and refreshing_ keeps
 * the box's own reloads from counting as typing. Losing the focus pushes a pending edit into the
 * record, and a thrown refusal is passed on as writeRefused.
 */
#include "platform/ui/dbcontrols/db_memo.h"

#include <QKeyEvent>
#include <algorithm>
#include <exception>

#include "platform/data/fields/field.h"
#include "platform/ui/dbcontrols/byte_limit.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  link_.OnChange = [this] { Refresh(); };
  link_.OnUpdateData = [this] {
    // Only typed text is written. Clearing the flag before Write means one edit is written once.
    if (!modified_) return;
    modified_ = false;
    link_.Write(FromQ(toPlainText()));
  };
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // setPlainText in Refresh also emits textChanged; refreshing_ keeps that from marking the box
    // modified.
    if (refreshing_ || modified_) return;
    modified_ = true;
  });
}

void DbMemo::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Refresh();
}

void DbMemo::SetDataField(const std::string& field) { link_.SetFieldName(field); }

void DbMemo::Refresh() {
  refreshing_ = true;
  modified_ = false;
  setReadOnly(!link_.CanModify());
  setPlainText(ToQ(link_.Text()));
  refreshing_ = false;
}

void DbMemo::keyPressEvent(QKeyEvent* event) {
  const bool typing = !event->text().isEmpty() || event->matches(QKeySequence::Paste) ||
                      event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
  // Only the first editing key asks for edit state, because textChanged has set modified_ by the
  // next one.
  if (typing && !modified_) {
    // Edit state may show the field again: the caret stays where it was.
    const int caret = textCursor().position();
    if (!link_.StartEdit()) {
      event->accept();  // refused: the field or dataset cannot be edited
      return;
    }
    QTextCursor cursor = textCursor();
    // The caret is clamped because the text shown after StartEdit may be shorter than before.
    cursor.setPosition(std::min(caret, static_cast<int>(toPlainText().size())));
    setTextCursor(cursor);
  }
  QPlainTextEdit::keyPressEvent(event);
  TField* f = link_.Field();
  // A sized string field has its text cut to that many bytes after each key, and the caret then
  // goes to the end.
  if (f && f->DataType() == TFieldType::ftString && f->Size() > 0) {
    const QString text = toPlainText();
    const QString cut = CutToBytes(text, f->Size());
    if (cut.size() != text.size()) {
      setPlainText(cut);
      moveCursor(QTextCursor::End);
    }
  }
}

void DbMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  if (!modified_) return;
  try {
    link_.UpdateRecord();
  } catch (const std::exception& e) {
    emit writeRefused(ToQ(e.what()));
  }
}

}  // namespace lumora::ui
