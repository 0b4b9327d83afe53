/*
 * Shows the busy state on a status bar: a stretching label for the status text, a progress bar and
 * a small painted spinner, all parented to the bar. Cursor kinds are pushed onto a CursorStack and
 * mirrored one for one as application override cursors, which Qt keeps as a stack, so pops restore
 * them in reverse order. The widgets are held through QPointer, so each setter does nothing once
 * the bar has deleted them.
 */
#include "platform/ui/status_bar_busy_ui.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace {

// Twelve spokes, one lit more than the rest, turning while the timer runs.
class BusySpinner : public QWidget {
 public:
  // The spinner starts hidden and stopped; SetAnimation shows it and starts the timer.
  explicit BusySpinner(QWidget* parent) : QWidget(parent) {
    setObjectName("Animate_busy");
    setFixedSize(16, 16);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      // Twelve steps at 80 ms make one turn in 960 ms.
      step_ = (step_ + 1) % 12;
      update();
    });
    hide();
  }
  void Run(bool on) {
    setVisible(on);
    if (on) timer_.start();
    else timer_.stop();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
      QColor c = palette().color(QPalette::WindowText);
      // The lit spoke is opaque; the others fade by their distance ahead of it. With step_ 3,
      // spoke 4 gets 60 + 10 × 1 = 70 and spoke 2 gets 60 + 10 × 11 = 170, so the spoke just
      // passed stays brightest behind the lit one.
      c.setAlpha(i == step_ ? 255 : 60 + 10 * ((i - step_ + 12) % 12));
      p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0, -3.5), QPointF(0, -7));
      // Thirty degrees per spoke brings the painter back to its start after twelve spokes.
      p.rotate(30);
    }
  }

 private:
  QTimer timer_;
  int step_ = 0;
};

}  // namespace

StatusBarBusyUi::StatusBarBusyUi(QStatusBar& bar) {
  label_ = new QLabel(&bar);
  label_->setObjectName("Label_statusBar");
  label_->setTextFormat(Qt::PlainText);
  progress_ = new QProgressBar(&bar);
  progress_->setObjectName("ProgressBar_main");
  progress_->setMaximumWidth(150);
  progress_->setTextVisible(false);
  progress_->hide();
  spinner_ = new BusySpinner(&bar);
  // The label takes the stretch; the progress bar and spinner sit in the permanent area on the
  // right.
  bar.addWidget(label_, 1);
  bar.addPermanentWidget(progress_);
  bar.addPermanentWidget(spinner_);
}

// Pops every cursor still pushed so no override cursor of this object outlives it.
StatusBarBusyUi::~StatusBarBusyUi() {
  while (cursors_.Depth() > 0) PopCursor();
}

void StatusBarBusyUi::SetStatusText(const std::string& text) {
  status_ = FitStatusText(text);
  // label_ becomes null if the status bar deleted its children first, hence the check here and in
  // the other setters.
  if (label_) label_->setText(ToQ(CaptionDisplayText(status_)));
}

void StatusBarBusyUi::SetProgressMax(int max) {
  if (progress_) progress_->setMaximum(max);
}

void StatusBarBusyUi::SetProgressPosition(int position) {
  if (progress_) progress_->setValue(position);
}

void StatusBarBusyUi::SetProgressVisible(bool visible) {
  if (progress_) progress_->setVisible(visible);
}

void StatusBarBusyUi::PushCursor(TCursorKind kind) {
  cursors_.Push(kind);
  // Any kind other than hourglass and app start maps to the arrow, still pushed as an override so
  // the pop stays paired.
  const Qt::CursorShape shape = kind == TCursorKind::crHourGlass ? Qt::WaitCursor
                                : kind == TCursorKind::crAppStart ? Qt::BusyCursor
                                                                  : Qt::ArrowCursor;
  QApplication::setOverrideCursor(QCursor(shape));
}

void StatusBarBusyUi::PopCursor() {
  // Popping an empty stack is ignored, so no override is restored that this object did not set.
  if (cursors_.Depth() == 0) return;
  cursors_.Pop();
  QApplication::restoreOverrideCursor();
}

void StatusBarBusyUi::SetAnimation(bool running) {
  // The cast holds because spinner_ is only ever set to a BusySpinner in the constructor.
  if (spinner_) static_cast<BusySpinner*>(spinner_.data())->Run(running);
}

}  // namespace lumora::ui
