/*
 * Editable size box listing common point sizes, where typed text is limited by a validator and
 * read back as an integer.
 */
#include "platform/ui/kit/font_size_combo.h"

#include <QIntValidator>
#include <QLineEdit>

namespace lumora::ui {

FontSizeCombo::FontSizeCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) addItem(QString::number(size));
  lineEdit()->setValidator(new QIntValidator(1, kMaxSize, this));
}

int FontSizeCombo::Size() const {
  bool ok = false;
  int size = currentText().trimmed().toInt(&ok);
  // Empty or non-numeric text, or a value outside kMinSize to kMaxSize, gives 0.
  return ok && size >= kMinSize && size <= kMaxSize ? size : 0;
}

void FontSizeCombo::SetSize(int size) { setEditText(QString::number(size)); }

}  // namespace lumora::ui
