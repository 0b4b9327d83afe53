#pragma once
// An installation in a temporary folder for data-module tests: Global/ with
// the global database made from the shipped schema, the field lists,
// index/, a template database under Template/, and user databases made
// from a small fixture script (the tables the groups open), each named by
// a marker. The data module gets scripted dialogs, an in-memory registry, a
// window registry, recording windows and a test database password.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/datamodule/data_module.h"
#include "app/core/datamodule/recording_fakes.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "testing/temp_dir.h"

namespace lumora::core::testing {

// The password the tests hand the data module; it lives only here.
inline constexpr const char* kModuleTestPassword = "lumora-test-pw";

// Runs SQL text (statements separated by ";" at line ends) on a folder
// database.
void RunScript(const std::string& folder, const std::string& script);
// The fixture script of a user database: folder, bib, note, link_rec and
// the lookup tables, with the root folders.
const std::string& FixtureDatabaseScript();

struct DataModuleTest : ::testing::Test {
  void SetUp() override;
  void TearDown() override;

  // A user database in folder root/<folder>, made by the script, named by
  // the marker root/<folder>/<marker>; its path.
  std::string MakeDatabase(const std::string& folder, const std::string& marker,
                           const std::string& script = FixtureDatabaseScript());
  // Writes a file below the root (made folders included).
  void WriteFile(const std::string& relative, const std::string& text);
  std::string Root() const { return Dir.path().string(); }
  // The data module, made once and created (DataModule1Create).
  TDataModule1& Module();

  lumora::testing::TempDir Dir;
  std::unique_ptr<sys::InstallPaths> Paths;
  ui::ScriptedDialogs Dialogs;
  ui::FormRegistry Forms;
  sys::MemoryRegistryBackend Registry;
  RecordingWindows Windows;
  std::vector<std::string> Upgrades;
  TDataModuleConfig Config;
  std::unique_ptr<TDataModule1> DataModule;
};

}  // namespace lumora::core::testing
