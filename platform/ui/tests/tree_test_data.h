#pragma once
// The datasets the tree's widget tests run over. One test body
// (data_tree_qt_test.cpp) is built into two binaries: pl_ui_tests with the
// framework's in-memory dataset (tree_test_data_memory.cpp) and
// pl_ui_engine_tests with the engine's table component on a directory
// database and on "Memory" (tree_test_data_engine.cpp). Each dataset has
// the tree fixture's fields (model/tests/tree_fixture.h) and the rows
// given, in that order, and is open on its first row.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/model/tests/tree_fixture.h"

namespace lumora {
class TDataSet;
}

namespace lumora::ui::testing {

class TreeTestData {
 public:
  virtual ~TreeTestData() = default;
  virtual TDataSet& DataSet() = 0;
};

std::vector<std::string> TreeBackends();
std::unique_ptr<TreeTestData> MakeTreeData(const std::string& backend, const std::vector<TreeRow>& rows);

}  // namespace lumora::ui::testing
