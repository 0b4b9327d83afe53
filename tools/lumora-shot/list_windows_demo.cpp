// The record-choice dialog "Set Links to Current Record" on an installation
// tree (--install-dir, the database password from the environment), set up
// for a natural citation over the references of the last database. The
// Links window and the recycle bin are pictured in the main frame
// (frame_demo.cpp: frame-links, frame-deleted).
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>

#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/forms/form_biball_link.h"
#include "engine/components/molvex_query.h"
#include "platform/sys/install_paths.h"
#include "tools/lumora-shot/shot_support.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"


std::unique_ptr<QWidget> RecordChoiceDemo();

namespace {

using namespace lumora;
using namespace lumora::core;

// The data module on the installation with the last database open, and
// the dialog over its references; the dialog goes first.
class RecordChoiceShot : public QWidget {
 public:
  RecordChoiceShot()
      : paths_(sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, ShotInstallDir)),
        dialogs_(ui::TAutoAnswer::kOk, ShotPromptLog()) {
    services_.Dialogs = &dialogs_;
    services_.Forms = &forms_;
    services_.Paths = &paths_;
    services_.Busy = &busy_;
    services_.BusyRule = &ui::DefaultBusyState();
    TDataModuleConfig config;
    config.Paths = &paths_;
    config.Dialogs = &dialogs_;
    config.OpenFormNames = &forms_;
    config.DatabasePassword = [this] { return ShotDatabasePassword(paths_); };
    config.RecordStartupDatabase = false;
    dm_ = std::make_unique<TDataModule1>(config);
    RequireDataModule(dm_->DataModule1Create());
    dm_->openLastDB(dm_->CurrentDatabasePath);
    references_ = std::make_unique<molvex::TMolvexQuery>();
    references_->SetDatabaseName(dm_->CurrentDatabasePath.substr(0, dm_->CurrentDatabasePath.rfind('/') + 1));
    try {
      references_->SetSQLText("select * from bib");
      references_->Open();
    } catch (const std::exception&) {
    }
    dialog_ = new TForm_biball_link(services_, dm_->IniSettings());
    if (references_->Active()) dialog_->SetUpNaturalCitation("(Hale, 1999)", references_.get());
    dialog_->setParent(this, Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog_);
    dialog_->show();
    resize(760, 420);
  }
  ~RecordChoiceShot() override {
    delete dialog_;
    references_.reset();
    dm_->DataModule1Destroy();
  }

 private:
  sys::InstallPaths paths_;
  ui::AutoAnswerDialogs dialogs_;
  ui::FormRegistry forms_;
  ui::RecordingBusyUi busy_;
  ui::Services services_;
  std::unique_ptr<TDataModule1> dm_;
  std::unique_ptr<molvex::TMolvexQuery> references_;
  TForm_biball_link* dialog_ = nullptr;
};

}  // namespace

std::unique_ptr<QWidget> RecordChoiceDemo() { return std::make_unique<RecordChoiceShot>(); }
