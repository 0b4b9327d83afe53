// The data module's schema manager: newDatabase, MolvexDBRebuild and the
// upgrade ladder wired to the module's components and services, and the
// template database made on first need.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/core/database_marker.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/registry_values.h"
#include "app/core/schema_manager.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "platform/sys/clock.h"
#include "platform/sys/install_paths.h"

namespace lumora::core {

namespace {

constexpr const char* kTemplateMarker = "Template\\template.lsl";

}  // namespace

SchemaManager& TDataModule1::Schema() {
  if (schema_) return *schema_;
  SchemaServices s;
  s.Dialogs = config_.Dialogs;
  s.Busy = config_.Busy;
  s.ProgramFolder = config_.Paths->ProgramFolder();
  s.InstanceRoot = config_.Paths->InstanceRootFolder();
  s.ProgramRefTypesDir = config_.Paths->resolve("refTypes", sys::InstallPaths::Read) + "/";
  s.CurrentDatabasePath = &CurrentDatabasePath;
  s.RefTypesDir = &RefTypesDir;
  s.Password = [this] { return config_.DatabasePassword ? config_.DatabasePassword() : std::string(); };
  s.UserName = [this] { return CurrentUserName; };
  s.Today = [] { return sys::TodayIso(sys::DefaultClock()); };
  // The program's generator, seeded at start-up.
  s.Random1000 = [] { return std::rand() % 1000; };
  s.SetDbReOpen = [this](const std::string& path) {
    SaveToReg(kProgramRegistryKey, kDbReOpenValue, StoredMarkerPath(path, *config_.Paths), config_.Registry);
  };
  s.OpenLastDB = [this] { openLastDB(CurrentDatabasePath); };
  s.TemplateMarker = [this] { return TemplateDatabase(); };
  s.ReloadReferenceFieldLists = [this] {
    if (FormOpen("form_main") && config_.Windows.Main != nullptr) config_.Windows.Main->loadRefTypeFieldLists();
  };
  schema_ = std::make_unique<SchemaManager>(*Database_data, *Query_misc, *Table_bib_main_scan, std::move(s));
  return *schema_;
}

std::string TDataModule1::TemplateDatabase() {
  const std::string shipped = config_.Paths->resolve(kTemplateMarker, sys::InstallPaths::Read);
  std::error_code ec;
  if (std::filesystem::is_regular_file(shipped, ec)) return shipped;
  // Resolving for writing makes the missing folders: whether the template's
  // folder is new is learnt first.
  const bool madeFolder = !std::filesystem::exists(std::filesystem::path(shipped).parent_path(), ec);
  const std::string marker = config_.Paths->resolve(kTemplateMarker, sys::InstallPaths::Write);
  const std::string folder = std::filesystem::path(marker).parent_path().string();
  std::filesystem::create_directories(folder, ec);
  // newDatabase opens Database_data on the new folder: a local database on
  // the default session, whatever was open before.
  Database_data->Close();
  MolvexSession_remote->Close();
  userDatabaseOpen_ = false;
  Database_data->SetSessionName("Default");
  SessionToLocal();
  const bool made = Schema().newDatabase(marker);
  Database_data->Close();
  if (made) {
    std::filesystem::create_directories(folder + "/backup", ec);
    DatabaseMarker({marker, folder + "/backup", kCurrentSchemaText}).Save(marker);
  } else if (madeFolder) {
    // A half-made template would open as an empty database: the folder
    // goes, so the open that follows fails and says so.
    std::filesystem::remove_all(folder, ec);
  }
  return marker;
}

}  // namespace lumora::core
