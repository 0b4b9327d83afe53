/*
 * Paints the tree list's drop highlight over a row after the normal row painting. When exactly
 * three state images are set, it also draws them in place of the style's branch indicators.
 */
#include "platform/ui/tree/tree_list_view.h"

#include <QPainter>

#include "platform/ui/tree/db_tree_item_model.h"

namespace lumora::ui {

TreeListView::TreeListView(QWidget* parent) : QTreeView(parent) {}

void TreeListView::SetDropHighlight(const QModelIndex& index, DropZone zone) {
  // The highlight is kept as the row's column-0 index, so any cell of a row marks the same row and
  // drawRow can compare rows; an unchanged row and zone skips the repaint.
  QModelIndex first = index.isValid() ? index.siblingAtColumn(0) : QModelIndex();
  if (first == QModelIndex(highlight_) && zone == zone_) return;
  highlight_ = first;
  zone_ = zone;
  viewport()->update();
}

void TreeListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
  if (!highlight_.isValid() || index.siblingAtColumn(0) != QModelIndex(highlight_)) return;
  painter->save();
  QColor colour = palette().color(QPalette::Highlight);
  QRect row = option.rect.adjusted(0, 0, -1, -1);
  // The rect is shrunk by one pixel so the frame and the After line stay inside the row.
  switch (zone_) {
    case DropZone::Child:
      painter->setPen(QPen(colour, 2));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(row.adjusted(1, 1, 0, 0));
      break;
    case DropZone::Before: painter->fillRect(QRect(row.left(), row.top(), row.width(), 2), colour); break;
    case DropZone::After: painter->fillRect(QRect(row.left(), row.bottom() - 1, row.width(), 2), colour); break;
  }
  painter->restore();
}

void TreeListView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  if (stateImages.size() != 3) {
    QTreeView::drawBranches(painter, rect, index);
    return;
  }
  int state = index.data(DbTreeItemModel::kStateImageRole).toInt();
  if (state < 0 || state > 2 || stateImages[state].isNull()) return;
  int side = std::min(indentation(), rect.height());
  // Example: with indentation 20, row height 16 and rect right 59, side is 16 and the square
  // starts at x 42 and the row's top, centred in the last indentation step.
  QRect cell(rect.right() - indentation() + 1 + (indentation() - side) / 2, rect.top() + (rect.height() - side) / 2,
             side, side);
  stateImages[state].paint(painter, cell);
}

}  // namespace lumora::ui
