/*
 * Keeps a splitter pane in step with its PaneWidth rule. Toggle, Collapse, Expand and Open each
 * record whether the pane was collapsed, change the rule, and call Apply. Apply writes the rule's
 * width into the splitter, syncs the toggle button, and emits CollapsedChanged only when the state
 * flipped. Drags made by the user feed back through SplitterMoved.
 */
#include "platform/ui/kit/collapsible_pane.h"

#include <QSplitter>
#include <QToolButton>
#include <algorithm>

namespace lumora::ui {

CollapsiblePane::CollapsiblePane(QSplitter* splitter, int index, QWidget* parent)
    : QWidget(parent), splitter_(splitter), index_(index) {
  splitter_->insertWidget(index_, this);
  // The splitter must not collapse the pane to zero itself, because collapsing is left to the
  // rule's strip width.
  splitter_->setCollapsible(index_, false);
  setMinimumWidth(PaneWidth::kCollapsed);
  button_ = new QToolButton(this);
  button_->setObjectName("SpeedButton_expTabClose");
  button_->setCheckable(true);
  button_->setToolTip(tr("Toggle tabs pane"));
  button_->setGeometry(2, 2, 22, 22);
  connect(button_, &QToolButton::clicked, this, [this] { Toggle(); });
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
  Apply(false);
}

void CollapsiblePane::Open(int storedWidth) {
  bool was = rule_.Collapsed();
  rule_.Open(storedWidth);
  Apply(was);
}

void CollapsiblePane::Toggle() {
  bool was = rule_.Collapsed();
  rule_.Toggle();
  Apply(was);
}

void CollapsiblePane::Collapse() {
  bool was = rule_.Collapsed();
  rule_.Collapse();
  Apply(was);
}

void CollapsiblePane::Expand() {
  bool was = rule_.Collapsed();
  rule_.Expand();
  Apply(was);
}

void CollapsiblePane::Apply(bool wasCollapsed) {
  // While this flag is set, SplitterMoved ignores moves, so the width written here is not fed back
  // into the rule as a user resize.
  applying_ = true;
  QList<int> sizes = splitter_->sizes();
  if (index_ < sizes.size()) {
    // The neighbour beside the splitter handle gives or takes the width.
    int delta = rule_.Width() - sizes[index_];
    int neighbour = index_ > 0 ? index_ - 1 : index_ + 1;
    sizes[index_] = rule_.Width();
    // The neighbour shrinks by however much the pane grows, clamped at 0. For example, a pane
    // going from 200 to 27 gives its neighbour 173 pixels.
    if (neighbour < sizes.size()) sizes[neighbour] = std::max(0, sizes[neighbour] - delta);
    splitter_->setSizes(sizes);
  }
  button_->setChecked(rule_.ButtonDown());
  applying_ = false;
  if (wasCollapsed != rule_.Collapsed()) emit CollapsedChanged(rule_.Collapsed());
}

void CollapsiblePane::SplitterMoved() {
  if (applying_) return;
  QList<int> sizes = splitter_->sizes();
  if (index_ >= sizes.size()) return;
  bool was = rule_.Collapsed();
  // A dragged width goes to the rule, which may switch the pane between open and collapsed.
  rule_.Resized(sizes[index_]);
  button_->setChecked(rule_.ButtonDown());
  if (was != rule_.Collapsed()) emit CollapsedChanged(rule_.Collapsed());
}

}  // namespace lumora::ui
