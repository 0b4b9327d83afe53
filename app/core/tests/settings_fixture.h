#pragma once
// A global database in a temporary folder with the table "ini" made from
// the shipped schema, and Table_ini open on it. Every session is inactive
// again after each test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/molvex_table.h"
#include "testing/temp_dir.h"

namespace lumora::core::testing {

// Runs the shipped data/global-db/schema.sql on the database folder.
void CreateGlobalDatabase(const std::string& folder);

struct SettingsTest : ::testing::Test {
  void SetUp() override;
  void TearDown() override;
  // A Table_ini of the folder, open.
  std::unique_ptr<molvex::TMolvexTable> OpenIni();

  lumora::testing::TempDir Dir;
  std::unique_ptr<molvex::TMolvexTable> Table;
};

}  // namespace lumora::core::testing
