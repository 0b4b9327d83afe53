// The folder pane's dialogs on an installation tree (--install-dir, the
// database password from the environment), on its last database:
// "folder-properties" (the properties of the first smart collection, its
// page " Search " shown; the first folder when there is none) and
// "folder-filters" (the filter dialog over the stored filters, two
// conditions in the builder, not stored).
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>

#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/folders/folder_commands.h"
#include "app/core/forms/form_fld_filter.h"
#include "app/core/forms/form_fld_prop.h"
#include "app/core/links/recycle_store.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "engine/components/molvex_query.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/sys/install_paths.h"
#include "tools/lumora-shot/shot_support.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"


std::unique_ptr<QWidget> FolderPropertiesDemo();
std::unique_ptr<QWidget> FolderFiltersDemo();

namespace {

using namespace lumora;
using namespace lumora::core;

// The data module on the installation with its last database open, and
// the folder query on the folders the tree shows. The window goes first.
struct Held : QWidget {
  Held()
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
    dm->openLastDB(dm->CurrentDatabasePath);
    molvex::TMolvexQuery& folder = *dm->Query_folder;
    folder.Close();
    folder.SetSQLText("select * from folder where Deleted <> 'T' order by Parent_order");
    folder.Open();
    source.SetDataSet(&folder);
    lookups = std::make_unique<LookupTables>(*dm);
    rules = std::make_unique<RecordRules>(*dm, *lookups);
    logicServices.DataModule = dm.get();
    logicServices.Dialogs = &dialogs;
    logicServices.Rules = rules.get();
  }
  ~Held() override {
    delete window;
    source.SetDataSet(nullptr);
    dm->DataModule1Destroy();
  }
  void Show(QWidget* w) {
    window = w;
    w->setParent(this, Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w);
    w->show();
    adjustSize();
  }

  sys::InstallPaths paths;
  ui::AutoAnswerDialogs dialogs;
  ui::FormRegistry forms;
  ui::RecordingBusyUi busy;
  ui::Services services;
  std::unique_ptr<TDataModule1> dm;
  TDataSource source;
  std::unique_ptr<LookupTables> lookups;
  std::unique_ptr<RecordRules> rules;
  TFolderCommandServices logicServices;
  TFolderCommandState state;
  QWidget* window = nullptr;
};

}  // namespace

std::unique_ptr<QWidget> FolderPropertiesDemo() {
  auto held = std::make_unique<Held>();
  molvex::TMolvexQuery& folder = *held->dm->Query_folder;
  folder.Locate("Fld_search", Variant(std::string("T")), 0);
  auto logic = std::make_unique<FolderProperties>(held->logicServices, held->state, false);
  FolderProperties& props = *logic;
  auto* dialog = new TForm_fld_prop(held->services, held->source, std::move(logic));
  props.FormCreate();
  dialog->SetLocation(folder.IsEmpty() ? std::string() : folder.FieldByName("Folder")->AsString());
  if (dialog->SearchPageVisible()) dialog->PageControl->setCurrentIndex(1);
  held->Show(dialog);
  return held;
}

std::unique_ptr<QWidget> FolderFiltersDemo() {
  auto held = std::make_unique<Held>();
  auto* dialog = new TForm_fld_filter(held->services, held->logicServices);
  dialog->SetConditionText("(Fld_type = 'Notes') AND (Date_created >= '2024-01-01')");
  held->Show(dialog);
  return held;
}
