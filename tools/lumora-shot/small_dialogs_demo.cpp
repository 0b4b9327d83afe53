// The main frame's small windows: the about box with its second panel
// shown, the pick-list editor on a few lines, the remote database dialog
// with its fields filled, the backup dialog, and the placeholder record
// editor of a reference (on an installation tree, --install-dir).
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>

#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/forms/form_about_box.h"
#include "app/core/forms/form_config_alias.h"
#include "app/core/forms/form_db_backup.h"
#include "app/core/forms/form_memo_file.h"
#include "app/core/forms/record_placeholder.h"
#include "app/core/maintenance.h"
#include "app/core/mainframe/record_opening.h"
#include "platform/sys/install_paths.h"
#include "tools/lumora-shot/shot_support.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"


// Each demo builds one window ready to show, and the caller owns the returned widget.
std::unique_ptr<QWidget> AboutBoxDemo();
std::unique_ptr<QWidget> PickListDemo();
std::unique_ptr<QWidget> ConfigAliasDemo();
std::unique_ptr<QWidget> DbBackupDemo();
std::unique_ptr<QWidget> RecordEditorDemo();

namespace {

using namespace lumora;
using namespace lumora::core;

// Services with every prompt answered OK; the data module on the
// installation tree with the last database open.
struct Deps {
  // ShotInstallDir must already name the installation tree. The dialogs answer every prompt OK and
  // pass each one to ShotPromptLog, so a later RequireDataModule can quote it.
  Deps()
      : paths(sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, ShotInstallDir)),
        dialogs(ui::TAutoAnswer::kOk, ShotPromptLog()) {
    // The services hold pointers into this object, so a Deps must outlive every form built on its
    // services and must stay where it was constructed.
    services.Dialogs = &dialogs;
    services.Forms = &forms;
    services.Paths = &paths;
    services.Busy = &busy;
    services.BusyRule = &ui::DefaultBusyState();
  }
  // Only the backup and record-editor demos call this, and the other demos keep dm null. The order
  // matters. Creation is checked first, so a failure throws with the last prompt's text before any
  // table is opened. Maintenance is built last because it takes the open data module by reference.
  void OpenDatabase() {
    TDataModuleConfig config;
    config.Paths = &paths;
    config.Dialogs = &dialogs;
    config.OpenFormNames = &forms;
    // The lambda captures this and reads the password only when the data module asks for it.
    config.DatabasePassword = [this] { return ShotDatabasePassword(paths); };
    config.RecordStartupDatabase = false;
    dm = std::make_unique<TDataModule1>(config);
    RequireDataModule(dm->DataModule1Create());
    dm->openLastDB(dm->CurrentDatabasePath);
    maintenance = std::make_unique<Maintenance>(*dm, dialogs, &busy, nullptr);
  }
  // Maintenance is released before the data module it refers to. DataModule1Destroy runs only if
  // OpenDatabase created one.
  ~Deps() {
    maintenance.reset();
    if (dm) dm->DataModule1Destroy();
  }
  sys::InstallPaths paths;
  ui::AutoAnswerDialogs dialogs;
  ui::FormRegistry forms;
  ui::RecordingBusyUi busy;
  ui::Services services;
  std::unique_ptr<TDataModule1> dm;
  std::unique_ptr<Maintenance> maintenance;
};

// A window that keeps what it stands on; the window goes first.
template <class W>
struct Held : QWidget {
  Held() = default;
  // The window is deleted here, in the body of the destructor, while deps still exists. The
  // QWidget base would otherwise delete it as a child only after deps had already been destroyed.
  // Deleting it removes it from this widget's children, so the base does not delete it again.
  ~Held() override { delete window; }
  Deps deps;
  W* window = nullptr;
};

template <class W>
std::unique_ptr<QWidget> Hold(std::unique_ptr<Held<W>> held) {
  // Qt::Widget turns the form from its own top-level window into a child embedded in Held. The
  // zero-margin layout and adjustSize then give Held the form's size.
  held->window->setParent(held.get(), Qt::Widget);
  auto* layout = new QVBoxLayout(held.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(held->window);
  held->window->show();
  held->adjustSize();
  return held;
}

}  // namespace

std::unique_ptr<QWidget> AboutBoxDemo() {
  auto held = std::make_unique<Held<TForm_AboutBox>>();
  held->window = new TForm_AboutBox(held->deps.services, "https://example.org/support.htm", nullptr);
  // The label's click handler is called directly to switch panels, and adjustSize refits the form
  // to the panel now shown.
  held->window->Label_versionClick();
  held->window->adjustSize();
  return Hold(std::move(held));
}

std::unique_ptr<QWidget> PickListDemo() {
  auto held = std::make_unique<Held<TForm_memoFile>>();
  held->window = new TForm_memoFile(held->deps.services);
  held->window->Memo()->setPlainText("Idea\nQuote\nSummary\nCritique\nMethod\nTo do");
  return Hold(std::move(held));
}

std::unique_ptr<QWidget> ConfigAliasDemo() {
  auto held = std::make_unique<Held<TForm_configAlias>>();
  held->window = new TForm_configAlias(held->deps.services);
  TForm_configAlias& w = *held->window;
  // The fields are found by object name, so these strings must match the names the form gives its
  // children.
  w.findChild<QLineEdit*>("Edit_configFile")->setText("/home/jo/Research/server.lsr");
  w.findChild<QComboBox*>("ComboBox_remoteType")->setCurrentText("LAN");
  w.findChild<QLineEdit*>("Edit_userName")->setText("jo");
  w.findChild<QLineEdit*>("Edit_password")->setText("secret");
  w.findChild<QLineEdit*>("Edit_remoteIP")->setText("10.0.0.5");
  w.findChild<QLineEdit*>("Edit_port")->setText("12001");
  w.findChild<QLineEdit*>("Edit_remoteDatabase")->setText("thesis");
  return Hold(std::move(held));
}

std::unique_ptr<QWidget> DbBackupDemo() {
  auto held = std::make_unique<Held<TForm_dbBackup>>();
  // The database must be open first, because the backup form takes the data module and its
  // Maintenance by reference.
  held->deps.OpenDatabase();
  held->window = new TForm_dbBackup(held->deps.services, *held->deps.dm, *held->deps.maintenance);
  return Hold(std::move(held));
}

std::unique_ptr<QWidget> RecordEditorDemo() {
  auto held = std::make_unique<Held<TRecordPlaceholder>>();
  held->deps.OpenDatabase();
  TRecordHandOver handOver;
  // The hand-over names record 1 of Reference, and its SQL comes from RecordListSQL for the same
  // table and id.
  handOver.RecID = 1;
  handOver.RecSQL = RecordListSQL("Reference", 1);
  held->window = new TRecordPlaceholder(held->deps.services, "Reference", handOver);
  held->window->resize(520, 440);
  return Hold(std::move(held));
}
