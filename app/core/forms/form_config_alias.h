#pragma once
// TForm_configAlias: the window of "Configure Lumora Remote Database
// Settings" over TForm_configAliasController. Layout:
//
//   Configuration file  [Edit_configFile            ] [New] [Open]
//   +- Configuration settings ---------------------------------+
//   | Remote Type      [Internet|LAN]                           |
//   | User Name        [          ]                             |
//   | Password         [##########]                             |
//   | Remote IP        [          ]                             |
//   | Port             [          ]                             |
//   | Remote Database  [          ]                             |
//   +-----------------------------------------------------------+
//                                      [Save] [Help] [Cancel]
//
// Every button copies the fields into the controller, runs its handler and
// shows the controller's fields again; the dialog ends when the
// controller closes it. The password is shown as "#" only.

#include "app/core/form_config_alias_controller.h"
#include "platform/ui/form_base.h"

class QComboBox;
class QLineEdit;

namespace lumora::core {

inline constexpr const char* kConfigAliasCaption = "Configure Lumora Remote Database Settings";

class TForm_configAlias : public ui::TDialogBase {
 public:
  explicit TForm_configAlias(const ui::Services& services, QWidget* parent = nullptr);

  TForm_configAliasController& Controller() { return controller_; }
  void Button_newClick();
  void Button_openClick();
  void Button_saveClick();
  void Button_helpClick();
  void Button_cancelClick();

 private:
  void Collect();
  void ShowFields();
  void EndWhenClosed();

  TForm_configAliasController controller_;
  QLineEdit* Edit_configFile = nullptr;
  QComboBox* ComboBox_remoteType = nullptr;
  QLineEdit* Edit_userName = nullptr;
  QLineEdit* Edit_password = nullptr;
  QLineEdit* Edit_remoteIP = nullptr;
  QLineEdit* Edit_port = nullptr;
  QLineEdit* Edit_remoteDatabase = nullptr;
};

// File | Database | Configure Remote Database...: the dialog, modal.
void ShowConfigAlias(const ui::Services& services, QWidget* parent = nullptr);

}  // namespace lumora::core
