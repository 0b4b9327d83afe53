/*
 * Builds a fixed-size about dialog with three parts: a painted book picture beside a large
 * clickable version label and a wrapped notice; a hidden row of three smaller book pictures; and a
 * button row. A left click on the version label shows or hides that row. The support button hands
 * the stored address to the caller's opener callback, and the system-info button sends the system
 * facts text to the dialog service. ShowAboutBox builds the dialog as a local and runs it modally,
 * so the dialog is destroyed when that call returns.
 */
#include "app/core/forms/form_about_box.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/sys/system_info.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

namespace {

// A label that reports a click.
class ClickLabel : public QLabel {
 public:
  // The callback is moved in and may be empty, because the release handler checks it before
  // calling it.
  ClickLabel(const QString& text, QWidget* parent, std::function<void()> click)
      : QLabel(text, parent), click_(std::move(click)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Base handling runs first. Only a left-button release then fires the callback, so right and
  // middle releases do nothing extra.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && click_) click_();
  }

 private:
  std::function<void()> click_;
};

// Our picture: an open book with a bookmark, drawn in code.
QPixmap BookPicture(int size, QColor cover) {
  // The pixmap is always square, size by size, whatever the drawing needs.
  QPixmap picture(size, size);
  // The pixmap is filled transparent first, so only the painted book shows over the dialog
  // background.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // Every coordinate is laid out on a 64-unit grid and multiplied by s. Size 64 gives s = 1, and
  // size 40 gives s = 0.625, which scales the whole drawing.
  const double s = size / 64.0;
  p.setPen(QPen(cover.darker(150), 2 * s));
  p.setBrush(QColor(250, 248, 240));
  p.drawRoundedRect(QRectF(6 * s, 14 * s, 25 * s, 38 * s), 3 * s, 3 * s);
  p.drawRoundedRect(QRectF(33 * s, 14 * s, 25 * s, 38 * s), 3 * s, 3 * s);
  p.setPen(QPen(QColor(150, 150, 150), 1.2 * s));
  for (int line = 0; line < 5; ++line) {
    const double y = (22 + line * 6) * s;
    p.drawLine(QPointF(10 * s, y), QPointF(27 * s, y));
    p.drawLine(QPointF(37 * s, y), QPointF(54 * s, y));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(cover);
  // The bookmark is a strip from x 44 to 50 whose top, at y 10, rises above the page tops at 14.
  // Its lower edge has a notch whose point goes back up to y 26 at x 47.
  p.drawPolygon(QPolygonF({QPointF(44 * s, 10 * s), QPointF(50 * s, 10 * s), QPointF(50 * s, 30 * s),
                           QPointF(47 * s, 26 * s), QPointF(44 * s, 30 * s)}));
  return picture;
}

}  // namespace

// The vertical layout holds the top row, then the hidden picture panel, then the button row. Every
// widget is parented to the dialog or its panel, so Qt frees them with it.
TForm_AboutBox::TForm_AboutBox(const ui::Services& services, std::string supportAddress,
                               std::function<void(const std::string& address)> openAddress, QWidget* parent)
    : ui::TDialogBase(services, "form_AboutBox", parent),
      supportAddress_(std::move(supportAddress)),
      openAddress_(std::move(openAddress)) {
  setObjectName("TForm_AboutBox");
  setWindowTitle(kAboutCaption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setObjectName("ProgramIcon");
  picture->setPixmap(BookPicture(64, QColor(40, 90, 160)));
  top->addWidget(picture, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  // The lambda captures this, which is sound because the label is a child of the dialog and cannot
  // outlive it.
  Label_version = new ClickLabel(kAboutVersion, this, [this] { Label_versionClick(); });
  Label_version->setObjectName("Label_version");
  QFont big = Label_version->font();
  // The version label uses the inherited font size plus 6 points, in bold.
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  Label_version->setFont(big);
  texts->addWidget(Label_version);
  auto* notice = new QLabel(kAboutNotice, this);
  notice->setObjectName("Comments");
  notice->setWordWrap(true);
  notice->setMinimumWidth(300);
  texts->addWidget(notice);
  top->addLayout(texts, 1);
  layout->addLayout(top);
  // The second picture panel, hidden until the version label is clicked.
  Panel_picture2 = new QWidget(this);
  Panel_picture2->setObjectName("Panel_picture2");
  auto* second = new QHBoxLayout(Panel_picture2);
  // Three 40-pixel books in different cover colours are followed by a stretch, so they stay packed
  // to the left of the panel.
  for (QColor c : {QColor(160, 60, 40), QColor(60, 130, 70), QColor(120, 80, 150)}) {
    auto* p = new QLabel(Panel_picture2);
    p->setPixmap(BookPicture(40, c));
    second->addWidget(p);
  }
  second->addStretch(1);
  Panel_picture2->hide();
  layout->addWidget(Panel_picture2);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("&OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  Button_techSupport = new QPushButton("&Tech Support...", this);
  Button_techSupport->setObjectName("Button_techSupport");
  // With an empty support address the button starts disabled, and Button_techSupportClick checks
  // the address again anyway.
  Button_techSupport->setEnabled(!supportAddress_.empty());
  connect(Button_techSupport, &QPushButton::clicked, this, [this] { Button_techSupportClick(); });
  auto* info = new QPushButton("&System Info...", this);
  info->setObjectName("Button_sysInfo");
  connect(info, &QPushButton::clicked, this, [this] { Button_sysInfoClick(); });
  buttons->addWidget(Button_techSupport);
  buttons->addWidget(info);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  // SetFixedSize sizes the dialog to its layout's hint and stops manual resizing, so showing the
  // picture panel later grows the dialog to fit.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ui::SetStayOnTop(*this, true);
  // Centred on the screen.
  adjustSize();
  // adjustSize above applies the layout size first, so rect() is final before centring. With no
  // primary screen the dialog keeps its default position.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// Each call flips the panel: a hidden panel is shown and a shown one is hidden.
void TForm_AboutBox::Label_versionClick() { Panel_picture2->setVisible(Panel_picture2->isHidden()); }

bool TForm_AboutBox::SecondPanelVisible() const { return !Panel_picture2->isHidden(); }

void TForm_AboutBox::Button_techSupportClick() {
  // Nothing happens when the address is empty or no opener callback was given.
  if (!supportAddress_.empty() && openAddress_) openAddress_(supportAddress_);
}

void TForm_AboutBox::Button_sysInfoClick() {
  // Returns silently unless both the dialog service and the paths service are present, since the
  // message below needs both.
  if (!services().Dialogs || !services().Paths) return;
  // The pause object is scoped to this method, so it lasts only until the message call returns.
  ui::StayOnTopPause pause(*this);
  services().Dialogs->MessageDlg(sys::SystemInfoText(*services().Paths, qVersion()), ui::TMsgDlgType::mtInformation,
                                 ui::mbOK);
}

void ShowAboutBox(const ui::Services& services, const std::string& supportAddress,
                  std::function<void(const std::string& address)> openAddress, QWidget* parent) {
  // The box is a local, so it is destroyed as soon as ShowModal returns.
  TForm_AboutBox box(services, supportAddress, std::move(openAddress), parent);
  box.ShowModal();
}

}  // namespace lumora::core
