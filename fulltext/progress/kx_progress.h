#pragma once
// The build progress controller: TkxProgressDlg holds the logic of the
// progress window (captions, gauges, buttons, figures, the throttled
// refresh) without drawing anything; TkxProgressDialog attaches one to an
// engine on the engine's first state change and takes its hooks back when
// the window closes. A window built with the widget kit shows the state a
// TkxProgressDlg holds.
//
// Reactions to the engine's state changes (old: State(), new: the argument):
// | change                    | reaction                                        |
// |---------------------------|-------------------------------------------------|
// | make or update enters     | figures and gauges reset, Cancel shown, Close   |
// |                           | hidden, "Building"/"Appending", reading range   |
// |                           | set, the clock started, the window shown        |
// | make and update both leave| AutoClose: closes; else final figures, only     |
// |                           | Close (default), caption "Done"                 |
// | build leaves              | reading figures refreshed                       |
// | write enters              | reading gauge full (last segment), writing range|
// | write leaves              | writing figures refreshed                       |
// | index enters / leaves     | "Indexing ..." / "Building"                     |
//
// The word count is the cache's entries less the stop words; it is taken
// when writing starts (a build empties the cache after writing) and kept
// until asked for again.
//
// Refreshes after each record and each written row happen at most once per
// RefreshInterval milliseconds of Clock, not while minimised, and then pump
// the platform's pending events.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fulltext/engine_states.h"
#include "platform/data/component.h"

namespace lumora::fulltext {

class TkxEngine;

// Milliseconds of a steady clock; tests replace it.
using TkxClock = std::function<std::int64_t()>;
std::int64_t KxSteadyMilliseconds();

// A gauge of the progress window.
struct TkxGauge {
  std::int64_t MinValue = 0;
  std::int64_t MaxValue = 100;
  std::int64_t Progress = 0;
  // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated and
  // kept within 0 to 100 (0 for an empty range).
  int PercentDone() const;
  void SetRange(std::int64_t minValue, std::int64_t maxValue);
  void SetProgress(std::int64_t value);
};

enum class TkxDefaultButton { None, Cancel, Close };

// "hh:nn:ss" of a span in milliseconds (hours go on past 23).
std::string KxElapsedText(std::int64_t milliseconds);
// A whole number with thousands separated by ",".
std::string KxWholeNumberText(std::int64_t value);

class TkxProgressDlg {
 public:
  explicit TkxProgressDlg(TkxEngine* engine);

  bool AutoClose = true;
  int RefreshInterval = 500;
  bool CanExpand() const { return canExpand_; }
  // Turning it off shrinks first.
  void SetCanExpand(bool value);
  bool Expanded() const { return expanded_; }
  // Expanding only while CanExpand: the statistics panel shows and the
  // window grows by its height; shrinking reverses it.
  void SetExpanded(bool value);

  TkxEngine* Engine() const { return engine_; }
  TkxClock Clock = KxSteadyMilliseconds;
  // Called when the window closes (the owning component takes it over).
  std::function<void()> OnClose;

  // --- What the window shows ------------------------------------------------
  std::string Caption = "Building";
  bool Visible = false;
  bool Focused = false;
  bool Minimised = false;
  bool StatsPanelVisible = false;
  int Height = kShrunkHeight;
  static constexpr int kShrunkHeight = 128;
  static constexpr int kStatsPanelHeight = 72;
  TkxGauge ReadingGauge;
  TkxGauge WritingGauge;
  bool CancelVisible = true;
  bool CloseVisible = false;
  TkxDefaultButton DefaultButton = TkxDefaultButton::Cancel;
  std::string WordCount, MemUsage, MaxMem, ElapsedTime;
  // How many times the figures were refreshed (a window repaints then).
  int Refreshes = 0;

  // --- Events of the window --------------------------------------------------
  void EngineStateChange(TkxEngine* Sender, TEngineStates NewState);
  // After every text record / every written row.
  void ReadingRefresh();
  void WritingRefresh();
  void CancelClick();
  void CloseClick() { Close(); }
  void Close();
  // The popup menu: "Expand" or "Shrink", and "Auto Close" checked by
  // AutoClose; the items toggle them. A double-click toggles Expanded.
  std::string ExpandMenuCaption() const { return expanded_ ? "Shrink" : "Expand"; }
  bool AutoCloseMenuChecked() const { return AutoClose; }
  void ExpandMenuClick() { SetExpanded(!expanded_); }
  void AutoCloseMenuClick() { AutoClose = !AutoClose; }
  void DoubleClick() { SetExpanded(!expanded_); }

 private:
  bool IsBuilder() const;
  std::int32_t LastSegmentToBuild() const;
  void StartRun(TEngineStates newState);
  void FinishRun();
  void WriteEntered();
  // Whether a refresh is due now; notes the time when it is.
  bool RefreshDue();
  void ShowFigures(bool wordCount);
  void UpdateReading();
  void UpdateWriting();

  TkxEngine* engine_;
  bool canExpand_ = true;
  bool expanded_ = false;
  std::int64_t startTime_ = 0;
  std::int64_t lastRefresh_ = 0;
  bool refreshed_ = false;
};

// The component an application attaches to a builder or updater.
class TkxProgressDialog : public TComponent {
 public:
  explicit TkxProgressDialog(TComponent* AOwner = nullptr);
  ~TkxProgressDialog() override;

  TkxEngine* Engine() const { return engine_; }
  // The previous engine loses the hooks; the new one's OnStateChange comes
  // to this component.
  void SetEngine(TkxEngine* engine);
  bool AutoClose = true;
  bool Expanded = false;
  int RefreshInterval = 500;
  TNotifyEvent OnFormCreate;
  double Version() const;
  void SetVersion(double) {}
  // The clock given to the window when it is made.
  TkxClock Clock = KxSteadyMilliseconds;

  // The window while it is open (made at the engine's first state change).
  TkxProgressDlg* Form() const { return form_.get(); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void StateChange(TkxEngine* Sender, TEngineStates NewState);
  void FormClosed();
  void HookLinks(bool on);
  void Unhook();

  TkxEngine* engine_ = nullptr;
  std::unique_ptr<TkxProgressDlg> form_;
  // A closed window lives on until the next one or the end of the
  // component: it may close from inside its own handler.
  std::unique_ptr<TkxProgressDlg> closed_;
};

}  // namespace lumora::fulltext
