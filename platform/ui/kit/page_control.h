#pragma once
// PageControl: a page control of the forms. Pages are found by their
// object names (the Parts' `dxTabSheet_...`); a page's tab can be hidden
// and its caption changed ("URL*", "Links (3)"); a tab row height of 1, as
// some windows set it, hides the tab row while the pages still change by
// code. OnPageChanging(from, to) is asked before the user moves to another
// page (click, arrow keys on the tabs, Ctrl+Tab) and may refuse it;
// changes made by code are not asked.

#include <QTabWidget>
#include <functional>

namespace lumora::ui {

class PageControl : public QTabWidget {
  Q_OBJECT

 public:
  explicit PageControl(QWidget* parent = nullptr);

  // Adds a page named name with its caption; the page's index.
  int AddPage(QWidget* page, const QString& name, const QString& caption);
  int PageIndex(const QString& name) const;
  QWidget* Page(const QString& name) const;
  QString ActivePageName() const;
  // False when there is no such page or its tab is hidden.
  bool SetActivePage(const QString& name);
  void SetPageVisible(const QString& name, bool visible);
  bool PageVisible(const QString& name) const;
  void SetPageCaption(const QString& name, const QString& caption);
  QString PageCaption(const QString& name) const;
  // 1 hides the tab row; anything else shows it.
  void SetTabHeight(int height);

  std::function<bool(int from, int to)> OnPageChanging;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class GuardedTabBar;
  bool MayChange(int to);
};

}  // namespace lumora::ui
