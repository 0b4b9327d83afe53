/*
 * Shows the program's modal dialogs with Qt widgets: messages, text input, file and folder choice,
 * font, colour, and printer and page setup. Every dialog copies the owner's stay-on-top state,
 * runs through ModalRunner::Run, and writes its result back into the caller's arguments only when
 * it was accepted. Message box buttons carry their TModalResult in a "modalResult" property, which
 * MessageDlg reads back after the box closes. Printer settings pass through a temporary QPrinter
 * in both directions via ToPrinter and FromPrinter.
 */
#include "platform/ui/qt_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <memory>

#include "platform/ui/modal_runner.h"
#include "platform/ui/model/file_filter.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace {

// mtCustom, and any value not listed, shows no icon.
QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
      return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

// Results with no listed role are placed as ActionRole buttons.
QMessageBox::ButtonRole RoleOf(TModalResult result) {
  switch (result) {
    case mrOk:
    case mrAll:
      return QMessageBox::AcceptRole;
    case mrYes:
    case mrYesToAll:
      return QMessageBox::YesRole;
    case mrNo:
    case mrNoToAll:
      return QMessageBox::NoRole;
    case mrCancel:
    case mrAbort:
      return QMessageBox::RejectRole;
    default:
      return QMessageBox::ActionRole;
  }
}

// The same stay-on-top state as the owner, so that a message never hides
// behind a stay-on-top window.
void FollowOwner(QWidget& dialog, QWidget* owner) {
  if (owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// Colours are packed as 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
QColor ToColour(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
std::uint32_t FromColour(const QColor& c) {
  return (static_cast<std::uint32_t>(c.red()) << 16) | (static_cast<std::uint32_t>(c.green()) << 8) |
         static_cast<std::uint32_t>(c.blue());
}

// An empty printer name keeps the default printer, and a non-empty output file switches output to
// PDF. FromPage 3 with ToPage 0 prints page 3 only. Margins are in millimetres.
void ToPrinter(const TPrinterSettings& s, QPrinter& printer) {
  if (!s.PrinterName.empty()) printer.setPrinterName(ToQ(s.PrinterName));
  if (!s.OutputFile.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQ(s.OutputFile));
  }
  printer.setCopyCount(s.Copies);
  if (s.FromPage > 0) printer.setFromTo(s.FromPage, s.ToPage > 0 ? s.ToPage : s.FromPage);
  printer.setPageOrientation(s.Orientation == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                               : QPageLayout::Portrait);
  printer.setPageMargins(QMarginsF(s.MarginLeft, s.MarginTop, s.MarginRight, s.MarginBottom),
                         QPageLayout::Millimeter);
}

// PaperName is read back here, although ToPrinter does not apply it.
void FromPrinter(const QPrinter& printer, TPrinterSettings& s) {
  s.PrinterName = FromQ(printer.printerName());
  s.OutputFile = FromQ(printer.outputFileName());
  s.Copies = printer.copyCount();
  s.FromPage = printer.fromPage();
  s.ToPage = printer.toPage();
  s.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? TPrinterOrientation::poLandscape
                                                                               : TPrinterOrientation::poPortrait;
  s.PaperName = FromQ(printer.pageLayout().pageSize().name());
  const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
  s.MarginLeft = m.left();
  s.MarginTop = m.top();
  s.MarginRight = m.right();
  s.MarginBottom = m.bottom();
}

}  // namespace

// Returns a box owned by the caller. No buttons at all means a single OK. Each button records its
// TModalResult, so the answer comes from the clicked button rather than its role.
QDialog* BuildMessageBox(QWidget* owner, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                         const QString& applicationTitle) {
  auto* box = new QMessageBox(owner);
  box->setIcon(IconOf(type));
  box->setWindowTitle(type == TMsgDlgType::mtCustom ? applicationTitle : QString(DialogCaption(type)));
  box->setText(ToQ(text));
  box->setTextFormat(Qt::PlainText);
  FollowOwner(*box, owner);
  for (const TDialogButton& b : DialogButtons(buttons == 0 ? mbOK : buttons)) {
    QPushButton* button = box->addButton(QString::fromUtf8(b.Caption), RoleOf(b.Result));
    button->setProperty("modalResult", static_cast<int>(b.Result));
  }
  // Escape gives the answer closing the box gives.
  for (const TModalResult escape : {mrCancel, mrNo, mrOk})
    for (QAbstractButton* button : box->buttons())
      if (!box->escapeButton() && button->property("modalResult").toInt() == escape) box->setEscapeButton(button);
  return box;
}

QDialog* BuildInputBox(QWidget* owner, const std::string& caption, const std::string& prompt,
                       const std::string& value) {
  auto* dialog = new QInputDialog(owner);
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setWindowTitle(ToQ(caption));
  dialog->setLabelText(ToQ(prompt));
  dialog->setTextValue(ToQ(value));
  FollowOwner(*dialog, owner);
  return dialog;
}

TModalResult QtDialogs::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  std::unique_ptr<QDialog> dialog(BuildMessageBox(owner_, text, type, buttons, title_));
  // The cast holds because BuildMessageBox always creates a QMessageBox.
  auto* box = static_cast<QMessageBox*>(dialog.get());
  ModalRunner::Run(*box);
  if (QAbstractButton* clicked = box->clickedButton(); clicked && clicked->property("modalResult").isValid())
    return static_cast<TModalResult>(clicked->property("modalResult").toInt());
  // The box closed without a tagged button: the result is Cancel when offered, otherwise No,
  // otherwise OK.
  return (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
}

std::string QtDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                const std::string& defaultText) {
  // A cancelled query returns defaultText unchanged.
  std::string value = defaultText;
  return InputQuery(caption, prompt, value) ? value : defaultText;
}

bool QtDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  std::unique_ptr<QDialog> dialog(BuildInputBox(owner_, caption, prompt, value));
  // value is changed only when the dialog is accepted.
  if (ModalRunner::Run(*dialog) != QDialog::Accepted) return false;
  value = FromQ(static_cast<QInputDialog*>(dialog.get())->textValue());
  return true;
}

// Shared by OpenFile and SaveFile. On acceptance it fills Files, FileName and FilterIndex; on
// cancel or an empty selection it leaves request untouched.
bool QtDialogs::FileDialog(TFileDialogRequest& request, bool save) {
  const std::vector<TDialogFilter> filters = ParseDialogFilter(request.Filter);
  QStringList names;
  for (const std::string& f : ToolkitFilters(filters)) names << ToQ(f);
  QFileDialog dialog(owner_, ToQ(request.Title), ToQ(request.InitialDir));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The callers ask their own overwrite question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile
                          : (request.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    // FilterIndex is 1-based, hence the - 1 when indexing names.
    dialog.selectNameFilter(names[ClampFilterIndex(request.FilterIndex, filters.size()) - 1]);
  }
  if (!request.FileName.empty()) dialog.selectFile(ToQ(request.FileName));
  FollowOwner(dialog, owner_);
  if (ModalRunner::Run(dialog) != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  const int index = static_cast<int>(names.indexOf(dialog.selectedNameFilter()));
  // The chosen filter is stored back 1-based; a filter that is not found leaves the index as it
  // was.
  if (index >= 0) request.FilterIndex = index + 1;
  request.Files.clear();
  for (const QString& file : chosen) {
    std::string name = FromQ(file);
    // The default extension is applied only when saving.
    if (save) name = ApplyDefaultExtension(name, request.DefaultExt);
    request.Files.push_back(name);
  }
  // FileName becomes the first chosen file, so single-choice callers can read it directly.
  request.FileName = request.Files.front();
  return true;
}

bool QtDialogs::OpenFile(TFileDialogRequest& request) { return FileDialog(request, false); }
bool QtDialogs::SaveFile(TFileDialogRequest& request) { return FileDialog(request, true); }

bool QtDialogs::ChooseFolder(const std::string& caption, std::string& folder) {
  QFileDialog dialog(owner_, ToQ(caption), ToQ(folder));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  FollowOwner(dialog, owner_);
  // An accepted dialog with no selection also counts as cancelled.
  if (ModalRunner::Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  folder = FromQ(dialog.selectedFiles().front());
  return true;
}

bool QtDialogs::ChooseFont(TFontChoice& font) {
  QFont initial(ToQ(font.Name), font.Size);
  initial.setBold(font.Bold);
  initial.setItalic(font.Italic);
  initial.setUnderline(font.Underline);
  initial.setStrikeOut(font.StrikeOut);
  QFontDialog dialog(initial, owner_);
  dialog.setOption(QFontDialog::DontUseNativeDialog, true);
  FollowOwner(dialog, owner_);
  if (ModalRunner::Run(dialog) != QDialog::Accepted) return false;
  const QFont chosen = dialog.currentFont();
  font.Name = FromQ(chosen.family());
  // A chosen font sized in pixels reports a point size of -1, so the previous size is kept.
  font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : font.Size;
  font.Bold = chosen.bold();
  font.Italic = chosen.italic();
  font.Underline = chosen.underline();
  font.StrikeOut = chosen.strikeOut();
  return true;
}

bool QtDialogs::ChooseColour(std::uint32_t& rgb) {
  QColorDialog dialog(ToColour(rgb), owner_);
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  FollowOwner(dialog, owner_);
  if (ModalRunner::Run(dialog) != QDialog::Accepted) return false;
  rgb = FromColour(dialog.currentColor());
  return true;
}

// The local printer only carries the settings into the dialog and back out; it prints nothing.
bool QtDialogs::PrintSetup(TPrinterSettings& settings) {
  QPrinter printer;
  ToPrinter(settings, printer);
  QPrintDialog dialog(&printer, owner_);
  FollowOwner(dialog, owner_);
  if (ModalRunner::Run(dialog) != QDialog::Accepted) return false;
  FromPrinter(printer, settings);
  return true;
}

// The same round trip as PrintSetup, but through the page setup dialog.
bool QtDialogs::PageSetup(TPrinterSettings& settings) {
  QPrinter printer;
  ToPrinter(settings, printer);
  QPageSetupDialog dialog(&printer, owner_);
  FollowOwner(dialog, owner_);
  if (ModalRunner::Run(dialog) != QDialog::Accepted) return false;
  FromPrinter(printer, settings);
  return true;
}

void QtDialogs::Beep() { QApplication::beep(); }

}  // namespace lumora::ui
