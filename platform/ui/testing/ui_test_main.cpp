// The main of every UI test binary: the offscreen environment first, then
// the application, then GoogleTest.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFont>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/ui/application_shell.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "platform/ui/testing/ui_test.h"

namespace lumora::ui::testing {

namespace {

// Function-local statics hold the run folder and the current dialogs, valid for the whole process
// without a global constructor order.
std::string& Folder() {
  static std::string folder;
  return folder;
}

std::unique_ptr<ScriptedDialogs>& Current() {
  static std::unique_ptr<ScriptedDialogs> dialogs;
  return dialogs;
}

// Replaces the dialogs wholesale, so a prompt scripted in one test cannot answer in the next; an
// unexpected prompt adds a non-fatal failure and the test continues.
void Fresh() {
  Current() = std::make_unique<ScriptedDialogs>();
  Current()->OnUnexpected = [](const TPrompt& prompt, const std::string& why) {
    ADD_FAILURE() << "Unexpected " << PromptKindName(prompt.Kind) << " prompt \"" << prompt.Text << "\": " << why;
  };
  ModalRunner::ClearScripts();
}

// A fresh set of dialogs per test, and a check that no script is left.
class PerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { Fresh(); }
  // After the leftover check the scripts are cleared, so one test's unused script fails only that
  // test.
  void OnTestEnd(const ::testing::TestInfo&) override {
    EXPECT_EQ(ModalRunner::PendingScripts(), 0) << "modal scripts left over";
    ModalRunner::ClearScripts();
  }
};

}  // namespace

ScriptedDialogs& Dialogs() {
  // Creates dialogs on first use when called outside a test, before any OnTestStart has run.
  if (!Current()) Fresh();
  return *Current();
}

const std::string& RunFolder() { return Folder(); }

void CheckItemModel(QAbstractItemModel* model) {
  // The tester is parented to the model, so it lives as long as the model and is deleted with it;
  // Fatal mode stops the test on the first problem.
  new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
}

// point is in the widget's own coordinates, read from an offscreen grab of its current rendering.
QColor ColourAt(QWidget& widget, QPoint point) { return widget.grab().toImage().pixelColor(point); }

// Alpha is ignored and the bound is inclusive: with tolerance 16, red 200 against 216 passes,
// against 217 fails.
bool ColourNear(const QColor& actual, const QColor& expected, int tolerance) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

}  // namespace lumora::ui::testing

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable.
  char pattern[] = "/tmp/lumora-ui-test-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  const std::string folder = made ? made : "/tmp";
  // The environment is set before QApplication is built, since Qt reads its platform, DPI and
  // scaling variables at that point.
  lumora::ui::testing::Folder() = folder;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QT_FONT_DPI", "96", 1);
  ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("TZ", "UTC", 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const std::string dir = folder + "/" + name;
    fs::create_directories(dir);
    // Each XDG folder is made owner-only, replacing whatever permissions it was created with.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv(name, dir.c_str(), 1);
  }
  const std::string registry = folder + "/registry";
  fs::create_directories(registry);
  ::setenv("LUMORA_REGISTRY_DIR", registry.c_str(), 1);
  ::tzset();

  QApplication app(argc, argv);
  lumora::ui::InstallFontSubstitutions();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  // Script mode makes an unscripted modal dialog report through OnUnscripted as a test failure.
  lumora::ui::ModalRunner::SetScriptMode(true);
  lumora::ui::ModalRunner::OnUnscripted = [](const QString& why) { ADD_FAILURE() << why.toStdString(); };

  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new lumora::ui::testing::PerTest);
  const int rc = RUN_ALL_TESTS();
  std::error_code ignored;
  // The error_code overload keeps a failed cleanup from throwing after the tests have run.
  fs::remove_all(folder, ignored);
  return rc;
}
