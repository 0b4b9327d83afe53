#pragma once
// Every prompt of the programs goes through IDialogs: messages and
// questions, the input box, open and save dialogs, folder, font and colour
// choice, printer and page set-up, and the beep. Windows never call a
// toolkit dialog themselves, so tests answer prompts through
// ScriptedDialogs and the programs can run headless with an auto-answerer.
//
// Result codes and button sets keep the platform's values, which stored
// settings and callers compare against (mrYes is 6, mrNo 7 ...).

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::ui {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, combined with "|".
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
};
using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;

enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

// The buttons of a set in their order on screen, with the result each
// gives and its caption ("&Yes", "&No", "OK", "Cancel", "Yes to &All" ...).
struct TDialogButton {
  TMsgDlgBtn Button;
  TModalResult Result;
  const char* Caption;
};
std::vector<TDialogButton> DialogButtons(TMsgDlgButtons buttons);
// The window caption of a message kind: "Warning", "Error", "Information",
// "Confirm"; mtCustom has the application title.
const char* DialogCaption(TMsgDlgType type);

// An open or save dialog: what the caller sets, and what it reads back
// after a true answer.
struct TFileDialogRequest {
  std::string Title;
  // "Description|pattern|Description|pattern", patterns joined by ";".
  std::string Filter;
  int FilterIndex = 1;        // 1-based, in and out
  std::string DefaultExt;     // without the dot; added when a typed name has none
  std::string InitialDir;
  std::string FileName;       // in: proposed name; out: the (first) file chosen
  bool MultiSelect = false;   // open only
  std::vector<std::string> Files;  // out: every file chosen
};

struct TFontChoice {
  std::string Name = "DejaVu Sans";
  int Size = 9;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  std::uint32_t Colour = 0;  // 0xRRGGBB
};

enum class TPrinterOrientation { poPortrait, poLandscape };

// What printer and page set-up hand back, free of any toolkit type.
struct TPrinterSettings {
  std::string PrinterName;  // "" the default printer
  std::string OutputFile;   // a PDF file instead of a printer, when set
  int Copies = 1;
  int FromPage = 0;  // 0: all pages
  int ToPage = 0;
  TPrinterOrientation Orientation = TPrinterOrientation::poPortrait;
  std::string PaperName = "A4";
  // Margins in millimetres.
  double MarginLeft = 20, MarginTop = 20, MarginRight = 20, MarginBottom = 20;
};

class IDialogs {
 public:
  virtual ~IDialogs();

  virtual TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
  // The caption "Input Box"-style prompt: the text typed, or defaultText
  // when the user cancels.
  virtual std::string InputBox(const std::string& caption, const std::string& prompt,
                               const std::string& defaultText) = 0;
  // value in and out; false (value unchanged) when the user cancels.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  // False when cancelled. The overwrite question of a save is the
  // caller's, as the windows ask it themselves.
  virtual bool OpenFile(TFileDialogRequest& request) = 0;
  virtual bool SaveFile(TFileDialogRequest& request) = 0;
  virtual bool ChooseFolder(const std::string& caption, std::string& folder) = 0;
  virtual bool ChooseFont(TFontChoice& font) = 0;
  virtual bool ChooseColour(std::uint32_t& rgb) = 0;
  virtual bool PrintSetup(TPrinterSettings& settings) = 0;
  virtual bool PageSetup(TPrinterSettings& settings) = 0;
  virtual void Beep() = 0;

  // An information message with an OK button.
  void ShowMessage(const std::string& text);
};

}  // namespace lumora::ui
