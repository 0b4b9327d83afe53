// The tree's column layout in the registry store, and the rows' refusal to
// move a dataset that is being edited.
#include <gtest/gtest.h>

#include "platform/data/dataset/data_link.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/grid/dataset_rows.h"
#include "platform/ui/model/grid/grid_layout.h"
#include "platform/ui/model/tests/grid_fixture.h"
#include "platform/ui/model/tree/tree_layout.h"

namespace lumora::ui {
namespace {

// Builds one column from its display name, field, width and visibility.
GridColumn Column(const std::string& name, const std::string& field, int width, bool visible = true) {
  GridColumn c;
  c.name = name;
  c.fieldName = field;
  c.width = width;
  c.visible = visible;
  return c;
}

// MarkDefaults runs after all four columns are added with Mark hidden, so a rejected load can
// restore this order.
ColumnSet FolderColumns() {
  ColumnSet columns;
  columns.Add(Column("Project", "Folder", 180));
  columns.Add(Column("Kind", "Fld_search", 30));
  columns.Add(Column("Count", "Rec_count", 60));
  columns.Add(Column("Mark", "Fld_mark", 100, false));
  columns.MarkDefaults();
  return columns;
}

TEST(TreeLayout, RoundTripsThroughTheRegistryAndDamageGivesTheDefaults) {
  sys::MemoryRegistryBackend backend;
  sys::RegistryStore registry(backend);
  ColumnSet columns = FolderColumns();
  // Order, visibility and width are each changed, so the reload below can check all three.
  columns.Move(2, 0);
  columns.At(columns.IndexOf("Mark")).visible = true;
  columns.At(columns.IndexOf("Project")).width = 222;
  SaveTreeLayout(columns, registry, kFolderTreeLayoutKey);
  ASSERT_TRUE(registry.KeyExists(kFolderTreeLayoutKey));

  // A fresh default set picks up the saved order, visibility and width.
  ColumnSet fresh = FolderColumns();
  ASSERT_EQ(LoadTreeLayout(fresh, registry, kFolderTreeLayoutKey), LayoutLoad::Loaded);
  EXPECT_EQ(fresh.At(0).name, "Count");
  EXPECT_TRUE(fresh.At(fresh.IndexOf("Mark")).visible);
  EXPECT_EQ(fresh.At(fresh.IndexOf("Project")).width, 222);

  ColumnSet untouched = FolderColumns();
  // A key never written gives Missing and leaves the columns as they were.
  EXPECT_EQ(LoadTreeLayout(untouched, registry, "\\Software\\Harnwick Software\\Lumora 7\\Other"), LayoutLoad::Missing);
  EXPECT_EQ(untouched.At(0).name, "Project");

  // A value of another type, or a width that is no number: the defaults.
  for (const auto& [name, value] : {std::pair{"Project.Width", sys::RegistryValue::Integer(5)},
                                    std::pair{"Project.Width", sys::RegistryValue::String("wide")}}) {
    // Each pass first saves a good layout, then overwrites only Project.Width in the backend with
    // a wrong-typed value or a non-numeric string.
    SaveTreeLayout(columns, registry, kFolderTreeLayoutKey);
    // The backend path has no leading backslash and sits under the current-user root; the Rejected
    // result shows it reaches the stored layout.
    backend.Put(sys::RegistryRoot::kCurrentUser, "Software\\Harnwick Software\\Lumora 8\\FolderTree", name, value);
    ColumnSet damaged = FolderColumns();
    // Moving Mark to the front before loading means a Project at index 0 afterwards proves the
    // defaults were restored, not the set left alone.
    damaged.Move(3, 0);
    EXPECT_EQ(LoadTreeLayout(damaged, registry, kFolderTreeLayoutKey), LayoutLoad::Rejected);
    EXPECT_EQ(damaged.At(0).name, "Project");
  }
}

// A layout under the former "Lumora 7" key is moved to "Lumora 8" once;
// a layout already under the new key is never overwritten.
TEST(TreeLayout, TheFormerKeysLayoutIsMovedOnce) {
  sys::MemoryRegistryBackend backend;
  sys::RegistryStore registry(backend);
  ColumnSet columns = FolderColumns();
  columns.At(columns.IndexOf("Project")).width = 222;
  SaveTreeLayout(columns, registry, kFormerFolderTreeLayoutKey);
  // A move returns true when it copies the layout, and it removes the former key.
  EXPECT_TRUE(MoveTreeLayout(registry, kFormerFolderTreeLayoutKey, kFolderTreeLayoutKey));
  EXPECT_FALSE(registry.KeyExists(kFormerFolderTreeLayoutKey));
  ColumnSet moved = FolderColumns();
  ASSERT_EQ(LoadTreeLayout(moved, registry, kFolderTreeLayoutKey), LayoutLoad::Loaded);
  EXPECT_EQ(moved.At(moved.IndexOf("Project")).width, 222);

  columns.At(columns.IndexOf("Project")).width = 99;
  SaveTreeLayout(columns, registry, kFormerFolderTreeLayoutKey);
  // With the new key present, the move returns false and the new width 222 wins over the former
  // key's 99.
  EXPECT_FALSE(MoveTreeLayout(registry, kFormerFolderTreeLayoutKey, kFolderTreeLayoutKey));
  ColumnSet kept = FolderColumns();
  ASSERT_EQ(LoadTreeLayout(kept, registry, kFolderTreeLayoutKey), LayoutLoad::Loaded);
  EXPECT_EQ(kept.At(kept.IndexOf("Project")).width, 222);
  // With neither key present there is nothing to move.
  EXPECT_FALSE(MoveTreeLayout(registry, "\\Software\\Nobody", "\\Software\\Nobody2"));
}

// While the dataset is in insert state, the rows answer only from what they already hold. The
// insert reset them, so a row beyond the first page reads empty, ForEachRow visits nothing and
// ReadColumn fails. Meanwhile the dataset keeps its state and its unposted value.
TEST(DatasetRowsEditing, ReadsNothingThatWouldMoveAnEditedDataset) {
  TMemDataSet ds;
  testing::FillRows(ds, 250);
  TDataSource source;
  source.SetDataSet(&ds);
  DatasetRows rows;
  rows.SetDataSource(&source);
  EXPECT_EQ(rows.Text(0, "Name"), "name1");
  ds.Insert();
  ds.FieldByName("Name")->SetAsString("new");
  // The insert reset the rows; page 2 would need a move.
  EXPECT_EQ(rows.Text(220, "Name"), "");
  int visited = 0;
  rows.ForEachRow([&](int, const TBookmark&) { ++visited; });
  EXPECT_EQ(visited, 0);
  std::vector<std::string> values;
  EXPECT_FALSE(rows.ReadColumn("Name", values, 1000));
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "new");
  ds.Post();
  // After Post the count includes the new row, and every row is visited.
  EXPECT_EQ(rows.RowCount(), 251);
  rows.ForEachRow([&](int, const TBookmark&) { ++visited; });
  EXPECT_EQ(visited, 251);
}

}  // namespace
}  // namespace lumora::ui
