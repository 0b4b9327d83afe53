#pragma once
// TForm_configAliasController: the logic of the dialog "Configure Lumora
// Remote Database Settings" (TForm_configAlias), which writes remote
// description files (.lsr, remote_description.h). The window shows these
// fields and forwards its buttons here; tests drive it directly.
//
// The dialog keeps a working list of the file's lines while it is open:
//  - New: a save dialog (*.lsr, default extension "lsr"); on OK the list
//    becomes seven empty lines, the file name goes into the "Configuration
//    file" box and the focus to "Remote IP". The fields keep what they hold.
//  - Open: an open dialog (*.lsr, then all files); on OK the list is the
//    file's lines and the fields are filled from its name=value lines (the
//    first line of each name, compared without case), the password
//    unscrambled.
//  - Save: with a file in the box, lines 1 to 7 of the list become the
//    description's seven lines (the list is lengthened first when shorter;
//    lines after the seventh stay) and the list is written byte for byte, a
//    new file with mode 0600. The dialog closes, also when the box is
//    empty. A file that cannot be written is reported and the dialog stays
//    open.
//  - Help: the help topic of the remote server set-up; Cancel closes.
// Every prompt goes through the dialog interface; the password never goes
// into a message.

#include <string>
#include <vector>

#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/services.h"

namespace lumora::core {

inline constexpr const char* kConfigAliasNewFilter = "Lumora remote database (*.lsr)|*.lsr";
inline constexpr const char* kConfigAliasOpenFilter = "Lumora remote database (*.lsr)|*.lsr|All file (*.*)|*.*";
inline constexpr const char* kConfigAliasHelpTopic = "Lumora.chm::/Setting_up_Lumolink_server.htm";
// The choices of "Remote Type".
inline constexpr const char* kRemoteTypes[] = {"Internet", "LAN"};

class TForm_configAliasController {
 public:
  enum class TControl { None, RemoteType, UserName, Password, RemoteIP, Port, RemoteDatabase };

  // Needs services.Dialogs; services.Help for the Help button.
  explicit TForm_configAliasController(const ui::Services& services);

  // The "Configuration file" box and the "Configuration settings" fields.
  std::string ConfigFile;
  std::string RemoteType;
  std::string UserName;
  std::string Password;  // as typed, unscrambled
  std::string RemoteIP;
  std::string Port;
  std::string RemoteDatabase;

  void NewClick();
  void OpenClick();
  void SaveClick();
  void HelpClick();
  void CancelClick();

  const std::vector<std::string>& Lines() const { return lines_; }
  TControl Focused() const { return focused_; }
  // mrNone while open; mrOk after Save, mrCancel after Cancel.
  ui::TModalResult ModalResult() const { return result_; }
  bool Closed() const { return result_ != ui::mrNone; }

 private:
  ui::Services services_;
  std::vector<std::string> lines_;
  TControl focused_ = TControl::None;
  ui::TModalResult result_ = ui::mrNone;
};

}  // namespace lumora::core
