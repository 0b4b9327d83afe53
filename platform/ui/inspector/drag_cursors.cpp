/*
 * Draws the three 32 by 32 row-drag cursors once, on the first call, into a function-local static
 * array, and hands out references to them. Each is the same black arrow with a white edge and its
 * tip at the hotspot 0,0. A two-pixel mark drawn at the lower right shows the kind.
 */
#include "platform/ui/inspector/drag_cursors.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <array>

namespace lumora::ui {

namespace {
// An arrow with a mark beside it: a bar for insert, a bent arrow for a
// child, a plus for add.
QCursor Make(DragCursorKind kind) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPolygon arrow({QPoint(0, 0), QPoint(0, 15), QPoint(4, 11), QPoint(7, 17), QPoint(9, 16), QPoint(6, 10),
                        QPoint(11, 10)});
  p.setPen(Qt::white);
  p.setBrush(Qt::black);
  p.drawPolygon(arrow);
  p.setPen(QPen(Qt::black, 2));
  switch (kind) {
    case DragCursorKind::Insert: p.drawLine(12, 22, 28, 22); break;
    case DragCursorKind::AddChild:
      p.drawLine(14, 16, 14, 24);
      p.drawLine(14, 24, 26, 24);
      p.drawLine(23, 21, 26, 24);
      p.drawLine(23, 27, 26, 24);
      break;
    case DragCursorKind::Add:
      p.drawLine(16, 22, 26, 22);
      p.drawLine(21, 17, 21, 27);
      break;
  }
  p.end();
  // The hotspot is at the arrow's tip.
  return QCursor(pixmap, 0, 0);
}
}  // namespace

const QCursor& DragCursor(DragCursorKind kind) {
  static const std::array<QCursor, 3> cursors = {Make(DragCursorKind::Insert), Make(DragCursorKind::AddChild),
                                                 Make(DragCursorKind::Add)};
  // The enum starts at 1, so Insert is slot 0, AddChild slot 1 and Add slot 2.
  return cursors[static_cast<size_t>(kind) - 1];
}

const char* DragCursorName(DragCursorKind kind) {
  switch (kind) {
    case DragCursorKind::Insert: return "DRAG_INSERT";
    case DragCursorKind::AddChild: return "DRAG_ADDCHILD";
    case DragCursorKind::Add: return "DRAG_ADD";
  }
  return "";
}

}  // namespace lumora::ui
