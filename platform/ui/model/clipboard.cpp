/*
 * Holds clipboard flavours in memory: every write clears all flavours before storing its own, so
 * hasFormat reports only what the last write put there.
 */
#include "platform/ui/model/clipboard.h"

namespace lumora::ui {

IClipboard::~IClipboard() = default;

void MemoryClipboard::Clear() {
  hasText_ = hasRtf_ = hasHtml_ = hasImage_ = false;
  text_.clear();
  rtf_.clear();
  html_.clear();
  image_.clear();
}

void MemoryClipboard::setText(const std::string& text) {
  Clear();
  text_ = text;
  hasText_ = true;
}

void MemoryClipboard::setRtf(const std::string& rtf, const std::string& plain) {
  // setText clears first, so the RTF must be stored after it; the reverse order would wipe it
  // again.
  setText(plain);
  rtf_ = rtf;
  hasRtf_ = true;
}

void MemoryClipboard::setHtml(const std::string& html, const std::string& plain) {
  setText(plain);
  html_ = html;
  hasHtml_ = true;
}

void MemoryClipboard::setImage(const std::string& png) {
  Clear();
  image_ = png;
  hasImage_ = true;
}

bool MemoryClipboard::hasFormat(TClipFormat format) const {
  switch (format) {
    case TClipFormat::cfText:
      return hasText_;
    case TClipFormat::cfRtf:
      return hasRtf_;
    case TClipFormat::cfHtml:
      return hasHtml_;
    case TClipFormat::cfImage:
      return hasImage_;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

}  // namespace lumora::ui
