#pragma once
// The datasets the grid's widget tests run over. One test body
// (data_grid_qt_test.cpp) is built into two binaries: pl_ui_tests with the
// framework's in-memory dataset (grid_test_data_memory.cpp) and
// pl_ui_engine_tests with the engine's table component on a directory
// database and on "Memory" (grid_test_data_engine.cpp).
//
// Every dataset has the same rows: ID 1..n, Name "name<i>", Mark "T" or
// "False" by parity (odd rows "T"), Kind "A", "B" or "C" ('A' + i % 3),
// Added the date 2020-01-01 plus i - 1 days. It is open, on its first row.

#include <memory>
#include <string>
#include <vector>

namespace lumora {
class TDataSet;
}

namespace lumora::ui::testing {

class GridTestData {
 public:
  virtual ~GridTestData() = default;
  virtual TDataSet& DataSet() = 0;
};

// The backends of this binary, as test parameter names.
std::vector<std::string> GridBackends();
// Rows for the large-list test: as many as the backend fills quickly.
int GridLargeRows(const std::string& backend);
// A dataset of n rows; with unknownCount its RecordCount and RecNo answer
// -1, as a cursor's that cannot count. Null when the backend has no such
// mode.
std::unique_ptr<GridTestData> MakeGridData(const std::string& backend, int n, bool unknownCount);

}  // namespace lumora::ui::testing
