#pragma once
// The record rules' fixture (a data module on a user database made by the
// shipped creation script, a fixed clock, the en_US forms) with the link
// rules and the recycle store bound as well, lookup upkeep on and every
// module without a plain folder. Records are added by SQL; the folder
// tree's current folder is set by opening Query_folder on one folder.

#include <memory>
#include <string>

#include "app/core/links/link_rules.h"
#include "app/core/links/recycle_store.h"
#include "app/core/records/tests/record_rules_fixture.h"
#include "platform/data/strings.h"

namespace lumora::core::testing {

struct LinksTest : RecordRulesTest {
  void SetUp() override;
  void TearDown() override;

  // Inserts a row and gives its AUTOINC key (the table's first field).
  int Insert(const std::string& table, const std::string& columns, const std::string& values);
  // A folder under the root; its Folder_ID.
  int MakeFolder(const std::string& name, const std::string& type, const std::string& search);
  // Makes the folder the current folder of the folder tree.
  void OpenFolder(int folderID);

  std::unique_ptr<LinkRules> Links;
  std::unique_ptr<RecycleStore> Recycle;
  TStringList LastFolders;
};

}  // namespace lumora::core::testing
