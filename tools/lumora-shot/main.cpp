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
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/application_shell.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/status_bar_busy_ui.h"

std::unique_ptr<QWidget> CalendarFilterDemo();  // calendar_filter_demo.cpp

namespace {

using Demo = std::function<std::unique_ptr<QWidget>()>;

// A message box as IDialogs shows it, and the input box, side by side.
std::unique_ptr<QWidget> DialogsDemo() {
  auto frame = std::make_unique<QWidget>();
  frame->setObjectName("demo_dialogs");
  auto* layout = new QHBoxLayout(frame.get());
  using namespace lumora::ui;
  for (QDialog* dialog :
       {BuildMessageBox(frame.get(), "Delete the selected references?", TMsgDlgType::mtConfirmation,
                        mbYes | mbNo | mbYesToAll, "Lumora"),
        BuildInputBox(frame.get(), "Input Box", "Move By...", "1")}) {
    dialog->setWindowFlags(Qt::Widget);
    layout->addWidget(dialog);
  }
  return frame;
}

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
  grid->CreateDefaultColumns();
  ui::ColumnSet& columns = grid->Columns();
  columns.At(columns.IndexOfField("Ref_Read")).kind = ui::ColumnClass::Check;
  columns.At(columns.IndexOfField("Ref_ID")).caption = "Reference ID";
  columns.At(columns.IndexOfField("Ref_ID")).footerCount = true;
  columns.At(columns.IndexOfField("Authors")).width = 160;
  columns.At(columns.IndexOfField("Year")).sort = ui::SortState::Up;
  columns.At(columns.IndexOfField("Year")).alignment = ui::CellAlignment::Center;
  columns.At(columns.IndexOfField("Year")).footerCount = true;
  columns.At(columns.IndexOfField("Title")).visible = false;
  columns.options.showPreview = true;
  columns.options.previewField = "Title";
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

const std::map<std::string, Demo>& Demos() {
  static const std::map<std::string, Demo> demos = {
      {"dialogs", DialogsDemo}, {"busy", BusyDemo}, {"grid", GridDemo}, {"calendar-filter", CalendarFilterDemo}};
  return demos;
}

int Usage() {
  std::fprintf(stderr, "usage: lumora-shot --demo NAME -o FILE.png | --list\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string demo;
  std::string output;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--demo" && i + 1 < argc) demo = argv[++i];
    else if (arg == "-o" && i + 1 < argc) output = argv[++i];
    else if (arg == "--list") list = true;
    else return Usage();
  }
  if (list) {
    for (const auto& [name, make] : Demos()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (demo.empty() || output.empty()) return Usage();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  lumora::ui::InstallFontSubstitutions();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  const auto it = Demos().find(demo);
  if (it == Demos().end()) {
    std::fprintf(stderr, "lumora-shot: no demo named \"%s\"\n", demo.c_str());
    return 1;
  }
  std::unique_ptr<QWidget> widget = it->second();
  widget->show();
  QApplication::processEvents();
  const QPixmap picture = widget->grab();
  if (picture.isNull() || !picture.save(QString::fromStdString(output), "PNG")) {
    std::fprintf(stderr, "lumora-shot: cannot write \"%s\"\n", output.c_str());
    return 1;
  }
  return 0;
}
