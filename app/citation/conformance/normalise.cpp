/*
 * Reduces HTML or text to what a reader sees, in three stages. WithoutMarkup drops comments and
 * tags, EntitiesDecoded turns known entities into UTF-8, and Plain folds dashes, curly quotes and
 * no-break spaces to ASCII and collapses white space. Decoding runs after tag removal, so an
 * encoded "&lt;" is never taken for a tag. HtmlToText turns "br" tags and "</p" into newlines
 * before the first two stages and keeps white space. ItalicSpans normalises each "<i>" span on its
 * own.
 */
#include "app/citation/conformance/normalise.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "platform/data/utf8_text.h"

namespace lumora::citation::conformance {
namespace {

// A tag that ends a line or a block where it stands ("<div", "</p",
// "<br/>"): it counts as a blank, so that a number in a margin block does not
// run into the entry beside it.
bool IsBlockTag(std::string_view tag) {
  // Reads the lowercased letters after "<", skipping slashes before them, and stops at the first
  // non-letter. So "<BR/>" gives "br" and "</div" gives "div".
  std::string name;
  for (std::size_t i = 1; i < tag.size(); ++i) {
    const char c = tag[i];
    if (c == '/' && name.empty()) continue;
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name == "div" || name == "p" || name == "br" || name == "li" || name == "tr" || name == "td";
}

// Step 1: the text outside comments and tags.
std::string WithoutMarkup(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    // A comment with no "-->" swallows the rest of the input.
    if (in.compare(i, 4, "<!--") == 0) {
      const std::size_t end = in.find("-->", i + 4);
      i = end == std::string_view::npos ? in.size() : end + 3;
    } else if (in[i] == '<' && i + 1 < in.size() &&
               (std::isalpha(static_cast<unsigned char>(in[i + 1])) || in[i + 1] == '/' || in[i + 1] == '!')) {
      // Only "<" followed by a letter, "/" or "!" opens a tag, so "a < b" stays text while "<!>"
      // marks are dropped. An unclosed tag runs to the end of the input.
      const std::size_t end = in.find('>', i);
      // The blank keeps "1.</div><div>Smith" as "1. Smith"; Plain later merges repeated blanks.
      if (IsBlockTag(in.substr(i, end == std::string_view::npos ? in.size() - i : end - i))) out += ' ';
      i = end == std::string_view::npos ? in.size() : end + 1;
    } else {
      out += in[i++];
    }
  }
  return out;
}

// Step 2.
std::string EntitiesDecoded(std::string_view in) {
  static const struct {
    const char* name;
    std::uint32_t code;
  } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
                {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
                {"ldquo", 0x201C}, {"rdquo", 0x201D}};
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::size_t semi = in[i] == '&' ? in.find(';', i) : std::string_view::npos;
    // Only an "&" with a ";" at most 10 characters on is a candidate; otherwise the "&" is copied
    // as it stands.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += in[i];
      continue;
    }
    const std::string_view name = in.substr(i + 1, semi - i - 1);
    std::uint32_t code = 0;
    bool known = false;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      // The digits must all parse in base 10 or 16 and give a code point from 1 to below 0x110000.
      // "&#x2014;" decodes, while "&#;" or "&#12a;" stay literal.
      known = !digits.empty() &&
              std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10).ptr ==
                  digits.data() + digits.size() &&
              code > 0 && code < 0x110000;
    } else {
      for (const auto& entity : kNamed) {
        if (name == entity.name) {
          code = entity.code;
          known = true;
        }
      }
    }
    // For an unknown entity such as "&unknown;", only the "&" is copied here; the rest follows one
    // character at a time.
    if (!known) {
      out += in[i];
      continue;
    }
    Utf8Append(out, static_cast<char32_t>(code));
    // The loop's ++i then steps past the ";".
    i = semi;
  }
  return out;
}

// Steps 3 and 4.
std::string Plain(std::string_view in) {
  struct Swap {
    std::string_view from;
    char to;
  };
  // Each swap matches a whole UTF-8 sequence, which is consumed and replaced by one ASCII
  // character. Every other byte passes through alone.
  static const Swap kSwaps[] = {{"\u2013", '-'}, {"\u2014", '-'},  {"\u2018", '\''}, {"\u2019", '\''},
                                {"\u201C", '"'}, {"\u201D", '"'}, {"\u00A0", ' '}};
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < in.size();) {
    char c = in[i];
    std::size_t width = 1;
    for (const Swap& swap : kSwaps) {
      if (in.compare(i, swap.from.size(), swap.from) == 0) {
        c = swap.to;
        width = swap.from.size();
        break;
      }
    }
    i += width;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') {
      // A blank only sets a flag, and only once output has begun. So leading blanks vanish, a run
      // becomes one blank, and trailing blanks are never written: " a \f b " gives "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace

std::string Normalise(std::string_view htmlOrText) { return Plain(EntitiesDecoded(WithoutMarkup(htmlOrText))); }

std::string HtmlToText(std::string_view html) {
  std::string lines;
  for (std::size_t i = 0; i < html.size();) {
    std::size_t end = std::string_view::npos;
    if (html[i] == '<') end = html.find('>', i);
    if (end == std::string_view::npos) {
      lines += html[i++];
      continue;
    }
    std::string tag;
    // At most three lowercased characters after "<" are read, enough to tell "br" or "/p" from
    // other tags. Other tags are copied for WithoutMarkup to drop.
    for (std::size_t j = i + 1; j < end && tag.size() < 3; ++j) {
      tag += static_cast<char>(std::tolower(static_cast<unsigned char>(html[j])));
    }
    // Any tag whose name starts with "br", and "</p", is replaced by a newline.
    if (tag.rfind("br", 0) == 0 || tag == "/p") {
      lines += '\n';
      i = end + 1;
    } else {
      lines += html.substr(i, end + 1 - i);
      i = end + 1;
    }
  }
  return EntitiesDecoded(WithoutMarkup(lines));
}

std::vector<std::string> ItalicSpans(std::string_view html) {
  std::vector<std::string> spans;
  // The next search starts past the previous "</i>". An "<i>" with no closing tag ends the search,
  // and empty spans are skipped.
  for (std::size_t at = html.find("<i>"); at != std::string_view::npos; at = html.find("<i>", at + 3)) {
    const std::size_t end = html.find("</i>", at + 3);
    if (end == std::string_view::npos) break;
    const std::string span = Normalise(html.substr(at + 3, end - at - 3));
    if (!span.empty()) spans.push_back(span);
    at = end;
  }
  return spans;
}

}  // namespace lumora::citation::conformance
