#pragma once
// IBusyUi on a status bar: a label for the status text (shown as a caption:
// "&&" shows one "&", a single "&" is not shown), a progress bar, and a
// painted spinner in place of the busy animation file. The cursor kinds
// map to the wait and busy cursors of the application, one override per
// nesting level.

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include "platform/ui/model/busy.h"

class QStatusBar;

namespace lumora::ui {

class StatusBarBusyUi : public IBusyUi {
 public:
  explicit StatusBarBusyUi(QStatusBar& bar);
  ~StatusBarBusyUi() override;

  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override { return status_; }
  void SetProgressMax(int max) override;
  void SetProgressPosition(int position) override;
  void SetProgressVisible(bool visible) override;
  void PushCursor(TCursorKind kind) override;
  void PopCursor() override;
  TCursorKind Cursor() const override { return cursors_.Current(); }
  void SetAnimation(bool running) override;

  QLabel* Label() const { return label_; }
  QProgressBar* Progress() const { return progress_; }
  QWidget* Spinner() const { return spinner_; }

 private:
  std::string status_;
  CursorStack cursors_;
  QPointer<QLabel> label_;
  QPointer<QProgressBar> progress_;
  QPointer<QWidget> spinner_;
};

}  // namespace lumora::ui
