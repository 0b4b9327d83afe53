#pragma once
// TreeListView: the tree list's view. It paints the drop highlight (a
// frame round the row for a drop as child, a line above or below it for a
// drop before or after) and, when state images are set, the row's state
// image (leaf, has children, expanded) in the branch area instead of the
// style's branch indicator.

#include <QIcon>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <vector>

#include "platform/ui/model/tree/tree_drop.h"

namespace lumora::ui {

class TreeListView : public QTreeView {
  Q_OBJECT

 public:
  explicit TreeListView(QWidget* parent = nullptr);

  // An invalid index clears the highlight.
  void SetDropHighlight(const QModelIndex& index, DropZone zone);
  QModelIndex DropHighlight() const { return highlight_; }
  bool Editing() const { return state() == EditingState; }
  DropZone HighlightZone() const { return zone_; }

  // Three images, or none for the style's indicators.
  std::vector<QIcon> stateImages;

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  QPersistentModelIndex highlight_;
  DropZone zone_ = DropZone::Child;
};

}  // namespace lumora::ui
