/*
 * Wires the main frame to its dialogs and commands. FrameDialogHooks returns hooks whose lambdas
 * call frame() only when they run, so the hooks can be made before the window exists.
 * FrameCommandWiring owns the record-editor factory and the command set, and points the command
 * set's highlight and fast-search callbacks at the frame's toolbars. It also installs an event
 * filter that closes all record editors when the frame receives a close event.
 */
#include "app/core/forms/frame_dialogs.h"

#include <QEvent>

#include "app/core/forms/form_about_box.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/form_config_alias.h"
#include "app/core/forms/form_db_backup.h"
#include "app/core/forms/record_placeholder.h"
#include "app/core/forms/toolbar_frame.h"
#include "app/core/toolbars/toolbar_boxes.h"
#include "app/core/toolbars/toolbar_windows.h"
#include "app/core/mainframe/frame_commands.h"

namespace lumora::core {

TMainFrameHooks FrameDialogHooks(const ui::Services& services, TDataModule1& dataModule,
                                 std::function<TForm_center*()> frame) {
  TMainFrameHooks hooks;
  // dataModule is captured by reference, so it must outlive the hooks, while services is copied
  // into each lambda. The backup hook does nothing while frame() returns null.
  hooks.ShowBackupDialog = [services, &dataModule, frame] {
    if (TForm_center* f = frame()) ShowDbBackup(services, dataModule, f->Controller().MaintenanceCommands(), f);
  };
  // frame() is passed through as is, so the configure dialog may get a null parent before the
  // frame exists.
  hooks.ShowConfigureRemote = [services, frame] { ShowConfigAlias(services, frame()); };
  hooks.ShowAbout = [services, frame] {
    TForm_center* f = frame();
    if (!f) return;
    MainFrameController& c = f->Controller();
    // The page callback captures the controller by reference, so it is valid only while the
    // frame's controller exists.
    ShowAboutBox(services, c.MakerPage("support"), [&c](const std::string&) { c.OpenMakerPage("support"); }, f);
  };
  hooks.CreateBackupView = [services]() -> std::unique_ptr<IDbBackupView> {
    return std::make_unique<TForm_dbBackup>(services);
  };
  return hooks;
}

namespace {

// Closes the record editors when the main frame closes, so that the
// program ends with its frame.
class CloseEditorsWithFrame : public QObject {
 public:
  CloseEditorsWithFrame(QObject* frame, RecordEditorFactory& editors) : QObject(frame), editors_(editors) {}
  // The filter returns the base class result, so the close event still reaches the frame after the
  // editors have closed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) editors_.CloseAll();
    return QObject::eventFilter(watched, event);
  }

 private:
  RecordEditorFactory& editors_;
};

}  // namespace

FrameCommandWiring::FrameCommandWiring(TForm_center& frame, TDataModule1& dataModule, const ui::Services& services,
                                       std::string programPath)
    : editors_(std::make_unique<RecordEditorFactory>(services)) {
  TFrameCommandServices s;
  s.Dialogs = services.Dialogs;
  s.Shell = services.Shell;
  s.OpenFormNames = services.Forms;
  s.Editors = editors_.get();
  s.ProgramPath = std::move(programPath);
  commands_ = std::make_unique<FrameCommandSet>(frame.Controller(), frame, dataModule, s);
  // The highlight texts and fast searches are the toolbar boxes' own.
  FrameToolbars& toolbars = frame.Toolbars();
  // Both callbacks capture the toolbars by reference, so the frame must outlive the command set.
  commands_->Frame().SetHighlightOf = [&toolbars](GoItem item, const std::string& words) {
    toolbars.Boxes().SetHighlightText(ModuleRowOf(item).ModuleNumber, words);
  };
  commands_->Frame().FastSearchOf = [&toolbars](GoItem item, const std::string& text) {
    // A module with no fast-search window is skipped silently. Otherwise the box is set to the
    // text and the search runs.
    if (IFastSearchWindow* window = toolbars.FastSearch(ModuleRowOf(item).WindowName)) {
      window->SetFastSearchBox({text}, text);
      window->runFastSrch(text);
    }
  };
  // The filter is parented to the frame, so Qt deletes it along with the frame. filter_ is a
  // QPointer, so it reads null in the destructor if that has already happened, and deleting null
  // does nothing.
  filter_ = new CloseEditorsWithFrame(&frame, *editors_);
  frame.installEventFilter(filter_);
}

FrameCommandWiring::~FrameCommandWiring() {
  // The filter belongs to the frame, which may outlive the wiring.
  delete filter_.data();
}

}  // namespace lumora::core
