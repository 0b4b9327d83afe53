/*
 * Holds the button table and captions shared by every IDialogs implementation, and ShowMessage as
 * a single MessageDlg call.
 */
#include "platform/ui/model/dialogs.h"

namespace lumora::ui {

IDialogs::~IDialogs() = default;

void IDialogs::ShowMessage(const std::string& text) { MessageDlg(text, TMsgDlgType::mtInformation, mbOK); }

std::vector<TDialogButton> DialogButtons(TMsgDlgButtons buttons) {
  // The table's order, not the bit values, sets the order on screen: mbYesNoCancel gives Yes, No,
  // Cancel, and bits with no row are ignored.
  static const TDialogButton kAll[] = {
      {mbYes, mrYes, "&Yes"},          {mbNo, mrNo, "&No"},
      {mbOK, mrOk, "OK"},              {mbCancel, mrCancel, "Cancel"},
      {mbAbort, mrAbort, "&Abort"},    {mbRetry, mrRetry, "&Retry"},
      {mbIgnore, mrIgnore, "&Ignore"}, {mbAll, mrAll, "&All"},
      {mbNoToAll, mrNoToAll, "N&o to All"}, {mbYesToAll, mrYesToAll, "Yes to &All"},
  };
  std::vector<TDialogButton> out;
  for (const TDialogButton& b : kAll)
    if (buttons & b.Button) out.push_back(b);
  return out;
}

const char* DialogCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return "Warning";
    case TMsgDlgType::mtError:
      return "Error";
    case TMsgDlgType::mtInformation:
      return "Information";
    case TMsgDlgType::mtConfirmation:
      return "Confirm";
    case TMsgDlgType::mtCustom:
      break;
  }
  // mtCustom, or any value outside the listed kinds, gets an empty caption.
  return "";
}

}  // namespace lumora::ui
