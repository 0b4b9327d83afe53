/*
 * Sets up, for one window program, the services that every window receives, gathered in one
 * Services value whose pointers refer to objects this shell owns. The constructor chooses between
 * Qt dialogs and the auto-answering, logging dialogs, and wires shell, help, clipboard, event
 * pump, registry, paths, clock and form registry. Busy feedback goes first to a recording busy UI
 * and moves to the status bar once AttachMainWindow receives one. MainWindowShown then serves the
 * screenshot and quit-after-show options.
 */
#include "platform/ui/application_shell.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLayout>
#include <QPixmap>
#include <QTimer>
#include <QStatusBar>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "platform/data/app_exception.h"
#include "platform/sys/clock.h"
#include "platform/sys/help.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/registry_backend.h"
#include "platform/sys/shell.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "platform/ui/qt_clipboard.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/qt_event_pump.h"
#include "platform/ui/status_bar_busy_ui.h"

namespace lumora::ui {

// The shell and help live together: help opens its pages through the
// shell.
class SystemShellHolder {
 public:
  // The shell is declared before help, so it is built first and help can be given a reference to
  // it.
  SystemShellHolder(IDialogs& dialogs, const std::string& helpFolder)
      : shell(MakeOptions(dialogs)), help(shell, helpFolder) {}
  sys::SystemShell shell;
  sys::FolderHelp help;

 private:
  static sys::SystemShellOptions MakeOptions(IDialogs& dialogs) {
    sys::SystemShellOptions options;
    // The lambda keeps a reference to dialogs; ApplicationShell declares dialogs_ before shell_,
    // so the shell is destroyed first and never asks through a destroyed dialogs object.
    options.Ask = [&dialogs](const std::string& question) {
      // Only an explicit Yes counts as consent; any other result gives false.
      return dialogs.MessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
    };
    return options;
  }
};

void InstallFontSubstitutions() {
  QFont::insertSubstitution("Tahoma", "DejaVu Sans");
  QFont::insertSubstitution("MS Sans Serif", "DejaVu Sans");
  QFont::insertSubstitution("Arial", "DejaVu Sans");
  QFont::insertSubstitution("Times New Roman", "DejaVu Serif");
  QFont::insertSubstitution("Courier New", "DejaVu Sans Mono");
}

void SettleLayout(QWidget& window) {
  // Pending show and child events are processed before the layouts run, and the second pass
  // handles what the activation itself posted.
  QApplication::processEvents();
  for (QLayout* layout : window.findChildren<QLayout*>()) layout->activate();
  if (window.layout()) window.layout()->activate();
  QApplication::processEvents();
}

bool DisplayAvailable() {
  // Any one of the three set to a non-empty value is enough; an empty DISPLAY counts as unset.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

bool ShowsWindows() {
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

ApplicationShell::ApplicationShell(const QString& title, const TProgramOptions& options,
                                   const sys::InstallPaths& paths)
    : options_(options) {
  QApplication::setApplicationName(title);
  InstallFontSubstitutions();
  // Without a screen nobody can answer a modal window: every prompt is
  // answered "cancel" (or as --auto-answer says) and logged, to the dialog
  // log or else to standard error.
  const bool headless = !ShowsWindows();
  // Any of the three picks the auto-answerer: an explicit answer, a log file, or a platform whose
  // windows nobody sees.
  if (options_.AutoAnswer || !options_.DialogLog.empty() || headless) {
    if (!options_.DialogLog.empty()) dialogLog_.open(options_.DialogLog, std::ios::app);
    // toLog is fixed here: when the log file cannot be opened, lines are dropped, because the
    // lambda then only checks the stream's state and never falls back to standard error.
    const bool toLog = !options_.DialogLog.empty();
    dialogs_ = std::make_unique<AutoAnswerDialogs>(options_.AutoAnswer.value_or(TAutoAnswer::kCancel),
                                                   [this, toLog](const std::string& line) {
                                                     if (toLog) {
                                                       if (dialogLog_) dialogLog_ << line << '\n' << std::flush;
                                                     } else {
                                                       std::cerr << line << std::endl;
                                                     }
                                                   });
  } else {
    auto qt = std::make_unique<QtDialogs>();
    qt->SetApplicationTitle(title);
    // A non-owning pointer kept beside the owning one so that AttachMainWindow can set the owner
    // of message boxes; it stays null with the auto-answerer.
    qtDialogs_ = qt.get();
    dialogs_ = std::move(qt);
  }
  clipboard_ = std::make_unique<QtClipboard>();
  pump_ = std::make_unique<QtEventPump>(sys::DefaultClock());
  shell_ = std::make_unique<SystemShellHolder>(*dialogs_, paths.ProgramFile("help"));
  // Busy state is recorded without any display until AttachMainWindow supplies a status bar.
  headlessBusy_ = std::make_unique<RecordingBusyUi>();

  // Services holds non-owning pointers, valid only as long as this ApplicationShell lives.
  services_.Dialogs = dialogs_.get();
  services_.Busy = headlessBusy_.get();
  services_.BusyRule = &DefaultBusyState();
  services_.Pump = pump_.get();
  services_.Clipboard = clipboard_.get();
  services_.Shell = &shell_->shell;
  services_.Help = &shell_->help;
  services_.Registry = &sys::DefaultRegistryBackend();
  services_.Paths = &paths;
  services_.Clock = &sys::DefaultClock();
  services_.Forms = &forms_;

  // Copied into a local so that the handler captures the dialogs pointer rather than this.
  IDialogs* dialogs = dialogs_.get();
  SetApplicationExceptionHandler([dialogs](const std::exception_ptr& error) {
    try {
      // Rethrowing recovers the exception's type: a std::exception shows its what() text, anything
      // else the generic message.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      dialogs->MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
    } catch (...) {
      dialogs->MessageDlg("An unknown error occurred.", TMsgDlgType::mtError, mbOK);
    }
  });
}

// The handler uses dialogs owned here, so it is cleared before the members are destroyed.
ApplicationShell::~ApplicationShell() { SetApplicationExceptionHandler({}); }

void ApplicationShell::AttachMainWindow(QWidget* window, QStatusBar* statusBar) {
  // Only Qt dialogs have an owner window; with the auto-answerer this pointer is null and nothing
  // is set.
  if (qtDialogs_) qtDialogs_->SetOwner(window);
  if (statusBar) {
    // With a null status bar services_ keeps the recording busy UI.
    busy_ = std::make_unique<StatusBarBusyUi>(*statusBar);
    services_.Busy = busy_.get();
  }
}

bool ApplicationShell::MainWindowShown(QWidget& window) {
  bool written = true;
  if (!options_.Screenshot.empty()) {
    // Bars and panels made while the window was being shown are placed by
    // its layout only when the layout runs: run it before the picture.
    SettleLayout(window);
    written = window.grab().save(QString::fromStdString(options_.Screenshot), "PNG");
  }
  // A zero-delay timer defers the quit until the event loop runs, so showing the window and
  // writing the screenshot finish first.
  if (options_.QuitAfterShow) QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
  return written;
}

}  // namespace lumora::ui
