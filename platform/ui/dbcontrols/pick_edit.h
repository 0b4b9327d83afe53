#pragma once
// PickEdit: an editable drop-down whose items read "name : id" (the folder
// picks). Id gives the id of the current text as an integer; a typed text
// that is no such item gives -1.

#include <QComboBox>
#include <string>
#include <vector>

namespace lumora::ui {

class PickEdit : public QComboBox {
  Q_OBJECT

 public:
  explicit PickEdit(QWidget* parent = nullptr);
  void SetItems(const std::vector<std::string>& items);
  int Id() const;
  // Shows the item with this id; false (text unchanged) when none has it.
  bool SetId(int id);
};

}  // namespace lumora::ui
