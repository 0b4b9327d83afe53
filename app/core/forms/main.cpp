// lumora: the desktop program. Start-up runs in the order of
// StartupSequence (app/core/mainframe/startup_sequence.h): the
// single-instance decision before anything else, then the application,
// the data module, the splash, the main frame and the event loop; the data
// module is destroyed last.
#include <QApplication>
#include <QStatusBar>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/database_marker.h"
#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/file_type_registration.h"
#include "app/core/forms/folder_tree_pane.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/form_splash.h"
#include "app/core/forms/frame_dialogs.h"
#include "app/core/forms/list_window_registration.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/links/link_rules.h"
#include "app/core/links/link_text.h"
#include "app/core/links/recycle_store.h"
#include "app/core/mainframe/command_line.h"
#include "app/core/mainframe/startup_sequence.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "app/core/registry_values.h"
#include "platform/data/strings.h"
#include "platform/sys/hand_over.h"
#include "platform/sys/install_paths.h"
#include "platform/ui/application_shell.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/program_options.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/socket_watch.h"

namespace {

using namespace lumora;
using namespace lumora::core;

// The data module is made before the main frame; its calls to the frame go
// through this relay, which forwards once the frame exists.
class MainFrameRelay : public IMainFrame {
 public:
  // Target stays null until CreateMainFrame sets it, so calls from the data module before then are
  // dropped. DestroyDataModule clears it again before the frame is destroyed.
  IMainFrame* Target = nullptr;
  void SetCaption(const std::string& caption) override {
    if (Target) Target->SetCaption(caption);
  }
  void SetApplicationTitle(const std::string& title) override {
    if (Target) Target->SetApplicationTitle(title);
  }
  void localSqlChange(const std::string& state) override {
    if (Target) Target->localSqlChange(state);
  }
  void fldRefresh() override {
    if (Target) Target->fldRefresh();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Help, version and refusals before any window or database.
  ui::TProgramOptions options;
  // A returned value means the program ends at once, before any window or database, and that value
  // is the exit status.
  if (const std::optional<int> exit =
          ReadLumoraCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, std::cout, std::cerr))
    return *exit;
  // A non-empty text describes why the install folder cannot be used; the program stops before any
  // Qt object exists.
  if (const std::string problem = InstallFolderProblem(options.InstallDir); !problem.empty()) {
    std::cerr << "lumora: " << problem << "\n";
    return 1;
  }
  if (!ui::DisplayAvailable()) {
    std::cerr << "lumora: there is no display (DISPLAY and WAYLAND_DISPLAY are not set); "
                 "to run without one, set QT_QPA_PLATFORM=offscreen.\n";
    return 1;
  }
  const sys::InstallPaths paths = sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, options.InstallDir);

  // These objects are declared before the step lambdas that capture them by reference. The steps
  // create and destroy them, so main's scope only holds them.
  std::unique_ptr<QApplication> app;
  std::unique_ptr<ui::ApplicationShell> shell;
  MainFrameRelay relay;
  std::unique_ptr<TDataModule1> dm;
  // The record conventions on the data module's datasets: stamps, sort
  // keys, lookup rows, link and collection rules, the recycle hooks.
  std::unique_ptr<LookupTables> lookups;
  std::unique_ptr<RecordRules> rules;
  std::unique_ptr<LinkRules> links;
  std::unique_ptr<RecycleStore> recycle;
  TStringList lastFolders;
  std::unique_ptr<TForm_splash> splash;
  std::unique_ptr<ModuleWindowFactory> factory;
  std::unique_ptr<TForm_center> frame;
  std::unique_ptr<FrameCommandWiring> commands;
  std::unique_ptr<sys::HandOverReceiver> receiver;
  std::unique_ptr<ui::SocketWatch> watch;
  // Set to the running sequence just before Run, which lets CreateMainFrame ask it for the
  // instance guard.
  StartupSequence* sequence = nullptr;

  TStartupSteps steps;
  steps.SetApplicationTitle = [&](const std::string& title) {
    // argc is captured by reference because QApplication keeps a reference to it; main's parameter
    // lives as long as the application does.
    app = std::make_unique<QApplication>(argc, argv);
    shell = std::make_unique<ui::ApplicationShell>(ui::ToQ(title), options, paths);
  };
  steps.CreateDataModule = [&] {
    const ui::Services& services = shell->services();
    TDataModuleConfig config;
    config.Paths = &paths;
    config.Dialogs = services.Dialogs;
    config.OpenFormNames = services.Forms;
    config.Busy = services.Busy;
    config.MainFrame = &relay;
    config.DatabasePassword = [&paths] { return ReadDatabaseSecret(DatabaseSecretSourcesFor(paths)); };
    config.RegisterFileTypes = [] { regFileExt(); };
    dm = std::make_unique<TDataModule1>(config);
    // On failure the step returns false, and no rules, links or recycle store are made.
    if (!dm->DataModule1Create()) return false;
    lookups = std::make_unique<LookupTables>(*dm);
    rules = std::make_unique<RecordRules>(*dm, *lookups);
    // The rules are bound before LinkRules and RecycleStore are built on them. Links and the
    // recycle store are bound only after both exist.
    rules->Bind();
    links = std::make_unique<LinkRules>(*dm, *rules, *lookups);
    recycle = std::make_unique<RecycleStore>(*dm, *rules, *lookups);
    links->Bind();
    recycle->Bind();
    ResetLastFolderPerModule(lastFolders);
    // lastFolders belongs to main and outlives links, which holds only a pointer to it.
    links->LastFolderPerModule = &lastFolders;
    return true;
  };
  steps.ShowSplash = [&] {
    splash = std::make_unique<TForm_splash>();
    splash->ShowNow();
  };
  steps.CreateMainFrame = [&] {
    const ui::Services& services = shell->services();
    factory = std::make_unique<ModuleWindowFactory>(*dm, services);
    // The getter returns null until frame is assigned; it reads frame by reference at each call.
    RegisterListWindows(*factory, *dm, services, [&] { return frame ? &frame->Controller() : nullptr; });
    frame = std::make_unique<TForm_center>(services, *dm, *factory,
                                           FrameDialogHooks(services, *dm, [&] { return frame.get(); }));
    // From here on, the data module's frame calls reach the frame's controller.
    relay.Target = &frame->Controller();
    commands = std::make_unique<FrameCommandWiring>(*frame, *dm, services,
                                                    ui::FromQ(QCoreApplication::applicationFilePath()));
    shell->AttachMainWindow(frame.get(), frame->statusBar());
    frame->SetArguments(options.Arguments);
    frame->FormCreate();
    // Drops on the folder tree: records added to collections through the
    // link rules, tasks turned into notes through the recycle store.
    TFolderDropServices& drops = frame->FolderPane().Drops().Services();
    drops.Links = links.get();
    drops.Recycle = recycle.get();
    frame->OnShown = [&] {
      const bool written = shell->MainWindowShown(*frame);
      // Only when a screenshot path was given is the result of writing the picture reported, on
      // standard output or standard error.
      if (!options.Screenshot.empty()) {
        if (written)
          std::cout << "lumora: a picture of \"" << ui::FromQ(frame->windowTitle()) << "\" is in " << options.Screenshot
                    << std::endl;
        else
          std::cerr << "lumora: the picture could not be written to " << options.Screenshot << std::endl;
      }
    };
    // The receiver and its socket watch exist only when the sequence holds an instance guard.
    if (sys::InstanceGuard* guard = sequence->Instance().Guard.get()) {
      receiver = std::make_unique<sys::HandOverReceiver>(
          guard->Listener(), ui::PostWhileBusy(ui::DefaultBusyState(), [&](std::uint32_t count, const std::string& text) {
            // The frame check drops a hand-over that arrives once frame is empty.
            if (frame) frame->Controller().ReceiveHandOver(count, text);
          }));
      // When the listener's socket is ready, the watch calls serveReady on the receiver.
      watch = std::make_unique<ui::SocketWatch>(guard->Listener().Handle(), [&] { receiver->serveReady(); });
    }
  };
  steps.FreeSplash = [&] {
    splash->hide();
    splash.reset();
  };
  steps.RunEventLoop = [&] {
    frame->show();
    const int status = app->exec();
    // A loop ended from outside (--quit-after-show) still shuts down.
    if (frame->isVisible()) frame->close();
    // The event loop's status becomes the program's exit status through the sequence.
    return status;
  };
  steps.DestroyDataModule = [&] {
    // Teardown runs roughly in reverse order of creation. The watch and receiver go first so that
    // no hand-over arrives during teardown, and the relay is cleared before the frame goes.
    watch.reset();
    receiver.reset();
    relay.Target = nullptr;
    // The command wiring was built on the frame, so it is released before it.
    commands.reset();
    frame.reset();
    factory.reset();
    // Closing may post pending edits through the rules: close while they
    // are still bound.
    if (dm) dm->CloseAllTables();
    // The recycle store and links were built on the rules and lookups, so they go before them.
    recycle.reset();
    links.reset();
    rules.reset();
    lookups.reset();
    // dm is null if the data module step never ran.
    if (dm) {
      dm->DataModule1Destroy();
      dm.reset();
    }
    // The shell goes last, after every window that used its services.
    shell.reset();
  };

  TStartupOptions startup;
  // Reads the reopen value from the registry and resolves it as a marker path against the install
  // paths.
  startup.ReadDbReOpen = [&paths] {
    std::string value;
    ReadFromReg(kProgramRegistryKey, kDbReOpenValue, value);
    return ResolveMarkerPath(value, paths);
  };
  startup.Err = &std::cerr;
  StartupSequence run(steps, startup);
  sequence = &run;
  // Run performs the steps in order and returns the process exit status.
  return run.Run(options.Arguments);
}
