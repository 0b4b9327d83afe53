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

#include "platform/ui/application_shell.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/status_bar_busy_ui.h"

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

const std::map<std::string, Demo>& Demos() {
  static const std::map<std::string, Demo> demos = {{"dialogs", DialogsDemo}, {"busy", BusyDemo}};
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
