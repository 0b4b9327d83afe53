/*
 * Runs the remote-settings dialog over a working list of the file's lines. Open fills the public
 * fields from that list and New resets it to seven blanks. Save writes the fields into the list's
 * first seven lines and stores the whole list. Every file prompt and error goes through
 * services_.Dialogs. result_ moves from mrNone to mrOk or mrCancel, which is what Closed reports.
 */
#include "app/core/form_config_alias_controller.h"

#include <stdexcept>

#include "app/core/remote_description.h"
#include "app/core/text_scramble.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/help.h"
#include "platform/sys/sys_error.h"

namespace lumora::core {

namespace {

// A section header plus six name=value lines, indexes 0 to 6 in SaveClick.
constexpr std::size_t kDescriptionLines = 7;

// The value of the first "name=value" line of that name; "" when none.
std::string ValueOf(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    // Only the first '=' splits the line, so "RemotePassword=a=b" gives "a=b". Lines without '=',
    // such as the section header, are skipped, and a later line of the same name is ignored.
    if (eq != std::string::npos && SameNameText(std::string_view(line).substr(0, eq), name)) return line.substr(eq + 1);
  }
  // A name that is absent sets its field to empty; the field's old text is not kept.
  return {};
}

// A field's text on one line, so that no field can add a line of its own.
std::string OneLine(std::string text) {
  // Each CR or LF becomes a space, so a value such as "x\nRemoteIP=y" cannot begin a line of its
  // own in the saved file.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

TForm_configAliasController::TForm_configAliasController(const ui::Services& services) : services_(services) {
  // Checked once here, so the click handlers can call Dialogs without testing it.
  if (services_.Dialogs == nullptr) throw std::invalid_argument("TForm_configAlias needs the dialogs");
}

void TForm_configAliasController::NewClick() {
  ui::TFileDialogRequest request;
  request.Filter = kConfigAliasNewFilter;
  request.DefaultExt = "lsr";
  // A cancelled dialog leaves the list, the file name and the focus as they were.
  if (!services_.Dialogs->SaveFile(request)) return;
  lines_.assign(kDescriptionLines, std::string());
  ConfigFile = request.FileName;
  focused_ = TControl::RemoteIP;
}

void TForm_configAliasController::OpenClick() {
  ui::TFileDialogRequest request;
  request.Filter = kConfigAliasOpenFilter;
  request.FilterIndex = 1;
  if (!services_.Dialogs->OpenFile(request)) return;
  std::vector<std::string> lines;
  try {
    // The lines are read into a local first, so a read that fails is reported and changes neither
    // lines_ nor any field.
    lines = LoadRawLines(request.FileName);
  } catch (const sys::ESysFileError& error) {
    services_.Dialogs->MessageDlg(error.what(), ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  lines_ = std::move(lines);
  ConfigFile = request.FileName;
  RemoteIP = ValueOf(lines_, "RemoteIP");
  Port = ValueOf(lines_, "RemotePort");
  UserName = ValueOf(lines_, "RemoteUser");
  Password = myDecrypt(ValueOf(lines_, "RemotePassword"));
  RemoteDatabase = ValueOf(lines_, "RemoteDatabase");
  RemoteType = ValueOf(lines_, "RemoteType");
}

void TForm_configAliasController::SaveClick() {
  if (!ConfigFile.empty()) {
    std::vector<std::string> lines = lines_;
    // A shorter list, e.g. a three-line file, gets empty lines up to seven; an eighth line and any
    // after it stay.
    if (lines.size() < kDescriptionLines) lines.resize(kDescriptionLines);
    lines[0] = "[" + std::string(kRemoteSection) + "]";
    lines[1] = "RemoteIP=" + OneLine(RemoteIP);
    lines[2] = "RemotePort=" + OneLine(Port);
    lines[3] = "RemoteUser=" + OneLine(UserName);
    lines[4] = "RemotePassword=" + myEncrypt(OneLine(Password));
    lines[5] = "RemoteDatabase=" + OneLine(RemoteDatabase);
    lines[6] = "RemoteType=" + OneLine(RemoteType);
    try {
      // The write goes from a copy, so a failure leaves lines_ unchanged and returns before
      // result_ is set, keeping the dialog open.
      SaveRawLinesPrivate(ConfigFile, lines);
    } catch (const sys::ESysFileError& error) {
      services_.Dialogs->MessageDlg(error.what(), ui::TMsgDlgType::mtError, ui::mbOK);
      return;
    }
    lines_ = std::move(lines);
  }
  // Also reached with an empty file box, so Save then closes without writing anything.
  result_ = ui::mrOk;
}

void TForm_configAliasController::HelpClick() {
  // Without a help service the button does nothing.
  if (services_.Help != nullptr) services_.Help->showTopic(kConfigAliasHelpTopic);
}

void TForm_configAliasController::CancelClick() { result_ = ui::mrCancel; }

}  // namespace lumora::core
