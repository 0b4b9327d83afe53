/*
 * Implements the pick-list editor dialog: a label holding the file path and a plain text memo
 * holding the file's lines. LoadFile fills both from the file. Button_okClick saves the memo back
 * to the path stored in the label and closes the dialog only when the save does not throw.
 * editPickList loads the file first and shows the dialog modally only if loading did not throw.
 */
#include "app/core/forms/form_memo_file.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/data/strings.h"
#include "platform/sys/string_list_file.h"
#include "platform/sys/text_file.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

// The label uses plain text so a path is never read as markup, and wrapping is off so each visible
// memo line is one file line.
TForm_memoFile::TForm_memoFile(const ui::Services& services, QWidget* parent)
    : ui::TDialogBase(services, "form_memoFile", parent) {
  setObjectName("TForm_memoFile");
  setWindowTitle(kPickListCaption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(420, 380);
  auto* layout = new QVBoxLayout(this);
  Label_filePath = new QLabel(this);
  Label_filePath->setObjectName("Label_filePath");
  Label_filePath->setTextFormat(Qt::PlainText);
  layout->addWidget(Label_filePath);
  Memo_file = new QPlainTextEdit(this);
  Memo_file->setObjectName("Memo_file");
  Memo_file->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo_file->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo_file->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(Memo_file, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("&Ok", this);
  ok->setObjectName("Button_ok");
  connect(ok, &QPushButton::clicked, this, [this] { Button_okClick(); });
  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("Button_cancel");
  connect(cancel, &QPushButton::clicked, this, [this] { Button_cancelClick(); });
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Centred on the screen as a dialog is; the window system places it.
}

// The label's text is the path Button_okClick later saves to, so LoadFile must run before Ok. If
// LoadStringList throws, the label and memo stay unchanged.
void TForm_memoFile::LoadFile(const std::string& path) {
  TStringList lines;
  sys::LoadStringList(path, lines);
  Label_filePath->setText(ui::ToQ(path));
  std::vector<std::string> all;
  for (int i = 0; i < lines.Count(); ++i) all.push_back(lines[i]);
  std::string text = sys::JoinTextLines(all, "\n");
  if (!text.empty()) text.pop_back();  // no empty line after the last
  Memo_file->setPlainText(ui::ToQ(text));
}

// An empty memo yields no lines rather than one empty line; any other text is split by
// SplitTextLines.
std::vector<std::string> TForm_memoFile::Lines() const {
  const std::string text = ui::FromQ(Memo_file->toPlainText());
  if (text.empty()) return {};
  return sys::SplitTextLines(text);
}

// The path is read back from the label, so the file saved is the one LoadFile showed. accept runs
// only after a save that did not throw.
void TForm_memoFile::Button_okClick() {
  TStringList lines;
  for (const std::string& line : Lines()) lines.Add(line);
  try {
    sys::SaveStringList(ui::FromQ(Label_filePath->text()), lines);
  } catch (const std::exception& e) {
    // The editor stays open with the edits, so nothing typed is lost.
    if (services().Dialogs) services().Dialogs->MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  accept();
}

void TForm_memoFile::Button_cancelClick() { reject(); }

// The editor lives on the stack, so it is freed when this function returns, after the modal loop
// has ended.
void editPickList(const ui::Services& services, const std::string& path, QWidget* parent) {
  TForm_memoFile editor(services, parent);
  try {
    editor.LoadFile(path);
  } catch (const std::exception& e) {
    if (services.Dialogs) services.Dialogs->MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  editor.ShowModal();
}

}  // namespace lumora::core
