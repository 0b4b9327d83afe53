#pragma once
// IDialogs on Qt's dialogs, run through ModalRunner: QMessageBox with the
// platform's captions ("&Yes", "&No", "Yes to &All", "OK", "Cancel"),
// QInputDialog, QFileDialog in its own (non-native) form so it behaves the
// same under test, QFileDialog for folders, QFontDialog, QColorDialog,
// QPrintDialog and QPageSetupDialog. The owner window is passed
// explicitly; a message over a stay-on-top owner stays on top too.

#include <QPointer>
#include <QDialog>
#include <QWidget>

#include "platform/ui/model/dialogs.h"

namespace lumora::ui {

// The message box MessageDlg shows (its buttons carry their result in the
// property "modalResult"), and the input box of InputQuery; for pictures
// of them (lumora-shot) as well.
QDialog* BuildMessageBox(QWidget* owner, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                         const QString& applicationTitle);
QDialog* BuildInputBox(QWidget* owner, const std::string& caption, const std::string& prompt,
                       const std::string& value);

class QtDialogs : public IDialogs {
 public:
  explicit QtDialogs(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  QWidget* Owner() const { return owner_; }
  // The caption of mtCustom messages (the application title).
  void SetApplicationTitle(const QString& title) { title_ = title; }

  TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
  std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool OpenFile(TFileDialogRequest& request) override;
  bool SaveFile(TFileDialogRequest& request) override;
  bool ChooseFolder(const std::string& caption, std::string& folder) override;
  bool ChooseFont(TFontChoice& font) override;
  bool ChooseColour(std::uint32_t& rgb) override;
  bool PrintSetup(TPrinterSettings& settings) override;
  bool PageSetup(TPrinterSettings& settings) override;
  void Beep() override;

 private:
  bool FileDialog(TFileDialogRequest& request, bool save);

  QPointer<QWidget> owner_;
  QString title_ = "Lumora";
};

}  // namespace lumora::ui
