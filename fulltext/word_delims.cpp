/*
 * Converts between caret notation and raw delimiter text, and builds the delimiter set.
 * SetWordDelims decodes first and then fills the set from the decoded text.
 */
#include "fulltext/word_delims.h"

namespace lumora::fulltext {

std::string DecodeCaret(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // "^^" is taken before the range test, so "^^M" decodes to the two characters "^M" and not
      // to "^" followed by code 13.
      if (next == '^') {
        out += '^';
        ++i;
        continue;
      }
      if (next >= 65 && next <= 95) {
        out += static_cast<char>(next - 64);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string EncodeCaret(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '^') {
      out += "^^";
    } else if (u < 32) {
      out += '^';
      out += static_cast<char>(u + 64);
    } else {
      out += c;
    }
  }
  return out;
}

TkxDelimiters::TkxDelimiters() { SetWordDelims(""); }

void TkxDelimiters::SetWordDelims(std::string_view caretText) {
  if (caretText.empty()) caretText = kDefaultWordDelims;
  text_ = DecodeCaret(caretText);
  set_ = molvex::TCharSet{};
  for (const char c : text_) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) set_.Include(u);
  }
  // The marker is looked for in the caret text as given, not in the decoded text.
  if (caretText.find(kControlCharsMarker) != std::string_view::npos)
    for (int c = 0; c < 32; ++c) set_.Include(static_cast<std::uint8_t>(c));
}

}  // namespace lumora::fulltext
