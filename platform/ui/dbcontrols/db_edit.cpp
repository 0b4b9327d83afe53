/*
 * Binds a QLineEdit to a field in two steps. The first keystroke puts the dataset in edit state
 * and sets modified_. The text is written later, when the link asks for data through OnUpdateData
 * or when editing finishes and UpdateRecord runs. Refresh reads the field again, clears modified_
 * and sizes the box from the field.
 */
#include "platform/ui/dbcontrols/db_edit.h"

#include <exception>

#include "platform/data/fields/field.h"
#include "platform/ui/dbcontrols/byte_limit.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent) {
  link_.OnChange = [this] { Refresh(); };
  link_.OnUpdateData = [this] {
    // Only text the user has typed is written, and modified_ is cleared before the write.
    if (!modified_) return;
    modified_ = false;
    link_.Write(FromQ(text()));
  };
  connect(this, &QLineEdit::textEdited, this, [this] { Typed(); });
  connect(this, &QLineEdit::editingFinished, this, [this] {
    if (!modified_) return;
    try {
      link_.UpdateRecord();
    } catch (const std::exception& e) {
      emit writeRefused(ToQ(e.what()));
    }
  });
}

void DbEdit::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Refresh();
}

void DbEdit::SetDataField(const std::string& field) { link_.SetFieldName(field); }

void DbEdit::SetPasswordChar(QChar c) {
  if (c.isNull()) {
    setEchoMode(Normal);
    setStyleSheet({});
    return;
  }
  setEchoMode(Password);
  setStyleSheet(QString("QLineEdit { lineedit-password-character: %1; }").arg(c.unicode()));
}

void DbEdit::Refresh() {
  modified_ = false;
  TField* f = link_.Field();
  // Only string fields have a size. Other fields get 32767 characters, the line edit's default
  // length.
  const bool text = f && (f->DataType() == TFieldType::ftString || f->DataType() == TFieldType::ftFixedChar ||
                          f->DataType() == TFieldType::ftWideString);
  const int size = text ? f->Size() : 0;
  setMaxLength(size > 0 ? size : 32767);
  // The old validator is deleted before a new one is set, so repeated Refresh calls do not pile up
  // validators.
  delete validator();
  setValidator(size > 0 ? new ByteLimitValidator(size, this) : nullptr);
  setReadOnly(!link_.CanModify());
  setText(ToQ(link_.Text()));
}

void DbEdit::Typed() {
  // Only the first keystroke of an edit asks for edit state.
  if (modified_) return;
  const QString typed = text();
  const int caret = cursorPosition();
  // If the dataset refuses edit state, the typing is undone by showing the field's text again.
  if (!link_.StartEdit()) {
    setText(ToQ(link_.Text()));
    return;
  }
  // Edit state may have refreshed the box: the typed text stays.
  setText(typed);
  setCursorPosition(caret);
  modified_ = true;
}

}  // namespace lumora::ui
