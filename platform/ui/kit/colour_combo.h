#pragma once
// ColourCombo: the colour boxes of the word-processor toolbar ("Font
// Color", "Highlight"): the sixteen named colours, each with its swatch,
// and "Custom..." which asks the colour dialog of the program's dialogs
// and adds the chosen colour.

#include <QComboBox>
#include <cstdint>

namespace lumora::ui {

class IDialogs;

class ColourCombo : public QComboBox {
  Q_OBJECT

 public:
  ColourCombo(IDialogs& dialogs, QWidget* parent = nullptr);

  // 0xRRGGBB of the current item.
  std::uint32_t Colour() const;
  // Selects the named colour, or a custom item of that colour.
  void SetColour(std::uint32_t rgb);

 signals:
  void ColourChosen(std::uint32_t rgb);

 private:
  int AddColour(const QString& name, std::uint32_t rgb);
  void Activated(int index);

  IDialogs& dialogs_;
  int last_ = 0;
};

}  // namespace lumora::ui
