#pragma once
// IClipboard on the application clipboard: "text/plain", RTF written as
// both "text/rtf" and "application/rtf" (either is read), "text/html", and
// pictures (PNG bytes in, the toolkit's image on the clipboard).

#include "platform/ui/model/clipboard.h"

namespace lumora::ui {

class QtClipboard : public IClipboard {
 public:
  void setText(const std::string& text) override;
  void setRtf(const std::string& rtf, const std::string& plain) override;
  void setHtml(const std::string& html, const std::string& plain) override;
  void setImage(const std::string& png) override;
  std::string text() const override;
  std::string rtf() const override;
  std::string html() const override;
  std::string image() const override;
  bool hasFormat(TClipFormat format) const override;
};

}  // namespace lumora::ui
