/*
 * A tool box whose groups are named by their panes' object names; lookups scan in order, so with
 * duplicate names the first wins, and an unknown name gives -1 or false.
 */
#include "platform/ui/kit/side_bar.h"

namespace lumora::ui {

SideBar::SideBar(QWidget* parent) : QToolBox(parent) {}

int SideBar::AddGroup(QWidget* pane, const QString& name, const QString& caption) {
  pane->setObjectName(name);
  return addItem(pane, caption);
}

int SideBar::GroupIndex(const QString& name) const {
  for (int i = 0; i < count(); ++i)
    if (widget(i)->objectName() == name) return i;
  return -1;
}

QString SideBar::ActiveGroupName() const { return currentWidget() ? currentWidget()->objectName() : QString(); }

bool SideBar::SetActiveGroup(const QString& name) {
  int i = GroupIndex(name);
  if (i < 0) return false;
  setCurrentIndex(i);
  return true;
}

}  // namespace lumora::ui
