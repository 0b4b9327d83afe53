/*
 * Builds the links fixture and gives its tests SQL helpers. SetUp builds the record fixture, turns
 * on real-time lookup indexing, then creates and binds the link rules and the recycle store over
 * the same module, and finally points the link rules at LastFolders. TearDown closes the tables
 * first, then frees both objects before the base teardown runs.
 */
#include "app/core/links/tests/links_fixture.h"

#include "app/core/links/link_text.h"
#include "app/core/records/record_text.h"
#include "engine/components/molvex_query.h"

namespace lumora::core::testing {

void LinksTest::SetUp() {
  RecordRulesTest::SetUp();
  if (HasFatalFailure()) return;
  TDataModule1& dm = Module();
  dm.RealTimeLookupIndexing = true;
  Links = std::make_unique<LinkRules>(dm, *Rules, *Lookups);
  Recycle = std::make_unique<RecycleStore>(dm, *Rules, *Lookups);
  Links->Bind();
  Recycle->Bind();
  // LastFolders is filled before the link rules get its address, so each test starts from the same
  // per-module folder list.
  ResetLastFolderPerModule(LastFolders);
  Links->LastFolderPerModule = &LastFolders;
}

void LinksTest::TearDown() {
  // Closing may post pending edits through the handlers: close first.
  if (DataModule) DataModule->CloseAllTables();
  // Both objects are freed only after the tables are closed, while the module they were bound to
  // still exists.
  Recycle.reset();
  Links.reset();
  RecordRulesTest::TearDown();
}

int LinksTest::Insert(const std::string& table, const std::string& columns, const std::string& values) {
  Exec("insert into " + table + " (" + columns + ") values (" + values + ")");
  // The new row's key is read back as the table's largest key, so it is this row's key only while
  // no other insert happens in between.
  return std::stoi(One(std::string("select max(") + FindRecordKindByTable(table)->KeyField + ") from " + table));
}

int LinksTest::MakeFolder(const std::string& name, const std::string& type, const std::string& search) {
  // Parent -1 puts the folder under the root; every folder made here gets the order values 9 and
  // 19.
  return Insert("folder", "Folder, Parent, Fld_type, Fld_search, Fld_order, Parent_order",
                QuotedLiteral(name) + ", -1, " + QuotedLiteral(type) + ", " + QuotedLiteral(search) + ", 9, 19");
}

void LinksTest::OpenFolder(int folderID) {
  OpenQuery(Module().Query_folder, "select * from folder where Folder_ID=" + std::to_string(folderID));
}

}  // namespace lumora::core::testing
