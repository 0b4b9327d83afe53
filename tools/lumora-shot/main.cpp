// lumora-shot: a picture of a demo of the window layer, made offscreen.
#include <stdlib.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QStatusBar>
#include <QTextEdit>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/mainframe/command_line.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/sys/program_usage.h"
#include "platform/ui/application_shell.h"
#include "platform/ui/bars/bar_manager.h"
#include "platform/ui/kit/image_combo.h"
#include "platform/ui/kit/page_control.h"
#include "platform/ui/model/bars/action_list.h"
#include "platform/ui/model/bars/bar_model.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/status_bar_busy_ui.h"
#include "tools/lumora-shot/shot_support.h"

// Demos defined in the tool's other files. Those marked as needing --install-dir build on the
// installation tree held in ShotInstallDir.
std::unique_ptr<QWidget> CalendarFilterDemo();  // calendar_filter_demo.cpp
std::unique_ptr<QWidget> InspectorDemo();        // inspector_demo.cpp
std::unique_ptr<QWidget> TreeDemo();            // tree_demo.cpp
std::unique_ptr<QWidget> SplashDemo();          // frame_demo.cpp
std::unique_ptr<QWidget> MainFrameDemo();       // frame_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> FolderListDemo();      // frame_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> ReferencesToolbarsDemo();  // frame_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> NotesToolbarsDemo();       // frame_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> CustomizeDemo();           // frame_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> AboutBoxDemo();         // small_dialogs_demo.cpp
std::unique_ptr<QWidget> PickListDemo();         // small_dialogs_demo.cpp
std::unique_ptr<QWidget> ConfigAliasDemo();      // small_dialogs_demo.cpp
std::unique_ptr<QWidget> DbBackupDemo();         // small_dialogs_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> RecordEditorDemo();     // small_dialogs_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> FolderPaneDemo();      // folder_pane_demo.cpp
std::unique_ptr<QWidget> FolderTabsDemo();      // folder_pane_demo.cpp
std::unique_ptr<QWidget> FolderMenusDemo();     // folder_pane_demo.cpp
std::unique_ptr<QWidget> FolderPropertiesDemo();  // folder_dialogs_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> FolderFiltersDemo();     // folder_dialogs_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> FrameLinksDemo();      // frame_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> FrameDeletedDemo();    // frame_demo.cpp, needs --install-dir
std::unique_ptr<QWidget> RecordChoiceDemo();    // list_windows_demo.cpp, needs --install-dir

namespace {

using Demo = std::function<std::unique_ptr<QWidget>()>;

// A message box as IDialogs shows it, and the input box, side by side.
std::unique_ptr<QWidget> DialogsDemo() {
  auto frame = std::make_unique<QWidget>();
  frame->setObjectName("demo_dialogs");
  auto* layout = new QHBoxLayout(frame.get());
  using namespace lumora::ui;
  // Both dialogs are built with the frame as parent. Setting Qt::Widget turns each one from a
  // window of its own into a plain child, so the layout can place them side by side and the
  // frame's grab takes in both.
  for (QDialog* dialog :
       {BuildMessageBox(frame.get(), "Delete the selected references?", TMsgDlgType::mtConfirmation,
                        mbYes | mbNo | mbYesToAll, "Lumora"),
        BuildInputBox(frame.get(), "Input Box", "Move By...", "1")}) {
    dialog->setWindowFlags(Qt::Widget);
    layout->addWidget(dialog);
  }
  return frame;
}

// A main window whose status bar carries the busy display: text, a progress bar at 40 of 100, and
// the animation, all set before the window is first shown.
std::unique_ptr<QWidget> BusyDemo() {
  auto window = std::make_unique<QMainWindow>();
  window->setObjectName("demo_busy");
  window->setCentralWidget(new QTextEdit("Formatting the manuscript..."));
  auto* busy = new lumora::ui::StatusBarBusyUi(*window->statusBar());
  busy->SetStatusText(lumora::ui::DoubleAmpersands("Import C:\\a&b.ris"));
  busy->SetProgressMax(100);
  busy->SetProgressPosition(40);
  busy->SetProgressVisible(true);
  busy->SetAnimation(true);
  window->resize(480, 200);
  // The status bar keeps the object for the window's life.
  QObject::connect(window.get(), &QObject::destroyed, [busy] { delete busy; });
  return window;
}

// A reference list grouped by type, with its group panel, the titles as
// preview lines and counts in the footer under their columns.
std::unique_ptr<QWidget> GridDemo() {
  using namespace lumora;
  // Members are destroyed before QWidget deletes its children, so without this destructor the grid
  // would outlive the dataset and source it reads. Deleting it first keeps the right order.
  struct Frame : QWidget {
    TMemDataSet ds;
    TDataSource source;
    ~Frame() override { delete findChild<ui::DataGrid*>(); }
  };
  auto frame = std::make_unique<Frame>();
  frame->setObjectName("demo_grid");
  TMemDataSet& ds = frame->ds;
  ds.FieldDefs().Add("Ref_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Ref_Type", TFieldType::ftString, 30);
  ds.FieldDefs().Add("Authors", TFieldType::ftString, 60);
  ds.FieldDefs().Add("Year", TFieldType::ftString, 4);
  ds.FieldDefs().Add("Ref_Read", TFieldType::ftString, 1);
  ds.FieldDefs().Add("Title", TFieldType::ftString, 120);
  ds.Open();
  const char* titles[] = {"Soil moisture and root growth in dry summers", "A history of the printed index",
                          "Measuring reading time", "Field notes on alpine lichens", "Citation habits in physics"};
  const char* types[] = {"Journal Article", "Book", "Thesis"};
  const char* authors[] = {"Abel, M.", "Brandt, K.; Ito, S.", "Cruz, L.", "Dufour, A.", "Eriksen, P."};
  // Rows 1 to 14 cycle through the arrays by remainder. Row 1 is a Book by Brandt and Ito from
  // 1992, marked read. Row 14 is a Thesis by Eriksen from 2018, not read. The types come out as 5
  // Book, 5 Thesis and 4 Journal Article.
  for (int i = 1; i <= 14; ++i) {
    ds.Append();
    ds.FieldByName("Ref_ID")->SetAsInteger(i);
    ds.FieldByName("Ref_Type")->SetAsString(types[i % 3]);
    ds.FieldByName("Authors")->SetAsString(authors[i % 5]);
    ds.FieldByName("Year")->SetAsString(std::to_string(1990 + i * 2));
    ds.FieldByName("Ref_Read")->SetAsString(i % 2 ? "T" : "F");
    ds.FieldByName("Title")->SetAsString(titles[i % 5]);
    ds.Post();
  }
  ds.First();
  frame->source.SetDataSet(&ds);
  auto* grid = new ui::DataGrid(frame.get());
  grid->setObjectName("dxDBGrid1");
  grid->SetDataSource(&frame->source);
  // Default columns come from the dataset's fields. The edits below find each column by field name
  // and change it in the column set, which ApplyColumns then puts on the grid.
  grid->CreateDefaultColumns();
  ui::ColumnSet& columns = grid->Columns();
  columns.At(columns.IndexOfField("Ref_Read")).kind = ui::ColumnClass::Check;
  columns.At(columns.IndexOfField("Ref_ID")).caption = "Reference ID";
  columns.At(columns.IndexOfField("Ref_ID")).footerCount = true;
  columns.At(columns.IndexOfField("Authors")).width = 160;
  columns.At(columns.IndexOfField("Year")).sort = ui::SortState::Up;
  columns.At(columns.IndexOfField("Year")).alignment = ui::CellAlignment::Center;
  columns.At(columns.IndexOfField("Year")).footerCount = true;
  // Title leaves the columns but still shows, as the preview line under each row.
  columns.At(columns.IndexOfField("Title")).visible = false;
  columns.options.showPreview = true;
  columns.options.previewField = "Title";
  // Grouping by the reference type column gives three groups, with counts of 5, 5 and 4 from the
  // rows above.
  columns.groupBy = {"Column_Ref_Type"};
  columns.options.showGroupPanel = true;
  columns.options.showFooter = true;
  grid->ApplyColumns();
  auto* layout = new QHBoxLayout(frame.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid);
  frame->resize(560, 420);
  return frame;
}

// A main window with its menu, two toolbars (one with a mark box) and a
// page control whose help page is hidden.
std::unique_ptr<QWidget> BarsDemo() {
  using namespace lumora::ui;
  // The destructor deletes the bar manager while the actions and model it was built from still
  // exist. Children deleted by QWidget would go only after these members.
  struct Window : QMainWindow {
    ActionList actions;
    BarModel model;
    // The bars go before the model and actions they follow.
    ~Window() override { delete findChild<BarManager*>(); }
  };
  auto window = std::make_unique<Window>();
  window->setObjectName("demo_bars");
  ActionList& actions = window->actions;
  BarModel& model = window->model;
  actions.Add("Action_new").SetCaption("&New Reference").SetShortcut("Ctrl+N");
  actions.Add("Action_copy").SetCaption("&Copy").SetShortcut("Ctrl+C");
  actions.Add("Action_paste").SetCaption("&Paste").SetShortcut("Ctrl+V");
  actions.Add("Action_navBib").SetCaption("&Bibliography").SetShortcut("Shift+Ctrl+B").SetAutoCheck(true).SetChecked(true);
  actions.Add("Action_find").SetCaption("&Find...").SetShortcut("Ctrl+F");
  model.AddCategory("File");
  model.AddCategory("Edit");
  model.AddCategory("View");
  // Adds one item to the model. The category is the position given by AddCategory above: 0 File, 1
  // Edit, 2 View. Submenus name their children by item name, and those children are added first.
  auto item = [&](const std::string& name, int category, BarItemKind kind, const std::string& action,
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
  item("menu_file_new", 0, BarItemKind::Button, "Action_new");
  item("menu_edit_copy", 1, BarItemKind::Button, "Action_copy");
  item("menu_edit_paste", 1, BarItemKind::Button, "Action_paste");
  item("menu_view_bib", 2, BarItemKind::Check, "Action_navBib");
  item("menu_edit_find", 1, BarItemKind::Button, "Action_find");
  item("menu_file", 0, BarItemKind::SubMenu, {}, "&File", {"menu_file_new"});
  item("menu_edit", 1, BarItemKind::SubMenu, {}, "&Edit", {"menu_edit_copy", "menu_edit_paste", "menu_edit_find"});
  item("menu_view", 2, BarItemKind::SubMenu, {}, "&View", {"menu_view_bib"});
  item("dxBarImageCombo_refMark", 1, BarItemKind::ImageCombo, {});
  Bar menu;
  menu.name = menu.caption = "Main Menu";
  menu.items = {"menu_file", "menu_edit", "menu_view"};
  model.AddBar(menu);
  Bar standard;
  standard.name = "References Standard";
  standard.caption = "Standard";
  standard.items = {"menu_file_new", "menu_edit_copy", "menu_edit_paste"};
  model.AddBar(standard);
  Bar advanced;
  advanced.name = "References Advanced";
  advanced.caption = "Advanced";
  advanced.items = {"menu_view_bib", "menu_edit_find", "dxBarImageCombo_refMark"};
  advanced.index = 1;
  model.AddBar(advanced);
  // The manager builds the menu and both toolbars from the model and the actions, as a child of
  // the window.
  auto* bars = new BarManager(model, actions, window.get());
  auto* marks = new ImageCombo;
  std::vector<QIcon> icons;
  // Three 12 by 12 colour swatches become image indexes 0, 1 and 2, which the items below use in
  // the same order.
  for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
    QPixmap swatch(12, 12);
    swatch.fill(c);
    icons.emplace_back(swatch);
  }
  marks->SetImages(icons);
  marks->AddImageItem("Red", 0, "Red");
  marks->AddImageItem("Green", 1, "Green");
  marks->AddImageItem("Blue", 2, "Blue");
  // The combo is placed at the model item of that name, the one listed on the Advanced bar.
  bars->SetItemWidget("dxBarImageCombo_refMark", marks);
  auto* pages = new PageControl;
  pages->setObjectName("dxPageControl_tabs");
  pages->AddPage(new QLabel("Search for references by any field."), "dxTabSheet_search", "Search ");
  pages->AddPage(new QLabel("Categories"), "dxTabSheet_categories", "Categories");
  pages->AddPage(new QLabel("Help"), "dxTabSheet_webHelp", " Help ");
  pages->AddPage(new QLabel("Links"), "dxTabSheet_links", "Links (3)");
  // The help page stays in the control but is hidden, leaving three of the four tabs.
  pages->SetPageVisible("dxTabSheet_webHelp", false);
  window->setCentralWidget(pages);
  window->resize(560, 300);
  return window;
}

// Built once, on the first call, as a function-local static. std::map keeps the names sorted, and
// that is the order --list prints them in.
const std::map<std::string, Demo>& Demos() {
  static const std::map<std::string, Demo> demos = {
      {"dialogs", DialogsDemo}, {"busy", BusyDemo}, {"grid", GridDemo}, {"calendar-filter", CalendarFilterDemo},
      {"bars", BarsDemo}, {"inspector", InspectorDemo}, {"tree", TreeDemo},
      {"splash", SplashDemo}, {"main-frame", MainFrameDemo}, {"folder-list", FolderListDemo},
      {"frame-references-toolbars", ReferencesToolbarsDemo}, {"frame-notes-toolbars", NotesToolbarsDemo},
      {"customize", CustomizeDemo},
      {"about-box", AboutBoxDemo}, {"pick-list", PickListDemo}, {"config-alias", ConfigAliasDemo},
      {"db-backup", DbBackupDemo}, {"record-editor", RecordEditorDemo},
      {"folder-pane", FolderPaneDemo}, {"folder-tabs", FolderTabsDemo}, {"folder-menus", FolderMenusDemo},
      {"folder-properties", FolderPropertiesDemo}, {"folder-filters", FolderFiltersDemo},
      {"frame-links", FrameLinksDemo}, {"frame-deleted", FrameDeletedDemo}, {"record-choice", RecordChoiceDemo}};
  return demos;
}

// Passed to every answer and refusal in main, so help and error output share one program name and
// text.
constexpr lumora::sys::ProgramUsage kUsage{
    "lumora-shot",
    "usage: lumora-shot --demo NAME [--install-dir DIR] -o FILE.png\n"
    "       lumora-shot --list\n"
    "  --demo NAME        the demo to show offscreen\n"
    "  -o FILE.png        the picture to write\n"
    "  --install-dir DIR  the installation tree the demos that need one open\n"
    "  --list             the demos' names, one a line\n"
    "  --help             this text\n"
    "  --version          the program's version\n"};

}  // namespace

int main(int argc, char** argv) {
  // The arguments without the program name, for the help and version check, which can end the run
  // before anything else is read.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::optional<int> answered = lumora::sys::AnswerHelpOrVersion(kUsage, args, std::cout)) return *answered;
  std::string demo;
  std::string output;
  bool list = false;
  // An option with a value takes the next argument. When the option comes last, the value test
  // fails and the chain reaches the "needs a value" refusal, as with "lumora-shot -o". A repeated
  // option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--demo" && i + 1 < argc) demo = argv[++i];
    else if (arg == "-o" && i + 1 < argc) output = argv[++i];
    else if (arg == "--list") list = true;
    else if (arg == "--install-dir" && i + 1 < argc) ShotInstallDir = argv[++i];
    else if (arg == "--demo" || arg == "-o" || arg == "--install-dir")
      return lumora::sys::RefuseArguments(kUsage, arg + " needs a value", std::cerr);
    else if (lumora::sys::IsOption(arg)) return lumora::sys::RefuseUnknownOption(kUsage, arg, std::cerr);
    else return lumora::sys::RefuseArguments(kUsage, "unexpected argument " + arg, std::cerr);
  }
  // --list answers before demo and output are required, and before any QApplication exists.
  if (list) {
    for (const auto& [name, make] : Demos()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (demo.empty() || output.empty()) return lumora::sys::RefuseArguments(kUsage, "give --demo NAME and -o FILE.png", std::cerr);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  lumora::ui::InstallFontSubstitutions();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  const auto it = Demos().find(demo);
  if (it == Demos().end()) {
    std::fprintf(stderr, "lumora-shot: no demo named \"%s\"\n", demo.c_str());
    return 1;
  }
  // The installation check runs for every demo, including ones that open no tree. Any non-empty
  // problem text ends the run before the demo is built.
  if (const std::string problem = lumora::core::InstallFolderProblem(ShotInstallDir); !problem.empty()) {
    std::fprintf(stderr, "lumora-shot: %s\n", problem.c_str());
    return 1;
  }
  // A demo on a tree whose databases cannot be opened, or any other engine
  // error, ends with its message and status 1.
  try {
    // The widget is shown and pending events are run, so layouts and show handlers are done before
    // grab renders it into a pixmap.
    std::unique_ptr<QWidget> widget = it->second();
    widget->show();
    QApplication::processEvents();
    const QPixmap picture = widget->grab();
    // A null picture, as from a widget of zero size, and a failed save both end with status 1.
    if (picture.isNull() || !picture.save(QString::fromStdString(output), "PNG")) {
      std::fprintf(stderr, "lumora-shot: cannot write \"%s\"\n", output.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumora-shot: the demo \"%s\" failed: %s\n", demo.c_str(), e.what());
    return 1;
  }
  return 0;
}
