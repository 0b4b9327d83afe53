/*
 * Selects a listed font by case-insensitive name, or otherwise shows an unknown name as typed
 * text.
 */
#include "platform/ui/kit/font_name_combo.h"

namespace lumora::ui {

FontNameCombo::FontNameCombo(QWidget* parent) : QFontComboBox(parent) {}

void FontNameCombo::SetFontName(const QString& name) {
  int i = findText(name, Qt::MatchFixedString);
  if (i >= 0) setCurrentIndex(i);
  else setEditText(name);
}

}  // namespace lumora::ui
