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
// | Text/Write    | a row's field(s) through a FieldBinding of its own: Edit    |
// |               | (AutoEdit), read-only rows refused with the framework's     |
// |               | message, pick rows refusing the separator and "Edit..."     |
// | Checked/WriteChecked | exact value maps (see field_binding.h)              |
// | ChooseItem    | a pick item by index: writes it, opens the list editor     |
// |               | (onEditList) for "Edit...", refuses the separator           |
// | MaxBytes      | the field's size in bytes for text fields (0: no limit)    |
// | RowHeight     | the default height, or for an autoHeight row with text the |
// |               | measured height, never below the default                   |
// | CaptionStyle  | the caption, grey when greyCaption, then OnDrawCaption      |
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
//
// Leaving the record: when one of the rows' datasets moves to another
// record (it posts its own edit before it moves), the pending edits of the
// other datasets are posted in row order; failures go to OnPostFailed (the
// window reports them through the dialog service).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/inspector/pick_items.h"

namespace lumora {
class TDataSet;
class TDataSource;
class TField;
}  // namespace lumora

namespace lumora::ui {

class FieldBinding;
class LookupList;

// A completion proposed for a text row: the editor's text with the
// completion put in, and the part to select (byte offsets into text, each
// at the start of a character). The algorithm belongs to the window.
struct Completion {
  std::string text;
  std::size_t selectionStart = 0;
  std::size_t selectionLength = 0;
};
// Given the editor's text and caret (a byte offset), proposes a
// completion; false when there is none.
using CompletionHook = std::function<bool(const std::string& text, std::size_t caret, Completion& out)>;

enum class EditorKind { Text, Memo, PickList, Check, ImageCombo, Hyperlink, Button, Lookup, Date, ReadOnly };
// Where a dragged row lands on the target row (the tree list's DropZone is
// its own type).
enum class RowDropZone { Before, After, Child };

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
  bool readOnly = false;
  // As high as its wrapped text needs (the default height when empty).
  bool autoHeight = false;
  // Further fields of the same source shown on this row after fieldName,
  // each with an editor of its own (a combined row).
  std::vector<std::string> combinedFields;
  CheckValues checkValues;
  std::vector<std::string> pickItems;
  std::vector<ImageItem> images;
  // Lookup rows: the key and list fields of a source dataset.
  TDataSource* lookupSource = nullptr;
  std::string lookupKeyField, lookupListField;
  // Hyperlink and button rows: a click; pick rows: "Edit..." chosen.
  std::function<void(int id)> onClick;
  std::function<void(int id)> onEditList;
  // Text and memo rows: completion while typing.
  CompletionHook complete;
};

class InspectorRows {
 public:
  InspectorRows();
  ~InspectorRows();
  InspectorRows(const InspectorRows&) = delete;
  InspectorRows& operator=(const InspectorRows&) = delete;

  int Add(InspectorRow row, int parent = -1);
  int Count() const { return static_cast<int>(rows_.size()); }
  const InspectorRow& Row(int id) const { return rows_[static_cast<size_t>(id)].row; }
  InspectorRow& Row(int id) { return rows_[static_cast<size_t>(id)].row; }
  int Find(const std::string& name) const;
  int Parent(int id) const { return rows_[static_cast<size_t>(id)].parent; }
  const std::vector<int>& Children(int parent) const;
  int Depth(int id) const;

  bool Move(int id, int target, RowDropZone zone);
  std::vector<int> VisibleRows() const;
  std::vector<int> HiddenRows() const;
  int NextFocus(int id, bool backward) const;

  // Values of a row; part 0 is fieldName, part i the i-th combined field.
  int Parts(int id) const;
  const std::string& PartField(int id, int part) const;
  TField* Field(int id, int part = 0) const;
  std::string Text(int id, int part = 0) const;
  // What the value column shows: combined parts joined by " ", a lookup's
  // display text, an image item's caption, nothing for check rows.
  std::string DisplayText(int id) const;
  // False when a pick row refuses the text (the separator, "Edit...").
  bool Write(int id, const std::string& text, int part = 0);
  bool Checked(int id) const;
  void WriteChecked(int id, bool checked);
  // Date rows: the day number, none for a null field.
  std::optional<std::int32_t> Day(int id) const;
  void WriteDay(int id, std::optional<std::int32_t> day);
  PickAction ChooseItem(int id, int index);
  int MaxBytes(int id, int part = 0) const;
  LookupList* Lookup(int id);
  bool Complete(int id, const std::string& text, std::size_t caret, Completion& out) const;
  // Makes every row's binding now, so that changes of every field are told.
  void BindAll();
  // Told when a row's field changed outside the inspector or its record moved.
  std::function<void(int id)> OnValueChanged;

  int defaultRowHeight = 0;  // 0: the view's own
  int RowHeight(int id, int measuredTextHeight) const;
  std::function<void(int id, CellStyle& style)> OnDrawCaption;
  CellStyle CaptionStyle(int id) const;

  std::vector<std::string> PostAll();
  void CancelAll();
  std::function<void(const std::vector<std::string>& failures)> OnPostFailed;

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
  class LeaveWatch;
  FieldBinding& Binding(int id, int part) const;
  void WatchLeaving(TDataSource* source);
  void PostOthers(TDataSet* leaving);
  std::vector<Node> rows_;
  std::vector<int> roots_;
  Shape designed_;
  mutable std::vector<std::vector<std::unique_ptr<FieldBinding>>> bindings_;
  std::vector<std::unique_ptr<LookupList>> lookups_;
  std::vector<std::unique_ptr<LeaveWatch>> watches_;
};

}  // namespace lumora::ui
