/*
 * Builds the MIME data a drag carries from a DragPayload and reads it back, and paints the drag
 * cursors as pixmaps that DragCursorShape wraps in a QCursor.
 */
#include "platform/ui/tree/drag_mime.h"

#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace {

constexpr const char* kRtfMime = "text/rtf";

QPixmap DrawCursor(DragCursor cursor) {
  QPixmap pixmap(32, 32);
  // The pixmap is transparent, so only the arrow and the sign show over the window.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The pointer's arrow, tip at (0, 0).
  QPainterPath arrow;
  arrow.moveTo(0, 0);
  arrow.lineTo(0, 15);
  arrow.lineTo(4, 11);
  arrow.lineTo(7, 17);
  arrow.lineTo(9, 16);
  arrow.lineTo(6, 10);
  arrow.lineTo(11, 10);
  arrow.closeSubpath();
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  p.drawPath(arrow);
  // The sign, in the lower right quarter.
  p.translate(14, 14);
  QPen ink(Qt::black, 2);
  switch (cursor) {
    case DragCursor::Insert:
      p.setPen(ink);
      p.drawLine(0, 3, 16, 3);
      p.drawLine(8, 16, 8, 6);
      p.drawLine(8, 6, 5, 9);
      p.drawLine(8, 6, 11, 9);
      break;
    case DragCursor::AddChild:
      p.setPen(ink);
      p.drawLine(0, 3, 16, 3);
      p.drawLine(3, 5, 3, 13);
      p.drawLine(3, 13, 14, 13);
      p.drawLine(14, 13, 11, 10);
      p.drawLine(14, 13, 11, 16);
      break;
    case DragCursor::Add:
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::white);
      p.drawRect(1, 1, 14, 14);
      p.setPen(ink);
      p.drawLine(8, 4, 8, 12);
      p.drawLine(4, 8, 12, 8);
      break;
    case DragCursor::Refused:
      p.setPen(QPen(QColor(200, 0, 0), 2));
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 8), 7, 7);
      p.drawLine(QPointF(3, 13), QPointF(13, 3));
      break;
  }
  return pixmap;
}

}  // namespace

QMimeData* MakeDragMime(const DragPayload& payload) {
  // The QMimeData has no parent. The caller owns it, or hands it to a QDrag, which takes
  // ownership.
  auto* mime = new QMimeData;
  if (payload.HasRows()) {
    const std::string bytes = EncodeDragPayload(payload);
    mime->setData(kRowsMimeType, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  if (!payload.text.empty()) mime->setText(ToQ(payload.text));
  if (!payload.rtf.empty()) mime->setData(kRtfMime, QByteArray::fromStdString(payload.rtf));
  return mime;
}

DragPayload ReadDragMime(const QMimeData* mime) {
  DragPayload payload;
  // A null mime gives an empty payload, as does a mime that carries none of the three formats.
  if (!mime) return payload;
  if (mime->hasFormat(kRowsMimeType)) {
    QByteArray bytes = mime->data(kRowsMimeType);
    DecodeDragPayload(bytes.toStdString(), payload);
  }
  // Text and RTF are read whether or not the rows were present or decoded.
  if (mime->hasText()) payload.text = FromQ(mime->text());
  if (mime->hasFormat(kRtfMime)) payload.rtf = mime->data(kRtfMime).toStdString();
  return payload;
}

// The hot spot (0, 0) is the arrow's tip, so the drop point is where the arrow points.
QCursor DragCursorShape(DragCursor cursor) { return QCursor(DrawCursor(cursor), 0, 0); }

}  // namespace lumora::ui
