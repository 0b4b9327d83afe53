/*
 * Builds and runs the folder pane's widgets: a titled panel with a filter box, three tool buttons,
 * two pop-up menus and a data-bound folder tree, plus a separate tab-strip panel that starts
 * hidden. The constructors only create the widgets over the folder data source. Attach then
 * creates the logic objects in the order they depend on each other and hooks the tree's drop and
 * the frame's record drag to them. Until Attach runs, the menu items, the close button, tab clicks
 * and tree keys find their targets null and do nothing. The pane filters the events of the tree
 * view and the header row, and it answers FolderTree and the commands through its IFolderWindows
 * and IFolderCommandWindows methods.
 */
#include "app/core/forms/folder_tree_pane.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QDrag>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <map>

#include "app/core/datamodule/data_module.h"
#include "app/core/forms/folder_pane_menus.h"
#include "app/core/forms/form_fld_filter.h"
#include "app/core/forms/form_fld_prop.h"
#include "app/core/links/recycle_store.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/data/app_exception.h"
#include "platform/sys/clock.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/kit/image_tab_bar.h"
#include "platform/ui/kit/key_state_filter.h"
#include "platform/ui/model/services.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/tree/data_tree.h"
#include "platform/ui/tree/drag_mime.h"
#include "platform/ui/tree/db_tree_item_model.h"
#include "platform/ui/tree/tree_list_view.h"

namespace lumora::core {

namespace {

// Runs a UI handler and passes any exception to HandleApplicationException, so no exception leaves
// a Qt slot or callback.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

// Draws a 16x16 rounded square in colour, with a darker border, and an optional bold white letter
// centred on it.
QIcon Tile(QColor colour, const QString& letter = {}) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(colour.darker(150));
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  if (!letter.isEmpty()) {
    p.setPen(Qt::white);
    QFont font("DejaVu Sans", 7);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
  }
  return QIcon(pixmap);
}

// Folder Kind, Web Post Hide and Mark images by name.
QIcon NamedIcon(const QString& name) {
  static const std::map<QString, QColor> colours = {
      {"Red", Qt::red},           {"Green", QColor(0, 170, 0)},     {"Blue", Qt::blue},
      {"White", Qt::white},       {"Magenta", Qt::magenta},         {"Yellow", QColor(230, 200, 0)},
      {"Cyan", Qt::cyan},         {"Silver", Qt::lightGray}};
  // The three named images get lettered tiles; the colour names map to plain tiles, and an unknown
  // name gets an empty icon.
  if (name == "SmartCollection") return Tile(QColor(200, 90, 40), "S");
  if (name == "Collection") return Tile(QColor(60, 130, 170), "C");
  if (name == "Hidden") return Tile(QColor(110, 110, 110), "H");
  const auto it = colours.find(name);
  return it == colours.end() ? QIcon() : Tile(it->second);
}

}  // namespace

// Type IDs with no case, such as 8, 10 or anything above 12, get an empty icon.
QIcon FolderTypeIcon(int fldTypeID) {
  switch (fldTypeID) {
    case 0: return Tile(QColor(40, 110, 200), "R");
    case 1: return Tile(QColor(230, 160, 20), "N");
    case 2: return Tile(QColor(60, 160, 80), "T");
    case 3: return Tile(QColor(0, 150, 150), "H");
    case 4: return Tile(QColor(70, 70, 200), "W");
    case 5: return Tile(QColor(170, 140, 90), "F");
    case 6: return Tile(QColor(140, 90, 60), "L");
    case 7: return Tile(QColor(150, 80, 180), "C");
    case 9: return Tile(QColor(90, 120, 140), "K");
    case 11: return Tile(QColor(120, 120, 120), "D");
    case 12: return Tile(QColor(190, 60, 90), "M");
    default: return QIcon();
  }
}

FolderTreePane::FolderTreePane(TDataSource& folderSource, const ui::Services& services)
    : services_(services), folderSource_(folderSource) {
  BuildPane();
  BuildTabs();
}

// Delegates widget building to the two-argument constructor and then attaches the logic at once.
FolderTreePane::FolderTreePane(const ui::Services& services, TDataModule1& dataModule, MainFrameController& frame,
                               IMainFrameView& view, TDataSource& folderSource,
                               std::function<QWidget*(FramePanel)> panels)
    : FolderTreePane(folderSource, services) {
  Attach(dataModule, frame, view, std::move(panels));
}

// Order matters here. keys_ must exist before FolderTree takes it; ordering_ needs logic_; drops_
// needs ordering_ and the opener; rules_ needs lookups_; and recycle_ needs both. commandServices_
// is filled before commands_ and filters_ are built from it.
void FolderTreePane::Attach(TDataModule1& dataModule, MainFrameController& frame, IMainFrameView& view,
                            std::function<QWidget*(FramePanel)> panels) {
  frame_ = &frame;
  panels_ = std::move(panels);
  keys_ = std::make_unique<ui::KeyStateFilter>();
  TFolderServices s;
  s.DataModule = &dataModule;
  s.Frame = &frame;
  s.View = &view;
  s.Tree = &dxDBTreeList_folder->Tree();
  s.Windows = this;
  s.Dialogs = services_.Dialogs;
  // Without a clock in the services, the system default clock is used.
  logic_ = std::make_unique<FolderTree>(s, *keys_, services_.Clock ? *services_.Clock : sys::DefaultClock());
  logic_->SetColumns(&dxDBTreeList_folder->Columns());
  logic_->Opener().OnListOpened = [&frame](const std::string& word) { frame.showModListStatus(word); };
  // The frame keeps a raw pointer to logic_; the destructor clears it again.
  frame.SetFolderPane(logic_.get());

  ordering_ = std::make_unique<FolderTreeOrdering>(frame.Ordering(), *logic_, s);
  TFolderDropServices d;
  d.DataModule = &dataModule;
  d.Frame = &frame;
  d.View = &view;
  d.Dialogs = services_.Dialogs;
  d.OpenFormNames = services_.Forms;
  d.Opener = &logic_->Opener();
  d.Ordering = ordering_.get();
  d.TaskEditors = &taskEditors_;
  drops_ = std::make_unique<FolderDropHandler>(d);
  dxDBTreeList_folder->Tree().OnDrop = [this](const ui::DragPayload& payload, int target, ui::DropZone zone,
                                              const ui::DropModifiers& mods) {
    bool taken = false;
    // If Drop throws, taken stays false, so the drop is reported as not taken.
    Guarded([&] { taken = drops_->Drop(payload, target, zone, mods); });
    return taken;
  };
  // A module list's drag of records, started through beginRecordDrag.
  frame.StartRecordDrag = [this](const ui::DragPayload& payload) {
    // The drag is parented to the tree. exec blocks until the drop ends and offers copy or move,
    // with move as the default.
    auto* drag = new QDrag(dxDBTreeList_folder);
    drag->setMimeData(ui::MakeDragMime(payload));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  };
  // The commands' own rules and recycle store over the data module's
  // datasets (the handlers of those datasets are the data module's).
  lookups_ = std::make_unique<LookupTables>(dataModule);
  // lookups_ must already exist, because rules_ and recycle_ take it by reference.
  rules_ = std::make_unique<RecordRules>(dataModule, *lookups_);
  recycle_ = std::make_unique<RecycleStore>(dataModule, *rules_, *lookups_);
  commandServices_.DataModule = &dataModule;
  commandServices_.Pane = logic_.get();
  commandServices_.Tree = &dxDBTreeList_folder->Tree();
  commandServices_.Dialogs = services_.Dialogs;
  commandServices_.Rules = rules_.get();
  commandServices_.Recycle = recycle_.get();
  commandServices_.Windows = this;
  commandServices_.View = &view;
  commands_ = std::make_unique<FolderCommands>(commandServices_);
  filters_ = std::make_unique<FolderFilters>(commandServices_);
}

// Teardown order: dialogs first, then the frame hooks that capture this, then the tree's callbacks
// and event filters, then the tree itself. All of this runs while the member logic objects still
// exist.
FolderTreePane::~FolderTreePane() {
  // Open properties dialogs close as their Cancel would, while the folder
  // query they edit is still there, and go before the data source.
  for (const QPointer<QWidget>& d : dialogs_)
    if (d) {
      // A properties form is closed through its own Close before deletion, so it leaves as its
      // Cancel would. A QPointer that is already null is skipped.
      if (auto* form = dynamic_cast<TForm_fld_prop*>(d.data())) form->Close();
      delete d.data();
    }
  if (frame_) {
    frame_->SetFolderPane(nullptr);
    frame_->StartRecordDrag = nullptr;
  }
  if (logic_) logic_->SetColumns(nullptr);
  dxDBTreeList_folder->Tree().OnDrop = nullptr;
  // No more events of widgets on their way out; the tree goes before the
  // data source it shows.
  dxDBTreeList_folder->View()->removeEventFilter(this);
  // The filters come off before the tree is deleted, so eventFilter never sees events from a view
  // on its way out.
  head_->removeEventFilter(this);
  delete dxDBTreeList_folder;
  dxDBTreeList_folder = nullptr;
  delete FieldChooser;
  // Panels nobody took (the pictures show one of them).
  if (!Panel_fldTabs->parent()) delete Panel_fldTabs;
  if (!Panel_folder->parent()) delete Panel_folder;
}

void FolderTreePane::BuildPane() {
  Panel_folder = new QWidget;
  Panel_folder->setObjectName("Panel_folder");
  auto* layout = new QVBoxLayout(Panel_folder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* title = new QLabel("Folder List", Panel_folder);
  title->setObjectName("Label_folderList");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);

  head_ = new QWidget(Panel_folder);
  head_->setObjectName("Panel_fldTop");
  auto* row = new QHBoxLayout(head_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  dxLookupEdit_fldFilter = new QComboBox(head_);
  dxLookupEdit_fldFilter->setObjectName("dxLookupEdit_fldFilter");
  dxLookupEdit_fldFilter->addItem("All Projects");
  dxLookupEdit_fldFilter->setMaxVisibleItems(20);
  // Index 0 (All Projects) or -1 gives an empty name. Selecting before Attach does nothing.
  connect(dxLookupEdit_fldFilter, &QComboBox::activated, this, [this](int index) {
    if (!filters_) return;
    const std::string name = index <= 0 ? std::string() : ui::FromQ(dxLookupEdit_fldFilter->itemText(index));
    Guarded([&] { filters_->dxLookupEdit_fldFilterSelectionChange(name); });
  });
  row->addWidget(dxLookupEdit_fldFilter);
  row->addStretch(1);
  buttons_ = new QWidget(head_);
  auto* group = new QHBoxLayout(buttons_);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(1);
  const auto button = [this, group](const char* name, const char* text, const char* tip) {
    auto* b = new QToolButton(buttons_);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    group->addWidget(b);
    return b;
  };
  SpeedButton_fldAdd = button("SpeedButton_fldAdd", "+", "New Project");
  SpeedButton_fldActions = button("SpeedButton_fldActions", "...", "Actions");
  SpeedButton_fldClose = button("SpeedButton_fldClose", "x", "Toggle folder pane");
  row->addWidget(buttons_);
  head_->installEventFilter(this);
  layout->addWidget(head_);

  PopupMenu_fldAdd = new QMenu(Panel_folder);
  PopupMenu_fldAdd->setObjectName("PopupMenu_fldAdd");
  PopupMenu_fld = new QMenu(Panel_folder);
  PopupMenu_fld->setObjectName("PopupMenu_fld");
  // Items are added here in any order; ArrangeFolderMenu below moves them to their table places
  // and fills in disabled placeholders for names not built.
  QAction* removeSort = PopupMenu_fld->addAction("Remove Sorting");
  removeSort->setObjectName("Action_Fld_removeSort");
  connect(removeSort, &QAction::triggered, this, [this] { Guarded([&] { if (logic_) logic_->Action_Fld_removeSortExecute(); }); });
  Action_fldUp = PopupMenu_fld->addAction("Move Up");
  Action_fldUp->setObjectName("Action_fldUp");
  Action_fldUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  // The shortcut is limited to the action's widget. On the tree, Ctrl+Up and Ctrl+Down are handled
  // by TreeKey instead.
  Action_fldUp->setShortcutContext(Qt::WidgetShortcut);
  connect(Action_fldUp, &QAction::triggered, this, [this] { Guarded([&] { if (ordering_) ordering_->Action_fldUpExecute(); }); });
  Action_fldDown = PopupMenu_fld->addAction("Move Down");
  Action_fldDown->setObjectName("Action_fldDown");
  Action_fldDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  Action_fldDown->setShortcutContext(Qt::WidgetShortcut);
  connect(Action_fldDown, &QAction::triggered, this, [this] { Guarded([&] { if (ordering_) ordering_->Action_fldDownExecute(); }); });
  QAction* chooser = PopupMenu_fld->addAction("Field Chooser...");
  chooser->setObjectName("Action_Fld_chooser");
  connect(chooser, &QAction::triggered, this, [this] { Guarded([&] { if (logic_) logic_->Action_Fld_chooserExecute(); }); });
  // Must run before ArrangeFolderMenu, or the command items would be appended after the table's
  // placeholders.
  BuildCommandItems();
  ArrangeFolderMenu(*PopupMenu_fld);
  // The pop-ups open left of and below the pointer.
  connect(SpeedButton_fldAdd, &QToolButton::clicked, this,
          [this] { PopupMenu_fldAdd->popup(QCursor::pos() + QPoint(-80, 14)); });
  connect(SpeedButton_fldActions, &QToolButton::clicked, this,
          [this] { PopupMenu_fld->popup(QCursor::pos() + QPoint(-100, 14)); });
  connect(SpeedButton_fldClose, &QToolButton::clicked, this, [this] { Guarded([&] { if (frame_) frame_->ToggleFolderPane(); }); });

  BuildTree();
  layout->addWidget(dxDBTreeList_folder, 1);
}

void FolderTreePane::BuildTree() {
  auto* tree = new ui::DataTree(Panel_folder);
  dxDBTreeList_folder = tree;
  tree->setObjectName("dxDBTreeList_folder");
  tree->SetControlName("dxDBTreeList_folder");
  // These are the key, parent and image fields: Folder_ID nodes hang under Parent, and Fld_type_ID
  // indexes the 13 images set below.
  tree->SetFields("Folder_ID", "Parent", "Fld_type_ID");
  // Folders are dragged inside the tree; Ctrl on a row's middle inserts
  // before it (reordering, never a copy).
  tree->dragKind = "Folder";
  tree->Tree().ctrlChildBecomesBefore = true;
  // Image i is the icon of folder type i for 0 to 12; types without a picture hold an empty icon.
  std::vector<QIcon> images(13);
  for (int i = 0; i < 13; ++i) images[static_cast<std::size_t>(i)] = FolderTypeIcon(i);
  tree->SetImages(images);
  tree->SetIconProvider(NamedIcon);
  ui::ColumnSet& columns = tree->Columns();
  const auto add = [&columns](const char* caption, const char* field, bool visible, int width) -> ui::GridColumn& {
    ui::GridColumn c;
    // A leading space belongs only to the caption. " Records Count" gets the name "Records Count",
    // which the field chooser looks up.
    c.name = caption[0] == ' ' ? std::string(caption + 1) : std::string(caption);
    c.fieldName = field;
    c.caption = caption;
    c.visible = visible;
    c.width = width;
    return columns.Add(c);
  };
  add("Project", "Folder", true, 170);
  ui::GridColumn& kind = add("Folder Kind", "Fld_search", true, 40);
  kind.kind = ui::ColumnClass::ImageIndex;
  // Cell values map to named icons through NamedIcon: "T" shows SmartCollection, "L" shows
  // Collection, and other values have no entry.
  kind.imageOf = {{"T", "SmartCollection"}, {"L", "Collection"}};
  kind.readOnly = true;
  ui::GridColumn& count = add(" Records Count", "Rec_count", true, 60);
  count.alignment = ui::CellAlignment::Right;
  count.readOnly = true;
  add("Created by", "Created_by", false, 80).readOnly = true;
  add("Date Modified", "Last_post", false, 110).readOnly = true;
  add("Folder Type", "Fld_type", false, 80).readOnly = true;
  ui::GridColumn& hide = add("Web Post Hide", "Web_post_hide", false, 40);
  hide.kind = ui::ColumnClass::ImageIndex;
  hide.imageOf = {{"T", "Hidden"}};
  add("Modified by", "Modified_by", false, 80).readOnly = true;
  add("Date Created", "Date_created", false, 90).readOnly = true;
  ui::GridColumn& mark = add("Mark", "Fld_mark", false, 40);
  mark.kind = ui::ColumnClass::ImageIndex;
  mark.imageOf = {{"R", "Red"},     {"G", "Green"}, {"B", "Blue"}, {"W", "White"},
                  {"M", "Magenta"}, {"Y", "Yellow"}, {"C", "Cyan"}, {"S", "Silver"}};
  add("Folder ID", "Folder_ID", false, 60).readOnly = true;
  add("Folder SQL", "Fld_sql", false, 200).readOnly = true;
  add("Order", "Fld_order", false, 50).readOnly = true;
  columns.MarkDefaults();
  tree->SetMultiSelect(true);
  tree->SetEditable(true);
  tree->SetDataSource(&folderSource_);
  tree->ApplyColumns();
  {
    // When no registry is given, a default-constructed store is used, the same as in SaveLayout.
    sys::RegistryStore registry = services_.Registry ? sys::RegistryStore(*services_.Registry) : sys::RegistryStore();
    // Any layout stored under the former key is moved first, so LoadLayout finds it under the
    // current key.
    ui::MoveTreeLayout(registry, ui::kFormerFolderTreeLayoutKey, kFolderTreeRegistryKey);
    tree->LoadLayout(registry, kFolderTreeRegistryKey);
  }

  QTreeView* view = tree->View();
  view->installEventFilter(this);
  connect(view, &QTreeView::clicked, this, [this] { Guarded([&] { if (logic_) logic_->FolderClick(); }); });
  connect(tree, &ui::DataTree::NodeChanged, this, [this] { Guarded([&] { if (logic_) logic_->FocusedFolderChanged(); }); });
  // Failed in-place edits are ignored here.
  connect(tree, &ui::DataTree::EditFailed, this, [](const QString&) {});
}

void FolderTreePane::BuildTabs() {
  Panel_fldTabs = new QWidget;
  Panel_fldTabs->setObjectName("Panel_fldTabs");
  auto* layout = new QVBoxLayout(Panel_fldTabs);
  layout->setContentsMargins(0, 0, 0, 0);
  SpeedButton_fldOpen = new QToolButton(Panel_fldTabs);
  SpeedButton_fldOpen->setObjectName("SpeedButton_fldOpen");
  SpeedButton_fldOpen->setText(">");
  SpeedButton_fldOpen->setToolTip("Toggle folder pane");
  SpeedButton_fldOpen->setCheckable(true);
  connect(SpeedButton_fldOpen, &QToolButton::clicked, this, [this] { Guarded([&] { if (frame_) frame_->ToggleFolderPane(); }); });
  layout->addWidget(SpeedButton_fldOpen);
  TabControl_folder = new ui::ImageTabBar(Panel_fldTabs);
  TabControl_folder->setObjectName("TabControl_folder");
  TabControl_folder->setShape(QTabBar::RoundedWest);
  TabControl_folder->setExpanding(false);
  std::vector<QIcon> images(13);
  for (int i = 0; i < 13; ++i) images[static_cast<std::size_t>(i)] = FolderTypeIcon(i);
  TabControl_folder->SetImages(images);
  // Every click opens its folder, the current tab's too.
  connect(TabControl_folder, &QTabBar::tabBarClicked, this, [this](int index) {
    // Clicks during SetFolderTabs are ignored, and so are clicks outside any tab (index -1).
    if (loadingTabs_ || index < 0 || !logic_) return;
    Guarded([&] { logic_->TabControl_folderChange(index); });
  });
  layout->addWidget(TabControl_folder, 1);
  // Hidden at the start; the frame shows it when the folder pane is toggled off.
  Panel_fldTabs->hide();
}

void FolderTreePane::BuildCommandItems() {
  // run is a FolderCommands member function. The slot checks commands_ each time, so items
  // triggered before Attach do nothing.
  const auto add = [this](QMenu* menu, const char* name, const char* caption, void (FolderCommands::*run)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] {
      Guarded([&] {
        if (commands_) ((*commands_).*run)();
      });
    });
    return a;
  };
  add(PopupMenu_fld, "Action_Fld_newChild", "New Folder...", &FolderCommands::Action_Fld_newChildExecute);
  add(PopupMenu_fld, "Action_collection_newChild", "New Collection...",
      &FolderCommands::Action_collection_newChildExecute);
  add(PopupMenu_fld, "Action_Fld_delete", "Delete", &FolderCommands::Action_Fld_deleteExecute);
  add(PopupMenu_fld, "Action_Fld_rename", "Rename", &FolderCommands::Action_Fld_renameExecute);
  add(PopupMenu_fld, "Action_fldLeft", "Move Left", &FolderCommands::Action_fldLeftExecute);
  add(PopupMenu_fld, "Action_Fld_prop", "Properties...", &FolderCommands::Action_Fld_propExecute);
  QAction* filters = PopupMenu_fld->addAction("Project Filters");
  filters->setObjectName("Action_fld_editFilter");
  connect(filters, &QAction::triggered, this, [this] { Guarded([&] { Action_fld_editFilterExecute(); }); });
  QAction* search = PopupMenu_fld->addAction("Search All Modules");
  search->setObjectName("Action_searchAllMod");
  connect(search, &QAction::triggered, this, [this] {
    Guarded([&] {
      // The call runs only if the frame has a SearchAllModules hook; it passes an empty string.
      if (frame_ && frame_->Hooks().SearchAllModules) frame_->Hooks().SearchAllModules("");
    });
  });
  for (const ProjectItem& item : ProjectItems()) {
    QAction* a = PopupMenu_fldAdd->addAction(item.Caption);
    // The object name is "pop_fldAdd_" plus the lowercased type, and the caption alone picks the
    // project in pop_fldAdd_refsClick.
    a->setObjectName(QString("pop_fldAdd_") + QString(item.FldType).toLower());
    const std::string caption = item.Caption;
    connect(a, &QAction::triggered, this, [this, caption] {
      Guarded([&] {
        if (commands_) commands_->pop_fldAdd_refsClick(caption);
      });
    });
  }
}

void FolderTreePane::Action_fld_editFilterExecute() {
  if (!filters_) return;
  // After the dialog closes, the filter names are re-read, so added, renamed or deleted filters
  // show in the box.
  ShowFolderFilters(services_, commandServices_, Panel_folder->window());
  ReloadFilterItems();
}

void FolderTreePane::ReloadFilterItems() {
  if (!commandServices_.DataModule) return;
  molvex::TMolvexQuery& filters = *commandServices_.DataModule->Query_fldFilters;
  // Before Attach, or while fldFilters is closed, the box keeps its items.
  if (!filters.Active()) return;
  const QString current = dxLookupEdit_fldFilter->currentText();
  // Blocks the box's signals while it is cleared and refilled.
  QSignalBlocker block(dxLookupEdit_fldFilter);
  dxLookupEdit_fldFilter->clear();
  dxLookupEdit_fldFilter->addItem("All Projects");
  // The rows are read without moving the dialog's current filter.
  molvex::TMolvexQuery names;
  names.SetSessionName(filters.SessionName());
  names.SetDatabaseName(filters.DatabaseName());
  names.SetSQLText("select Filter_name from fldFilters order by Filter_name");
  names.Open();
  for (names.First(); !names.Eof(); names.Next()) dxLookupEdit_fldFilter->addItem(ui::ToQ(names.Fields()[0]->AsString()));
  names.Close();
  const int i = dxLookupEdit_fldFilter->findText(current);
  // The earlier selection is kept if its name is still there; otherwise the box falls back to
  // index 0, All Projects.
  dxLookupEdit_fldFilter->setCurrentIndex(i >= 0 ? i : 0);
}

void FolderTreePane::SetFilterText(const std::string& text) {
  ReloadFilterItems();
  const QString q = ui::ToQ(text);
  int i = dxLookupEdit_fldFilter->findText(q);
  // A name not in fldFilters is appended as an extra item so the box can still show it. For
  // example, with 3 items, "X" goes to index 3.
  if (i < 0) {
    dxLookupEdit_fldFilter->addItem(q);
    i = dxLookupEdit_fldFilter->count() - 1;
  }
  dxLookupEdit_fldFilter->setCurrentIndex(i);
}

void FolderTreePane::FitFilterBox() {
  // Example: a 300-pixel row with a 70-pixel button group gives 300 - 70 - 8 = 222. A negative
  // result is clamped to 0.
  dxLookupEdit_fldFilter->setFixedWidth(std::max(0, head_->width() - buttons_->sizeHint().width() - 8));
}

void FolderTreePane::SaveLayout() {
  if (!dxDBTreeList_folder) return;
  if (services_.Registry) {
    sys::RegistryStore registry(*services_.Registry);
    dxDBTreeList_folder->SaveLayout(registry, kFolderTreeRegistryKey);
  } else {
    sys::RegistryStore registry;
    dxDBTreeList_folder->SaveLayout(registry, kFolderTreeRegistryKey);
  }
}

bool FolderTreePane::eventFilter(QObject* watched, QEvent* event) {
  // Every resize of the header row refits the filter box.
  if (watched == head_ && event->type() == QEvent::Resize) FitFilterBox();
  // Once attached, every event of the tree view is decided by TreeKey; returning true eats the
  // event.
  if (logic_ && dxDBTreeList_folder && watched == dxDBTreeList_folder->View()) return TreeKey(event);
  return QObject::eventFilter(watched, event);
}

bool FolderTreePane::TreeKey(QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      bool consumed = false;
      // The modifiers must be exactly Ctrl, and no in-place edit may be open. logic_ being set
      // means Attach has run, which also set ordering_.
      if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::ControlModifier &&
          !EditingInPlace()) {
        Guarded([&] {
          if (key->key() == Qt::Key_Up)
            ordering_->Action_fldUpExecute();
          else
            ordering_->Action_fldDownExecute();
        });
        // Eaten even when the move throws, so the view never moves its own cursor as well.
        return true;
      }
      Guarded([&] {
        // FolderTree sees every key press first, as Right, Left or Other, even when no character
        // follows.
        logic_->dxDBTreeList_folderKeyDown(key->key() == Qt::Key_Right  ? FolderTreeKey::Right
                                           : key->key() == Qt::Key_Left ? FolderTreeKey::Left
                                                                        : FolderTreeKey::Other);
        // During an in-place edit, keys belong to the editor and consumed stays false.
        if (EditingInPlace()) return;
        std::string character;
        // Enter becomes "\r" and Backspace becomes "\b"; other keys count only without Ctrl or
        // Alt, and then as their text.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
          character = "\r";
        else if (key->key() == Qt::Key_Backspace)
          character = "\b";
        else if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
          character = ui::FromQ(key->text());
        if (character.empty()) return;
        const bool enter = character == "\r";
        consumed = logic_->dxDBTreeList_folderKeyPress(character);
        // Typed characters are the tree's own search, not the view's.
        if (!enter && static_cast<unsigned char>(character[0]) >= 0x20) consumed = true;
      });
      return consumed;
    }
    case QEvent::KeyRelease:
      // Key release and focus loss are reported but never eaten.
      logic_->dxDBTreeList_folderKeyUp();
      return false;
    case QEvent::FocusOut:
      logic_->dxDBTreeList_folderExit();
      return false;
    default:
      return false;
  }
}

// --- IFolderWindows --------------------------------------------------------------------------

bool FolderTreePane::TreeFocused() const { return dxDBTreeList_folder && dxDBTreeList_folder->View()->hasFocus(); }

bool FolderTreePane::EditingInPlace() const {
  // A view that is not a TreeListView counts as not editing.
  auto* view = dxDBTreeList_folder ? dynamic_cast<ui::TreeListView*>(dxDBTreeList_folder->View()) : nullptr;
  return view && view->Editing();
}

void FolderTreePane::FocusModuleList(GoItem item) {
  // The panel comes from panels_ through the item's module row. Focus goes to its first item view
  // if there is one, otherwise to the panel.
  QWidget* panel = panels_ ? panels_(ModuleRowOf(item).Panel) : nullptr;
  if (!panel) return;
  if (auto* list = panel->findChild<QAbstractItemView*>())
    list->setFocus();
  else
    panel->setFocus();
}

void FolderTreePane::FocusFolderInspector() {
  QWidget* panel = panels_ ? panels_(FramePanel::Panel_folder_record) : nullptr;
  if (!panel) return;
  if (auto* inspector = panel->findChild<QAbstractItemView*>()) inspector->setFocus();
}

std::string FolderTreePane::TaskFolderPickerText() const {
  QWidget* panel = panels_ ? panels_(FramePanel::Panel_task) : nullptr;
  auto* picker = panel ? panel->findChild<QComboBox*>("dxPickEdit_fldCat") : nullptr;
  // Empty if the task panel or its dxPickEdit_fldCat picker is absent.
  return picker ? ui::FromQ(picker->currentText()) : std::string();
}

// --- IFolderCommandWindows -------------------------------------------------------------

void FolderTreePane::EditFolderName() {
  ui::DbTreeModel& tree = dxDBTreeList_folder->Tree();
  const int node = tree.FocusedNode();
  // With no focused node, nothing is edited.
  if (node < 0) return;
  QTreeView* view = dxDBTreeList_folder->View();
  const QModelIndex index = dxDBTreeList_folder->Model()->IndexOfNode(node);
  // Focus and the current index are set first, so the editor opens on the focused node in a
  // focused view.
  view->setFocus();
  view->setCurrentIndex(index);
  view->edit(index);
}

std::string FolderTreePane::StatusText() const { return statusText_ ? statusText_() : std::string(); }

IFolderPropertiesView& FolderTreePane::CreateFolderProperties(std::unique_ptr<FolderProperties> logic) {
  // Parented to the pane's window and tracked through a QPointer, so a dialog already deleted is
  // null by the time the destructor runs.
  auto* dialog = new TForm_fld_prop(services_, folderSource_, std::move(logic), Panel_folder->window());
  dialogs_.push_back(dialog);
  return *dialog;
}

void FolderTreePane::ShowFolderProperties(IFolderPropertiesView& dialog, bool modal) {
  // dialog must come from CreateFolderProperties, since it is cast straight to TForm_fld_prop.
  // Modal shows block in ShowModal; modeless ones are shown and raised.
  auto& form = static_cast<TForm_fld_prop&>(dialog);
  if (modal) {
    form.ShowModal();
  } else {
    form.show();
    form.raise();
  }
}

void FolderTreePane::SetFolderTabs(const std::vector<FolderTab>& tabs) {
  // loadingTabs_ keeps tab clicks out while the tabs are rebuilt.
  loadingTabs_ = true;
  TabControl_folder->Clear();
  for (std::size_t i = 0; i < tabs.size(); ++i)
    // A folder name's "&" is a character, not a mnemonic.
    TabControl_folder->AddTab(QString::number(i), ui::ToQ(tabs[i].Text).replace('&', "&&"), tabs[i].Image);
  // No tab stays current after a rebuild.
  TabControl_folder->setCurrentIndex(-1);
  loadingTabs_ = false;
}

void FolderTreePane::ReattachTree() {
  dxDBTreeList_folder->SetDataSource(nullptr);
  dxDBTreeList_folder->SetDataSource(&folderSource_);
}

void FolderTreePane::ShowFieldChooser() {
  // Built on first use and parented to Panel_folder; the destructor deletes it if it exists.
  if (!FieldChooser) {
    FieldChooser = new QDialog(Panel_folder);
    FieldChooser->setObjectName("FieldChooser");
    FieldChooser->setWindowTitle("Customize");
    auto* layout = new QVBoxLayout(FieldChooser);
    FieldChooserList = new QListWidget(FieldChooser);
    FieldChooserList->setObjectName("FieldChooserList");
    layout->addWidget(FieldChooserList);
    connect(FieldChooserList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
      ui::ColumnSet& columns = dxDBTreeList_folder->Columns();
      const int column = columns.IndexOf(ui::FromQ(item->data(Qt::UserRole).toString()));
      // A name with no column is ignored.
      if (column < 0) return;
      columns.At(column).visible = true;
      dxDBTreeList_folder->ApplyColumns();
      // The layout is saved at once, and the list is rebuilt so the shown column leaves it.
      SaveLayout();
      RebuildChooser();
    });
  }
  // Rebuilt on every show, so the list always matches the columns currently hidden.
  RebuildChooser();
  FieldChooser->show();
}

void FolderTreePane::RebuildChooser() {
  FieldChooserList->clear();
  for (const ui::GridColumn& c : dxDBTreeList_folder->Columns().Columns()) {
    // Only hidden columns are listed. Qt::UserRole holds the column name, which can differ from
    // the caption by a leading space.
    if (c.visible) continue;
    auto* item = new QListWidgetItem(ui::ToQ(c.caption), FieldChooserList);
    item->setData(Qt::UserRole, ui::ToQ(c.name));
  }
}

}  // namespace lumora::core
