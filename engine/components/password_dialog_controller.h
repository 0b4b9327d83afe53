#pragma once
// TMolvexPasswordDialogController: the logic of the password dialog
// ("Enter password") that a session shows when the engine needs a table
// password the session does not hold and no OnPassword handler is set.
// The window (TMolvexPasswordDialog, with the widget kit) shows this state
// and forwards its events here; tests drive it directly.
//
// State: the edit box's text, the enabled state of OK, Add and Remove
// (all disabled at first), the added flag and the result. The typed text
// goes to the session and is wiped when the dialog closes, so no copy of a
// password outlives it.

#include <string>

namespace molvex {

class TMolvexSession;

class TMolvexPasswordDialogController {
 public:
  enum class TResult { None, OK, Cancel };

  explicit TMolvexPasswordDialogController(TMolvexSession& session);
  ~TMolvexPasswordDialogController();
  TMolvexPasswordDialogController(const TMolvexPasswordDialogController&) = delete;
  TMolvexPasswordDialogController& operator=(const TMolvexPasswordDialogController&) = delete;

  // The edit box changed to text (then EditChange runs).
  void SetEditText(const std::string& text);
  const std::string& EditText() const { return editText_; }

  // Add and Remove are enabled exactly while the box holds text; OK while
  // it holds text or a password was added.
  void EditChange();
  // The box's text to the session's passwords; the box cleared.
  void AddButtonClick();
  // The box's text removed from the session's passwords; the box cleared.
  void RemoveButtonClick();
  // Every password of the session removed.
  void RemoveAllButtonClick();
  // The box's text added (an empty text adds nothing); closes with OK.
  void OKButtonClick();
  // Closes with Cancel; passwords added before stay in the session.
  void CancelButtonClick();

  bool OKEnabled() const { return okEnabled_; }
  bool AddEnabled() const { return addEnabled_; }
  bool RemoveEnabled() const { return removeEnabled_; }
  bool Added() const { return added_; }
  // Set whenever a handler puts the focus back into the box.
  bool EditFocused() const { return editFocused_; }
  TResult Result() const { return result_; }
  bool Closed() const { return result_ != TResult::None; }

 private:
  void ClearEdit();
  void CloseWith(TResult result);

  TMolvexSession& session_;
  std::string editText_;
  bool okEnabled_ = false;
  bool addEnabled_ = false;
  bool removeEnabled_ = false;
  bool added_ = false;
  bool editFocused_ = true;
  TResult result_ = TResult::None;
};

}  // namespace molvex
