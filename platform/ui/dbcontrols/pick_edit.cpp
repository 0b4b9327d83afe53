/*
 * Fills an editable combo whose typed text never becomes an item, and maps between items and the
 * integer ids PickItemId reads from their text.
 */
#include "platform/ui/dbcontrols/pick_edit.h"

#include "platform/ui/model/inspector/pick_items.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

PickEdit::PickEdit(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(NoInsert);
}

void PickEdit::SetItems(const std::vector<std::string>& items) {
  clear();
  for (const std::string& item : items) addItem(ToQ(item));
}

int PickEdit::Id() const { return PickItemId(FromQ(currentText())); }

bool PickEdit::SetId(int id) {
  for (int i = 0; i < count(); ++i) {
    // When several items share an id, the first one wins.
    if (PickItemId(FromQ(itemText(i))) == id) {
      setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

}  // namespace lumora::ui
