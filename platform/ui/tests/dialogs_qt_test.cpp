// Every Qt dialog kind opens offscreen and is answered by a ModalRunner
// script.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <filesystem>
#include <fstream>

#include "platform/ui/modal_runner.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/testing/ui_test.h"
#include "testing/temp_dir.h"

namespace lumora::ui {
namespace {

TEST(QtDialogs, MessageBoxesAnswerWithTheClickedButton) {
  QtDialogs dialogs;
  // Each case gives the buttons shown, the caption to click and the result MessageDlg must return.
  const struct {
    TMsgDlgButtons buttons;
    const char* click;  // nullptr: closed with Escape
    TModalResult result;
  } cases[] = {
      {mbYesNo, "Yes", mrYes},
      {mbYesNo, "No", mrNo},
      {mbYes | mbNo | mbYesToAll, "Yes to All", mrYesToAll},
      {mbOKCancel, "Cancel", mrCancel},
      {mbOK, "OK", mrOk},
      {mbYesNoCancel, nullptr, mrCancel},
  };
  for (const auto& c : cases) {
    QString title;
    QStringList captions;
    // The script answers the next modal dialog opened, and it runs inside the MessageDlg call
    // below. That is why it can capture the loop variables by reference.
    ModalRunner::PushScript([&](QDialog& d) {
      title = d.windowTitle();
      for (QAbstractButton* b : static_cast<QMessageBox&>(d).buttons()) captions << b->text();
      if (c.click) ASSERT_TRUE(ClickButton(d, c.click)) << c.click;
      else d.reject();
    });
    EXPECT_EQ(dialogs.MessageDlg("Delete?", TMsgDlgType::mtConfirmation, c.buttons), c.result);
    EXPECT_EQ(title, "Confirm");
    // The shown captions carry '&' mnemonics, while ClickButton is given the captions without
    // them.
    if (c.buttons == (mbYes | mbNo | mbYesToAll)) {
      EXPECT_TRUE(captions.contains("&Yes"));
      EXPECT_TRUE(captions.contains("&No"));
      EXPECT_TRUE(captions.contains("Yes to &All"));
    }
  }
}

TEST(QtDialogs, InputBoxCancelGivesTheDefault) {
  QtDialogs dialogs;
  ModalRunner::PushScript([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Input Box");
    static_cast<QInputDialog&>(d).setTextValue("42");
    d.accept();
  });
  EXPECT_EQ(dialogs.InputBox("Input Box", "Move By...", "1"), "42");
  // Text typed before a cancel is discarded, and InputBox returns its default "1" instead.
  ModalRunner::PushScript([](QDialog& d) {
    static_cast<QInputDialog&>(d).setTextValue("typed");
    d.reject();
  });
  EXPECT_EQ(dialogs.InputBox("Input Box", "Move By...", "1"), "1");
  std::string value = "keep";
  ModalRunner::PushScript([](QDialog& d) { d.reject(); });
  EXPECT_FALSE(dialogs.InputQuery("Input Box", "Name:", value));
  EXPECT_EQ(value, "keep");
}

TEST(QtDialogs, FileDialogsTakeFilterIndexAndDefaultExtension) {
  lumora::testing::TempDir dir;
  std::ofstream(dir.file("a.htm")) << "x";
  QtDialogs dialogs;
  TFileDialogRequest open;
  open.Title = "Open Manuscript";
  // The filter alternates captions and patterns separated by '|'. FilterIndex is 1-based, so 2
  // selects "HTML (*.htm)", and "*.*" is shown as "*".
  open.Filter = "Rich Text Format (*.rtf)|*.rtf|HTML (*.htm)|*.htm|All (*.*)|*.*";
  open.FilterIndex = 2;
  open.InitialDir = dir.path().string();
  QStringList filters;
  QString selected;
  ModalRunner::PushScript([&](QDialog& d) {
    auto& f = static_cast<QFileDialog&>(d);
    filters = f.nameFilters();
    selected = f.selectedNameFilter();
    EXPECT_TRUE(f.testOption(QFileDialog::DontUseNativeDialog));
    // What a user types into the name box.
    f.findChild<QLineEdit*>("fileNameEdit")->setText("a.htm");
    d.accept();
  });
  ASSERT_TRUE(dialogs.OpenFile(open));
  EXPECT_EQ(filters, (QStringList{"Rich Text Format (*.rtf)", "HTML (*.htm)", "All (*)"}));
  EXPECT_EQ(selected, "HTML (*.htm)");
  EXPECT_EQ(open.FileName, dir.file("a.htm"));
  EXPECT_EQ(open.FilterIndex, 2);

  TFileDialogRequest save;
  save.Filter = "Lumora local database (*.lsl)|*.lsl";
  save.DefaultExt = "lsl";
  save.InitialDir = dir.path().string();
  ModalRunner::PushScript([&](QDialog& d) {
    auto& f = static_cast<QFileDialog&>(d);
    // The bare name "name" gets the default extension, which gives name.lsl in the initial folder.
    f.findChild<QLineEdit*>("fileNameEdit")->setText("name");
    d.accept();
  });
  ASSERT_TRUE(dialogs.SaveFile(save));
  EXPECT_EQ(save.FileName, dir.file("name.lsl"));

  ModalRunner::PushScript([](QDialog& d) { d.reject(); });
  EXPECT_FALSE(dialogs.SaveFile(save));

  std::ofstream(dir.file("b.htm")) << "y";
  TFileDialogRequest several;
  several.Filter = "HTML (*.htm)|*.htm";
  several.MultiSelect = true;
  several.InitialDir = dir.path().string();
  ModalRunner::PushScript([](QDialog& d) {
    EXPECT_EQ(static_cast<QFileDialog&>(d).fileMode(), QFileDialog::ExistingFiles);
    // Several names are typed quoted and separated by spaces. They come back as full paths in
    // Files, in the typed order.
    d.findChild<QLineEdit*>("fileNameEdit")->setText("\"a.htm\" \"b.htm\"");
    d.accept();
  });
  ASSERT_TRUE(dialogs.OpenFile(several));
  EXPECT_EQ(several.Files, (std::vector<std::string>{dir.file("a.htm"), dir.file("b.htm")}));
}

TEST(QtDialogs, FolderFontColourPrintAndPageSetup) {
  lumora::testing::TempDir dir;
  QtDialogs dialogs;
  std::filesystem::create_directory(dir.file("sub"));
  std::string folder = dir.path().string();
  ModalRunner::PushScript([&](QDialog& d) {
    // Typing the subfolder name and accepting returns the subfolder's full path in folder.
    d.findChild<QLineEdit*>("fileNameEdit")->setText("sub");
    d.accept();
  });
  EXPECT_TRUE(dialogs.ChooseFolder("Choose a folder", folder));
  EXPECT_EQ(folder, dir.file("sub"));

  TFontChoice font;
  ModalRunner::PushScript([](QDialog& d) {
    QFont f("DejaVu Serif", 14);
    f.setBold(true);
    static_cast<QFontDialog&>(d).setCurrentFont(f);
    d.accept();
  });
  ASSERT_TRUE(dialogs.ChooseFont(font));
  EXPECT_EQ(font.Name, "DejaVu Serif");
  EXPECT_EQ(font.Size, 14);
  EXPECT_TRUE(font.Bold);

  std::uint32_t colour = 0;
  ModalRunner::PushScript([](QDialog& d) {
    // The colour is packed as 0xRRGGBB: 0x12, 0x34 and 0x56 give 0x123456.
    static_cast<QColorDialog&>(d).setCurrentColor(QColor(0x12, 0x34, 0x56));
    d.accept();
  });
  ASSERT_TRUE(dialogs.ChooseColour(colour));
  EXPECT_EQ(colour, 0x123456u);

  TPrinterSettings printer;
  printer.OutputFile = dir.file("out.pdf");
  printer.Orientation = TPrinterOrientation::poLandscape;
  ModalRunner::PushScript([](QDialog& d) { d.accept(); });
  // Accepting without changes keeps the landscape orientation.
  ASSERT_TRUE(dialogs.PrintSetup(printer));
  EXPECT_EQ(printer.Orientation, TPrinterOrientation::poLandscape);
  TPrinterSettings page;
  page.MarginLeft = 25;
  ModalRunner::PushScript([](QDialog& d) { d.accept(); });
  ASSERT_TRUE(dialogs.PageSetup(page));
  // The left margin comes back within half a unit of 25 after the round trip through the dialog.
  EXPECT_NEAR(page.MarginLeft, 25, 0.5);
  ModalRunner::PushScript([](QDialog& d) { d.reject(); });
  EXPECT_FALSE(dialogs.PageSetup(page));
  dialogs.Beep();
}

TEST(QtDialogs, StayOnTopOwnerKeepsMessagesOnTop) {
  QWidget owner;
  // The dialog must take the stay-on-top hint from its owner. Without it, the message could open
  // behind the owner.
  owner.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  QtDialogs dialogs(&owner);
  bool onTop = false;
  ModalRunner::PushScript([&](QDialog& d) {
    onTop = d.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    d.reject();
  });
  dialogs.MessageDlg("Saved.", TMsgDlgType::mtInformation, mbOK);
  EXPECT_TRUE(onTop);
}

}  // namespace
}  // namespace lumora::ui
