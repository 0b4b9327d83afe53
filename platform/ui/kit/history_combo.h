#pragma once
// HistoryCombo: an editable box whose drop-down is a HistoryList (the fast
// searches, 20 entries; the folder and search histories, 10). Remember
// puts the current text on top of the list and the items follow.

#include <QComboBox>

#include "platform/ui/model/kit/history_list.h"

namespace lumora::ui {

class HistoryCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit HistoryCombo(int cap = HistoryList::kShortCap, QWidget* parent = nullptr);

  HistoryList& History() { return history_; }
  // The current text goes on top of the history (an empty one does not).
  void Remember();
  // Loads the history from its text-list file and shows it.
  void Load(const std::string& path);
  void Save(const std::string& path) const { history_.Save(path); }

 private:
  void ShowItems();

  HistoryList history_;
};

}  // namespace lumora::ui
