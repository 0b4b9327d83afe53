/*
 * Binds a combo box to a key field, with items from a lookup list: each item shows the list text
 * and carries its key as data. A change in the list only marks the items stale and queues a
 * Reload, while opening the popup and typing reload at once. Refresh shows the item whose key
 * matches the field. A choice, or a match found by typing, writes the chosen key.
 */
#include "platform/ui/dbcontrols/db_lookup_combo.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <exception>

#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace {
// Keys typed less than this many milliseconds apart extend the search text, and a longer pause
// starts a new search.
constexpr qint64 kTypePauseMs = 2000;
}

DbLookupCombo::DbLookupCombo(QWidget* parent) : QComboBox(parent) {
  link_.OnChange = [this] { Refresh(); };
  // Told inside the source's own notification: read later, never there.
  list_.OnItemsChanged = [this] {
    // stale_ folds several notifications into one queued Reload.
    if (stale_) return;
    stale_ = true;
    QMetaObject::invokeMethod(this, [this] { Reload(); }, Qt::QueuedConnection);
  };
  connect(this, &QComboBox::activated, this, [this](int index) { Choose(index); });
}

void DbLookupCombo::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Refresh();
}

void DbLookupCombo::SetDataField(const std::string& field) { link_.SetFieldName(field); }

void DbLookupCombo::SetLookup(TDataSource* source, const std::string& keyField, const std::string& listField) {
  list_.SetSource(source, keyField, listField);
  stale_ = true;
  Reload();
}

void DbLookupCombo::Reload() {
  if (!stale_) return;
  stale_ = false;
  QSignalBlocker block(this);
  clear();
  const int n = list_.Count();
  for (int i = 0; i < n; ++i) addItem(ToQ(list_.Display(i)), ToQ(list_.Key(i)));
  Refresh();
}

void DbLookupCombo::showPopup() {
  Reload();
  QComboBox::showPopup();
}

void DbLookupCombo::Refresh() {
  QSignalBlocker block(this);
  // findData gives -1 for a key that is not in the list, so the combo shows no item.
  setCurrentIndex(findData(ToQ(link_.Text())));
}

void DbLookupCombo::Choose(int index) {
  if (index < 0) return;
  try {
    link_.Write(FromQ(itemData(index).toString()));
  } catch (const std::exception& e) {
    Refresh();
    emit writeRefused(ToQ(e.what()));
  }
}

void DbLookupCombo::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Keys that type nothing printable, such as arrows or Enter, keep the combo's own handling.
  if (text.isEmpty() || !text.at(0).isPrint()) {
    QComboBox::keyPressEvent(event);
    return;
  }
  // For example, "b" and then "r" typed within two seconds search for "br", but after a longer
  // pause the search is "r" alone.
  if (!sinceKey_.isValid() || sinceKey_.elapsed() >= kTypePauseMs) typed_.clear();
  sinceKey_.restart();
  typed_ += text;
  Reload();
  const int at = list_.Find(FromQ(typed_));
  // The list's position is used as a combo index; Reload adds the items in list order.
  if (at >= 0 && at < count()) {
    setCurrentIndex(at);
    Choose(at);
  }
  event->accept();
}

}  // namespace lumora::ui
