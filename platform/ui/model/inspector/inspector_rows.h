#pragma once
// The rows of a data-aware inspector, without widgets.
//
// Each row is bound to a field of a dataset (through a data source), so
// one inspector may show the fields of two datasets; a category row groups
// children and may be collapsed. Rows are kept as a tree in display order.
//
// | call          | does                                                        |
// |---------------|-------------------------------------------------------------|
// | Add           | a row under a parent (-1 = top level); returns its id       |
// | Move          | a dragged row before, after or under (as last child) its    |
// |               | target; refused onto itself or into its own subtree        |
// | VisibleRows   | rows shown: depth first, skipping hidden rows and the       |
// |               | children of hidden or collapsed rows                        |
// | NextFocus     | Tab and Shift+Tab through the visible, non-category rows,   |
// |               | wrapping round                                              |
// | PostAll       | posts each row's dataset once, in row order; the messages   |
// |               | of the posts that failed come back for the dialog service  |
// | CancelAll     | cancels every pending edit (Escape)                         |
// | Save/LoadLayout | our versioned text: caption width, then one line per row |
// |               | in display order (name, parent, hidden, collapsed); an      |
// |               | unreadable text leaves the designed rows                    |
//
// Layout text:
//   LumoraInspectorLayout 1
//   CaptionWidth=<pixels>
//   Row=<name>\t<parent name or "">\t<0|1 visible>\t<0|1 collapsed>
// Rows the text does not name keep their designed place at the end of their
// designed parent; names the inspector does not have are skipped.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/model/grid/column_set.h"

namespace lumora {
class TDataSource;
}

namespace lumora::ui {

enum class EditorKind { Text, Memo, PickList, Check, ImageCombo, Hyperlink, Button, Lookup, Date, ReadOnly };
enum class DropZone { Before, After, Child };

struct InspectorRow {
  std::string name;  // the key layouts store; unique in an inspector
  std::string caption;
  TDataSource* source = nullptr;
  std::string fieldName;
  EditorKind kind = EditorKind::Text;
  bool category = false;
  bool visible = true;
  bool collapsed = false;
  bool greyCaption = false;
  CheckValues checkValues;
  std::vector<std::string> pickItems;
};

class InspectorRows {
 public:
  int Add(InspectorRow row, int parent = -1);
  int Count() const { return static_cast<int>(rows_.size()); }
  const InspectorRow& Row(int id) const { return rows_[static_cast<size_t>(id)].row; }
  InspectorRow& Row(int id) { return rows_[static_cast<size_t>(id)].row; }
  int Find(const std::string& name) const;
  int Parent(int id) const { return rows_[static_cast<size_t>(id)].parent; }
  const std::vector<int>& Children(int parent) const;
  int Depth(int id) const;

  bool Move(int id, int target, DropZone zone);
  std::vector<int> VisibleRows() const;
  std::vector<int> HiddenRows() const;
  int NextFocus(int id, bool backward) const;

  std::vector<std::string> PostAll();
  void CancelAll();

  int captionWidth = 120;
  // Takes the current tree as the designed one (after the rows are added).
  void MarkDesigned();
  void ResetToDesigned();
  std::string SaveLayout() const;
  bool LoadLayout(const std::string& text);

  // Told after the tree's shape changed (move, layout, reset).
  std::function<void()> OnShapeChanged;

 private:
  struct Node {
    InspectorRow row;
    int parent = -1;
    std::vector<int> children;
  };
  struct Shape {
    std::vector<int> parents;
    std::vector<std::vector<int>> children;
    std::vector<int> roots;
    std::vector<bool> visible, collapsed;
    int captionWidth = 120;
  };
  std::vector<int>& ChildList(int parent);
  bool InSubtree(int id, int root) const;
  void Detach(int id);
  void Walk(int parent, bool onlyShown, std::vector<int>& out) const;
  void Changed();
  std::vector<Node> rows_;
  std::vector<int> roots_;
  Shape designed_;
};

}  // namespace lumora::ui
