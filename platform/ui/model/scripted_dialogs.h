#pragma once
// Dialogs that answer from a script, for tests and headless runs.
//
// ScriptedDialogs: a queue of expected prompts, each (kind, a piece of its
// text, the answer). Every prompt is recorded with its kind, caption, text
// and buttons. A prompt that does not match the head of the queue, or comes
// when the queue is empty, goes to OnUnexpected (the test harness makes it
// a test failure; by default it raises) and is answered as cancelled.
//
// AutoAnswerDialogs: answers every prompt by one rule (ok, yes, no or
// cancel) and writes one line per prompt to a log, for the programs'
// --auto-answer and --dialog-log flags.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/model/dialogs.h"

namespace lumora::ui {

enum class TPromptKind { kMessage, kInput, kOpenFile, kSaveFile, kFolder, kFont, kColour, kPrintSetup, kPageSetup };
const char* PromptKindName(TPromptKind kind);

struct TPrompt {
  TPromptKind Kind = TPromptKind::kMessage;
  std::string Caption;
  std::string Text;                  // message text, input prompt, dialog title
  std::vector<std::string> Buttons;  // captions, for messages
};

// What a scripted prompt answers. Fields that do not apply are ignored.
struct TScriptAnswer {
  TModalResult Result = mrOk;  // messages
  bool Accept = true;          // every other dialog: OK or Cancel
  std::string Text;            // input text, folder, or file name
  std::vector<std::string> Files;
  int FilterIndex = 0;         // 0 keeps the request's
  TFontChoice Font;
  std::uint32_t Colour = 0;
  TPrinterSettings Printer;

  static TScriptAnswer Button(TModalResult result);
  static TScriptAnswer Value(std::string text);  // accepted, with a text
  static TScriptAnswer Cancel();
  static TScriptAnswer Choose(std::vector<std::string> files, int filterIndex = 0);
};

class ScriptedDialogs : public IDialogs {
 public:
  // Queues an answer for the next prompt of kind whose text contains
  // textPart ("" matches any).
  void Expect(TPromptKind kind, std::string textPart, TScriptAnswer answer);
  // Every prompt so far, in order.
  const std::vector<TPrompt>& Prompts() const { return prompts_; }
  std::size_t Pending() const { return queue_.size(); }
  std::function<void(const TPrompt& prompt, const std::string& why)> OnUnexpected;
  int Beeps = 0;

  TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
  std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool OpenFile(TFileDialogRequest& request) override;
  bool SaveFile(TFileDialogRequest& request) override;
  bool ChooseFolder(const std::string& caption, std::string& folder) override;
  bool ChooseFont(TFontChoice& font) override;
  bool ChooseColour(std::uint32_t& rgb) override;
  bool PrintSetup(TPrinterSettings& settings) override;
  bool PageSetup(TPrinterSettings& settings) override;
  void Beep() override { ++Beeps; }

 private:
  struct Expected {
    TPromptKind Kind;
    std::string TextPart;
    TScriptAnswer Answer;
  };
  // Records the prompt and takes the matching answer; nullopt-like false
  // when unexpected.
  bool Next(const TPrompt& prompt, TScriptAnswer& answer);
  bool FileDialog(TPromptKind kind, TFileDialogRequest& request);

  std::deque<Expected> queue_;
  std::vector<TPrompt> prompts_;
};

enum class TAutoAnswer { kOk, kYes, kNo, kCancel };
// "ok", "yes", "no", "cancel" (any case); false for another word.
bool ParseAutoAnswer(const std::string& word, TAutoAnswer& answer);

class AutoAnswerDialogs : public IDialogs {
 public:
  // log receives one line per prompt: kind, caption, text (line breaks as
  // "\n"), buttons joined by "/", and the answer, separated by tabs.
  AutoAnswerDialogs(TAutoAnswer rule, std::function<void(const std::string& line)> log);

  TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
  std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool OpenFile(TFileDialogRequest& request) override;
  bool SaveFile(TFileDialogRequest& request) override;
  bool ChooseFolder(const std::string& caption, std::string& folder) override;
  bool ChooseFont(TFontChoice& font) override;
  bool ChooseColour(std::uint32_t& rgb) override;
  bool PrintSetup(TPrinterSettings& settings) override;
  bool PageSetup(TPrinterSettings& settings) override;
  void Beep() override;

 private:
  bool Accepts() const { return rule_ == TAutoAnswer::kOk || rule_ == TAutoAnswer::kYes; }
  void Log(TPromptKind kind, const std::string& caption, const std::string& text, const std::string& buttons,
           const std::string& answer);

  TAutoAnswer rule_;
  std::function<void(const std::string&)> log_;
};

}  // namespace lumora::ui
