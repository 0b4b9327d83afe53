/*
 * Wraps a field value and its before and after texts in font formatting for RTF or HTML output.
 * codeValue supplies the font words bf, ff and af and the texts bp and ap from the codes string.
 * RTF output puts each of the three pieces in its own group, and HTML output turns each known font
 * word into an element pair around its piece. escapeHtmlValue escapes a value for HTML but lets
 * the simple font elements through.
 */
#include "app/citation/fields/field_wrap.h"

#include "app/citation/fields/field_text.h"
#include "app/citation/option_codes.h"
#include "platform/richtext/rtf_escape.h"

namespace lumora::citation {

namespace {

struct FontTag {
  std::string_view word;
  std::string_view open;
  std::string_view close;
};

// Words are matched whole, backslash included, so "\b" does not match "\bold"; a word with no
// entry adds nothing.
constexpr FontTag kFontTags[] = {
    {"\\b", "<b>", "</b>"},
    {"\\i", "<i>", "</i>"},
    {"\\ul", "<u>", "</u>"},
    {"\\super", "<sup>", "</sup>"},
    {"\\sub", "<sub>", "</sub>"},
    {"\\caps", "<span style=\"text-transform: uppercase\">", "</span>"},
    {"\\scaps", "<span style=\"font-variant: small-caps\">", "</span>"},
};

// The open (or close) tags of every word of fontCodes that ends at a blank.
std::string Tags(std::string_view fontCodes, bool open) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    // Words are split at single blanks and text after the last blank is never read, so "\b \i"
    // yields only the bold tag.
    const std::size_t blank = fontCodes.find(' ', start);
    if (blank == std::string_view::npos) break;
    const std::string_view word = fontCodes.substr(start, blank - start);
    for (const FontTag& tag : kFontTags) {
      if (tag.word == word) out += open ? tag.open : tag.close;
    }
    start = blank + 1;
  }
  return out;
}

// The element names an escaped value keeps as written.
constexpr std::string_view kKeptTags[] = {"<b>",   "</b>",   "<i>",  "</i>", "<u>",
                                          "</u>",  "<sup>",  "</sup>", "<sub>", "</sub>"};

}  // namespace

std::string FontOpenTags(std::string_view fontCodes, bool citationMarks) {
  // With citation marks on, "<!>" comes before the open tags here and after the close tags in
  // FontCloseTags, so each piece is bracketed by markers.
  return (citationMarks ? "<!>" : "") + Tags(fontCodes, true);
}

std::string FontCloseTags(std::string_view fontCodes, bool citationMarks) {
  return Tags(fontCodes, false) + (citationMarks ? "<!>" : "");
}

std::string RtfStyleText(std::string_view text) { return rtf::escapeRtfCharacters(text); }

std::string StyleText(std::string_view text, TextKind kind) {
  return kind == TextKind::Rtf ? RtfStyleText(text) : std::string(text);
}

std::string WrapRtfParts(std::string_view bf, std::string_view bp, std::string_view ff, std::string_view value,
                         std::string_view af, std::string_view ap) {
  // Each group holds its font word followed by its text, so a font word applies only inside its
  // own braces.
  return "{" + RtfStyleText(bf) + RtfStyleText(bp) + "}{" + RtfStyleText(ff) + RtfStyleText(value) + "}{" +
         RtfStyleText(af) + RtfStyleText(ap) + "}";
}

std::string WrapHtmlParts(std::string_view bf, std::string_view bp, std::string_view ff, std::string_view value,
                          std::string_view af, std::string_view ap, bool citationMarks) {
  // Unlike WrapRtfParts, nothing is escaped here, so bp, value and ap must already be HTML.
  return FontOpenTags(bf, citationMarks) + std::string(bp) + FontCloseTags(bf, citationMarks) +
         FontOpenTags(ff, citationMarks) + std::string(value) + FontCloseTags(ff, citationMarks) +
         FontOpenTags(af, citationMarks) + std::string(ap) + FontCloseTags(af, citationMarks);
}

std::string WrapRtf(std::string_view codes, std::string_view value) {
  return WrapRtfParts(codeValue(codes, "bf"), codeValue(codes, "bp"), codeValue(codes, "ff"), value,
                      codeValue(codes, "af"), codeValue(codes, "ap"));
}

std::string WrapHtml(std::string_view codes, std::string_view value, bool citationMarks) {
  return WrapHtmlParts(codeValue(codes, "bf"), codeValue(codes, "bp"), codeValue(codes, "ff"), value,
                       codeValue(codes, "af"), codeValue(codes, "ap"), citationMarks);
}

std::string escapeHtmlValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == '<') {
      bool kept = false;
      for (std::string_view tag : kKeptTags) {
        // substr stops at the end of value, so a "<b" at the very end matches no tag and is
        // escaped.
        if (value.substr(i, tag.size()) == tag) {
          out += tag;
          i += tag.size();
          kept = true;
          break;
        }
      }
      // i already points past the kept tag, so the shared increment below must be skipped.
      if (kept) continue;
      out += "&lt;";
    } else if (value[i] == '>') {
      out += "&gt;";
    } else if (value[i] == '&') {
      out += "&amp;";
    } else {
      out += value[i];
    }
    ++i;
  }
  return out;
}

std::string EscapeValue(std::string_view value, TextKind kind) {
  return kind == TextKind::Rtf ? addEspChar(value, "rtf") : escapeHtmlValue(value);
}

}  // namespace lumora::citation
