#pragma once
// SideBar: the side bar of group buttons, each opening its pane (the
// folder and shortcut groups). Groups are found by their object names.

#include <QToolBox>

namespace lumora::ui {

class SideBar : public QToolBox {
  Q_OBJECT

 public:
  explicit SideBar(QWidget* parent = nullptr);

  int AddGroup(QWidget* pane, const QString& name, const QString& caption);
  int GroupIndex(const QString& name) const;
  QString ActiveGroupName() const;
  bool SetActiveGroup(const QString& name);
};

}  // namespace lumora::ui
