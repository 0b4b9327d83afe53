/*
 * Gives the tree widget tests the framework's in-memory dataset: TreeBackends lists only memory,
 * and MakeTreeData ignores the name and fills a new TMemDataSet with the rows through FillTree.
 */
#include "platform/data/dataset/mem_dataset.h"
#include "platform/ui/tests/tree_test_data.h"

namespace lumora::ui::testing {

namespace {

class MemoryTree : public TreeTestData {
 public:
  explicit MemoryTree(const std::vector<TreeRow>& rows) { FillTree(ds_, rows); }
  TDataSet& DataSet() override { return ds_; }

 private:
  TMemDataSet ds_;
};

}  // namespace

std::vector<std::string> TreeBackends() { return {"memory"}; }

std::unique_ptr<TreeTestData> MakeTreeData(const std::string&, const std::vector<TreeRow>& rows) {
  return std::make_unique<MemoryTree>(rows);
}

}  // namespace lumora::ui::testing
