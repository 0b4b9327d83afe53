// The desktop program's own windows: the splash window, and the main frame
// and its folder-list page on an installation tree (--install-dir), with
// every prompt answered OK and the database password from the environment.
#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>

#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/form_splash.h"
#include "app/core/forms/module_window_factory.h"
#include "platform/sys/install_paths.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"

std::string ShotInstallDir;  // main.cpp sets it from --install-dir

std::unique_ptr<QWidget> SplashDemo();
std::unique_ptr<QWidget> MainFrameDemo();
std::unique_ptr<QWidget> FolderListDemo();

namespace {

using namespace lumora;
using namespace lumora::core;

// What the frame stands on, made before it (a base that comes first).
struct FrameDeps {
  FrameDeps()
      : paths(sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, ShotInstallDir)),
        dialogs(ui::TAutoAnswer::kOk, [](const std::string&) {}) {
    services.Dialogs = &dialogs;
    services.Forms = &forms;
    services.Paths = &paths;
    services.Busy = &busy;
    services.BusyRule = &ui::DefaultBusyState();
    TDataModuleConfig config;
    config.Paths = &paths;
    config.Dialogs = &dialogs;
    config.OpenFormNames = &forms;
    config.DatabasePassword = [] { return ReadDatabaseSecret(DatabaseSecretSourcesFromEnvironment()); };
    dm = std::make_unique<TDataModule1>(config);
    dm->DataModule1Create();
    factory = std::make_unique<ModuleWindowFactory>(*dm, services);
  }
  ~FrameDeps() { dm->DataModule1Destroy(); }
  sys::InstallPaths paths;
  ui::AutoAnswerDialogs dialogs;
  ui::FormRegistry forms;
  ui::RecordingBusyUi busy;
  ui::Services services;
  std::unique_ptr<TDataModule1> dm;
  std::unique_ptr<ModuleWindowFactory> factory;
};

// The frame; showing it opens the database, and the folder-list picture
// switches to that page once shown.
class ShotFrame : private FrameDeps, public TForm_center {
 public:
  explicit ShotFrame(bool folderList)
      : FrameDeps(), TForm_center(FrameDeps::services, *FrameDeps::dm, *FrameDeps::factory), folderList_(folderList) {
    FormCreate();
    resize(900, 600);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    TForm_center::showEvent(event);
    if (folderList_ && !switched_) {
      switched_ = true;
      Controller().menu_goClick(GoItem::kFolder);
    }
  }

 private:
  bool folderList_;
  bool switched_ = false;
};

std::unique_ptr<QWidget> Frame(bool folderList) { return std::make_unique<ShotFrame>(folderList); }

}  // namespace

std::unique_ptr<QWidget> SplashDemo() {
  auto splash = std::make_unique<TForm_splash>();
  return splash;
}

std::unique_ptr<QWidget> MainFrameDemo() { return Frame(false); }
std::unique_ptr<QWidget> FolderListDemo() { return Frame(true); }
