/*
 * Shows a HistoryList in an editable combo box; after Remember or Load changes the list, ShowItems
 * rebuilds the items and the typed text is set back.
 */
#include "platform/ui/kit/history_combo.h"

#include "platform/ui/qt_text.h"

namespace lumora::ui {

HistoryCombo::HistoryCombo(int cap, QWidget* parent) : QComboBox(parent), history_(cap) {
  setEditable(true);
  // Entries enter only through the history, never added by Qt when Enter is pressed.
  setInsertPolicy(QComboBox::NoInsert);
}

void HistoryCombo::Remember() {
  QString text = currentText();
  if (!history_.Add(FromQ(text))) return;
  ShowItems();
  setEditText(text);
}

void HistoryCombo::Load(const std::string& path) {
  history_.Load(path);
  QString text = currentText();
  ShowItems();
  setEditText(text);
}

void HistoryCombo::ShowItems() {
  blockSignals(true);
  clear();
  for (const auto& item : history_.Items()) addItem(ToQ(item));
  blockSignals(false);
}

}  // namespace lumora::ui
