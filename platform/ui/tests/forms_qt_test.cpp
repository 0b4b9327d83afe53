// The form kit, the clipboard on Qt, the pixel probe, the model tester and
// the application shell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>
#include <fstream>
#include <stdexcept>

#include "platform/data/app_exception.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/ui/application_shell.h"
#include "platform/ui/form_base.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/program_options.h"
#include "platform/ui/model/window_geometry.h"
#include "platform/ui/qt_clipboard.h"
#include "platform/ui/testing/ui_test.h"

namespace lumora::ui {
namespace {

// Logs each lifecycle hook. Its close handler asks for caFree, so closing the form deletes it.
class TForm_logged : public TFormBase {
 public:
  TForm_logged(const Services& services, std::vector<std::string>& log)
      : TFormBase(services, "form_logged"), log_(log) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName("Edit_title");
  }
  void FormCreate() override { log_.push_back("FormCreate"); }
  void FormShow() override { log_.push_back("FormShow"); }
  void FormClose(TCloseAction& action) override {
    log_.push_back("FormClose");
    action = TCloseAction::caFree;
  }
  void FormDestroy() override { log_.push_back("FormDestroy"); }

 private:
  std::vector<std::string>& log_;
};

TEST(FormKit, LifecycleInThePlatformOrderAndTheRegistryFollows) {
  FormRegistry forms;
  Services services;
  services.Forms = &forms;
  std::vector<std::string> log;
  // CreateForm registers the form under its object name. The QPointer becomes null once the form
  // is deleted.
  QPointer<TForm_logged> form = CreateForm<TForm_logged>(services, log);
  EXPECT_TRUE(forms.Contains("form_logged"));
  EXPECT_EQ(form->objectName(), "form_logged");
  ASSERT_NE(form->component<QLineEdit>("Edit_title"), nullptr);
  form->show();
  form->close();
  // Deletion after close is deferred, so posted DeferredDelete events must be run before the form
  // is checked as gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_FALSE(forms.Contains("form_logged"));
  EXPECT_EQ(log, (std::vector<std::string>{"FormCreate", "FormShow", "FormClose", "FormDestroy"}));
}

TEST(FormKit, CloseActionsNoneAndHideKeepTheForm) {
  class TForm_keep : public TFormBase {
   public:
    using TFormBase::TFormBase;
    TCloseAction Next = TCloseAction::caNone;
    // The test changes the action between closes to show that each action is honoured.
    void FormClose(TCloseAction& action) override { action = Next; }
  };
  FormRegistry forms;
  Services services;
  services.Forms = &forms;
  std::unique_ptr<TForm_keep> form(CreateForm<TForm_keep>(services, "form_keep"));
  form->show();
  // caNone refuses the close. close() returns false and the form stays visible.
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  form->Next = TCloseAction::caHide;
  // caHide hides the form without deleting it, so it stays registered until form.reset() destroys
  // it.
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(forms.Contains("form_keep"));
  form.reset();
  EXPECT_FALSE(forms.Contains("form_keep"));
}

TEST(FormKit, RecordEditorsAreOwnerlessAndFreeThemselves) {
  Services services;
  QWidget mainFrame;
  QPointer<TFormBase> editor = CreateForm<TFormBase>(services, "form_note_record", &mainFrame);
  // Although it was created with mainFrame as its parent, the record editor is detached into a
  // top-level window. It deletes itself on close.
  editor->MakeRecordEditor();
  EXPECT_EQ(editor->parentWidget(), nullptr);
  EXPECT_TRUE(editor->isWindow());
  editor->show();
  editor->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(editor.isNull());
}

class TForm_name_dlg : public TDialogBase {
 public:
  explicit TForm_name_dlg(const Services& services) : TDialogBase(services, "form_name_dlg") {
    auto* layout = new QVBoxLayout(this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName("Edit_name");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("ButtonBox");
    layout->addWidget(edit);
    layout->addWidget(buttons);
    // OK and Cancel are routed to accept and reject, which ShowModal turns into mrOk and mrCancel.
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }
};

TEST(FormKit, AScriptedModalDialogReturnsOkWithTheText) {
  Services services;
  TForm_name_dlg dialog(services);
  ModalRunner::PushScript([](QDialog& d) {
    d.findChild<QLineEdit*>("Edit_name")->setText("Smith 2004");
    ASSERT_TRUE(ClickButton(d, "OK"));
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  // The typed text survives the closed dialog, and the same dialog can be shown modally again.
  EXPECT_EQ(dialog.component<QLineEdit>("Edit_name")->text(), "Smith 2004");
  ModalRunner::PushScript([](QDialog& d) { ASSERT_TRUE(ClickButton(d, "Cancel")); });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
}

TEST(FormKit, GeometrySavedAndRestoredThroughTheRegistry) {
  sys::MemoryRegistryBackend registry;
  RegistryGeometryStore store("\\Software\\Harnwick Software\\Lumoaide 5", &registry);
  QWidget window;
  window.setGeometry(120, 90, 500, 300);
  SaveFormGeometry(window, store, "form_aide");
  // Values are stored as strings under keys made from the form name, a space and the item.
  EXPECT_EQ(store.Read("form_aide width"), "500");
  EXPECT_EQ(store.Read("form_aide windowstate"), "wsNormal");

  QWidget again;
  bool maximised = true;
  ASSERT_TRUE(RestoreFormGeometry(again, store, "form_aide", &maximised));
  EXPECT_EQ(again.geometry().size(), QSize(500, 300));
  // The maximised flag is written through the pointer and comes back false for a normal window.
  EXPECT_FALSE(maximised);
  // Bounds far off every screen come back onto the first.
  store.Write("form_aide left", "90000");
  ASSERT_TRUE(RestoreFormGeometry(again, store, "form_aide"));
  EXPECT_LT(again.geometry().left(), 90000);
}

TEST(QtClipboard, FlavoursRoundTrip) {
  QtClipboard clip;
  // The second argument is the plain-text flavour that is stored alongside the rich text.
  clip.setRtf("{\\rtf1 Smith, 2004}", "Smith, 2004");
  EXPECT_TRUE(clip.hasFormat(TClipFormat::cfRtf));
  EXPECT_EQ(clip.rtf(), "{\\rtf1 Smith, 2004}");
  EXPECT_EQ(clip.text(), "Smith, 2004");
  clip.setHtml("<b>Smith</b>", "Smith");
  EXPECT_TRUE(clip.hasFormat(TClipFormat::cfHtml));
  // Setting HTML replaces the earlier RTF flavour rather than adding to it.
  EXPECT_FALSE(clip.hasFormat(TClipFormat::cfRtf));
  EXPECT_NE(clip.html().find("<b>Smith</b>"), std::string::npos);
  // A non-ASCII UTF-8 byte sequence must come back byte for byte.
  clip.setText("plain \xC3\xA4");
  EXPECT_EQ(clip.text(), "plain \xC3\xA4");
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // Images travel as encoded PNG bytes, and they are decoded again to check the size.
  clip.setImage(png.toStdString());
  ASSERT_TRUE(clip.hasFormat(TClipFormat::cfImage));
  QImage back;
  const std::string bytes = clip.image();
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())));
  EXPECT_EQ(back.size(), QSize(4, 4));
}

TEST(Harness, PixelProbeAndModelTester) {
  QWidget swatch;
  swatch.resize(20, 20);
  QPalette palette = swatch.palette();
  palette.setColor(QPalette::Window, QColor(200, 30, 30));
  swatch.setPalette(palette);
  swatch.setAutoFillBackground(true);
  // The sample is taken at the swatch centre. ColourNear accepts the filled colour and rejects a
  // clearly different one.
  EXPECT_TRUE(testing::ColourNear(testing::ColourAt(swatch, QPoint(10, 10)), QColor(200, 30, 30)));
  EXPECT_FALSE(testing::ColourNear(testing::ColourAt(swatch, QPoint(10, 10)), QColor(30, 30, 200)));

  QStringListModel model(QStringList{"a", "b"});
  testing::CheckItemModel(&model);
  model.insertRows(1, 1);
  model.setData(model.index(1), "c");
  EXPECT_EQ(model.rowCount(), 3);
  // The tests rely on this default application font family.
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), "DejaVu Sans");
}

}  // namespace
}  // namespace lumora::ui

namespace lumora::ui {
namespace {

TEST(ApplicationShell, AutoAnswerLogsPromptsAndShowsApplicationExceptions) {
  const std::string log = testing::RunFolder() + "/dialogs.log";
  // "--auto-answer no" makes every prompt return mrNo without showing it, and "--dialog-log" names
  // the file each prompt is written to.
  const TProgramOptions options = ParseProgramOptions({"--auto-answer", "no", "--dialog-log", log, "a.lsl"});
  const sys::InstallPaths paths("/opt/lumora", testing::RunFolder());
  {
    ApplicationShell shell("Lumora", options, paths);
    const Services& services = shell.services();
    ASSERT_NE(services.Dialogs, nullptr);
    EXPECT_NE(services.Shell, nullptr);
    EXPECT_NE(services.Help, nullptr);
    EXPECT_NE(services.Forms, nullptr);
    EXPECT_EQ(services.Dialogs->MessageDlg("Save changes?", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrNo);
    // The application exception is shown as an error message, which the same log records as its
    // second line.
    HandleApplicationException(std::make_exception_ptr(std::runtime_error("Molvex Engine Error # 8708")));
    // Qt keeps substitutes in lower case.
    EXPECT_EQ(QFont::substitute("Tahoma").toLower(), "dejavu sans");
    EXPECT_EQ(QFont::substitute("Times New Roman").toLower(), "dejavu serif");
    EXPECT_EQ(QFont::substitute("Courier New").toLower(), "dejavu sans mono");
  }
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  // Each line holds the prompt kind, title, text, buttons and answer, separated by tabs.
  EXPECT_EQ(lines[0], "message\tConfirm\tSave changes?\t&Yes/&No/Cancel\t&No");
  EXPECT_EQ(lines[1].rfind("message\tError\tMolvex Engine Error # 8708\t", 0), 0u) << lines[1];
}

TEST(ApplicationShell, ScreenshotOfTheMainWindowOnceShown) {
  const std::string shot = testing::RunFolder() + "/main.png";
  const TProgramOptions options = ParseProgramOptions({"--screenshot", shot});
  const sys::InstallPaths paths("/opt/lumora", testing::RunFolder());
  ApplicationShell shell("Lumora", options, paths);
  QWidget window;
  window.resize(120, 80);
  window.show();
  // With --screenshot, showing the main window saves a picture of it at the window's own size.
  ASSERT_TRUE(shell.MainWindowShown(window));
  QImage picture;
  ASSERT_TRUE(picture.load(QString::fromStdString(shot)));
  EXPECT_EQ(picture.size(), QSize(120, 80));
}

TEST(FormKit, StayOnTopIsPausedAroundAMessage) {
  QWidget window;
  SetStayOnTop(window, true);
  {
    // The pause clears the stay-on-top hint for its lifetime, and its destructor sets the hint
    // again.
    StayOnTopPause pause(window);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

}  // namespace
}  // namespace lumora::ui
