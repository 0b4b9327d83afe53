#include "platform/richtext/rtf_escape.h"

#include <string>

namespace lumora::rtf {

namespace {

// The code point at text[i], advancing i; malformed UTF-8 gives U+FFFD
// and consumes one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  // Overlong forms, surrogates and values past U+10FFFF are rejected as well as bad bytes. Only
  // one byte is consumed on failure, so the next byte is tried as a start. Example: C0 80 gives
  // U+FFFD twice.
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + static_cast<std::size_t>(length) > text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<std::size_t>(length);
  return cp;
}

void AppendUnit(std::string& out, char32_t unit) {
  const int n = unit > 0x7FFF ? static_cast<int>(unit) - 65536 : static_cast<int>(unit);
  out += "\\u" + std::to_string(n) + "?";
}

// What a line break becomes.
enum class Break { Line, Par, Keep, Drop };
// Whether ASCII (braces, backslashes, control characters) is escaped or is
// RTF of the text's own.
enum class Markup { Escape, Keep };

void Escape(std::string& out, std::string_view text, Break lineBreak, Markup markup = Markup::Escape) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = NextCodePoint(text, i);
    // With Markup::Keep, every ASCII character passes as it stands, braces, backslashes, tabs and
    // line breaks included, so only characters past ASCII are escaped.
    if (cp < 0x80 && markup == Markup::Keep) {
      out.push_back(static_cast<char>(cp));
    } else if (cp == '\\' || cp == '{' || cp == '}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp == '\t') {
      out += "\\tab ";
    } else if ((cp == '\r' || cp == '\n') && lineBreak == Break::Keep) {
      out.push_back(static_cast<char>(cp));
    } else if (cp == '\r' || cp == '\n') {
      // CR LF counts as one break. With Break::Drop the break is consumed and nothing is written.
      if (cp == '\r' && i < text.size() && text[i] == '\n') ++i;
      if (lineBreak == Break::Line) out += "\\line ";
      if (lineBreak == Break::Par) out += "\\par ";
    } else if (cp < 0x20) {
      // not representable as text
    } else if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x10000) {
      AppendUnit(out, cp);
    } else {
      const char32_t v = cp - 0x10000;
      AppendUnit(out, 0xD800 + (v >> 10));
      AppendUnit(out, 0xDC00 + (v & 0x3FF));
    }
  }
}

}  // namespace

std::string escapeRtf(std::string_view text, LineBreakAs breaks) {
  std::string out;
  out.reserve(text.size());
  Escape(out, text, breaks == LineBreakAs::Line ? Break::Line : breaks == LineBreakAs::Par ? Break::Par : Break::Keep);
  return out;
}

std::string escapeRtfCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Escape(out, text, Break::Keep, Markup::Keep);
  return out;
}

void AppendEscaped(std::string& out, std::string_view text) { Escape(out, text, Break::Drop); }

}  // namespace lumora::rtf
