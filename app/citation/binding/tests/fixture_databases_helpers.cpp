/*
 * Builds the fixture's tables in a temporary folder: a global database from the schema, a copied
 * user database, the five tables opened on them, and the fixture's rows written through the
 * fixture_rows helpers. The other members forward to those helpers with the open tables, so they
 * rely on the constructor having opened them. The destructor closes all five tables and then
 * deactivates every session.
 */
#include "app/citation/binding/tests/fixture_databases.h"

#include <filesystem>

#include "app/citation/binding/fixture_rows.h"
#include "app/core/tests/settings_fixture.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_session_list.h"
#include "platform/data/variant.h"

namespace lumora::citation::binding::testing {

namespace {

void OpenTable(molvex::TMolvexTable& table, const std::string& folder, const std::string& name) {
  // The database name is the folder path with a trailing '/'.
  table.SetDatabaseName(folder + "/");
  table.SetTableName(name);
  table.Open();
}

}  // namespace

FixtureDatabases::FixtureDatabases(const Fixture& fixture) {
  std::filesystem::create_directories(GlobalFolder());
  core::testing::CreateGlobalDatabase(GlobalFolder());
  core::testing::CopyUserDatabase(UserFolder());
  OpenTable(format, GlobalFolder(), "format");
  OpenTable(journal, GlobalFolder(), "journal");
  OpenTable(journalName, GlobalFolder(), "journal_name");
  OpenTable(ini, GlobalFolder(), "ini");
  OpenTable(bib, UserFolder(), "bib");
  WriteFixtureRows(fixture, {&format, &journal, &journalName, &ini, &bib});
}

FixtureDatabases::~FixtureDatabases() {
  for (molvex::TMolvexTable* table : {&format, &journal, &journalName, &ini, &bib}) table->Close();
  // Sessions are deactivated only after all five tables are closed.
  molvex::Sessions().DeactivateAll();
}

void FixtureDatabases::PutSetting(const std::string& key, const std::string& value) {
  binding::PutSetting(ini, key, value);
}

void FixtureDatabases::RemoveSetting(const std::string& key) {
  // A key that is not there deletes nothing.
  if (ini.FindKey({Variant(key)})) ini.Delete();
}

long long FixtureDatabases::AppendReference(const ReferenceRecord& record) {
  return binding::AppendReference(bib, record);
}

void FixtureDatabases::AppendStyleRow(const FormatRow& row) { binding::AppendStyleRow(format, journal, row); }

}  // namespace lumora::citation::binding::testing
