#pragma once
// How modal dialogs run. In a program: QDialog::exec. In tests (script
// mode): the dialog is shown without a nested loop and handed to the next
// queued script, which edits it and closes it (accept, reject, done or a
// button click); the result is the dialog's. A dialog with no script left,
// or one a script left open, is rejected and reported through
// OnUnscripted, so no test ever blocks on a dialog.

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace lumora::ui {

class ModalRunner {
 public:
  using TScript = std::function<void(QDialog& dialog)>;

  static int Run(QDialog& dialog);

  static void SetScriptMode(bool on);
  static bool ScriptMode();
  static void PushScript(TScript script);
  static int PendingScripts();
  static void ClearScripts();
  static std::function<void(const QString& why)> OnUnscripted;
};

// Clicks the button of dialog whose caption, without its "&", is caption;
// false when there is none.
bool ClickButton(QWidget& dialog, const QString& caption);

}  // namespace lumora::ui
