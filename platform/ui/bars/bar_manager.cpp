/*
 * Turns a BarModel and an ActionList into Qt menus and toolbars and keeps them in step with both.
 * Init gives each listed action one QAction, listens for action changes (Follow copies caption,
 * hint, shortcut and states onto the QAction) and hooks the model's OnChanged to Rebuild, which
 * discards every bar and builds the menu bar from bar 0 and toolbars from the other shown bars.
 * The rebuilding_ flag stops model changes made during a rebuild or by TakePlaces from starting
 * another rebuild, and following_ keeps a QAction's triggered handler from executing its action
 * while Follow updates it. Drops on a toolbar and the customise dialog change the model, which
 * then rebuilds the bars.
 */
#include "platform/ui/bars/bar_manager.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <tuple>
#include <vector>

#include "platform/ui/model/bars/action_list.h"
#include "platform/ui/model/bars/bar_layout.h"
#include "platform/ui/model/bars/bar_model.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace {

// Drags from the customise dialog carry this type, with the item's name as UTF-8 payload; toolbars
// accept only drags of this type.
constexpr const char* kItemMime = "application/x-lumora-bar-item";
// FillMenu returns at depth 9, so a sub-menu that refers back to itself in the model ends after a
// bounded number of levels instead of recursing forever.
constexpr int kMenuDepthLimit = 8;  // sub-menus nest at most this deep

// Floating and any other value map to the top area; floating bars are placed by Float instead.
Qt::ToolBarArea AreaOf(DockArea dock) {
  switch (dock) {
    case DockArea::Bottom: return Qt::BottomToolBarArea;
    case DockArea::Left: return Qt::LeftToolBarArea;
    case DockArea::Right: return Qt::RightToolBarArea;
    default: return Qt::TopToolBarArea;
  }
}

// The inverse of AreaOf; any area other than bottom, left or right maps to Top.
DockArea DockOf(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::BottomToolBarArea: return DockArea::Bottom;
    case Qt::LeftToolBarArea: return DockArea::Left;
    case Qt::RightToolBarArea: return DockArea::Right;
    default: return DockArea::Top;
  }
}

// Combo items have no QAction of their own; they show only through a widget that the window
// supplies.
bool IsCombo(BarItemKind kind) {
  return kind == BarItemKind::Combo || kind == BarItemKind::ImageCombo || kind == BarItemKind::LookupCombo;
}

}  // namespace

BarManager::BarManager(BarModel& model, ActionList& actions, QMainWindow* host)
    : QObject(host), model_(model), actions_(actions), main_(host), host_(host) {
  // The main window's own menu bar is used, and the filter on the host lets floating bars be shown
  // when the host is.
  menuBar_ = host->menuBar();
  host->installEventFilter(this);
  Init();
}

BarManager::BarManager(BarModel& model, ActionList& actions, QWidget* host, QVBoxLayout* top)
    : QObject(host), model_(model), actions_(actions), host_(host), top_(top) {
  // Without a main window the menu bar is a plain widget in row 0 of the top layout; toolbars
  // follow it from row 1.
  menuBar_ = new QMenuBar(host);
  top_->insertWidget(0, menuBar_);
  Init();
}

void BarManager::Init() {
  menuBar_->setObjectName("menuBar");
  // Actions already in the list get their QAction here; the listener creates QActions for actions
  // that report a change later.
  for (int i = 0; i < actions_.Count(); ++i) MakeAction(actions_.At(i));
  listener_ = actions_.Listen([this](Action& a) {
    if (!qtActions_.count(a.Name())) MakeAction(a);
    Follow(a);
  });
  // Assignment replaces any handler set before, so the model reports its changes to this manager
  // alone.
  model_.OnChanged = [this] {
    if (!rebuilding_) Rebuild();
  };
  Rebuild();
}

BarManager::~BarManager() {
  actions_.Unlisten(listener_);
  model_.OnChanged = nullptr;
}

QAction* BarManager::MakeAction(Action& action) {
  auto* q = new QAction(this);
  q->setObjectName(ToQ(action.Name()));
  qtActions_[action.Name()] = q;
  // The name, not the Action reference, is captured and looked up again at trigger time, so an
  // action no longer in the list makes the QAction do nothing.
  std::string name = action.Name();
  connect(q, &QAction::triggered, this, [this, name] {
    if (following_) return;
    Action* a = actions_.Find(name);
    if (!a) return;
    a->Execute();
    // A checkable QAction toggled itself; the action's state decides.
    Follow(*a);
  });
  Follow(action);
  return q;
}

void BarManager::Follow(Action& a) {
  auto it = qtActions_.find(a.Name());
  if (it == qtActions_.end()) return;
  QAction* q = it->second;
  following_ = true;
  q->setText(ToQ(a.Caption()));
  // The tooltip falls back to the caption, with accelerator marks removed: caption "&Save" with no
  // hint gives "Save".
  q->setToolTip(ToQ(a.Hint().empty() ? a.Caption() : a.Hint()).remove('&'));
  q->setStatusTip(ToQ(a.Hint()));
  // PortableText parses a stored shortcut such as "Ctrl+S" the same way on every platform.
  q->setShortcut(QKeySequence::fromString(ToQ(a.Shortcut()), QKeySequence::PortableText));
  q->setEnabled(a.Enabled());
  q->setVisible(a.Visible());
  // An action is checkable when it toggles itself, belongs to a group (non-zero index) or is
  // checked now; once unchecked with neither flag it stops being checkable.
  q->setCheckable(a.AutoCheck() || a.GroupIndex() != 0 || a.Checked());
  q->setChecked(a.Checked());
  following_ = false;
}

QToolBar* BarManager::ToolBar(const std::string& barName) const {
  for (const auto& [name, bar] : toolBars_)
    if (QString::compare(ToQ(name), ToQ(barName), Qt::CaseInsensitive) == 0) return bar;
  return nullptr;
}

QAction* BarManager::QtAction(const std::string& name) const {
  auto it = qtActions_.find(name);
  // An action of the list wins over an item action of the same name.
  if (it != qtActions_.end()) return it->second;
  auto item = itemActions_.find(name);
  return item == itemActions_.end() ? nullptr : item->second;
}

void BarManager::SetItemWidget(const std::string& itemName, QWidget* widget) {
  // The action owns the widget and lends it to the bar that shows it.
  auto* wa = new QWidgetAction(this);
  wa->setObjectName(ToQ(itemName));
  wa->setDefaultWidget(widget);
  // operator[] inserts null for a new item and deleting null does nothing; an earlier widget
  // action of the item is deleted together with its widget.
  delete itemActions_[itemName];
  itemActions_[itemName] = wa;
  // Rebuilding puts the new widget on every bar that shows the item.
  Rebuild();
}

QAction* BarManager::ItemAction(const std::string& itemName, QWidget* parent) {
  const BarItem* item = model_.Item(itemName);
  if (!item || !item->visible) return nullptr;
  if (!item->action.empty()) {
    // An item bound to an action shares that action's single QAction; when the action has none,
    // the item is left out.
    auto it = qtActions_.find(item->action);
    return it == qtActions_.end() ? nullptr : it->second;
  }
  auto existing = itemActions_.find(item->name);
  // Item QActions are created once, owned by the manager and reused across rebuilds, so clearing
  // the bars never deletes them.
  if (existing != itemActions_.end()) return existing->second;
  // A combo shows only once the window has given its widget.
  if (IsCombo(item->kind)) return nullptr;
  (void)parent;
  QAction* q = new QAction(ToQ(item->caption), this);
  q->setCheckable(item->kind == BarItemKind::Check);
  q->setObjectName(ToQ(item->name));
  itemActions_[item->name] = q;
  return q;
}

void BarManager::FillMenu(QMenu* menu, const std::string& itemName, int depth) {
  const BarItem* sub = model_.Item(itemName);
  // Unknown sub-menus and menus nested too deep stay empty.
  if (!sub || depth > kMenuDepthLimit) return;
  for (const auto& child : sub->children) {
    const BarItem* item = model_.Item(child);
    if (!item || !item->visible) continue;
    if (item->kind == BarItemKind::Separator) {
      menu->addSeparator();
    } else if (item->kind == BarItemKind::SubMenu) {
      QMenu* nested = menu->addMenu(ToQ(item->caption));
      nested->setObjectName(ToQ(item->name));
      FillMenu(nested, item->name, depth + 1);
    } else if (!IsCombo(item->kind)) {
      if (QAction* q = ItemAction(child, menu)) menu->addAction(q);
    }
  }
}

void BarManager::ClearBars() {
  for (auto& [name, bar] : toolBars_) {
    // Combo widgets belong to their actions, not to the bar.
    for (QAction* a : bar->actions()) {
      auto* wa = qobject_cast<QWidgetAction*>(a);
      if (!wa) continue;
      QWidget* w = wa->defaultWidget();
      bar->removeAction(wa);
      if (w && w->parentWidget() == bar) {
        w->setParent(host_);
        w->hide();
      }
    }
    // The toolbar is taken out of the main window's layout before it is deleted.
    if (main_) main_->removeToolBar(bar);
    delete bar;
  }
  toolBars_.clear();
  menuBar_->clear();
  // Clearing the menu bar removes its actions but not the menus parented to it, so they are
  // deleted here; nested menus go with their parents, which is why only direct children are taken.
  for (QMenu* menu : menuBar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete menu;
}

void BarManager::Rebuild() {
  // OnChanged calls made while the bars are built are ignored rather than starting another
  // rebuild.
  rebuilding_ = true;
  ClearBars();
  if (model_.BarCount() > 0) {
    const Bar& menu = model_.BarAt(0);
    for (const auto& name : menu.items) {
      const BarItem* item = model_.Item(name);
      if (!item || !item->visible) continue;
      if (item->kind == BarItemKind::SubMenu) {
        QMenu* m = new QMenu(ToQ(item->caption), menuBar_);
        m->setObjectName(ToQ(item->name));
        menuBar_->addMenu(m);
        FillMenu(m, item->name, 0);
      } else if (QAction* q = ItemAction(name, menuBar_)) {
        menuBar_->addAction(q);
      }
    }
    // Bar 0's items are built even when it is not shown; only the menu bar's visibility follows
    // it.
    menuBar_->setVisible(menu.Shown());
  }
  std::vector<int> order;
  for (int b = 1; b < model_.BarCount(); ++b)
    if (model_.BarAt(b).Shown()) order.push_back(b);
  // Shown toolbars are ordered by dock, row and index; the stable sort keeps model order for equal
  // places. Bars at (Top, 1, 0), (Top, 0, 2) and (Top, 0, 1) come out as (Top, 0, 1), (Top, 0, 2),
  // (Top, 1, 0).
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    const Bar& a = model_.BarAt(x);
    const Bar& c = model_.BarAt(y);
    return std::tie(a.dock, a.row, a.index) < std::tie(c.dock, c.row, c.index);
  });
  // Layout row 0 holds the menu bar, so toolbars of a plain host start at row 1.
  int place = 1;
  const Bar* previous = nullptr;
  for (int b : order) {
    const Bar& bar = model_.BarAt(b);
    auto* tb = new QToolBar(ToQ(bar.caption), host_);
    tb->setObjectName(ToQ(bar.name));
    tb->setAcceptDrops(true);
    // The filter lets the toolbar accept item drags from the customise dialog.
    tb->installEventFilter(this);
    for (const auto& name : bar.items) {
      const BarItem* item = model_.Item(name);
      if (!item || !item->visible) continue;
      if (item->kind == BarItemKind::Separator) {
        tb->addSeparator();
      } else if (item->kind == BarItemKind::SubMenu) {
        // A sub-menu item becomes a button that opens a menu; the menu is a child of the toolbar
        // and is deleted with it.
        auto* button = new QMenu(ToQ(item->caption), tb);
        FillMenu(button, item->name, 0);
        tb->addAction(button->menuAction());
      } else if (QAction* q = ItemAction(name, tb)) {
        tb->addAction(q);
      }
    }
    if (main_ && bar.dock == DockArea::Floating) {
      // Kept in the main window's layout (which skips a toolbar that is a
      // window of its own) so that the user can dock it again.
      main_->addToolBar(Qt::TopToolBarArea, tb);
      // x is the index and y the row, matching how TakePlaces stores a floating bar's screen
      // place.
      Float(tb, QPoint(bar.index, bar.row));
      toolBars_[bar.name] = tb;
      continue;
    }
    if (main_) {
      // Because the order is sorted, a row change within the same dock starts a new toolbar row;
      // floating bars never become previous and so never cause a break.
      if (previous && previous->dock == bar.dock && previous->row != bar.row) main_->addToolBarBreak(AreaOf(bar.dock));
      main_->addToolBar(AreaOf(bar.dock), tb);
    } else {
      // A plain host ignores dock and row: its toolbars stack in sorted order below the menu bar.
      top_->insertWidget(place++, tb);
    }
    toolBars_[bar.name] = tb;
    previous = &bar;
  }
  rebuilding_ = false;
}

void BarManager::Float(QToolBar* tb, const QPoint& at) {
  // These flags make the toolbar a frameless tool window of its own.
  tb->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  tb->adjustSize();
  tb->move(at);
  // A window of its own is not shown with its parent: it is shown when
  // the host is (now, or when the host is shown).
  if (main_->isVisible()) tb->show();
}

void BarManager::TakePlaces() {
  // Only a main window host has dock areas to read places from.
  if (!main_) return;
  // Rows by the toolbars' positions across their area, places along it.
  struct Seen {
    int bar;
    DockArea dock;
    // across is the coordinate perpendicular to the area's length (y for top and bottom, x for
    // left and right) and tells the rows apart; along orders the bars within a row.
    int across;
    int along;
  };
  std::vector<Seen> seen;
  struct Floating {
    int bar, y, x;
  };
  std::vector<Floating> floating;
  for (const auto& [name, tb] : toolBars_) {
    int bar = model_.FindBar(name);
    if (bar < 0) continue;
    if (tb->isFloating()) {
      // A floating bar keeps its place on the screen: row y, index x.
      floating.push_back({bar, std::clamp(tb->y(), 0, kMaxBarPlace), std::clamp(tb->x(), 0, kMaxBarPlace)});
      continue;
    }
    Qt::ToolBarArea area = main_->toolBarArea(tb);
    DockArea dock = DockOf(area);
    bool horizontal = dock == DockArea::Top || dock == DockArea::Bottom || dock == DockArea::Floating;
    QPoint p = tb->pos();
    seen.push_back({bar, dock, horizontal ? p.y() : p.x(), horizontal ? p.x() : p.y()});
  }
  // rebuilding_ and the update bracket turn all SetBarPlace calls into at most one change
  // notification, and that one does not rebuild the bars the user just arranged.
  rebuilding_ = true;
  model_.BeginUpdate();
  for (const Seen& s : seen) {
    std::vector<int> rows;
    for (const Seen& o : seen)
      if (o.dock == s.dock) rows.push_back(o.across);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The row is the rank of the bar's across value among the distinct ones in its dock, and index
    // counts bars of the same row nearer the start. Top bars at (y 0, x 0), (y 0, x 200) and (y
    // 30, x 0) get (row 0, index 0), (row 0, index 1) and (row 1, index 0).
    int row = static_cast<int>(std::find(rows.begin(), rows.end(), s.across) - rows.begin());
    int index = 0;
    for (const Seen& o : seen)
      if (o.dock == s.dock && o.across == s.across && o.along < s.along) ++index;
    model_.SetBarPlace(s.bar, s.dock, row, index);
  }
  for (const Floating& f : floating) model_.SetBarPlace(f.bar, DockArea::Floating, f.y, f.x);
  model_.EndUpdate();
  rebuilding_ = false;
}

bool BarManager::eventFilter(QObject* watched, QEvent* event) {
  // When the host is shown, floating bars made while it was hidden are shown too; returning false
  // lets the show go on.
  if (watched == main_ && event->type() == QEvent::Show) {
    for (const auto& [name, bar] : toolBars_)
      if (bar->isFloating() && !bar->isVisible()) bar->show();
    return false;
  }
  auto* tb = qobject_cast<QToolBar*>(watched);
  if (tb && event->type() == QEvent::DragEnter) {
    auto* e = static_cast<QDragEnterEvent*>(event);
    // Only drags from the customise dialog's item list are accepted.
    if (e->mimeData()->hasFormat(kItemMime)) {
      e->acceptProposedAction();
      return true;
    }
  }
  if (tb && event->type() == QEvent::Drop) {
    auto* e = static_cast<QDropEvent*>(event);
    // The bar is found by the toolbar's object name, which Rebuild sets to the bar's name.
    int bar = model_.FindBar(FromQ(tb->objectName()));
    std::string item = e->mimeData()->data(kItemMime).toStdString();
    if (bar >= 0 && model_.FindItem(item) >= 0) {
      // The item goes before the button it was dropped on (at the end
      // when none); an item already on the bar moves there.
      std::vector<std::string> items = model_.BarAt(bar).items;
      std::string before;
      // The button under the drop point is matched to its item through the item's QAction.
      if (QAction* under = tb->actionAt(e->position().toPoint())) {
        for (const auto& name : items)
          if (ItemAction(name, tb) == under) {
            before = name;
            break;
          }
      }
      // Removing the item first makes a drop of an item already on the bar a move rather than a
      // duplicate.
      items.erase(std::remove(items.begin(), items.end(), item), items.end());
      // With no button under the drop, the item is appended at the end.
      auto at = std::find(items.begin(), items.end(), before);
      items.insert(at, item);
      e->acceptProposedAction();
      // The drop finishes before the bar it landed on is rebuilt.
      QMetaObject::invokeMethod(this, [this, bar, items] { model_.SetBarItems(bar, items); }, Qt::QueuedConnection);
    }
    // Every drop on a toolbar is consumed, including ones that change nothing.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

namespace {

// The customise dialog's item list: drags carry the item's name.
class ItemList : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    auto* mime = new QMimeData;
    // Only the first selected row's item name is carried.
    if (!items.isEmpty()) mime->setData(kItemMime, items.first()->data(Qt::UserRole).toString().toUtf8());
    return mime;
  }
  QStringList mimeTypes() const override { return {kItemMime}; }
};

}  // namespace

QWidget* BarManager::ShowCustomize(IDialogs& dialogs) {
  auto* dialog = new QDialog(host_);
  dialog->setObjectName("customizeDialog");
  dialog->setWindowTitle(tr("Customize"));
  // The dialog deletes itself when closed; the caller gets it only to look at or close it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QHBoxLayout(dialog);

  auto* barColumn = new QVBoxLayout;
  barColumn->addWidget(new QLabel(tr("Toolbars:"), dialog));
  auto* bars = new QListWidget(dialog);
  bars->setObjectName("barList");
  barColumn->addWidget(bars);
  auto* add = new QPushButton(tr("&New..."), dialog);
  add->setObjectName("newBar");
  barColumn->addWidget(add);
  layout->addLayout(barColumn);

  auto* itemColumn = new QVBoxLayout;
  itemColumn->addWidget(new QLabel(tr("Categories:"), dialog));
  auto* categories = new QListWidget(dialog);
  categories->setObjectName("categoryList");
  itemColumn->addWidget(categories);
  itemColumn->addWidget(new QLabel(tr("Commands:"), dialog));
  auto* items = new ItemList(dialog);
  items->setObjectName("itemList");
  items->setDragEnabled(true);
  itemColumn->addWidget(items);
  layout->addLayout(itemColumn);

  auto fillBars = [this, bars] {
    // Signals are blocked so that setting check states here does not fire itemChanged and change
    // the model; bar 0, the menu bar, is not listed.
    bars->blockSignals(true);
    bars->clear();
    for (int b = 1; b < model_.BarCount(); ++b) {
      auto* row = new QListWidgetItem(ToQ(model_.BarAt(b).caption), bars);
      row->setData(Qt::UserRole, ToQ(model_.BarAt(b).name));
      row->setCheckState(model_.BarAt(b).Shown() ? Qt::Checked : Qt::Unchecked);
    }
    bars->blockSignals(false);
  };
  fillBars();
  connect(bars, &QListWidget::itemChanged, this, [this](QListWidgetItem* row) {
    int b = model_.FindBar(FromQ(row->data(Qt::UserRole).toString()));
    if (b < 0) return;
    bool on = row->checkState() == Qt::Checked;
    model_.BeginUpdate();
    // Unhiding and setting visibility inside one update give a single rebuild.
    model_.SetBarHidden(b, false);
    model_.SetBarVisible(b, on);
    model_.EndUpdate();
  });
  connect(add, &QPushButton::clicked, this, [this, &dialogs, fillBars] {
    std::string caption;
    // Cancelling or entering an empty name adds no bar.
    if (!dialogs.InputQuery("New Toolbar", "Toolbar name:", caption) || caption.empty()) return;
    model_.AddUserBar(caption);
    fillBars();
  });
  for (int c = 0; c < model_.CategoryCount(); ++c) {
    // Hidden categories are left out; each row keeps its category index for the command list.
    if (!model_.Category(c).visible) continue;
    auto* row = new QListWidgetItem(ToQ(model_.Category(c).name), categories);
    row->setData(Qt::UserRole, c);
  }
  connect(categories, &QListWidget::currentItemChanged, this, [this, items](QListWidgetItem* row) {
    items->clear();
    if (!row) return;
    for (int i : model_.ItemsOfCategory(row->data(Qt::UserRole).toInt())) {
      const BarItem& item = model_.ItemAt(i);
      if (item.kind == BarItemKind::Separator) continue;
      std::string caption = item.caption;
      if (!item.action.empty())
        if (Action* a = actions_.Find(item.action)) caption = a->Caption();
      auto* entry = new QListWidgetItem(ToQ(caption).remove('&'), items);
      entry->setData(Qt::UserRole, ToQ(item.name));
    }
  });
  // Selecting the first category fills the command list at once.
  if (categories->count() > 0) categories->setCurrentRow(0);
  dialog->show();
  return dialog;
}

void popupAt(QMenu* menu, int dx, int dy) { menu->popup(QCursor::pos() + QPoint(dx, dy)); }

bool SendEditCommand(EditCommand command) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused) return false;
  // The order must match EditCommand: Undo, Cut, Copy, Paste.
  static const char* const kNames[] = {"undo", "cut", "copy", "paste"};
  const char* name = kNames[static_cast<int>(command)];
  // The widget is asked first whether it has a method such as "copy()", so widgets without one
  // give false instead of a failed call.
  if (focused->metaObject()->indexOfMethod(QMetaObject::normalizedSignature((std::string(name) + "()").c_str())) < 0)
    return false;
  return QMetaObject::invokeMethod(focused, name);
}

}  // namespace lumora::ui
