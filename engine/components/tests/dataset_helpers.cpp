/*
 * Gives the dataset tests a table component and a fixture. TTestTable opens its engine cursor
 * directly on its database and lets a test rewrite the field descriptors after the open. The
 * fixture runs either on the in-memory store or in a temporary directory, and DatabaseName picks
 * between them. CreateRefs builds a four-field table with a primary index on ID and a secondary
 * index ByTitle, and Fill appends numbered rows to it.
 */
#include "engine/components/tests/dataset_helpers.h"

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/utf8_text.h"
#include "platform/data/fields/field.h"

namespace molvex::testing {

TTestTable::~TTestTable() {
  // Close is wrapped so that nothing it throws leaves the destructor.
  BeginDestroy();
  try {
    Close();
  } catch (...) {
  }
}

TDataCursor* TTestTable::CreateCursor() {
  auto cursor = std::make_unique<TDataCursor>(Database()->EngineDatabase());
  cursor->SetTableName(TableName);
  // Only a database named "Memory" (compared with SameNameText) puts the cursor in memory.
  cursor->SetInMemory(SameNameText(DatabaseName(), "Memory"));
  TMolvexSession* session = &GetDBSession();
  // The session pointer is captured, so the engine's password requests go to that session's
  // GetPassword.
  cursor->SetPasswordCallback([session](TDataCursor*) { return session->GetPassword(); });
  cursor->Open();
  // The descriptors are adjusted after the open, so a test can change what the opened table
  // reports.
  if (Adjust) {
    std::vector<TFieldDesc> descs = cursor->FieldDescs;
    Adjust(descs);
    cursor->SetFieldDescriptors(descs);
  }
  // Ownership of the cursor passes to the caller.
  return cursor.release();
}

void DataSetTest::SetUp() {
  // A temporary directory is made only for on-disk runs, and DatabaseName dereferences Dir only in
  // that case.
  if (!InMemory()) Dir = std::make_unique<lumora::testing::TempDir>();
}

// Stopping the engine (the fixture's tear-down) empties the in-memory
// store too.
void DataSetTest::TearDown() { ComponentsTest::TearDown(); }

std::string DataSetTest::DatabaseName() const { return InMemory() ? "Memory" : Dir->path().string(); }

void DataSetTest::CreateRefs(const std::string& name) {
  using lumora::testing::MakeField;
  using lumora::testing::MakeIndexDesc;
  TMolvexDatabase* database = DefaultSession().OpenDatabase(DatabaseName());
  TDataCursor cursor(database->EngineDatabase());
  cursor.SetTableName(name);
  cursor.SetInMemory(InMemory());
  cursor.SetExclusive(true);
  TTableDefinition definition;
  definition.Fields = {MakeField(1, "ID", dtInteger), MakeField(2, "Title", dtString, 40),
                       MakeField(3, "Year", dtSmallInt), MakeField(4, "Notes", dtBlob, 0, stMemo)};
  // The primary index is keyed on field 1 (ID); ByTitle is keyed on field 2.
  definition.PrimaryIndex = MakeIndexDesc(definition.Fields, "", {1}, true);
  definition.SecondaryIndexes.push_back(MakeIndexDesc(definition.Fields, "ByTitle", {2}, false));
  cursor.CreateTable(definition);
  // The database is opened only to create the table, then handed back to the session.
  DefaultSession().CloseDatabase(database);
}

std::unique_ptr<TTestTable> DataSetTest::NewTable(const std::string& sessionName, const std::string& name) {
  auto table = std::make_unique<TTestTable>();
  if (!sessionName.empty()) table->SetSessionName(sessionName);
  table->SetDatabaseName(DatabaseName());
  table->TableName = name;
  return table;
}

void DataSetTest::Fill(int count, const std::string& name) {
  std::unique_ptr<TTestTable> table = NewTable("", name);
  table->Open();
  for (int n = 1; n <= count; ++n) {
    table->Append();
    table->FieldByName("ID")->SetAsInteger(n);
    table->FieldByName("Title")->SetAsString("Title " + std::to_string(n));
    // Row n gets ID n, the title "Title n" and the year 1990 + n; for example, row 1 is ID 1,
    // "Title 1", 1991.
    table->FieldByName("Year")->SetAsInteger(1990 + n);
    table->Post();
  }
  table->Close();
}

}  // namespace molvex::testing
