/*
 * Draws a fixed-size 420x240 borderless splash window entirely in code: a dark vertical gradient,
 * a glowing book logo and three text lines taken from the header's constants. ShowNow centres it
 * on the primary screen's available area and forces an immediate paint, so it appears while the
 * caller is still busy.
 */
#include "app/core/forms/form_splash.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace lumora::core {

TForm_splash::TForm_splash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("form_splash");
  // With WA_DeleteOnClose off, closing only hides the window; its owner decides when it is freed.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(420, 240);
}

void TForm_splash::ShowNow() {
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Subtracting the widget's own centre from the screen area's centre gives the position that
    // centres it. With no primary screen the window keeps its current position.
    move(area.center() - rect().center());
  }
  show();
  // repaint paints synchronously and processEvents flushes pending events, so the window is drawn
  // before the caller continues.
  repaint();
  QApplication::processEvents();
}

void TForm_splash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, height());
  back.setColorAt(0, QColor(28, 52, 92));
  back.setColorAt(1, QColor(12, 24, 48));
  p.fillRect(rect(), back);
  // The logo: an open book under a lamp's light, in three strokes.
  const QPointF c(92, 112);
  // The logo is laid out around c: a radial glow of radius 70 fading to transparent, then a book
  // whose pages curve out 44 pixels to either side of c, and a spine line down the middle.
  QRadialGradient glow(c, 70);
  glow.setColorAt(0, QColor(255, 214, 120, 200));
  glow.setColorAt(1, QColor(255, 214, 120, 0));
  p.setBrush(glow);
  p.setPen(Qt::NoPen);
  p.drawEllipse(c, 70, 70);
  QPainterPath book;
  book.moveTo(c.x() - 44, c.y() - 10);
  book.quadTo(c.x() - 22, c.y() - 24, c.x(), c.y() - 8);
  book.quadTo(c.x() + 22, c.y() - 24, c.x() + 44, c.y() - 10);
  book.lineTo(c.x() + 44, c.y() + 30);
  book.quadTo(c.x() + 22, c.y() + 16, c.x(), c.y() + 32);
  book.quadTo(c.x() - 22, c.y() + 16, c.x() - 44, c.y() + 30);
  book.closeSubpath();
  p.setBrush(QColor(250, 246, 232));
  p.setPen(QPen(QColor(120, 84, 30), 2));
  p.drawPath(book);
  p.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() + 32));
  // The texts.
  p.setPen(Qt::white);
  QFont title = font();
  title.setPointSize(30);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(170, 62, 240, 50), Qt::AlignLeft | Qt::AlignVCenter, kSplashProduct);
  QFont version = font();
  version.setPointSize(14);
  p.setFont(version);
  p.setPen(QColor(255, 214, 120));
  p.drawText(QRect(172, 112, 240, 28), Qt::AlignLeft | Qt::AlignVCenter, kSplashVersion);
  QFont maker = font();
  maker.setPointSize(10);
  p.setFont(maker);
  p.setPen(QColor(200, 210, 230));
  p.drawText(QRect(0, height() - 36, width() - 16, 24), Qt::AlignRight | Qt::AlignVCenter, kSplashMaker);
  p.setPen(QPen(QColor(255, 255, 255, 60), 1));
  p.setBrush(Qt::NoBrush);
  // Pulling the right and bottom edges in by 1 keeps the 1-pixel border inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace lumora::core
