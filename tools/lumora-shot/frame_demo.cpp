// The desktop program's own windows: the splash window, and the main frame
// on an installation tree (--install-dir), with every prompt answered OK and
// the tree's database password (shot_support.h): its folder-list page, the
// references and the notes modules with their toolbars, and the toolbars'
// customise dialog.
#include <QApplication>
#include <QHBoxLayout>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/form_splash.h"
#include "app/core/forms/list_window_registration.h"
#include "app/core/forms/module_window_factory.h"
#include "platform/sys/install_paths.h"
#include "tools/lumora-shot/shot_support.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"

std::string ShotInstallDir;

std::unique_ptr<QWidget> SplashDemo();
std::unique_ptr<QWidget> MainFrameDemo();
std::unique_ptr<QWidget> FolderListDemo();
std::unique_ptr<QWidget> ReferencesToolbarsDemo();
std::unique_ptr<QWidget> NotesToolbarsDemo();
std::unique_ptr<QWidget> CustomizeDemo();
std::unique_ptr<QWidget> FrameLinksDemo();
std::unique_ptr<QWidget> FrameDeletedDemo();

namespace {

using namespace lumora;
using namespace lumora::core;

// What the frame stands on, made before it (a base that comes first).
struct FrameDeps {
  FrameDeps()
      : paths(sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, ShotInstallDir)),
        dialogs(ui::TAutoAnswer::kOk, ShotPromptLog()) {
    services.Dialogs = &dialogs;
    services.Forms = &forms;
    services.Paths = &paths;
    services.Busy = &busy;
    services.BusyRule = &ui::DefaultBusyState();
    TDataModuleConfig config;
    config.Paths = &paths;
    config.Dialogs = &dialogs;
    config.OpenFormNames = &forms;
    config.DatabasePassword = [this] { return ShotDatabasePassword(paths); };
    config.RecordStartupDatabase = false;
    dm = std::make_unique<TDataModule1>(config);
    RequireDataModule(dm->DataModule1Create());
    factory = std::make_unique<ModuleWindowFactory>(*dm, services);
    RegisterListWindows(*factory, *dm, services, [] { return nullptr; });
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

// The frame; showing it opens the database, and the picture of a module
// switches to it once shown.
class ShotFrame : private FrameDeps, public TForm_center {
 public:
  explicit ShotFrame(std::optional<GoItem> module)
      : FrameDeps(), TForm_center(FrameDeps::services, *FrameDeps::dm, *FrameDeps::factory), module_(module) {
    FormCreate();
    resize(900, 600);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    TForm_center::showEvent(event);
    if (module_ && !switched_) {
      switched_ = true;
      Controller().menu_goClick(*module_);
    }
  }

 private:
  std::optional<GoItem> module_;
  bool switched_ = false;
};

std::unique_ptr<QWidget> Frame(std::optional<GoItem> module) { return std::make_unique<ShotFrame>(module); }

// The customise dialog of the references module's toolbars, taken out of
// its window so that the picture shows it alone.
class CustomizeShot : public QWidget {
 public:
  CustomizeShot() : frame_(std::make_unique<ShotFrame>(GoItem::kReference)) {
    setObjectName("demo_customize");
    frame_->show();
    QApplication::processEvents();
    frame_->Execute("menu_tools_customize");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* dialog = frame_->findChild<QWidget*>("customizeDialog")) {
      dialog->setParent(this);
      dialog->setWindowFlags(Qt::Widget);
      layout->addWidget(dialog);
    }
    resize(560, 380);
  }

 private:
  std::unique_ptr<ShotFrame> frame_;
};

}  // namespace

std::unique_ptr<QWidget> SplashDemo() {
  auto splash = std::make_unique<TForm_splash>();
  return splash;
}

std::unique_ptr<QWidget> MainFrameDemo() { return Frame(std::nullopt); }
std::unique_ptr<QWidget> FolderListDemo() { return Frame(GoItem::kFolder); }
std::unique_ptr<QWidget> ReferencesToolbarsDemo() { return Frame(GoItem::kReference); }
std::unique_ptr<QWidget> NotesToolbarsDemo() { return Frame(GoItem::kNotes); }
std::unique_ptr<QWidget> CustomizeDemo() { return std::make_unique<CustomizeShot>(); }
std::unique_ptr<QWidget> FrameLinksDemo() { return Frame(GoItem::kLink); }
std::unique_ptr<QWidget> FrameDeletedDemo() { return Frame(GoItem::kDeleted); }
