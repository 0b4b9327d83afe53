#pragma once
// TForm_memoFile: the pick-list editor "Edit Pick List", a plain editor for
// the one-entry-a-line list files of Global/. Label_filePath holds the
// file's path, Memo_file its lines (both scroll bars). "&Ok" saves the
// lines to the path (UTF-8, CR LF after each line, the file replaced at
// once) and closes; a save that fails shows the error and keeps the editor
// open with its edits. "&Cancel" closes without saving.

#include <string>
#include <vector>

#include "platform/ui/form_base.h"

class QLabel;
class QPlainTextEdit;

namespace lumora::core {

inline constexpr const char* kPickListCaption = "Edit Pick List";

class TForm_memoFile : public ui::TDialogBase {
 public:
  explicit TForm_memoFile(const ui::Services& services, QWidget* parent = nullptr);

  // Loads the file's lines (a file that cannot be read raises the file
  // error) and shows its path.
  void LoadFile(const std::string& path);
  // The memo's lines: an empty memo has none; a final line break adds no
  // empty line.
  std::vector<std::string> Lines() const;
  void Button_okClick();
  void Button_cancelClick();

  QPlainTextEdit* Memo() const { return Memo_file; }

 private:
  QLabel* Label_filePath = nullptr;
  QPlainTextEdit* Memo_file = nullptr;
};

// editPickList of the main frame: the editor on path, shown modally and
// freed; a file that cannot be read is reported and nothing opens.
void editPickList(const ui::Services& services, const std::string& path, QWidget* parent = nullptr);

}  // namespace lumora::core
