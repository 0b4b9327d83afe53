// The grid's widget tests over the engine's table component, on a
// directory database and on "Memory". The table makes itself from its
// field and index definitions; the engine stops when the last dataset of a
// test is gone (which also empties "Memory").
#include <memory>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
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
    table_.SetDatabaseName(database);
    table_.SetTableName(name);
    table_.FieldDefs().Add("ID", TFieldType::ftInteger, 0, true);
    table_.FieldDefs().Add("Name", TFieldType::ftString, 40);
    table_.FieldDefs().Add("Mark", TFieldType::ftString, 5);
    table_.FieldDefs().Add("Kind", TFieldType::ftString, 10);
    table_.FieldDefs().Add("Added", TFieldType::ftDate);
    table_.IndexDefs().Add("", "ID", ixPrimary | ixUnique);
    table_.CreateTable();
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
