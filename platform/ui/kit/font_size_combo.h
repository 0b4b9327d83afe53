#pragma once
// FontSizeCombo: the font size box of the word-processor toolbar, its
// items "8" ... "72" and free entry of any whole size from kMinSize to
// kMaxSize. Size() is 0 while the text is not such a size.

#include <QComboBox>

namespace lumora::ui {

class FontSizeCombo : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kMinSize = 6;
  static constexpr int kMaxSize = 72;

  explicit FontSizeCombo(QWidget* parent = nullptr);
  int Size() const;
  void SetSize(int size);
};

}  // namespace lumora::ui
