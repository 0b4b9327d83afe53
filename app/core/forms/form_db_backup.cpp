/*
 * Builds the backup dialog and implements IDbBackupView for a TForm_dbBackupController. One
 * constructor also creates that controller and runs its create handler; the other leaves
 * controller_ null, so the window is only a view driven from outside. Every button click passes
 * through Guarded, so an exception from the controller goes to HandleApplicationException instead
 * of escaping the Qt slot. Handlers check controller_ before forwarding, which makes the bare
 * view's buttons do nothing except Close. Closing runs the controller's close handler at most
 * once, whether the dialog ends through done() or through a close event.
 */
#include "app/core/forms/form_db_backup.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/data/app_exception.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

namespace {

// Catches every exception type, so a failing handler reports its error and the dialog stays
// usable.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

}  // namespace

TForm_dbBackup::TForm_dbBackup(const ui::Services& services, TDataModule1& dataModule, Maintenance& maintenance,
                               QWidget* parent)
    : ui::TDialogBase(services, "form_dbBackup", parent) {
  // Build runs first, so the widgets exist before the controller is made with this window as its
  // view and its create handler runs.
  Build();
  controller_ = std::make_unique<TForm_dbBackupController>(dataModule, maintenance, *this, services);
  controller_->FormCreate();
}

// With no controller, textChanged and the buttons forward nothing, Close just hides the window,
// and Closing returns at once.
TForm_dbBackup::TForm_dbBackup(const ui::Services& services, QWidget* parent)
    : ui::TDialogBase(services, "form_dbBackup", parent) {
  Build();
}

TForm_dbBackup::~TForm_dbBackup() = default;

void TForm_dbBackup::Build() {
  setObjectName("TForm_dbBackup");
  setWindowTitle(kDbBackupCaption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(kDbBackupWhereLabel, this));
  auto* folderRow = new QHBoxLayout;
  Edit_backupDir = new QLineEdit(this);
  Edit_backupDir->setObjectName("Edit_backupDir");
  Edit_backupDir->setMinimumWidth(320);
  // Text set through SetBackupFolderText raises settingText_, so only typing by the user reaches
  // the controller's change handler.
  connect(Edit_backupDir, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!settingText_ && controller_) controller_->Edit_backupDirChange(ui::FromQ(text));
  });
  folderRow->addWidget(Edit_backupDir, 1);
  // The click is captured by value and run inside Guarded, so each button reports its own
  // exceptions.
  const auto button = [this](const char* name, const char* caption, std::function<void()> click) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [click = std::move(click)] { Guarded(click); });
    return b;
  };
  folderRow->addWidget(button("Button_browse", kDbBackupBrowse, [this] {
    if (controller_) controller_->Button_browseClick();
  }));
  layout->addLayout(folderRow);
  CheckBox_backupOnExit = new QCheckBox(kDbBackupOnExitBox, this);
  CheckBox_backupOnExit->setObjectName("CheckBox_backupOnExit");
  layout->addWidget(CheckBox_backupOnExit);

  GroupBox_recommendation = new QGroupBox(kDbBackupRecommendationGroup, this);
  GroupBox_recommendation->setObjectName("GroupBox_recommendation");
  auto* group = new QVBoxLayout(GroupBox_recommendation);
  auto* text = new QLabel(kDbBackupRecommendation, GroupBox_recommendation);
  text->setWordWrap(true);
  group->addWidget(text);
  group->addWidget(new QLabel(kDbBackupFolderLabel, GroupBox_recommendation));
  Label_dbFolder = new QLabel(GroupBox_recommendation);
  Label_dbFolder->setObjectName("Label_dbFolder");
  Label_dbFolder->setTextFormat(Qt::PlainText);
  group->addWidget(Label_dbFolder);
  layout->addWidget(GroupBox_recommendation);

  // The list is created hidden, and nothing in this file shows it.
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName("FileListBox1");
  FileListBox1->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(button("Button_backupNow", kDbBackupNow, [this] {
    if (controller_) controller_->Button_backupNowClick(true);
  }));
  // Without a controller there is no close handler to run, so the button rejects the dialog
  // directly.
  buttons->addWidget(button("Button_close", kDbBackupClose, [this] {
    if (controller_) controller_->Button_closeClick();
    else reject();
  }));
  buttons->addWidget(button("Button_help", kDbBackupHelp, [this] {
    if (controller_) controller_->Button_helpClick();
  }));
  // Hidden from the start, but it still forwards to the controller if it is shown elsewhere.
  QPushButton* alternate = button("Button_alternate", "Alternate", [this] {
    if (controller_) controller_->Button_alternateClick();
  });
  alternate->hide();
  buttons->addWidget(alternate);
  layout->addLayout(buttons);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setValue(0);
  layout->addWidget(ProgressBar1);
}

void TForm_dbBackup::SetBackupOnExit(bool checked) { CheckBox_backupOnExit->setChecked(checked); }
bool TForm_dbBackup::BackupOnExit() const { return CheckBox_backupOnExit->isChecked(); }

// Raising the flag around setText stops the textChanged slot from echoing the value back to the
// controller as if the user had typed it.
void TForm_dbBackup::SetBackupFolderText(const std::string& text) {
  settingText_ = true;
  Edit_backupDir->setText(ui::ToQ(text));
  settingText_ = false;
}

void TForm_dbBackup::SetDatabaseFolderText(const std::string& text) { Label_dbFolder->setText(ui::ToQ(text)); }
void TForm_dbBackup::SetRecommendationVisible(bool visible) { GroupBox_recommendation->setVisible(visible); }
void TForm_dbBackup::SetProgress(int max, int position) {
  // A negative maximum is clamped to 0. For example, SetProgress(-5, 0) sets the range to 0..0.
  ProgressBar1->setMaximum(std::max(max, 0));
  ProgressBar1->setValue(position);
  // The bar moves while the backup holds the event loop.
  ProgressBar1->repaint();
}

void TForm_dbBackup::Show() { show(); }

void TForm_dbBackup::Close() {
  // The dialog ends through done(), which runs its close handler; the
  // window of the backup at close just goes (its caller closes for it).
  if (controller_)
    reject();
  else
    hide();
}

// The dialog's own end goes through done() and a window close goes through closeEvent; closing_
// makes FormClose run only on the first of these.
void TForm_dbBackup::Closing() {
  if (closing_ || !controller_) return;
  closing_ = true;
  Guarded([&] { controller_->FormClose(); });
}

// Runs the controller's close handler before the base class ends the modal loop.
void TForm_dbBackup::done(int result) {
  Closing();
  ui::TDialogBase::done(result);
}

void TForm_dbBackup::closeEvent(QCloseEvent* event) {
  Closing();
  ui::TDialogBase::closeEvent(event);
}

// The dialog creates its own controller and is destroyed when ShowModal returns.
void ShowDbBackup(const ui::Services& services, TDataModule1& dataModule, Maintenance& maintenance, QWidget* parent) {
  TForm_dbBackup dialog(services, dataModule, maintenance, parent);
  dialog.ShowModal();
}

}  // namespace lumora::core
