/*
 * SetUp builds the global database in the test's temporary folder from the shipped schema and
 * opens the ini table there; TearDown closes that table and then deactivates every session.
 */
#include "app/core/tests/settings_fixture.h"

#include <fstream>
#include <sstream>

#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"

namespace lumora::core::testing {

void CreateGlobalDatabase(const std::string& folder) {
  std::ifstream in(LUMORA_GLOBAL_DB_DIR "/schema.sql");
  std::stringstream text;
  text << in.rdbuf();
  molvex::TMolvexQuery query;
  query.SetDatabaseName(folder + "/");
  query.SetSQLText(text.str());
  query.ExecSQL();
}

void SettingsTest::SetUp() {
  CreateGlobalDatabase(Dir.path().string());
  Table = OpenIni();
}

void SettingsTest::TearDown() {
  // The table is released before the sessions are deactivated, so no open table is left on a
  // session being deactivated.
  Table.reset();
  molvex::Sessions().DeactivateAll();
}

std::unique_ptr<molvex::TMolvexTable> SettingsTest::OpenIni() {
  auto table = std::make_unique<molvex::TMolvexTable>();
  table->SetDatabaseName(Dir.path().string() + "/");
  table->SetTableName("ini");
  table->Open();
  return table;
}

}  // namespace lumora::core::testing
