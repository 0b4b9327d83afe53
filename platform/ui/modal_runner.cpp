/*
 * Runs a modal dialog through exec, or in script mode shows it and hands it to the oldest queued
 * script; the mode flag and the script queue are shared by every call in the process.
 */
#include "platform/ui/modal_runner.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <deque>

namespace lumora::ui {

namespace {

bool scriptMode = false;
std::deque<ModalRunner::TScript>& Scripts() {
  static std::deque<ModalRunner::TScript> scripts;
  return scripts;
}

}  // namespace

std::function<void(const QString&)> ModalRunner::OnUnscripted;

void ModalRunner::SetScriptMode(bool on) { scriptMode = on; }
bool ModalRunner::ScriptMode() { return scriptMode; }
void ModalRunner::PushScript(TScript script) { Scripts().push_back(std::move(script)); }
int ModalRunner::PendingScripts() { return static_cast<int>(Scripts().size()); }
void ModalRunner::ClearScripts() { Scripts().clear(); }

int ModalRunner::Run(QDialog& dialog) {
  if (!scriptMode) return dialog.exec();
  // The result starts at 0, the rejected code, so a dialog closed without a result reads as
  // rejected.
  dialog.setResult(0);
  dialog.show();
  // Lets the show take effect before the script touches the dialog, and again afterwards so a
  // close is seen by isVisible.
  QCoreApplication::processEvents();
  if (Scripts().empty()) {
    if (OnUnscripted) OnUnscripted("no script for the dialog \"" + dialog.windowTitle() + "\"");
    dialog.reject();
    return dialog.result();
  }
  TScript script = std::move(Scripts().front());
  Scripts().pop_front();
  script(dialog);
  QCoreApplication::processEvents();
  if (dialog.isVisible()) {
    if (OnUnscripted) OnUnscripted("the script left the dialog \"" + dialog.windowTitle() + "\" open");
    dialog.reject();
  }
  return dialog.result();
}

bool ClickButton(QWidget& dialog, const QString& caption) {
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
    QString text = button->text();
    // Single ampersands are dropped while a doubled one stays as one literal ampersand: "&Save"
    // matches "Save" and "A&&B" matches "A&B".
    text.replace("&&", "\x01").remove('&').replace("\x01", "&");
    // Only a visible button counts; the first match in child order is clicked.
    if (text == caption && button->isVisible()) {
      button->click();
      return true;
    }
  }
  return false;
}

}  // namespace lumora::ui
