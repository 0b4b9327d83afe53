/*
 * Two dialog back ends that show no windows. ScriptedDialogs answers each prompt from a queue that
 * Expect fills: every method builds a TPrompt and goes through Next, which records the prompt,
 * checks it against the front of the queue and either pops the scripted answer or reports the
 * mismatch, after which the method gives a cancel-like result. AutoAnswerDialogs answers every
 * prompt by one fixed rule and logs each prompt as one tab-separated line. It always refuses open,
 * save, folder and print choices, and follows Accepts() for input, font, colour and page setup.
 */
#include "platform/ui/model/scripted_dialogs.h"

#include <stdexcept>

namespace lumora::ui {

namespace {

// Button captions in the order DialogButtons gives them, stored with the prompt.
std::vector<std::string> Captions(TMsgDlgButtons buttons) {
  std::vector<std::string> out;
  for (const TDialogButton& b : DialogButtons(buttons)) out.emplace_back(b.Caption);
  return out;
}

// Newline becomes the two characters backslash and n, carriage return is dropped and tab becomes a
// space, so the tab-separated fields of a log line stay apart.
std::string OneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') continue;
    else if (c == '\t') out += ' ';
    else out.push_back(c);
  }
  return out;
}

}  // namespace

const char* PromptKindName(TPromptKind kind) {
  switch (kind) {
    case TPromptKind::kMessage:
      return "message";
    case TPromptKind::kInput:
      return "input";
    case TPromptKind::kOpenFile:
      return "open";
    case TPromptKind::kSaveFile:
      return "save";
    case TPromptKind::kFolder:
      return "folder";
    case TPromptKind::kFont:
      return "font";
    case TPromptKind::kColour:
      return "colour";
    case TPromptKind::kPrintSetup:
      return "print";
    case TPromptKind::kPageSetup:
      return "page";
  }
  // Reached only for a value outside the named enumerators, such as one cast from an integer.
  return "?";
}

TScriptAnswer TScriptAnswer::Button(TModalResult result) {
  TScriptAnswer a;
  a.Result = result;
  // Only Cancel, No and None refuse; any other result, such as mrYes or mrOk, sets Accept, which
  // the input, file and setup methods check.
  a.Accept = result != mrCancel && result != mrNo && result != mrNone;
  return a;
}

TScriptAnswer TScriptAnswer::Value(std::string text) {
  TScriptAnswer a;
  a.Text = std::move(text);
  return a;
}

TScriptAnswer TScriptAnswer::Cancel() {
  TScriptAnswer a;
  a.Result = mrCancel;
  a.Accept = false;
  return a;
}

TScriptAnswer TScriptAnswer::Choose(std::vector<std::string> files, int filterIndex) {
  TScriptAnswer a;
  a.Files = std::move(files);
  // Text mirrors the first file, so FileDialog and ChooseFolder, which read Text, also see a path;
  // an empty list leaves Text untouched.
  if (!a.Files.empty()) a.Text = a.Files.front();
  a.FilterIndex = filterIndex;
  return a;
}

void ScriptedDialogs::Expect(TPromptKind kind, std::string textPart, TScriptAnswer answer) {
  queue_.push_back({kind, std::move(textPart), std::move(answer)});
}

bool ScriptedDialogs::Next(const TPrompt& prompt, TScriptAnswer& answer) {
  // Every prompt is recorded before it is checked, whether or not it matches.
  prompts_.push_back(prompt);
  std::string why;
  if (queue_.empty()) {
    why = "no prompt was expected";
  } else if (queue_.front().Kind != prompt.Kind) {
    why = std::string("a ") + PromptKindName(queue_.front().Kind) + " prompt was expected";
  } else if (prompt.Text.find(queue_.front().TextPart) == std::string::npos) {
    why = "the expected text was \"" + queue_.front().TextPart + "\"";
  }
  if (!why.empty()) {
    // With no OnUnexpected handler a mismatch throws logic_error and the lines below are not
    // reached; with a handler, the prompt is cancelled.
    if (OnUnexpected) OnUnexpected(prompt, why);
    else throw std::logic_error(std::string("Unexpected ") + PromptKindName(prompt.Kind) + " prompt \"" + prompt.Text + "\": " + why);
    answer = TScriptAnswer::Cancel();
    // A mismatch leaves the queue as it was, so the expectation at the front is checked again at
    // the next prompt.
    return false;
  }
  // The answer is copied out before pop_front destroys the queued entry.
  answer = queue_.front().Answer;
  queue_.pop_front();
  return true;
}

TModalResult ScriptedDialogs::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  TScriptAnswer answer;
  if (!Next({TPromptKind::kMessage, DialogCaption(type), text, Captions(buttons)}, answer)) {
    // Unexpected: the answer a user closing the box would give.
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    return mrOk;
  }
  return answer.Result;
}

std::string ScriptedDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& defaultText) {
  TScriptAnswer answer;
  // A mismatch and a refusing answer both give back defaultText.
  if (!Next({TPromptKind::kInput, caption, prompt, {}}, answer) || !answer.Accept) return defaultText;
  return answer.Text;
}

bool ScriptedDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  TScriptAnswer answer;
  if (!Next({TPromptKind::kInput, caption, prompt, {}}, answer) || !answer.Accept) return false;
  value = answer.Text;
  return true;
}

bool ScriptedDialogs::FileDialog(TPromptKind kind, TFileDialogRequest& request) {
  TScriptAnswer answer;
  // The title fills both caption and text, so an expected TextPart is matched against the dialog
  // title.
  if (!Next({kind, request.Title, request.Title, {}}, answer) || !answer.Accept) return false;
  // An answer made by Value carries one path in Text and Choose fills Files; either way Files
  // holds at least one entry, so front() has an element.
  request.Files = answer.Files.empty() ? std::vector<std::string>{answer.Text} : answer.Files;
  request.FileName = request.Files.front();
  // A filter index of 0 or less keeps the request's own index.
  if (answer.FilterIndex > 0) request.FilterIndex = answer.FilterIndex;
  return true;
}

bool ScriptedDialogs::OpenFile(TFileDialogRequest& request) { return FileDialog(TPromptKind::kOpenFile, request); }
bool ScriptedDialogs::SaveFile(TFileDialogRequest& request) { return FileDialog(TPromptKind::kSaveFile, request); }

bool ScriptedDialogs::ChooseFolder(const std::string& caption, std::string& folder) {
  TScriptAnswer answer;
  if (!Next({TPromptKind::kFolder, caption, caption, {}}, answer) || !answer.Accept) return false;
  folder = answer.Text;
  return true;
}

bool ScriptedDialogs::ChooseFont(TFontChoice& font) {
  TScriptAnswer answer;
  // The current font name is the prompt text, so an expectation can match on it; an accepted
  // answer replaces the whole font choice.
  if (!Next({TPromptKind::kFont, "Font", font.Name, {}}, answer) || !answer.Accept) return false;
  font = answer.Font;
  return true;
}

bool ScriptedDialogs::ChooseColour(std::uint32_t& rgb) {
  TScriptAnswer answer;
  // The text is empty, so only an expectation with an empty TextPart matches a colour prompt.
  if (!Next({TPromptKind::kColour, "Color", "", {}}, answer) || !answer.Accept) return false;
  rgb = answer.Colour;
  return true;
}

bool ScriptedDialogs::PrintSetup(TPrinterSettings& settings) {
  TScriptAnswer answer;
  if (!Next({TPromptKind::kPrintSetup, "Print", "", {}}, answer) || !answer.Accept) return false;
  settings = answer.Printer;
  return true;
}

bool ScriptedDialogs::PageSetup(TPrinterSettings& settings) {
  TScriptAnswer answer;
  if (!Next({TPromptKind::kPageSetup, "Page Setup", "", {}}, answer) || !answer.Accept) return false;
  settings = answer.Printer;
  return true;
}

bool ParseAutoAnswer(const std::string& word, TAutoAnswer& answer) {
  std::string lower;
  // Only ASCII letters are lower-cased, so "YES" and "Yes" parse while any other byte is compared
  // as it is.
  for (const char c : word) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  if (lower == "ok") answer = TAutoAnswer::kOk;
  else if (lower == "yes") answer = TAutoAnswer::kYes;
  else if (lower == "no") answer = TAutoAnswer::kNo;
  else if (lower == "cancel") answer = TAutoAnswer::kCancel;
  else return false;
  return true;
}

AutoAnswerDialogs::AutoAnswerDialogs(TAutoAnswer rule, std::function<void(const std::string&)> log)
    : rule_(rule), log_(std::move(log)) {}

void AutoAnswerDialogs::Log(TPromptKind kind, const std::string& caption, const std::string& text,
                            const std::string& buttons, const std::string& answer) {
  // Nothing is logged without a sink. A line reads kind, caption, text, buttons and answer,
  // separated by tabs, with caption and text flattened by OneLine.
  if (log_)
    log_(std::string(PromptKindName(kind)) + "\t" + OneLine(caption) + "\t" + OneLine(text) + "\t" + buttons + "\t" +
         answer);
}

TModalResult AutoAnswerDialogs::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  // A button set of 0 is treated as a box with OK only.
  const std::vector<TDialogButton> offered = DialogButtons(buttons == 0 ? mbOK : buttons);
  // The buttons the rule prefers, best first.
  std::vector<TModalResult> order;
  // Each rule names its preferred result and one fallback, best first.
  switch (rule_) {
    case TAutoAnswer::kOk:
      order = {mrOk, mrYes};
      break;
    case TAutoAnswer::kYes:
      order = {mrYes, mrOk};
      break;
    case TAutoAnswer::kNo:
      order = {mrNo, mrCancel};
      break;
    case TAutoAnswer::kCancel:
      order = {mrCancel, mrNo};
      break;
  }
  const TDialogButton* chosen = nullptr;
  // The rule's order wins over the button order, and chosen is set only once. Rule kOk with Yes/No
  // offered picks Yes; rule kNo with only OK offered finds neither mrNo nor mrCancel and falls
  // back to the last button, OK.
  for (const TModalResult want : order)
    for (const TDialogButton& b : offered)
      if (!chosen && b.Result == want) chosen = &b;
  if (!chosen) chosen = &offered.back();
  std::string names;
  // The offered captions are joined with '/' in the order DialogButtons gives them.
  for (const TDialogButton& b : offered) names += (names.empty() ? "" : "/") + std::string(b.Caption);
  Log(TPromptKind::kMessage, DialogCaption(type), text, names, chosen->Caption);
  return chosen->Result;
}

std::string AutoAnswerDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) {
  // defaultText is returned whichever way the rule goes; only the logged answer differs.
  Log(TPromptKind::kInput, caption, prompt, "", Accepts() ? "OK" : "Cancel");
  return defaultText;
}

bool AutoAnswerDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string&) {
  Log(TPromptKind::kInput, caption, prompt, "", Accepts() ? "OK" : "Cancel");
  return Accepts();
}

bool AutoAnswerDialogs::OpenFile(TFileDialogRequest& request) {
  // The filter string fills the text field of the log line.
  Log(TPromptKind::kOpenFile, request.Title, request.Filter, "", "Cancel");
  return false;  // there is nobody to choose a file
}

bool AutoAnswerDialogs::SaveFile(TFileDialogRequest& request) {
  Log(TPromptKind::kSaveFile, request.Title, request.Filter, "", "Cancel");
  return false;
}

bool AutoAnswerDialogs::ChooseFolder(const std::string& caption, std::string&) {
  // The answer is logged as Cancel and the folder argument is left untouched.
  Log(TPromptKind::kFolder, caption, "", "", "Cancel");
  return false;
}

bool AutoAnswerDialogs::ChooseFont(TFontChoice& font) {
  Log(TPromptKind::kFont, "Font", font.Name, "", Accepts() ? "OK" : "Cancel");
  return Accepts();
}

bool AutoAnswerDialogs::ChooseColour(std::uint32_t&) {
  Log(TPromptKind::kColour, "Color", "", "", Accepts() ? "OK" : "Cancel");
  return Accepts();
}

bool AutoAnswerDialogs::PrintSetup(TPrinterSettings&) {
  Log(TPromptKind::kPrintSetup, "Print", "", "", "Cancel");
  return false;  // never print on a headless run
}

bool AutoAnswerDialogs::PageSetup(TPrinterSettings&) {
  Log(TPromptKind::kPageSetup, "Page Setup", "", "", Accepts() ? "OK" : "Cancel");
  return Accepts();
}

// A beep is logged as a message whose text is "(beep)", with empty caption, buttons and answer.
void AutoAnswerDialogs::Beep() { Log(TPromptKind::kMessage, "", "(beep)", "", ""); }

}  // namespace lumora::ui
