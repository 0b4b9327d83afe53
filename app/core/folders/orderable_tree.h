#pragma once
// OrderableTree: what MoveRecord (tree_ordering.h) needs of a tree list
// whose siblings carry an order field. The folder tree provides one
// (FolderTreeOrdering); the trees of the module windows (references,
// notes, tasks, charts, categories, the compositions outline) provide
// theirs when they land.

#include <cstdint>
#include <string>

namespace lumora {
class TDataSet;
}
namespace lumora::ui {
class DbTreeModel;
}

namespace lumora::core {

class OrderableTree {
 public:
  virtual ~OrderableTree();
  // The tree list's component name ("dxDBTreeList_note"); it picks the key
  // and order fields and the table renumbered.
  virtual std::string ComponentName() const = 0;
  // The tree list's nodes; their dataset is the tree's dataset.
  virtual ui::DbTreeModel& Tree() = 0;
  TDataSet& DataSet();
  // Whether a column of the tree is sorted, and clearing that sort (the
  // tree shows its rows in stored order again).
  virtual bool Sorted();
  virtual void ClearSorting();
  // The module's list statement: a collection's contains
  // "=link_rec.Link_to_ID". Empty for trees without a module list.
  virtual std::string ListStatement() const { return {}; }
  // The module's refresh routine with the current record's key
  // (bibRefresh, noteRefresh with the Note_ID ... catRefresh; the
  // compositions window's outline refresh).
  virtual void RefreshModule(std::int64_t currentKey) {}
  // The tree re-reads its rows; by default its dataset is refreshed.
  virtual void ReadRows();
  // The module window's window-live flag; nullptr for a tree without one.
  virtual bool* WindowLive() { return nullptr; }
};

}  // namespace lumora::core
