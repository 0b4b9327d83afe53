// Menus and toolbars built from a bar model: one QAction per action in
// menu and toolbar, rebuilds once per model update, toolbar places back
// into the model, the customise dialog, pop-up offsets and the edit
// commands sent to the focused widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/bars/bar_manager.h"
#include "platform/ui/model/bars/bar_layout.h"
#include "platform/ui/model/bars/action_list.h"
#include "platform/ui/model/bars/bar_model.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "platform/ui/testing/ui_test.h"

namespace lumora::ui {
namespace {

// A main frame with an Edit menu, a references toolbar and a notes
// toolbar with a combo.
struct Frame {
  // Action names must match the item actions below, since BarManager makes one QAction per action
  // in the ActionList.
  Frame() {
    actions.Add("Action_copy").SetCaption("&Copy").SetShortcut("Ctrl+C").SetCategory("Edit");
    actions.Add("Action_navBib").SetCaption("&Bibliography").SetShortcut("Shift+Ctrl+B").SetAutoCheck(true);
    actions.Add("Action_note_new").SetCaption("&New Note");
    model.AddCategory("File");
    model.AddCategory("Edit");
    // The category is an index into the categories added above: 0 is File, 1 is Edit.
    auto item = [&](const std::string& name, int category, BarItemKind kind, const std::string& action = {},
                    const std::string& caption = {}, std::vector<std::string> children = {}) {
      BarItem i;
      i.name = name;
      i.category = category;
      i.kind = kind;
      i.action = action;
      i.caption = caption;
      i.children = std::move(children);
      model.AddItem(i);
    };
    item("menu_edit_copy", 1, BarItemKind::Button, "Action_copy");
    item("menu_view_bib", 1, BarItemKind::Check, "Action_navBib");
    item("menu_sep", 1, BarItemKind::Separator);
    // The submenu lists its children by item name in display order, with the separator between
    // copy and the bibliography check.
    item("menu_edit", 0, BarItemKind::SubMenu, {}, "&Edit", {"menu_edit_copy", "menu_sep", "menu_view_bib"});
    item("dxBarButton_note_new", 1, BarItemKind::Button, "Action_note_new");
    item("dxBarCombo_note_fastSrch", 1, BarItemKind::Combo);
    Bar menu;
    // The first bar added is the main menu; the Edit submenu is its only item.
    menu.name = menu.caption = "Main Menu";
    menu.items = {"menu_edit"};
    model.AddBar(menu);
    Bar refs;
    refs.name = "References Standard";
    refs.caption = "Standard";
    refs.items = {"menu_edit_copy", "menu_view_bib"};
    model.AddBar(refs);
    Bar notes;
    notes.name = notes.caption = "Notes";
    notes.items = {"dxBarButton_note_new", "dxBarCombo_note_fastSrch"};
    // Row 1 puts the notes toolbar on a second row below References Standard.
    notes.row = 1;
    model.AddBar(notes);
    model.MarkDesigned();
    window.setObjectName("Form_center");
    window.resize(700, 400);
    bars = new BarManager(model, actions, &window);
    auto* search = new QComboBox;
    search->setObjectName("fastSearch");
    // The combo has no action; the widget is handed over by item name and placed wherever that
    // item shows.
    bars->SetItemWidget("dxBarCombo_note_fastSrch", search);
    window.show();
    // Processing events lays the shown window out before the tests read geometry or visibility.
    QApplication::processEvents();
  }
  // Menus are found by object name, which BarManager sets from the item name.
  QMenu* EditMenu() { return window.menuBar()->findChild<QMenu*>("menu_edit"); }

  ActionList actions;
  BarModel model;
  QMainWindow window;
  BarManager* bars = nullptr;
};

TEST(BarManager, OneActionInMenuAndToolbarRunsOnceAndSharesItsStates) {
  Frame f;
  QMenu* edit = f.EditMenu();
  ASSERT_NE(edit, nullptr);
  QToolBar* standard = f.bars->ToolBar("References Standard");
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->windowTitle(), "Standard");
  // The same QAction sits in the Edit menu and the toolbar, so checking, enabling and text stay in
  // step.
  QAction* nav = f.bars->QtAction("Action_navBib");
  ASSERT_NE(nav, nullptr);
  EXPECT_TRUE(edit->actions().contains(nav));
  EXPECT_TRUE(standard->actions().contains(nav));
  EXPECT_EQ(nav->shortcut(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_B));

  int runs = 0;
  f.actions.Find("Action_navBib")->OnExecute = [&](Action&) { ++runs; };
  QWidget* button = standard->widgetForAction(nav);
  ASSERT_NE(button, nullptr);
  // AutoCheck makes the click toggle the checked state as well as run OnExecute once.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(f.actions.Find("Action_navBib")->Checked());
  EXPECT_TRUE(nav->isChecked());
  // A second trigger toggles the check back off and counts a second run.
  nav->trigger();  // as the menu item does
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(nav->isChecked());

  // A state set on the action shows in both places.
  f.actions.Find("Action_navBib")->SetEnabled(false);
  EXPECT_FALSE(nav->isEnabled());
  EXPECT_FALSE(button->isEnabled());
  // Triggering a disabled QAction does nothing, so the count stays at 2.
  nav->trigger();
  EXPECT_EQ(runs, 2);
  f.actions.Find("Action_copy")->SetCaption("&Copy Text");
  // The caption keeps its ampersand on the QAction, where Qt treats it as the mnemonic.
  EXPECT_EQ(f.bars->QtAction("Action_copy")->text(), "&Copy Text");
}

TEST(BarManager, ModelUpdatesRebuildOnceAndHideWhatIsHidden) {
  Frame f;
  ASSERT_NE(f.bars->ToolBar("Notes"), nullptr);
  auto* search = f.window.findChild<QComboBox*>("fastSearch");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->parentWidget(), f.bars->ToolBar("Notes"));
  EXPECT_TRUE(search->isVisible());
  int rebuilds = 0;
  // A rebuild replaces the toolbars, so the old toolbar's destroyed signal counts rebuilds.
  QObject::connect(f.bars->ToolBar("References Standard"), &QObject::destroyed, [&] { ++rebuilds; });
  f.model.BeginUpdate();
  f.model.SetBarHidden(f.model.FindBar("Notes"), true);
  f.model.SetItemVisible(f.model.FindItem("menu_edit_copy"), false);
  // Between BeginUpdate and EndUpdate changes are only recorded; EndUpdate rebuilds once for both.
  EXPECT_EQ(rebuilds, 0);
  f.model.EndUpdate();
  EXPECT_EQ(rebuilds, 1);
  // A hidden bar has no toolbar at all, so ToolBar returns null for it.
  EXPECT_EQ(f.bars->ToolBar("Notes"), nullptr);
  EXPECT_FALSE(f.EditMenu()->actions().contains(f.bars->QtAction("Action_copy")));
  EXPECT_FALSE(f.bars->ToolBar("References Standard")->actions().contains(f.bars->QtAction("Action_copy")));
  // The combo outlives the bar it was on and comes back with it.
  f.model.SetBarHidden(f.model.FindBar("Notes"), false);
  // The combo survives the hidden bar and is parented again to the new Notes toolbar.
  EXPECT_EQ(f.window.findChild<QComboBox*>("fastSearch"), search);
  EXPECT_EQ(search->parentWidget(), f.bars->ToolBar("Notes"));
  // The combo shows only after the event loop has run once.
  QApplication::processEvents();
  EXPECT_TRUE(search->isVisible());
}

TEST(BarManager, ToolbarPlacesGoBackIntoTheModel) {
  Frame f;
  QToolBar* notes = f.bars->ToolBar("Notes");
  // Moving the toolbar straight through QMainWindow imitates a user drag that the model has not
  // seen yet.
  f.window.removeToolBar(notes);
  f.window.addToolBar(Qt::LeftToolBarArea, notes);
  notes->show();
  QApplication::processEvents();
  // TakePlaces reads each toolbar's area and position back into the model.
  f.bars->TakePlaces();
  const Bar& bar = f.model.BarAt(f.model.FindBar("Notes"));
  EXPECT_EQ(bar.dock, DockArea::Left);
  // Alone in the left area, the bar is on row 0.
  EXPECT_EQ(bar.row, 0);
  EXPECT_EQ(f.model.BarAt(f.model.FindBar("References Standard")).dock, DockArea::Top);
  // The places survive a rebuild.
  f.bars->Rebuild();
  EXPECT_EQ(f.window.toolBarArea(f.bars->ToolBar("Notes")), Qt::LeftToolBarArea);
}

TEST(BarManager, FloatingToolbarsComeBackFloatingAfterASaveAndRestore) {
  // An in-memory registry backend keeps the saved layout off disk.
  sys::MemoryRegistryBackend backend;
  sys::RegistryStore registry(backend);
  const std::string key = "\\Software\\Harnwick Software\\Lumora 8\\MenuBars80";
  {
    Frame f;
    QToolBar* notes = f.bars->ToolBar("Notes");
    // Floated as the user's drag leaves it: a window of its own.
    notes->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    notes->move(1340, 220);
    notes->show();
    QApplication::processEvents();
    ASSERT_TRUE(notes->isFloating());
    f.bars->TakePlaces();
    const Bar& bar = f.model.BarAt(f.model.FindBar("Notes"));
    EXPECT_EQ(bar.dock, DockArea::Floating);
    // For a floating bar the model keeps the window's y in row and its x in index.
    EXPECT_EQ(bar.row, 220);
    EXPECT_EQ(bar.index, 1340);
    // Saving inside the block lets the first frame be destroyed before the second reads the
    // layout.
    SaveBarLayout(f.model, registry, key);
  }
  Frame g;
  // Loading into a model that already has a BarManager rebuilds its toolbars from the loaded
  // places.
  EXPECT_EQ(LoadBarLayout(g.model, registry, key), BarLayoutLoad::Loaded);
  QApplication::processEvents();
  QToolBar* notes = g.bars->ToolBar("Notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_TRUE(notes->isFloating());
  EXPECT_TRUE(notes->isVisible());
  EXPECT_EQ(notes->pos(), QPoint(1340, 220));
  EXPECT_EQ(g.window.toolBarArea(g.bars->ToolBar("References Standard")), Qt::TopToolBarArea);
  EXPECT_NE(notes->findChild<QComboBox*>("fastSearch"), nullptr) << "its combo came along";

  // Built before its host is shown, it shows with the host.
  ActionList actions;
  BarModel model;
  Bar floating;
  floating.name = floating.caption = "Tools";
  floating.dock = DockArea::Floating;
  floating.row = 40;
  floating.index = 50;
  // The first bar added is the main menu, as in the frame above.
  model.AddBar(Bar{"Main Menu", "Main Menu", {}, false, true, DockArea::Top, 0, 0, false});
  model.AddBar(floating);
  QMainWindow hidden;
  auto* manager = new BarManager(model, actions, &hidden);
  // Built on a hidden host, the floating toolbar stays hidden until the host is shown.
  EXPECT_FALSE(manager->ToolBar("Tools")->isVisible());
  hidden.show();
  QApplication::processEvents();
  EXPECT_TRUE(manager->ToolBar("Tools")->isVisible());
  EXPECT_TRUE(manager->ToolBar("Tools")->isFloating());
}

TEST(BarManager, CustomizeDragsItemsOntoAToolbarWhereTheyAreDropped) {
  Frame f;
  QWidget* dialog = f.bars->ShowCustomize(testing::Dialogs());
  auto* categories = dialog->findChild<QListWidget*>("categoryList");
  auto* items = dialog->findChild<QListWidget*>("itemList");
  // Row 1 is the Edit category, which holds New Note.
  categories->setCurrentRow(1);
  auto drop = [&](const QString& caption, QToolBar* bar, QPoint at) {
    QList<QListWidgetItem*> found = items->findItems(caption, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << caption.toStdString();
    // The list's own drag data, dropped as a drag from the dialog would.
    std::unique_ptr<QMimeData> mime(items->model()->mimeData({items->indexFromItem(found.first())}));
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &enter);
    // The enter event must be accepted, or Qt would not deliver the drop.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    // The bar is rebuilt after the drop, and its new buttons laid out after that.
    QApplication::processEvents();
    // The first pass runs the rebuild and the second lays out the new buttons, whose geometry the
    // next drop reads.
    QApplication::processEvents();
  };
  QToolBar* standard = f.bars->ToolBar("References Standard");
  const int bar = f.model.FindBar("References Standard");
  // Past the last button: at the end.
  drop("New Note", standard, QPoint(standard->width() - 2, standard->height() / 2));
  EXPECT_EQ(f.model.BarAt(bar).items,
            (std::vector<std::string>{"menu_edit_copy", "menu_view_bib", "dxBarButton_note_new"}));
  // The drop rebuilt the toolbar, so the pointer taken before it is fetched again.
  standard = f.bars->ToolBar("References Standard");
  ASSERT_EQ(standard->actions().size(), 3);
  // Onto the first button: before it; an item already there moves.
  QWidget* first = standard->widgetForAction(standard->actions().first());
  // Dropping onto the first button's centre inserts before it; New Note leaves its old place
  // rather than appearing twice.
  drop("New Note", standard, first->geometry().center());
  EXPECT_EQ(f.model.BarAt(bar).items,
            (std::vector<std::string>{"dxBarButton_note_new", "menu_edit_copy", "menu_view_bib"}));
  EXPECT_EQ(f.bars->ToolBar("References Standard")->actions().first(), f.bars->QtAction("Action_note_new"));
  dialog->close();
}

TEST(BarManager, CustomizeShowsBarsAndMakesUserBars) {
  Frame f;
  // The input prompt of the new-bar button is scripted before the dialog opens, so its answer is
  // ready when the button is clicked.
  testing::Dialogs().Expect(TPromptKind::kInput, "Toolbar name:", TScriptAnswer::Value("My Tools"));
  QWidget* dialog = f.bars->ShowCustomize(testing::Dialogs());
  auto* bars = dialog->findChild<QListWidget*>("barList");
  // The main menu is not listed, so only the two toolbars show.
  ASSERT_EQ(bars->count(), 2);
  EXPECT_EQ(bars->item(1)->text(), "Notes");
  bars->item(1)->setCheckState(Qt::Unchecked);
  // Unchecking hides the bar at once, with no apply step.
  EXPECT_EQ(f.bars->ToolBar("Notes"), nullptr);
  // The click asks for a name through the scripted dialogs and makes a user bar from the answer.
  dialog->findChild<QPushButton*>("newBar")->click();
  int user = f.model.FindBarByCaption("My Tools");
  ASSERT_GE(user, 0);
  EXPECT_TRUE(f.model.BarAt(user).userMade);
  ASSERT_NE(f.bars->ToolBar(f.model.BarAt(user).name), nullptr);
  // The list gains the new bar straight away.
  EXPECT_EQ(bars->count(), 3);
  auto* items = dialog->findChild<QListWidget*>("itemList");
  auto* categories = dialog->findChild<QListWidget*>("categoryList");
  categories->setCurrentRow(1);
  ASSERT_GE(items->count(), 3);
  // The item list shows captions without their ampersand.
  EXPECT_EQ(items->item(0)->text(), "Copy");
  dialog->close();
}

TEST(BarManager, EditCommandsGoToTheFocusedEditor) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QLineEdit(&window);
  auto* button = new QPushButton("x", &window);
  layout->addWidget(edit);
  layout->addWidget(button);
  window.show();
  // The window must be active for setFocus to give the line edit keyboard focus under the
  // offscreen platform.
  QApplication::setActiveWindow(&window);
  edit->setFocus();
  edit->setText("hello");
  edit->selectAll();
  // Cut leaves the text on the clipboard for the paste that follows.
  ASSERT_TRUE(SendEditCommand(EditCommand::Cut));
  EXPECT_EQ(edit->text(), "");
  ASSERT_TRUE(SendEditCommand(EditCommand::Paste));
  EXPECT_EQ(edit->text(), "hello");
  // Undo reverses the paste, leaving the line edit empty.
  ASSERT_TRUE(SendEditCommand(EditCommand::Undo));
  EXPECT_EQ(edit->text(), "");
  button->setFocus();
  // A push button takes no edit commands, so SendEditCommand reports false.
  EXPECT_FALSE(SendEditCommand(EditCommand::Copy));
}

TEST(BarManager, PopupsOpenAtAnOffsetFromThePointer) {
  QMenu menu;
  menu.addAction("New Project");
  QCursor::setPos(400, 300);
  // The menu opens with its top left at the pointer plus the offset, here 80 px left and 14 px
  // down.
  popupAt(&menu, -80, 14);
  QApplication::processEvents();
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(menu.pos(), QCursor::pos() + QPoint(-80, 14));
  menu.close();
}

TEST(BarManager, EditorHostsStackTheirBarsInRows) {
  ActionList actions;
  actions.Add("Action_ref_save").SetCaption("&Save").SetShortcut("Ctrl+S");
  BarModel model;
  model.AddCategory("File");
  BarItem save;
  save.name = "dxBarButton_save";
  save.action = "Action_ref_save";
  model.AddItem(save);
  Bar menu;
  menu.name = "Main Menu";
  model.AddBar(menu);
  Bar editor;
  editor.name = "Reference Editor";
  editor.caption = "Editor";
  editor.items = {"dxBarButton_save"};
  model.AddBar(editor);
  QWidget host;
  auto* top = new QVBoxLayout(&host);
  top->addWidget(new QWidget(&host), 1);
  // Given a layout, BarManager puts its bars into it ahead of the host's existing content.
  BarManager bars(model, actions, &host, top);
  ASSERT_NE(bars.ToolBar("Reference Editor"), nullptr);
  EXPECT_EQ(top->indexOf(bars.MenuBar()), 0);
  // The menu bar takes index 0 and the editor toolbar index 1, pushing the content widget down.
  EXPECT_EQ(top->indexOf(bars.ToolBar("Reference Editor")), 1);
}

}  // namespace
}  // namespace lumora::ui
