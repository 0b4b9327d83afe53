#pragma once
// DataTree: the data-aware tree list. A QTreeView over a DbTreeItemModel
// (nodes from DbTreeModel, columns from the grid's ColumnSet, cells and
// editors as in the grid).
//
// The view's current node is the dataset's record both ways; selection and
// expand state live in the tree model by key, so that a rebuild or a full
// refresh keeps them. A header click asks the column set for the next sort
// state (its OnSortRequest may refuse); a sorted column orders the siblings
// by its field. In-place edits go through the dataset (Edit, field, Post)
// so that the window's handlers run; Escape cancels the editor and writes
// nothing.
//
// Drag source: with a drag kind set, a drag of the selection starts a QDrag
// with MakeDragMime's data (the window's DragText gives the text other
// programs receive); StartDrag is emitted first for the window's hand-over.
//
// Drop target (drops are taken on the viewport, so tests can send the
// events): the node under the pointer is highlighted, the zone comes from
// the pointer's place in its row (thirds), the cursor from the tree
// model's DragOver; hovering expands a collapsed node after a delay and
// scrolls near the edges. On the drop the tree model makes the node the
// current record and runs MoveTo and OnDrop; an unhandled drop changes
// nothing.

#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/tree/db_tree_model.h"

class QMimeData;
class QTimer;
class QTreeView;

namespace lumora {
class TDataSource;
namespace sys {
class IniFile;
class RegistryStore;
}  // namespace sys
}  // namespace lumora

namespace lumora::ui {

class DbTreeItemModel;
class TreeListView;

class DataTree : public QWidget {
  Q_OBJECT

 public:
  explicit DataTree(QWidget* parent = nullptr);
  ~DataTree() override;

  void SetDataSource(TDataSource* source);
  DbTreeModel& Tree() { return tree_; }
  ColumnSet& Columns() { return columns_; }
  DbTreeItemModel* Model() { return model_; }
  QTreeView* View();

  // The control's name: drags carry it and a drop from the same name is an
  // internal move.
  void SetControlName(const std::string& name);
  void SetFields(const std::string& key, const std::string& parent, const std::string& image = {});
  void SetOrderField(const std::string& order) { tree_.SetOrderField(order); }

  // Takes the column set again; CreateDefaultColumns makes one column per
  // field first.
  void ApplyColumns();
  void CreateDefaultColumns();

  // Node images by the image field's value; state images for a leaf, a
  // node with children and an expanded node (drawn in the branch area).
  void SetImages(std::vector<QIcon> images);
  void SetStateImages(std::vector<QIcon> images);
  // Icons of image columns by icon name.
  void SetIconProvider(std::function<QIcon(const QString&)> provider);

  void ExpandAll();
  void CollapseAll();
  // One node, or the node and its whole branch.
  void SetExpanded(int node, bool expanded, bool branch = false);

  void SetMultiSelect(bool on);
  void SetEditable(bool on);
  int FocusedNode() const { return tree_.FocusedNode(); }
  void SetFocusedNode(int node);
  // Opens the in-place editor on a node's column; false when it cannot.
  bool EditNode(int node, const std::string& columnName);

  // Sorting from the header, and "Remove Sorting".
  void RemoveSorting();

  // Refreshes the dataset; expand state, focus and selection stay by key.
  void FullRefresh();

  void SaveLayout(sys::IniFile& ini, const std::string& section);
  bool LoadLayout(const sys::IniFile& ini, const std::string& section);
  void SaveLayout(sys::RegistryStore& registry, const std::string& key);
  bool LoadLayout(sys::RegistryStore& registry, const std::string& key);

  // Drag source. Empty kind: the tree starts no drags.
  std::string dragKind;
  bool dragWithDescendants = false;
  std::function<std::string(const DragPayload&)> DragText;
  std::function<std::string(const DragPayload&)> DragRtf;
  // The data a drag of the selection carries now.
  QMimeData* MakeDragMime() const;

  // Drop target state, for the window and for tests.
  DragCursor ShownDragCursor() const { return shownCursor_; }
  int DropHighlight() const;
  DropZone HighlightZone() const;

 signals:
  void NodeChanged(int node);
  void KeyPressed(int key, Qt::KeyboardModifiers modifiers);
  void DoubleClicked(int node);
  void StartDrag(const DragPayload& payload);
  void Dropped(int node, DropZone zone, bool handled);
  void EditFailed(const QString& message);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HeaderClicked(int section);
  void ShowSortState();
  void SyncWidths();
  void RestoreViewState();
  void StartDragNow();
  bool DragEvent(QEvent* event);
  void Hover();
  void EndHover();
  void ShowCursor(DragCursor cursor);

  ColumnSet columns_;
  DbTreeModel tree_;
  DbTreeItemModel* model_ = nullptr;
  TreeListView* view_ = nullptr;
  QTimer* hoverTimer_ = nullptr;
  QElapsedTimer clock_;
  DragHover hover_;
  QPoint hoverPos_;
  DragCursor shownCursor_ = DragCursor::Refused;
  bool syncing_ = false;
  bool editable_ = false;
  QPoint pressPos_;
  std::vector<QIcon> images_;
};

}  // namespace lumora::ui
