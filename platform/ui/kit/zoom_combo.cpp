/*
 * An editable zoom box that starts at its fourth item, "100%".
 */
#include "platform/ui/kit/zoom_combo.h"

namespace lumora::ui {

ZoomCombo::ZoomCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  addItems({"500%", "200%", "150%", "100%", "75%", "50%", "25%", "10%", tr("Page Width")});
  setCurrentIndex(3);
}

int ZoomCombo::Zoom() const {
  QString text = currentText().trimmed();
  // The last item is "Page Width"; otherwise a trailing "%" is dropped, so " 75 %" reads as 75,
  // and bad or out-of-range text gives 0.
  if (text == itemText(count() - 1)) return kPageWidth;
  if (text.endsWith('%')) text.chop(1);
  bool ok = false;
  int zoom = text.trimmed().toInt(&ok);
  return ok && zoom >= kMin && zoom <= kMax ? zoom : 0;
}

}  // namespace lumora::ui
