/*
 * Holds the password dialog's state and carries its button actions out on the session. Every
 * change to the box's text goes through ClearEdit and then EditChange, so the enabled flags always
 * follow the text. Closing, like the destructor, wipes the typed text.
 */
#include "engine/components/password_dialog_controller.h"

#include <algorithm>

#include "engine/components/molvex_session.h"

namespace molvex {

TMolvexPasswordDialogController::TMolvexPasswordDialogController(TMolvexSession& session) : session_(session) {}

TMolvexPasswordDialogController::~TMolvexPasswordDialogController() { ClearEdit(); }

void TMolvexPasswordDialogController::ClearEdit() {
  // Overwriting the characters with zeros before clear() blanks the password in the buffer itself;
  // clear() alone would only reset the length.
  std::fill(editText_.begin(), editText_.end(), '\0');
  editText_.clear();
}

void TMolvexPasswordDialogController::SetEditText(const std::string& text) {
  ClearEdit();
  editText_ = text;
  EditChange();
}

void TMolvexPasswordDialogController::EditChange() {
  bool hasText = !editText_.empty();
  addEnabled_ = hasText;
  removeEnabled_ = hasText;
  // After one password has been added, OK stays enabled even with an empty box.
  okEnabled_ = hasText || added_;
}

void TMolvexPasswordDialogController::AddButtonClick() {
  session_.AddPassword(editText_);
  added_ = true;
  ClearEdit();
  EditChange();
  editFocused_ = true;
}

void TMolvexPasswordDialogController::RemoveButtonClick() {
  session_.RemovePassword(editText_);
  ClearEdit();
  EditChange();
  editFocused_ = true;
}

void TMolvexPasswordDialogController::RemoveAllButtonClick() {
  // The box and the enabled flags are left as they were; only the focus flag is set.
  session_.RemoveAllPasswords();
  editFocused_ = true;
}

void TMolvexPasswordDialogController::OKButtonClick() {
  if (!editText_.empty()) session_.AddPassword(editText_);
  CloseWith(TResult::OK);
}

void TMolvexPasswordDialogController::CancelButtonClick() { CloseWith(TResult::Cancel); }

// The result is set before the text is wiped; OKButtonClick has already handed the text to the
// session by then.
void TMolvexPasswordDialogController::CloseWith(TResult result) {
  result_ = result;
  ClearEdit();
}

}  // namespace molvex
