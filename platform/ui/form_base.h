#pragma once
// The form kit: windows named as in the Parts, with the platform's
// lifecycle. A form's widgets carry their component names as objectName
// and are found with component<T>(name).
//
// Lifecycle, in this order:
//  1. FormCreate, once the object is built (CreateForm constructs, then
//     calls it) and the name is added to the open-window registry;
//  2. FormShow, each time the window is shown;
//  3. FormClose(action) when it is asked to close: caNone keeps it open,
//     caHide hides it, caMinimize minimises it, caFree frees it;
//  4. FormDestroy when it is freed through the kit (caFree or Release);
//     the registry loses the name then, or at the latest in the destructor.
//
// Record editors are top-level windows with no owner that free themselves
// when closed (MakeRecordEditor). Dialogs (TDialogBase) run modally through
// ModalRunner, so tests script them instead of blocking.

#include <QDialog>
#include <QString>
#include <QWidget>

#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/services.h"

namespace lumora::ui {

class IGeometryStore;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// What TFormBase and TDialogBase share.
class TFormLifecycle {
 public:
  TFormLifecycle(const Services& services, QString name) : services_(services), name_(std::move(name)) {}
  virtual ~TFormLifecycle();

  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormClose(TCloseAction& action) { (void)action; }
  virtual void FormDestroy() {}

  const QString& Name() const { return name_; }
  const Services& services() const { return services_; }
  int Tag = 0;
  // The action a close takes before FormClose changes it.
  TCloseAction DefaultCloseAction = TCloseAction::caHide;

  // Called by CreateForm: registers the name and runs FormCreate.
  void Created();

 protected:
  // Runs FormClose and carries out its action on window; true when the
  // close goes ahead (hide or free).
  bool HandleClose(QWidget& window);
  void Unregister();

 private:
  Services services_;
  QString name_;
  bool registered_ = false;
  bool destroyed_ = false;
};

class TFormBase : public QWidget, public TFormLifecycle {
 public:
  TFormBase(const Services& services, const QString& name, QWidget* parent = nullptr);
  ~TFormBase() override;

  template <class T>
  T* component(const QString& name) const {
    return findChild<T*>(name);
  }
  // Runs FormDestroy and deletes the form later.
  void Release();
  // A top-level window with no owner that frees itself when closed.
  void MakeRecordEditor();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

class TDialogBase : public QDialog, public TFormLifecycle {
 public:
  TDialogBase(const Services& services, const QString& name, QWidget* parent = nullptr);
  ~TDialogBase() override;

  template <class T>
  T* component(const QString& name) const {
    return findChild<T*>(name);
  }
  // Shows the dialog modally (ModalRunner): mrOk when accepted, mrCancel
  // when rejected or closed, or the result given to SetModalResult.
  TModalResult ShowModal();
  void SetModalResult(TModalResult result) { done(result == mrCancel ? int{QDialog::Rejected} : int{result}); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

template <class T, class... A>
T* CreateForm(A&&... args) {
  T* form = new T(std::forward<A>(args)...);
  form->Created();
  return form;
}

// Stay-on-top on or off (a visible window is shown again to take it).
void SetStayOnTop(QWidget& window, bool on);

// Takes stay-on-top off a window while a message or dialog of its own
// shows, so the message is never hidden behind it, and puts it back.
class StayOnTopPause {
 public:
  explicit StayOnTopPause(QWidget& window);
  ~StayOnTopPause();
  StayOnTopPause(const StayOnTopPause&) = delete;
  StayOnTopPause& operator=(const StayOnTopPause&) = delete;

 private:
  QWidget& window_;
  bool was_;
};

// Normal-state bounds and the maximised flag of window under name.
void SaveFormGeometry(const QWidget& window, IGeometryStore& store, const std::string& name);
// Puts stored bounds on window, moved onto a visible screen when needed;
// true when there were any. A stored maximised state is applied when the
// window is next shown (showMaximized is left to the caller: returns it in
// maximised).
bool RestoreFormGeometry(QWidget& window, IGeometryStore& store, const std::string& name, bool* maximised = nullptr);

}  // namespace lumora::ui
