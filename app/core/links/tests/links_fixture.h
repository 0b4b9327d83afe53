#pragma once
// A data module on a user database made by the shipped creation script in
// a temporary folder, with the record rules, lookup tables, link rules and
// recycle store bound to its datasets, lookup upkeep on, a fixed clock and
// the en_US forms. Records are added by SQL; the folder tree's current
// folder is set by opening Query_folder on one folder.

#include <memory>
#include <string>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/links/link_rules.h"
#include "app/core/links/recycle_store.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "platform/data/strings.h"
#include "platform/sys/clock.h"

namespace lumora::core::testing {

struct LinksTest : DataModuleTest {
  void SetUp() override;
  void TearDown() override;

  void Exec(const std::string& sql);
  // The first field of the first row of a select, "" when there is none.
  std::string One(const std::string& sql);
  int Count(const std::string& sql);
  // Inserts a row and gives its AUTOINC key (the table's first field).
  int Insert(const std::string& table, const std::string& columns, const std::string& values);
  // A folder under the root; its Folder_ID.
  int MakeFolder(const std::string& name, const std::string& type, const std::string& search);
  // Makes the folder the current folder of the folder tree.
  void OpenFolder(int folderID);
  // Opens a run-time query of the data module on a statement.
  void OpenQuery(molvex::TMolvexQuery* query, const std::string& sql);

  std::string DatabaseDir;
  std::string DatabasePath;
  std::unique_ptr<sys::SteppingClock> Clock;
  std::unique_ptr<LookupTables> Lookups;
  std::unique_ptr<RecordRules> Rules;
  std::unique_ptr<LinkRules> Links;
  std::unique_ptr<RecycleStore> Recycle;
  TStringList LastFolders;
};

}  // namespace lumora::core::testing
