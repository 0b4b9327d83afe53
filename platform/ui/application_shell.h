#pragma once
// What each of the three window programs sets up before its first window:
// the application title, the font substitutions for the Windows font names
// that documents and settings carry, the application exception handler
// (its message shown through IDialogs), and the one Services value handed
// to every window: dialogs (Qt's, or the logging auto-answerer of
// --auto-answer and --dialog-log), clipboard, event pump, shell, help,
// registry, paths, clock and the open-window registry. The busy state is
// joined once the main window has its status bar (AttachStatusBar).

#include <QString>
#include <fstream>
#include <memory>
#include <string>

#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/program_options.h"
#include "platform/ui/model/services.h"

class QStatusBar;
class QWidget;

namespace lumora::sys {
class InstallPaths;
}

namespace lumora::ui {

class IDialogs;
class QtDialogs;
class QtClipboard;
class QtEventPump;
class StatusBarBusyUi;
class SystemShellHolder;
class RecordingBusyUi;

// Tahoma, "MS Sans Serif", Arial -> DejaVu Sans; "Times New Roman" ->
// DejaVu Serif; "Courier New" -> DejaVu Sans Mono.
void InstallFontSubstitutions();

// Runs the layouts of window and its children now, so that bars and panels
// added while it was being shown have their places (before a picture of
// it, or a look at their geometry).
void SettleLayout(QWidget& window);
// Whether a window program can reach a screen or was told how to run
// without one: QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set. Call
// before QApplication is made (Qt stops the process when it finds none).
bool DisplayAvailable();
// Whether windows reach a screen that a user sees (not the offscreen or
// minimal platform); after QApplication is made.
bool ShowsWindows();

// Without a screen (ShowsWindows false) every prompt is answered "cancel",
// or as --auto-answer says, and logged to --dialog-log or standard error:
// nothing modal waits for a user who is not there.
class ApplicationShell {
 public:
  // Call after QApplication is made. paths: the program's installation
  // paths; its program folder holds help/.
  ApplicationShell(const QString& title, const TProgramOptions& options, const sys::InstallPaths& paths);
  ~ApplicationShell();
  ApplicationShell(const ApplicationShell&) = delete;
  ApplicationShell& operator=(const ApplicationShell&) = delete;

  const Services& services() const { return services_; }
  // The main window owns message boxes from now on; its status bar shows
  // the busy state.
  void AttachMainWindow(QWidget* window, QStatusBar* statusBar);
  const TProgramOptions& Options() const { return options_; }
  // Call once the main window is shown: --screenshot writes its PNG (false
  // when it cannot be written), --quit-after-show ends the event loop.
  bool MainWindowShown(QWidget& window);

 private:
  TProgramOptions options_;
  std::ofstream dialogLog_;
  std::unique_ptr<IDialogs> dialogs_;
  QtDialogs* qtDialogs_ = nullptr;
  std::unique_ptr<QtClipboard> clipboard_;
  std::unique_ptr<QtEventPump> pump_;
  std::unique_ptr<SystemShellHolder> shell_;
  std::unique_ptr<RecordingBusyUi> headlessBusy_;
  std::unique_ptr<StatusBarBusyUi> busy_;
  FormRegistry forms_;
  Services services_;
};

}  // namespace lumora::ui
