#pragma once
// The busy state a window shows: the status label, the status-bar progress
// bar, the mouse cursor and the busy animation (IBusyUi), and the text
// rules of the status label.
//
// Captions follow the platform's convention: "&&" shows one "&", a single
// "&" marks the next character as a mnemonic and is not shown. A text that
// must show literally has every "&" doubled first (DoubleAmpersands), as
// the command interface does for the commands it shows.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::ui {

// Longer status texts are cut to this many characters and "...".
inline constexpr std::size_t kMaxStatusTextChars = 150;

// text cut to its first kMaxStatusTextChars characters (UTF-8 sequences
// counted as one, never split) followed by "...", when it is longer.
std::string FitStatusText(std::string_view text);
std::string DoubleAmpersands(std::string_view text);
// What a caption shows: "&&" becomes "&", a single "&" goes.
std::string CaptionDisplayText(std::string_view caption);

enum class TCursorKind { crDefault, crHourGlass, crAppStart };

// Cursor kinds with a nesting count: the cursor shown is the last pushed.
class CursorStack {
 public:
  void Push(TCursorKind kind) { stack_.push_back(kind); }
  // Pops one level; a pop with nothing pushed is ignored.
  void Pop() {
    if (!stack_.empty()) stack_.pop_back();
  }
  TCursorKind Current() const { return stack_.empty() ? TCursorKind::crDefault : stack_.back(); }
  std::size_t Depth() const { return stack_.size(); }

 private:
  std::vector<TCursorKind> stack_;
};

class IBusyUi {
 public:
  virtual ~IBusyUi();
  // text in the caption convention; shown cut by FitStatusText.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual std::string StatusText() const = 0;  // as set (after the cut)
  virtual void SetProgressMax(int max) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetProgressVisible(bool visible) = 0;
  virtual void PushCursor(TCursorKind kind) = 0;
  virtual void PopCursor() = 0;
  virtual TCursorKind Cursor() const = 0;
  virtual void SetAnimation(bool running) = 0;
};

// The busy state held in memory, for tests and programs without windows.
class RecordingBusyUi : public IBusyUi {
 public:
  void SetStatusText(const std::string& text) override { status_ = FitStatusText(text); }
  std::string StatusText() const override { return status_; }
  void SetProgressMax(int max) override { ProgressMax = max; }
  void SetProgressPosition(int position) override { ProgressPosition = position; }
  void SetProgressVisible(bool visible) override { ProgressVisible = visible; }
  void PushCursor(TCursorKind kind) override { cursors_.Push(kind); }
  void PopCursor() override { cursors_.Pop(); }
  TCursorKind Cursor() const override { return cursors_.Current(); }
  void SetAnimation(bool running) override { Animation = running; }

  int ProgressMax = 100;
  int ProgressPosition = 0;
  bool ProgressVisible = false;
  bool Animation = false;

 private:
  std::string status_;
  CursorStack cursors_;
};

}  // namespace lumora::ui
