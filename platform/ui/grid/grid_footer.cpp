/*
 * Paints a strip of framed cells under a tree view, one for each model column that has footer
 * text, each placed where the view's header puts that column. Nothing is cached: every paint asks
 * the header for section positions and the model for text and alignment. The constructor therefore
 * only needs to wire the header, horizontal scroll bar and model signals to a repaint.
 */
#include "platform/ui/grid/grid_footer.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeView>

#include "platform/ui/grid/dataset_table_model.h"

namespace lumora::ui {

GridFooter::GridFooter(QTreeView* view, DatasetTableModel* model, QWidget* parent)
    : QWidget(parent), view_(view), model_(model) {
  QHeaderView* header = view_->header();
  auto repaint = [this] { update(); };
  connect(header, &QHeaderView::sectionResized, this, repaint);
  connect(header, &QHeaderView::sectionMoved, this, repaint);
  connect(header, &QHeaderView::geometriesChanged, this, repaint);
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
  connect(model_, &QAbstractItemModel::modelReset, this, repaint);
  connect(model_, &QAbstractItemModel::rowsInserted, this, repaint);
  connect(model_, &DatasetTableModel::Reset, this, repaint);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The height is one text line plus 8 pixels, so a 16-pixel font gives 24; the width of 100 is only
// a hint.
QSize GridFooter::sizeHint() const { return {100, fontMetrics().height() + 8}; }

QRect GridFooter::CellRect(int modelColumn) const {
  QHeaderView* header = view_->header();
  if (modelColumn < 0 || modelColumn >= header->count() || header->isSectionHidden(modelColumn)) return {};
  // Section positions are in the view's viewport; the viewport sits inside
  // the view's frame, which starts where the footer does.
  QPoint origin = view_->viewport()->mapTo(parentWidget(), QPoint(0, 0)) - pos();
  // Example: a viewport origin at x=2 and a section scrolled to viewport position -30 with width
  // 100 gives x=-28 and width 100; clipping to the viewport's span trims it to start at 2.
  QRect cell(origin.x() + header->sectionViewportPosition(modelColumn), 0, header->sectionSize(modelColumn), height());
  QRect visible(origin.x(), 0, view_->viewport()->width(), height());
  return cell.intersected(visible);
}

void GridFooter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  for (int column = 0; column < model_->columnCount(); ++column) {
    QString text = model_->FooterText(column);
    QRect cell = CellRect(column);
    if (text.isEmpty() || cell.isEmpty()) continue;
    // The box is inset 1 pixel at the sides and 2 at top and bottom. The text takes 3 more on each
    // side, which is why the elision width is the box width minus 6.
    QRect box = cell.adjusted(1, 2, -1, -2);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = box;
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    int flags = int(model_->AlignmentOf(column) | Qt::AlignVCenter);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(box.adjusted(3, 0, -3, 0), flags,
                     fontMetrics().elidedText(text, Qt::ElideRight, box.width() - 6));
  }
}

}  // namespace lumora::ui
