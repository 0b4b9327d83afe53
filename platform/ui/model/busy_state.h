#pragma once
// Long operations on the one user-interface thread, and the rule that
// keeps them safe. The Parts run long work on the UI thread and let the
// event loop run (a stop button, a progress dialog). Letting the loop run
// lets the user start a second command that closes the same datasets, so:
//
//  1. Every long operation opens a BusyScope of kind kOperation.
//  2. While one is open the window layer drops input aimed at anything but
//     the widgets registered as allowed (the stop button, the progress
//     dialog ...); paint, timer and socket events still run.
//  3. Requests from outside (hand-over, conversation pokes, lumora:// clicks
//     in previews) go through Post: run at once when idle, else queued and
//     run, in order, after the outermost scope has closed.
//  4. A second operation started while one runs is refused (refused() is
//     true, the status says why); it is never nested.
//  5. Modal dialogs opened by the running operation work normally.
//  6. Closing the main window during a run sets the stop flag; the close
//     runs after the scope unwinds (RequestClose).
//  7. BusyScope::active() lets timers that start data work re-arm instead.
//
// Scopes of kind kNested (a helper inside an operation) nest freely; each
// restores the status text and cursor it found.

#include <deque>
#include <functional>
#include <string>

#include "platform/ui/model/busy.h"

namespace lumora::ui {

inline constexpr const char* kOperationRunningText = "Another operation is running. Please wait until it has finished.";

class BusyState {
 public:
  bool active() const { return depth_ > 0; }
  int depth() const { return depth_; }
  bool stopRequested() const { return stop_; }
  void requestStop() { stop_ = true; }
  // Runs request now when idle, else after the outermost scope closes.
  void Post(std::function<void()> request);
  std::size_t Queued() const { return queue_.size(); }
  // Stop, and close (once) when the run has unwound; at once when idle.
  void RequestClose(std::function<void()> close);

 private:
  friend class BusyScope;
  void Enter() { ++depth_; }
  void Leave();

  int depth_ = 0;
  bool stop_ = false;
  std::deque<std::function<void()>> queue_;
  std::function<void()> close_;
};

// The process's busy state (the one UI thread's).
BusyState& DefaultBusyState();

class BusyScope {
 public:
  enum class TKind { kOperation, kNested };

  // Shows statusText (caption convention; "" keeps the text) and the
  // cursor on ui (may be null) for the scope's life.
  BusyScope(BusyState& state, IBusyUi* ui, const std::string& statusText, TKind kind = TKind::kOperation,
            TCursorKind cursor = TCursorKind::crHourGlass);
  explicit BusyScope(IBusyUi* ui, const std::string& statusText = {}, TKind kind = TKind::kOperation)
      : BusyScope(DefaultBusyState(), ui, statusText, kind) {}
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

  // A second operation while one ran: nothing was entered.
  bool refused() const { return refused_; }
  bool stopRequested() const { return state_.stopRequested(); }
  static bool active() { return DefaultBusyState().active(); }

 private:
  BusyState& state_;
  IBusyUi* ui_;
  bool refused_ = false;
  std::string oldStatus_;
};

}  // namespace lumora::ui
