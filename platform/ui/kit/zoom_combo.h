#pragma once
// ZoomCombo: the zoom box of the word-processor toolbar: "500%" ... "10%"
// and "Page Width", starting at "100%"; a typed percentage from kMin to
// kMax is taken too. Zoom() is the percentage, kPageWidth for "Page Width"
// and 0 for a text that is neither.

#include <QComboBox>

namespace lumora::ui {

class ZoomCombo : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kPageWidth = -1;
  static constexpr int kMin = 10;
  static constexpr int kMax = 500;

  explicit ZoomCombo(QWidget* parent = nullptr);
  int Zoom() const;
};

}  // namespace lumora::ui
