#pragma once
// Dataset fixtures: a table "refs" made through the engine cursor's
// CreateTable in a directory database or in "Memory" (every dataset test
// runs on both), and a minimal dataset that opens a cursor on a table of
// its database.
//
// refs: ID integer (primary index), Title string 40 (index "ByTitle"),
// Year small integer, Notes memo.

#include <memory>
#include <string>
#include <vector>

#include "engine/components/molvex_db_dataset.h"
#include "engine/components/tests/components_helpers.h"
#include "engine/support/field_desc.h"
#include "testing/temp_dir.h"

namespace molvex::testing {

// Opens a cursor on TableName of the registered database; Adjust may
// change the view's descriptors before the dataset reads them.
class TTestTable : public TMolvexDBDataSet {
 public:
  explicit TTestTable(lumora::TComponent* owner = nullptr) : TMolvexDBDataSet(owner) {}
  ~TTestTable() override;
  std::string TableName;
  std::function<void(std::vector<TFieldDesc>&)> Adjust;
  using TMolvexDataSet::GetRecordCount;

 protected:
  TDataCursor* CreateCursor() override;
};

struct DataSetTest : ComponentsTest, ::testing::WithParamInterface<bool> {
  void SetUp() override;
  void TearDown() override;
  bool InMemory() const { return GetParam(); }
  // "Memory" or the directory.
  std::string DatabaseName() const;
  // Creates refs (empty).
  void CreateRefs(const std::string& name = "refs");
  // A dataset on refs in session (nil: the default), not yet open.
  std::unique_ptr<TTestTable> NewTable(const std::string& sessionName = "", const std::string& name = "refs");
  // Appends records 1..count through a dataset: ID n, Title "Title n",
  // Year 1990 + n.
  void Fill(int count, const std::string& name = "refs");

  std::unique_ptr<lumora::testing::TempDir> Dir;
};

}  // namespace molvex::testing
