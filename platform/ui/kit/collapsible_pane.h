#pragma once
// CollapsiblePane: a side pane in a splitter that collapses to a strip of
// 27 pixels and opens to its remembered width (PaneWidth holds the rule).
// Its toggle button is down while it is collapsed. A splitter drag is a
// resize: a pane dragged narrower than the open minimum counts as
// collapsed. Windows store Width() at close and pass the stored width to
// Open when they show.

#include <QWidget>

#include "platform/ui/model/kit/pane_width.h"

class QSplitter;
class QToolButton;

namespace lumora::ui {

class CollapsiblePane : public QWidget {
  Q_OBJECT

 public:
  // The pane takes its place in the splitter at index.
  CollapsiblePane(QSplitter* splitter, int index, QWidget* parent = nullptr);

  QToolButton* ToggleButton() const { return button_; }
  const PaneWidth& Rule() const { return rule_; }
  void SetOpenMinimum(int pixels) { rule_.openMinimum = pixels; }

  void Open(int storedWidth);
  void Toggle();
  void Collapse();
  void Expand();
  bool Collapsed() const { return rule_.Collapsed(); }
  int Width() const { return rule_.Width(); }
  int Remembered() const { return rule_.remembered; }

 signals:
  void CollapsedChanged(bool collapsed);

 private:
  void Apply(bool wasCollapsed);
  void SplitterMoved();

  QSplitter* splitter_;
  int index_;
  QToolButton* button_;
  PaneWidth rule_;
  bool applying_ = false;
};

}  // namespace lumora::ui
