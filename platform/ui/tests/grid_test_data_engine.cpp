// The grid's widget tests over the engine's table component, on a
// directory database and on "Memory". Tables are made through the engine
// cursor, as the component tests make theirs; the engine stops when the
// last dataset of a test is gone (which also empties "Memory").
#include <memory>

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/ui/tests/grid_test_data.h"
#include "testing/temp_dir.h"

namespace lumora::ui::testing {

namespace {

int& LiveTables() {
  static int live = 0;
  return live;
}

class EngineData : public GridTestData {
 public:
  EngineData(bool inMemory, int n) {
    ++LiveTables();
    static int serial = 0;
    std::string name = "grid" + std::to_string(++serial);
    if (!inMemory) dir_ = std::make_unique<lumora::testing::TempDir>();
    std::string database = inMemory ? "Memory" : dir_->path().string();
    Create(database, name, inMemory);
    table_.SetDatabaseName(database);
    table_.SetTableName(name);
    table_.Open();
    std::int32_t first = 0;
    TryEncodeDayNumber(2020, 1, 1, first);
    table_.DisableControls();
    for (int i = 1; i <= n; ++i) {
      table_.Append();
      table_.FieldByName("ID")->SetAsInteger(i);
      table_.FieldByName("Name")->SetAsString("name" + std::to_string(i));
      table_.FieldByName("Mark")->SetAsString(i % 2 ? "T" : "False");
      table_.FieldByName("Kind")->SetAsString(std::string(1, static_cast<char>('A' + i % 3)));
      table_.FieldByName("Added")->SetAsDateTime(DateTimeFromParts(first + i - 1, 0));
      table_.Post();
    }
    table_.First();
    table_.EnableControls();
  }
  ~EngineData() override {
    table_.Close();
    if (--LiveTables() == 0) molvex::Sessions().DeactivateAll();
  }
  TDataSet& DataSet() override { return table_; }

 private:
  static void Create(const std::string& database, const std::string& name, bool inMemory) {
    using lumora::testing::MakeField;
    using lumora::testing::MakeIndexDesc;
    molvex::TMolvexDatabase* db = molvex::DefaultSession().OpenDatabase(database);
    molvex::TDataCursor cursor(db->EngineDatabase());
    cursor.SetTableName(name);
    cursor.SetInMemory(inMemory);
    cursor.SetExclusive(true);
    molvex::TTableDefinition definition;
    definition.Fields = {MakeField(1, "ID", molvex::dtInteger), MakeField(2, "Name", molvex::dtString, 40),
                         MakeField(3, "Mark", molvex::dtString, 5), MakeField(4, "Kind", molvex::dtString, 10),
                         MakeField(5, "Added", molvex::dtDate)};
    definition.PrimaryIndex = MakeIndexDesc(definition.Fields, "", {1}, true);
    cursor.CreateTable(definition);
    molvex::DefaultSession().CloseDatabase(db);
  }

  std::unique_ptr<lumora::testing::TempDir> dir_;
  molvex::TMolvexTable table_;
};

}  // namespace

std::vector<std::string> GridBackends() { return {"table", "table_in_memory"}; }

int GridLargeRows(const std::string&) { return 3000; }

std::unique_ptr<GridTestData> MakeGridData(const std::string& backend, int n, bool unknownCount) {
  // The table component always knows its record count.
  if (unknownCount) return nullptr;
  return std::make_unique<EngineData>(backend == "table_in_memory", n);
}

}  // namespace lumora::ui::testing
