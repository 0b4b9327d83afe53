/*
 * Carries out the form lifecycle shared by plain windows and dialogs. TFormLifecycle keeps the
 * registry entry and a once-only destroy, and each window class sends shows the program asks for
 * to FormShow and close requests through HandleClose. Dialogs run modally through ModalRunner,
 * with a rejection mapped to mrCancel. Free helpers switch stay-on-top, pause it with a scope
 * guard, and save or restore window bounds fitted to the available screens.
 */
#include "platform/ui/form_base.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/modal_runner.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/window_geometry.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

TFormLifecycle::~TFormLifecycle() = default;

void TFormLifecycle::Created() {
  // registered_ makes a second call leave the registry alone, and without a Forms service nothing
  // is registered.
  if (services_.Forms && !registered_) {
    services_.Forms->Add(FromQ(name_));
    registered_ = true;
  }
  FormCreate();
}

void TFormLifecycle::Unregister() {
  if (registered_ && services_.Forms) services_.Forms->Remove(FromQ(name_));
  registered_ = false;
}

bool TFormLifecycle::HandleClose(QWidget& window) {
  TCloseAction action = DefaultCloseAction;
  FormClose(action);
  switch (action) {
    case TCloseAction::caNone:
      return false;
    case TCloseAction::caMinimize:
      window.showMinimized();
      return false;
    case TCloseAction::caHide:
      return true;
    case TCloseAction::caFree:
      // destroyed_ stops a repeated caFree close from running FormDestroy twice.
      if (!destroyed_) {
        destroyed_ = true;
        FormDestroy();
      }
      Unregister();
      window.deleteLater();
      return true;
  }
  // This is reached only by a value outside the four actions, and the close goes ahead.
  return true;
}

TFormBase::TFormBase(const Services& services, const QString& name, QWidget* parent)
    : QWidget(parent), TFormLifecycle(services, name) {
  setObjectName(name);
}

// Forms that are deleted without caFree or Release still leave the registry here. A second call
// does nothing because registered_ is cleared.
TFormBase::~TFormBase() { Unregister(); }

void TFormBase::Release() {
  FormDestroy();
  Unregister();
  deleteLater();
}

void TFormBase::MakeRecordEditor() {
  setParent(nullptr);
  setWindowFlag(Qt::Window, true);
  DefaultCloseAction = TCloseAction::caFree;
}

void TFormBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows come from outside the application, such as un-minimising, so FormShow runs
  // only for shows the program makes.
  if (!event->spontaneous()) FormShow();
}

void TFormBase::closeEvent(QCloseEvent* event) {
  if (HandleClose(*this)) event->accept();
  else event->ignore();
}

TDialogBase::TDialogBase(const Services& services, const QString& name, QWidget* parent)
    : QDialog(parent), TFormLifecycle(services, name) {
  setObjectName(name);
  DefaultCloseAction = TCloseAction::caHide;
}

TDialogBase::~TDialogBase() { Unregister(); }

TModalResult TDialogBase::ShowModal() {
  const int result = ModalRunner::Run(*this);
  // SetModalResult hands done() Rejected for mrCancel, so Rejected maps back to mrCancel and other
  // codes pass through as given.
  if (result == QDialog::Rejected) return mrCancel;
  return static_cast<TModalResult>(result);
}

void TDialogBase::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TDialogBase::closeEvent(QCloseEvent* event) {
  if (!HandleClose(*this)) {
    event->ignore();
    return;
  }
  // Only a close that goes ahead reaches QDialog's handler, which ends the dialog.
  QDialog::closeEvent(event);
}

void SetStayOnTop(QWidget& window, bool on) {
  // Changing window flags hides a visible window. That is why an unchanged state returns early and
  // a visible window is shown again afterwards.
  if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  const bool visible = window.isVisible();
  window.setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (visible) window.show();
}

StayOnTopPause::StayOnTopPause(QWidget& window)
    : window_(window), was_(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
  if (was_) SetStayOnTop(window_, false);
}

StayOnTopPause::~StayOnTopPause() {
  if (was_) SetStayOnTop(window_, true);
}

void SaveFormGeometry(const QWidget& window, IGeometryStore& store, const std::string& name) {
  const bool maximised = window.isMaximized();
  // A maximised window stores its normal bounds, so a restore gives the size to return to.
  const QRect r = maximised ? window.normalGeometry() : window.geometry();
  SaveWindowGeometry(store, name, {r.x(), r.y(), r.width(), r.height(), maximised});
}

bool RestoreFormGeometry(QWidget& window, IGeometryStore& store, const std::string& name, bool* maximised) {
  std::optional<TWindowGeometry> g = LoadWindowGeometry(store, name);
  if (!g) return false;
  std::vector<TScreenRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect a = screen->availableGeometry();
    screens.push_back({a.x(), a.y(), a.width(), a.height()});
  }
  // FitOnScreens is given each screen's available area, which excludes task bars.
  const TWindowGeometry fitted = FitOnScreens(*g, screens);
  window.setGeometry(fitted.Left, fitted.Top, fitted.Width, fitted.Height);
  if (maximised) *maximised = fitted.Maximised;
  return true;
}

}  // namespace lumora::ui
