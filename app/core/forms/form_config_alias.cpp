/*
 * A modal dialog for the remote database settings, whose values live in
 * TForm_configAliasController while the widgets only mirror them. The constructor builds the
 * widgets and ends with ShowFields, so the dialog opens showing the controller's values. Each
 * button that reads input first runs Collect to copy every field into the controller, then runs
 * the controller's handler. New and Open then call ShowFields to show what the controller now
 * holds. Save and Cancel instead call EndWhenClosed, which ends the dialog only once the
 * controller reports itself closed.
 */
#include "app/core/forms/form_config_alias.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/qt_text.h"

namespace lumora::core {

TForm_configAlias::TForm_configAlias(const ui::Services& services, QWidget* parent)
    : ui::TDialogBase(services, "form_configAlias", parent), controller_(services) {
  setObjectName("TForm_configAlias");
  setWindowTitle(kConfigAliasCaption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  auto* fileBox = new QGroupBox("Configuration file", this);
  fileBox->setObjectName("GroupBox_configFile");
  auto* fileRow = new QHBoxLayout(fileBox);
  Edit_configFile = new QLineEdit(fileBox);
  Edit_configFile->setObjectName("Edit_configFile");
  Edit_configFile->setReadOnly(true);
  Edit_configFile->setMinimumWidth(260);
  fileRow->addWidget(Edit_configFile, 1);
  // Takes a member-function pointer so that one helper can create and wire every button; the click
  // slot calls the handler on this dialog.
  const auto button = [this](QWidget* parent, const char* name, const char* caption, void (TForm_configAlias::*click)()) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    return b;
  };
  fileRow->addWidget(button(fileBox, "Button_new", "New", &TForm_configAlias::Button_newClick));
  fileRow->addWidget(button(fileBox, "Button_open", "Open", &TForm_configAlias::Button_openClick));
  layout->addWidget(fileBox);

  auto* settings = new QGroupBox("Configuration settings", this);
  settings->setObjectName("GroupBox_settings");
  auto* form = new QFormLayout(settings);
  ComboBox_remoteType = new QComboBox(settings);
  ComboBox_remoteType->setObjectName("ComboBox_remoteType");
  // The items are added in the order of kRemoteTypes, so index 0 is the first type, the one
  // ShowFields falls back to.
  for (const char* type : kRemoteTypes) ComboBox_remoteType->addItem(type);
  form->addRow("Remote Type", ComboBox_remoteType);
  const auto edit = [settings, form](const char* name, const char* caption) {
    auto* e = new QLineEdit(settings);
    e->setObjectName(name);
    form->addRow(caption, e);
    return e;
  };
  Edit_userName = edit("Edit_userName", "User Name");
  Edit_password = edit("Edit_password", "Password");
  // Shown as "#": a password echo with that character.
  Edit_password->setEchoMode(QLineEdit::Password);
  Edit_password->setStyleSheet("lineedit-password-character: 35");
  Edit_remoteIP = edit("Edit_remoteIP", "Remote IP");
  Edit_port = edit("Edit_port", "Port");
  Edit_remoteDatabase = edit("Edit_remoteDatabase", "Remote Database");
  layout->addWidget(settings);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(button(this, "Button_save", "Save", &TForm_configAlias::Button_saveClick));
  buttons->addWidget(button(this, "Button_help", "Help", &TForm_configAlias::Button_helpClick));
  buttons->addWidget(button(this, "Button_cancel", "Cancel", &TForm_configAlias::Button_cancelClick));
  layout->addLayout(buttons);
  ShowFields();
}

// Copies every field into the controller. It must run before any controller handler that reads
// them, or that handler sees the values from the last ShowFields.
void TForm_configAlias::Collect() {
  TForm_configAliasController& c = controller_;
  c.RemoteType = ui::FromQ(ComboBox_remoteType->currentText());
  c.UserName = ui::FromQ(Edit_userName->text());
  c.Password = ui::FromQ(Edit_password->text());
  c.RemoteIP = ui::FromQ(Edit_remoteIP->text());
  c.Port = ui::FromQ(Edit_port->text());
  c.RemoteDatabase = ui::FromQ(Edit_remoteDatabase->text());
}

void TForm_configAlias::ShowFields() {
  const TForm_configAliasController& c = controller_;
  Edit_configFile->setText(ui::ToQ(c.ConfigFile));
  // findText returns -1 for a type not in the list (for example an empty one), and the next line
  // then selects index 0 instead of leaving no selection.
  const int type = ComboBox_remoteType->findText(ui::ToQ(c.RemoteType));
  ComboBox_remoteType->setCurrentIndex(type >= 0 ? type : 0);
  Edit_userName->setText(ui::ToQ(c.UserName));
  Edit_password->setText(ui::ToQ(c.Password));
  Edit_remoteIP->setText(ui::ToQ(c.RemoteIP));
  Edit_port->setText(ui::ToQ(c.Port));
  Edit_remoteDatabase->setText(ui::ToQ(c.RemoteDatabase));
  // Focus moves only when the controller names RemoteIP as its focused control; otherwise focus
  // stays where it was.
  if (c.Focused() == TForm_configAliasController::TControl::RemoteIP) Edit_remoteIP->setFocus();
}

// If the handler left the controller open, the dialog keeps running; once it is closed, the
// controller's modal result becomes the dialog's result.
void TForm_configAlias::EndWhenClosed() {
  if (controller_.Closed()) SetModalResult(controller_.ModalResult());
}

void TForm_configAlias::Button_newClick() {
  Collect();
  controller_.NewClick();
  ShowFields();
}

void TForm_configAlias::Button_openClick() {
  Collect();
  controller_.OpenClick();
  ShowFields();
}

void TForm_configAlias::Button_saveClick() {
  Collect();
  controller_.SaveClick();
  EndWhenClosed();
}

// Help neither collects nor redisplays, so the fields stay exactly as typed.
void TForm_configAlias::Button_helpClick() { controller_.HelpClick(); }

// Cancel does not run Collect, so the controller never receives the unsaved edits.
void TForm_configAlias::Button_cancelClick() {
  controller_.CancelClick();
  EndWhenClosed();
}

// The dialog lives on the stack, and ShowModal returns only after the dialog has ended.
void ShowConfigAlias(const ui::Services& services, QWidget* parent) {
  TForm_configAlias dialog(services, parent);
  dialog.ShowModal();
}

}  // namespace lumora::core
