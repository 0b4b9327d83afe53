#pragma once
// The UI test harness (pl_ui_test). Its main (ui_test_main.cpp) runs every
// test offscreen: QT_QPA_PLATFORM=offscreen, DejaVu fonts at 96 logical
// DPI, LANG=C.UTF-8, TZ=UTC, the XDG folders and the registry in a
// temporary folder, and ModalRunner in script mode. Each test gets a fresh
// ScriptedDialogs (ui::testing::Dialogs()) whose unexpected prompts, like
// unscripted modal dialogs, fail the test.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <string>

class QAbstractItemModel;
class QWidget;

namespace lumora::ui {
class ScriptedDialogs;
}

namespace lumora::ui::testing {

// The scripted dialogs of the running test.
ScriptedDialogs& Dialogs();
// The temporary folder of this run (XDG folders and registry below it).
const std::string& RunFolder();

// Checks a model with Qt's model tester, failing the test on a problem.
void CheckItemModel(QAbstractItemModel* model);

// The colour at point of widget's rendering.
QColor ColourAt(QWidget& widget, QPoint point);
// Whether each channel of actual is within tolerance of expected.
bool ColourNear(const QColor& actual, const QColor& expected, int tolerance = 16);

}  // namespace lumora::ui::testing
