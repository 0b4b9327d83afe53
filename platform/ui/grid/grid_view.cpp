/*
 * Lets the base tree view draw each row, then paints over the row's bottom text line with that
 * dataset row's preview text, across the full header length. Rows the model maps to no dataset row
 * are left as drawn, and so is every row when the model is not the dataset model or its preview is
 * off.
 */
#include "platform/ui/grid/grid_view.h"

#include <QHeaderView>
#include <QPainter>

#include "platform/ui/grid/dataset_table_model.h"

namespace lumora::ui {

GridView::GridView(QWidget* parent) : QTreeView(parent) {}

void GridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
  auto* grid = qobject_cast<DatasetTableModel*>(model());
  if (!grid || !grid->PreviewOn() || grid->RowOfIndex(index) < 0) return;
  // Example: a 14-pixel font gives a 16-pixel band, the last 16 pixels of the row rect. Starting
  // at minus the header offset keeps the band aligned when the view is scrolled sideways.
  const int lineHeight = option.fontMetrics.height() + 2;
  const int left = -header()->offset();
  QRect line(left, option.rect.bottom() - lineHeight + 1, header()->length(), lineHeight);
  bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
  QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  painter->save();
  painter->fillRect(line, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Link));
  // Indented past the row's own indentation, as the text of its first cell.
  int indent = index.parent().isValid() ? indentation() : 0;
  QRect text = line.adjusted(indent + 2 * option.fontMetrics.averageCharWidth(), 0, -4, 0);
  QString preview = grid->data(index.siblingAtColumn(0), DatasetTableModel::kPreviewRole).toString();
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(preview, Qt::ElideRight, text.width()));
  painter->restore();
}

}  // namespace lumora::ui
