/*
 * Provides the status label's text rules: a cut to a fixed number of UTF-8 characters, and the
 * conversions into and out of the caption convention.
 */
#include "platform/ui/model/busy.h"

namespace lumora::ui {

IBusyUi::~IBusyUi() = default;

std::string FitStatusText(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A continuation byte belongs to a character already counted, so the cut never falls inside a
    // sequence.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a sequence
    // Reaching the start of a 151st character cuts before it and appends "..."; a text of exactly
    // 150 characters comes back unchanged.
    if (chars == kMaxStatusTextChars) return std::string(text.substr(0, i)) + "...";
    ++chars;
  }
  return std::string(text);
}

std::string DoubleAmpersands(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out.push_back(c);
    if (c == '&') out.push_back('&');
  }
  return out;
}

std::string CaptionDisplayText(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A single "&", including one at the very end, is dropped.
    if (caption[i] != '&') {
      out.push_back(caption[i]);
    } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
      out.push_back('&');
      ++i;
    }
  }
  return out;
}

}  // namespace lumora::ui
