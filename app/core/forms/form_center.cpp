/*
 * Builds the main window, forwards its menu and tab commands to a MainFrameController, and serves
 * as that controller's view through the setters and queries below. The constructor fills a
 * services bundle and creates the controller, then builds in order: the panels (module tabs,
 * look-for box, stacked module pages), the folder pane, the menus and toolbars, and the status
 * bar. The folder pane needs the controller and the splitter, and the menus need the folder pane's
 * commands. Each user-triggered handler runs through Guarded, so an exception becomes an
 * application error message instead of leaving the event loop. showEvent and closeEvent each reach
 * the controller only once.
 */
#include "app/core/forms/form_center.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/datamodule/data_module.h"
#include "app/core/forms/folder_inspector.h"
#include "app/core/forms/folder_tree_pane.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/forms/toolbar_frame.h"
#include "app/core/toolbars/frame_bars.h"
#include "engine/components/molvex_query.h"
#include "platform/data/app_exception.h"
#include "platform/ui/bars/bar_manager.h"
#include "platform/ui/kit/image_tab_bar.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/tree/data_tree.h"

namespace lumora::core {

namespace {

// Strips every ampersand, e.g. "E&xit" becomes "Exit", so the tab texts do not show mnemonic
// markers.
std::string WithoutAmpersands(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

// Runs a handler; an error goes to the application's handler (a message).
template <class F>
void Guarded(F&& f) {
  // catch (...) takes every exception type, including ones not derived from std::exception, and
  // hands the current exception to HandleApplicationException.
  try {
    f();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

}  // namespace

// services_, dm_ and factory_ are references, so the services, data module and factory must
// outlive the window.
TForm_center::TForm_center(const ui::Services& services, TDataModule1& dataModule, ModuleWindowFactory& factory,
                           TMainFrameHooks hooks)
    : services_(services), dm_(dataModule), factory_(factory) {
  setObjectName("form_center");
  resize(800, 560);
  TMainFrameServices s;
  s.DataModule = &dm_;
  s.View = this;
  s.Factory = &factory_;
  s.OpenFormNames = services_.Forms;
  s.Dialogs = services_.Dialogs;
  s.Paths = services_.Paths;
  s.Busy = services_.Busy;
  s.Help = services_.Help;
  s.Shell = services_.Shell;
  // The default applies only when the caller gave no layout saver. It checks toolbars_ because the
  // hook is built before BuildMenus creates the toolbars.
  if (!hooks.SaveToolbarLayout)
    hooks.SaveToolbarLayout = [this] {
      if (toolbars_) toolbars_->SaveLayout();
    };
  controller_ = std::make_unique<MainFrameController>(s, std::move(hooks));
  // The folder source is bound before the panels are built, because BuildPanels hands it to the
  // inspector and BuildFolderPane hands it to the tree.
  folderSource_.SetDataSet(dm_.Query_folder);
  // Order matters here. BuildFolderPane inserts into the splitter that BuildPanels creates, and
  // BuildMenus reads the folder pane's commands.
  BuildPanels();
  BuildFolderPane();
  BuildMenus();
  BuildStatusBar();
  // The factory gets its panel lookup only after panels_ has been filled.
  factory_.SetPanels([this](FramePanel panel) { return PanelWidget(panel); });
  factory_.SetPlaceholderHooks([this](const std::string& word) { controller_->showModListStatus(word); },
                               [this] { controller_->BackupOnExit(); });
}

TForm_center::~TForm_center() {
  // The views go before the data sources and rows they show.
  dxDBInspector_fldRec.reset();
  folderPane_.reset();
  // barManager_ is deleted here, before the actions_ and bars_ members it was built from are
  // destroyed.
  delete barManager_;
}

void TForm_center::BuildPanels() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  // The module tabs and the "Look for:" box.
  auto* top = new QHBoxLayout;
  // The tab bar gets one tab per module row, in row order, so a tab index is a kModuleRows index.
  TabBar_modules = new ui::ImageTabBar(central);
  TabBar_modules->setObjectName("TabBar_modules");
  TabBar_modules->setExpanding(false);
  for (const ModuleRow& row : kModuleRows)
    TabBar_modules->AddTab(ui::ToQ(row.MenuName), ui::ToQ(WithoutAmpersands(row.Caption)), -1);
  // No tab is selected until the controller picks one through SetModuleTab.
  TabBar_modules->setCurrentIndex(-1);
  connect(TabBar_modules, &QTabBar::tabBarClicked, this, [this](int index) {
    // tabBarClicked reports -1 for a click outside any tab. That value, and any index past the Go
    // items, is ignored.
    if (index < 0 || index >= kGoItemCount) return;
    Guarded([&] { controller_->menu_goClick(kModuleRows[static_cast<std::size_t>(index)].Item); });
  });
  top->addWidget(TabBar_modules, 1);
  auto* lookLabel = new QLabel("Look for:", central);
  top->addWidget(lookLabel);
  ComboBox_lookFor = new QComboBox(central);
  ComboBox_lookFor->setObjectName("ComboBox_lookFor");
  ComboBox_lookFor->setEditable(true);
  ComboBox_lookFor->setMinimumWidth(160);
  // textActivated fires when an item is chosen or Enter is pressed in the editable box, not on
  // each keystroke.
  connect(ComboBox_lookFor, &QComboBox::textActivated, this,
          [this](const QString& text) { Guarded([&] { controller_->LookForChange(ui::FromQ(text)); }); });
  top->addWidget(ComboBox_lookFor);
  column->addLayout(top);

  Splitter_outlookBar = new QSplitter(Qt::Horizontal, central);
  Splitter_outlookBar->setObjectName("Splitter_outlookBar");
  Stack_panels = new QStackedWidget;
  Stack_panels->setObjectName("Stack_panels");
  // Page 0 is an empty placeholder, so the stack shows nothing module-specific until ShowOnlyPanel
  // picks a page.
  Stack_panels->addWidget(new QWidget);  // no module shown yet
  for (int i = 0; i < kFramePanelCount; ++i) {
    const auto panel = static_cast<FramePanel>(i);
    auto* page = new QWidget;
    page->setObjectName(FramePanelName(panel));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    Stack_panels->addWidget(page);
    // panels_ maps each FramePanel to its page and feeds PanelWidget, ShowOnlyPanel and
    // PanelVisible.
    panels_[panel] = page;
  }
  // The folder list page: the inspector over the current folder.
  dxDBInspector_fldRec = std::make_unique<FolderInspector>(folderSource_, panels_[FramePanel::Panel_folder_record]);
  panels_[FramePanel::Panel_folder_record]->layout()->addWidget(dxDBInspector_fldRec->Widget());
  Splitter_outlookBar->addWidget(Stack_panels);
  column->addWidget(Splitter_outlookBar, 1);
  setCentralWidget(central);
}

void TForm_center::BuildFolderPane() {
  folderPane_ = std::make_unique<FolderTreePane>(services_, dm_, *controller_, *this, folderSource_,
                                                 [this](FramePanel panel) { return PanelWidget(panel); });
  Panel_folder = folderPane_->Panel_folder;
  dxDBTreeList_folder = folderPane_->dxDBTreeList_folder;
  Panel_fldTabs = folderPane_->Panel_fldTabs;
  TabControl_folder = folderPane_->TabControl_folder;
  SpeedButton_fldOpen = folderPane_->SpeedButton_fldOpen;
  folderPane_->SetStatusTextReader(
      [this] { return Label_statusBar ? ui::FromQ(Label_statusBar->text()) : std::string(); });
  // Both widgets are inserted at index 0, tabs first and then the folder panel, which gives the
  // order folder panel, folder tabs, stack. The stretch factors keep the first fixed and let the
  // stack at index 2 take extra width, starting from 200, 24 and 600 pixels.
  Splitter_outlookBar->insertWidget(0, Panel_fldTabs);
  Splitter_outlookBar->insertWidget(0, Panel_folder);
  Splitter_outlookBar->setStretchFactor(0, 0);
  Splitter_outlookBar->setStretchFactor(2, 1);
  Splitter_outlookBar->setSizes({200, 24, 600});
}

void TForm_center::BuildMenus() {
  AddFrameCategories(bars_);
  // Registers an action under the given name whose execution runs the function through Guarded.
  auto action = [this](const std::string& name, const std::string& caption, std::function<void()> run) {
    ui::Action& a = actions_.Add(name).SetCaption(caption);
    a.OnExecute = [run = std::move(run)](ui::Action&) { Guarded(run); };
    return &a;
  };
  // Adds a bar item bound to the action of the same name; kind defaults to a plain button.
  auto item = [this](const std::string& name, int category, ui::BarItemKind kind = ui::BarItemKind::Button) {
    ui::BarItem i;
    i.name = name;
    i.category = category;
    i.kind = kind;
    i.action = name;
    bars_.AddItem(i);
  };
  // A submenu has no action and refers to its children by item name, so each child must also be
  // added as an item.
  auto sub = [this](const std::string& name, int category, const std::string& caption, std::vector<std::string> children) {
    ui::BarItem i;
    i.name = name;
    i.category = category;
    i.kind = ui::BarItemKind::SubMenu;
    i.caption = caption;
    i.children = std::move(children);
    bars_.AddItem(i);
  };
  MainFrameController& c = *controller_;
  // The lambdas below capture c and hooks by reference. Both live in the controller, which this
  // window owns for its whole life.
  const TMainFrameHooks& hooks = c.Hooks();
  // File.
  action("menu_file_new", kMenuNewDatabase, [&c] { c.menu_file_newClick(); });
  action("menu_file_open", kMenuOpenDatabase, [&c] { c.menu_file_openClick(); });
  // Hook-backed actions check their hook before calling it, and ApplyHookStates and
  // ApplyFileMenuState disable them when it is empty.
  action("menu_file_backup", kMenuBackupDatabase, [&hooks] { if (hooks.ShowBackupDialog) hooks.ShowBackupDialog(); });
  action("menu_file_updateLookup", kMenuUpdateLookupIndex, [&c] { c.menu_file_updateLookupClick(); });
  action("menu_file_updateSearch", kMenuUpdateSearchIndex, [&c] { c.menu_file_updateSearchClick(); });
  action("menu_file_rebuild", kMenuRebuildDatabase, [&c] { c.menu_file_rebuildClick(); });
  action("menu_file_pack", kMenuPackTables, [&c] { c.menu_file_packClick(); });
  action("menu_file_configRemote", kMenuConfigureRemoteDatabase,
         [&hooks] { if (hooks.ShowConfigureRemote) hooks.ShowConfigureRemote(); });
  action("menu_file_exit", "E&xit", [&c] { c.menu_file_exitClick(); });
  for (const char* n : {"menu_file_new", "menu_file_open", "menu_file_backup", "menu_file_updateLookup",
                        "menu_file_updateSearch", "menu_file_rebuild", "menu_file_pack", "menu_file_configRemote",
                        "menu_file_exit"})
    item(n, 0);
  sub("menu_file_database", 0, kMenuDatabase,
      {"menu_file_backup", "menu_file_updateLookup", "menu_file_updateSearch", "menu_file_rebuild", "menu_file_pack",
       "menu_file_configRemote"});
  // Edit: to the focused control.
  action("menu_edit_undo", "&Undo", [] { ui::SendEditCommand(ui::EditCommand::Undo); });
  action("menu_edit_cut", "Cu&t", [] { ui::SendEditCommand(ui::EditCommand::Cut); });
  action("menu_edit_copy", "&Copy", [] { ui::SendEditCommand(ui::EditCommand::Copy); });
  action("menu_edit_paste", "&Paste", [] { ui::SendEditCommand(ui::EditCommand::Paste); });
  for (const char* n : {"menu_edit_undo", "menu_edit_cut", "menu_edit_copy", "menu_edit_paste"}) item(n, 1);
  // View.
  action("menu_view_statusbar", "&Status Bar", [&c] { c.menu_view_statusbarClick(); });
  action("menu_view_show_outbar", "&Folder Pane", [&c] { c.ToggleFolderPane(); });
  action("menu_view_toolbar_customize", "&Customize...",
         [this] { barManager_->ShowCustomize(*services_.Dialogs); });
  item("menu_view_statusbar", 2, ui::BarItemKind::Check);
  item("menu_view_show_outbar", 2, ui::BarItemKind::Check);
  item("menu_view_toolbar_customize", 2);
  sub("menu_view_toolbar", 2, "&Toolbars", {"menu_view_toolbar_customize"});
  // Go.
  std::vector<std::string> go;
  // Each module row gets one action and one item. goItem is copied into each lambda, so each entry
  // keeps its own row.
  for (const ModuleRow& row : kModuleRows) {
    const GoItem goItem = row.Item;
    action(row.MenuName, row.Caption, [&c, goItem] { c.menu_goClick(goItem); });
    item(row.MenuName, 3);
    go.push_back(row.MenuName);
  }
  // Project: the folder commands; "New Collection..." as a sibling is a
  // button the user can place on a bar.
  FolderCommands& folders = folderPane_->Commands();
  action("menu_fld_new", "New Folder", [&folders] { folders.Action_Fld_newChildExecute(); });
  action("menu_fld_newCollection", "New Collection", [&folders] { folders.Action_collection_newChildExecute(); });
  action("menu_fld_delete", "Delete", [&folders] { folders.Action_Fld_deleteExecute(); });
  action("menu_fld_rename", "Rename", [&folders] { folders.Action_Fld_renameExecute(); });
  action("menu_fld_left", "Move Left", [&folders] { folders.Action_fldLeftExecute(); });
  action("menu_fld_filters", "Project Filters", [this] { folderPane_->Action_fld_editFilterExecute(); });
  action("menu_fld_prop", "Properties", [&folders] { folders.Action_Fld_propExecute(); });
  // Action_collection_new gets an item but stays out of the Project submenu's list.
  action("Action_collection_new", "New Collection...", [&folders] { folders.Action_collection_newExecute(); });
  const std::vector<std::string> project = {"menu_fld_new",    "menu_fld_newCollection", "menu_fld_delete",
                                            "menu_fld_rename", "menu_fld_left",          "menu_fld_filters",
                                            "menu_fld_prop"};
  for (const std::string& n : project) item(n, 6);
  item("Action_collection_new", 6);
  // Tools.
  action("menu_tools_options", "&Options...", [&hooks] { if (hooks.ShowOptions) hooks.ShowOptions(); });
  action("menu_tools_customize", "&Customize...", [this] { barManager_->ShowCustomize(*services_.Dialogs); });
  item("menu_tools_options", 4);
  item("menu_tools_customize", 4);
  // Help.
  action("menu_help_content", "&Content and Index", [&c] { c.menu_help_contentClick(); });
  action("menu_help_demo", "Lumora Forum", [&c] { c.OpenMakerPage("forum"); });
  action("menu_helpWeb_home", "Home", [&c] { c.OpenMakerPage("home"); });
  action("menu_helpWeb_support", "Support", [&c] { c.OpenMakerPage("support"); });
  action("menu_helpWeb_sales", "Purchase", [&c] { c.OpenMakerPage("purchase"); });
  action("menu_help_about", "About &Lumora", [&hooks] { if (hooks.ShowAbout) hooks.ShowAbout(); });
  for (const char* n : {"menu_help_content", "menu_help_demo", "menu_helpWeb_home", "menu_helpWeb_support",
                        "menu_helpWeb_sales", "menu_help_about"})
    item(n, 5);
  sub("menu_help_web", 5, "Lumora on the &Web", {"menu_helpWeb_home", "menu_helpWeb_support", "menu_helpWeb_sales"});
  // The menu bar's menus.
  sub("menu_file", 6, "&File", {"menu_file_new", "menu_file_open", "menu_file_database", "menu_file_exit"});
  sub("menu_edit", 6, "&Edit", {"menu_edit_undo", "menu_edit_cut", "menu_edit_copy", "menu_edit_paste"});
  sub("menu_view", 6, "&View", {"menu_view_statusbar", "menu_view_show_outbar", "menu_view_toolbar"});
  sub("menu_go", 6, "&Go", go);
  sub("menu_project", 6, "&Project", project);
  sub("menu_tools", 6, "&Tools", {"menu_tools_options", "menu_tools_customize"});
  sub("menu_help", 6, "&Help", {"menu_help_content", "menu_help_demo", "menu_help_web", "menu_help_about"});
  // The main menu bar lists the top submenus by item name.
  ui::Bar menu;
  menu.name = menu.caption = "Main Menu";
  menu.items = {"menu_file", "menu_edit", "menu_view", "menu_go", "menu_project", "menu_tools", "menu_help"};
  bars_.AddBar(menu);
  // The toolbars are built only after every action and item exists. The factory's bar items are
  // then added, and the model is marked designed before the bar manager is created and the
  // toolbars are attached to it.
  toolbars_ = std::make_unique<FrameToolbars>(services_, bars_, actions_, *controller_, *this, this);
  toolbars_->AddToModel(factory_.BarItems());
  bars_.MarkDesigned();
  barManager_ = new ui::BarManager(bars_, actions_, this);
  toolbars_->Attach(*barManager_);
  // Enabled states come last, because ApplyHookStates dereferences Find results without checking,
  // so every named action must already exist.
  ApplyHookStates();
  ApplyFileMenuState(controller_->FileMenu());
}

void TForm_center::ApplyHookStates() {
  const TMainFrameHooks& hooks = controller_->Hooks();
  actions_.Find("menu_tools_options")->SetEnabled(static_cast<bool>(hooks.ShowOptions));
  actions_.Find("menu_help_about")->SetEnabled(static_cast<bool>(hooks.ShowAbout));
  // A web page action is enabled only when the controller returns a non-empty address for its page
  // key.
  for (const auto& [name, page] : {std::pair<const char*, const char*>{"menu_help_demo", "forum"},
                                   {"menu_helpWeb_home", "home"},
                                   {"menu_helpWeb_support", "support"},
                                   {"menu_helpWeb_sales", "purchase"}})
    actions_.Find(name)->SetEnabled(!controller_->MakerPage(page).empty());
}

void TForm_center::BuildStatusBar() {
  Panel_statusBar_out = statusBar();
  Panel_statusBar_out->setObjectName("Panel_statusBar_out");
  Label_statusBar = new QLabel(Panel_statusBar_out);
  Label_statusBar->setObjectName("Label_statusBar");
  Label_statusBar->setTextFormat(Qt::PlainText);
  // A stretch of 1 lets the label take the status bar's free width.
  statusBar()->addWidget(Label_statusBar, 1);
}

void TForm_center::FormCreate() { controller_->FormCreate(); }

bool TForm_center::Execute(const std::string& actionName) { return actions_.Execute(actionName); }

QWidget* TForm_center::PanelWidget(FramePanel panel) const {
  const auto it = panels_.find(panel);
  // Returns nullptr for a panel with no page in panels_.
  return it == panels_.end() ? nullptr : it->second;
}

void TForm_center::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show calls FormShow and OnShown; later shows get only the base handling.
  if (shown_) return;
  shown_ = true;
  Guarded([&] { controller_->FormShow(args_); });
  if (OnShown) OnShown();
}

void TForm_center::closeEvent(QCloseEvent* event) {
  // FormClose runs once even if close is requested again. The event is always accepted, so the
  // close is never refused here.
  if (!closed_) {
    closed_ = true;
    Guarded([&] { controller_->FormClose(); });
  }
  event->accept();
}

// --- IMainFrameView ----------------------------------------------------------------------------

int TForm_center::PixelsPerInch() const { return logicalDpiY(); }
void TForm_center::SetSize(int width, int height) { resize(width, height); }
void TForm_center::SetPosition(int left, int top) { move(left, top); }

TFrameBounds TForm_center::Bounds() const {
  // Left and top are the outer frame's place, as move() takes them.
  if (isMaximized()) {
    // When the window is maximized, the normal geometry is reported, so stored bounds keep the
    // unmaximized size and place.
    const QRect r = normalGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
  }
  // pos() is the outer frame's position, matching move(), while width and height are the inner
  // size.
  return {pos().x(), pos().y(), width(), height()};
}

bool TForm_center::Maximized() const { return windowState() & Qt::WindowMaximized; }
void TForm_center::ShowMaximized() { setWindowState(windowState() | Qt::WindowMaximized); }
void TForm_center::ShowNormal() { setWindowState(windowState() & ~Qt::WindowMaximized); }

void TForm_center::SetFrameFont(const std::string& name, std::optional<int> size) {
  QFont f = font();
  if (!name.empty()) f.setFamily(ui::ToQ(name));
  // An empty name, or a missing, zero or negative size, leaves that part of the font unchanged.
  if (size && *size > 0) f.setPointSize(*size);
  setFont(f);
}

std::string TForm_center::FrameFontName() const { return ui::FromQ(font().family()); }
int TForm_center::FrameFontSize() const { return font().pointSize(); }
void TForm_center::SetCaption(const std::string& caption) { setWindowTitle(ui::ToQ(caption)); }

void TForm_center::SetApplicationTitle(const std::string& title) {
  applicationTitle_ = title;
  QApplication::setApplicationDisplayName(ui::ToQ(title));
}

void TForm_center::CloseFrame() { close(); }

void TForm_center::SetStatusBarVisible(bool visible) {
  Panel_statusBar_out->setVisible(visible);
  // The View menu's check mark is kept in step with the status bar's visibility.
  if (ui::Action* a = actions_.Find("menu_view_statusbar")) a->SetChecked(visible);
}

bool TForm_center::StatusBarVisible() const { return !Panel_statusBar_out->isHidden(); }
void TForm_center::SetStatusText(const std::string& text) { Label_statusBar->setText(ui::ToQ(text)); }

// at() throws std::out_of_range for a panel that BuildPanels did not add.
void TForm_center::ShowOnlyPanel(FramePanel panel) { Stack_panels->setCurrentWidget(panels_.at(panel)); }
bool TForm_center::PanelVisible(FramePanel panel) const { return Stack_panels->currentWidget() == panels_.at(panel); }

void TForm_center::SetModuleTab(GoItem item) {
  // Signals are blocked so that setting the tab from the controller notifies no listeners. The
  // GoItem's integer value is used directly as the tab index.
  const QSignalBlocker block(TabBar_modules);
  TabBar_modules->setCurrentIndex(static_cast<int>(item));
}

void TForm_center::ShowFolderInspector() {
  dxDBInspector_fldRec->Widget()->show();
}

void TForm_center::UpdateToolBar(int moduleNumber) {
  if (toolbars_) toolbars_->UpdateToolBar(moduleNumber);
}

void TForm_center::SetFolderPaneVisible(bool visible) {
  Panel_folder->setVisible(visible);
  if (ui::Action* a = actions_.Find("menu_view_show_outbar")) a->SetChecked(visible);
}

bool TForm_center::FolderPaneVisible() const { return !Panel_folder->isHidden(); }

void TForm_center::SetFolderTabsVisible(bool visible) {
  Panel_fldTabs->setVisible(visible);
  // Showing the tabs also checks the open button; hiding them leaves the button as it is.
  if (visible) SpeedButton_fldOpen->setChecked(true);
}

bool TForm_center::FolderTabsVisible() const { return !Panel_fldTabs->isHidden(); }
void TForm_center::SetFolderFilterText(const std::string& text) { folderPane_->SetFilterText(text); }
void TForm_center::SetFolderDragAutomatic(bool) {}

void TForm_center::ApplyFileMenuState(const FileMenuState& state) {
  const TMainFrameHooks& hooks = controller_->Hooks();
  // Names missing from the action list are skipped. Backup and remote configuration also need
  // their hook, so they stay disabled when the hook is empty.
  const auto set = [this](const char* name, bool enabled) {
    if (ui::Action* a = actions_.Find(name)) a->SetEnabled(enabled);
  };
  set("menu_file_new", state.NewEnabled());
  set("menu_file_open", state.OpenEnabled());
  set("menu_file_backup", state.BackupEnabled() && hooks.ShowBackupDialog);
  set("menu_file_rebuild", state.RebuildEnabled());
  set("menu_file_pack", state.PackEnabled());
  set("menu_file_updateLookup", state.UpdateLookupEnabled());
  set("menu_file_updateSearch", state.UpdateSearchEnabled());
  set("menu_file_configRemote", state.ConfigureEnabled() && hooks.ShowConfigureRemote);
}

void TForm_center::SetLookForItems(const std::vector<std::string>& items) {
  ComboBox_lookFor->clear();
  for (const std::string& i : items) ComboBox_lookFor->addItem(ui::ToQ(i));
  // Index -1 leaves no item chosen after the refill.
  ComboBox_lookFor->setCurrentIndex(-1);
}

void TForm_center::moveWpCursorHome(const std::string&) {}

}  // namespace lumora::core
