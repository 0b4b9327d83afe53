#include "platform/ui/model/busy_state.h"

namespace lumora::ui {

void BusyState::Post(std::function<void()> request) {
  if (!request) return;
  if (active()) queue_.push_back(std::move(request));
  else request();
}

void BusyState::RequestClose(std::function<void()> close) {
  stop_ = active();
  if (!active()) {
    if (close) close();
    return;
  }
  if (!close_) close_ = std::move(close);
}

void BusyState::Leave() {
  if (--depth_ > 0) return;
  stop_ = false;
  // A close asked for during the run goes first: the queued requests
  // would work on windows that are about to go.
  if (close_) {
    auto close = std::move(close_);
    close_ = nullptr;
    queue_.clear();
    close();
    return;
  }
  // Requests may post more or open scopes of their own; take them one by
  // one while idle.
  while (!queue_.empty() && !active()) {
    auto request = std::move(queue_.front());
    queue_.pop_front();
    request();
  }
}

BusyState& DefaultBusyState() {
  static BusyState state;
  return state;
}

BusyScope::BusyScope(BusyState& state, IBusyUi* ui, const std::string& statusText, TKind kind, TCursorKind cursor)
    : state_(state), ui_(ui) {
  if (kind == TKind::kOperation && state_.active()) {
    refused_ = true;
    if (ui_) ui_->SetStatusText(kOperationRunningText);
    return;
  }
  state_.Enter();
  if (ui_) {
    oldStatus_ = ui_->StatusText();
    if (!statusText.empty()) ui_->SetStatusText(statusText);
    ui_->PushCursor(cursor);
  }
}

BusyScope::~BusyScope() {
  if (refused_) return;
  if (ui_) {
    ui_->PopCursor();
    ui_->SetStatusText(oldStatus_);
  }
  state_.Leave();
}

}  // namespace lumora::ui
