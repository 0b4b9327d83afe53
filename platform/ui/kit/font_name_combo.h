#pragma once
// FontNameCombo: the font name box of the word-processor toolbar, over the
// fonts the system has. A name it does not know is still taken as typed.

#include <QFontComboBox>

namespace lumora::ui {

class FontNameCombo : public QFontComboBox {
  Q_OBJECT

 public:
  explicit FontNameCombo(QWidget* parent = nullptr);
  QString FontName() const { return currentText(); }
  void SetFontName(const QString& name);
};

}  // namespace lumora::ui
