#pragma once
// The clipboard, for the commands whose purpose is to copy (and the few
// protocols that require it). It is not a transport between our own
// routines: those pass data in memory.
//
// Flavours: plain text, RTF (written as both "text/rtf" and
// "application/rtf", either read), HTML, and pictures (PNG bytes here; the
// window layer converts). A write replaces every flavour; setRtf and
// setHtml carry a plain-text form for programs that take only text.

#include <string>

namespace lumora::ui {

enum class TClipFormat { cfText, cfRtf, cfHtml, cfImage };

class IClipboard {
 public:
  virtual ~IClipboard();
  virtual void setText(const std::string& text) = 0;
  virtual void setRtf(const std::string& rtf, const std::string& plain) = 0;
  virtual void setHtml(const std::string& html, const std::string& plain) = 0;
  virtual void setImage(const std::string& png) = 0;
  virtual std::string text() const = 0;
  virtual std::string rtf() const = 0;
  virtual std::string html() const = 0;
  virtual std::string image() const = 0;  // PNG bytes
  virtual bool hasFormat(TClipFormat format) const = 0;
};

class MemoryClipboard : public IClipboard {
 public:
  void setText(const std::string& text) override;
  void setRtf(const std::string& rtf, const std::string& plain) override;
  void setHtml(const std::string& html, const std::string& plain) override;
  void setImage(const std::string& png) override;
  std::string text() const override { return text_; }
  std::string rtf() const override { return rtf_; }
  std::string html() const override { return html_; }
  std::string image() const override { return image_; }
  bool hasFormat(TClipFormat format) const override;

 private:
  void Clear();
  bool hasText_ = false, hasRtf_ = false, hasHtml_ = false, hasImage_ = false;
  std::string text_, rtf_, html_, image_;
};

}  // namespace lumora::ui
