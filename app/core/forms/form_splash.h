#pragma once
// TForm_splash: the borderless window centred on the screen that shows
// while the main frame is made: the product name, its version, the maker
// and a logo drawn here (no picture file is read).

#include <QWidget>

namespace lumora::core {

inline constexpr const char* kSplashProduct = "Lumora";
inline constexpr const char* kSplashVersion = "8.0";
inline constexpr const char* kSplashMaker = "Harnwick Software";

class TForm_splash : public QWidget {
 public:
  explicit TForm_splash(QWidget* parent = nullptr);
  // Shows it centred and paints it at once.
  void ShowNow();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace lumora::core
