// The tree's widget tests over the engine's table component, on a
// directory database and on "Memory". The table has no index, so that its
// rows keep the order they were added in, as a query's would; the engine
// stops when the last table of a test is gone (which also empties
// "Memory").
#include <memory>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/ui/tests/tree_test_data.h"
#include "testing/temp_dir.h"

namespace lumora::ui::testing {

namespace {

int& LiveTrees() {
  static int live = 0;
  return live;
}

class EngineTree : public TreeTestData {
 public:
  EngineTree(bool inMemory, const std::vector<TreeRow>& rows) {
    ++LiveTrees();
    static int serial = 0;
    std::string name = "tree" + std::to_string(++serial);
    if (!inMemory) dir_ = std::make_unique<lumora::testing::TempDir>();
    table_.SetDatabaseName(inMemory ? "Memory" : dir_->path().string());
    table_.SetTableName(name);
    DefineTreeFields(table_);
    table_.CreateTable();
    table_.Open();
    AppendTreeRows(table_, rows);
  }
  ~EngineTree() override {
    table_.Close();
    if (--LiveTrees() == 0) molvex::Sessions().DeactivateAll();
  }
  TDataSet& DataSet() override { return table_; }

 private:
  std::unique_ptr<lumora::testing::TempDir> dir_;
  molvex::TMolvexTable table_;
};

}  // namespace

std::vector<std::string> TreeBackends() { return {"table", "table_in_memory"}; }

std::unique_ptr<TreeTestData> MakeTreeData(const std::string& backend, const std::vector<TreeRow>& rows) {
  return std::make_unique<EngineTree>(backend == "table_in_memory", rows);
}

}  // namespace lumora::ui::testing
