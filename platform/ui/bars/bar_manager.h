#pragma once
// BarManager: the menus and toolbars of a window, built from its BarModel
// and ActionList. Bar 0 becomes the menu bar (its items are sub-menus),
// every other bar a QToolBar named after the bar, in the dock area, row and
// place the model gives. Each action of the list becomes one QAction named
// after it, shared by every menu item and button that shows it, so that
// shortcut, enabled and checked states never differ between them; items
// without an action get a QAction of their own, combos the widget that the
// window gives for them (SetItemWidget). Hidden items and bars that are
// not shown are left out.
//
// A floating bar is a window of its own at the screen place the model
// keeps (row y, index x), shown with the host.
//
// A change of the model rebuilds the bars (once per update of the model);
// a change of an action updates its QAction. TakePlaces reads where the
// user moved the toolbars back into the model before its layout is saved.
//
// The host is a QMainWindow (the main frame) or any QWidget with a
// QVBoxLayout at its top (record editors): there the menu bar and the
// toolbars stack in rows.

#include <QObject>
#include <QPoint>
#include <functional>
#include <map>
#include <string>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace lumora::ui {

class Action;
class ActionList;
class BarModel;
class IDialogs;

class BarManager : public QObject {
  Q_OBJECT

 public:
  BarManager(BarModel& model, ActionList& actions, QMainWindow* host);
  BarManager(BarModel& model, ActionList& actions, QWidget* host, QVBoxLayout* top);
  ~BarManager() override;

  QMenuBar* MenuBar() const { return menuBar_; }
  // The toolbar of a bar (nullptr when the bar is not shown).
  QToolBar* ToolBar(const std::string& barName) const;
  // The QAction of an action of the list, or of an item without action.
  QAction* QtAction(const std::string& name) const;
  // The widget a combo item shows (the manager takes it over).
  void SetItemWidget(const std::string& itemName, QWidget* widget);

  // Builds the bars from the model again.
  void Rebuild();
  // Reads the toolbars' places (area, row, place in the row) into the
  // model.
  void TakePlaces();

  // The customise dialog: bars with check boxes, "New" for a bar of the
  // user's (its caption asked through dialogs), and the items of each
  // category, which can be dragged onto a toolbar.
  QWidget* ShowCustomize(IDialogs& dialogs);

 private:
  void Init();
  QAction* MakeAction(Action& action);
  void Follow(Action& action);
  QAction* ItemAction(const std::string& itemName, QWidget* parent);
  void FillMenu(QMenu* menu, const std::string& itemName, int depth);
  void ClearBars();
  void Float(QToolBar* tb, const QPoint& at);
  bool eventFilter(QObject* watched, QEvent* event) override;

  BarModel& model_;
  ActionList& actions_;
  QMainWindow* main_ = nullptr;
  QWidget* host_ = nullptr;
  QVBoxLayout* top_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  std::map<std::string, QToolBar*> toolBars_;
  std::map<std::string, QAction*> qtActions_;
  std::map<std::string, QAction*> itemActions_;
  int listener_ = 0;
  bool following_ = false;
  bool rebuilding_ = false;
};

// Pops the menu up at an offset from the mouse pointer, in logical pixels
// (80 left and 14 below: popupAt(menu, -80, 14)).
void popupAt(QMenu* menu, int dx, int dy);

// The edit commands of the Edit menu, sent to the widget with the keyboard
// focus when it offers them (line and text editors do). False when there is
// no focused widget or it has no such command.
enum class EditCommand { Undo, Cut, Copy, Paste };
bool SendEditCommand(EditCommand command);

}  // namespace lumora::ui
