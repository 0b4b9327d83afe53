/*
 * Converts HTML to plain text, and UTF-8 to ASCII with numeric character references. HtmlToText
 * scans the page once. It skips comments, maps tags by lower-cased name to line breaks, paragraph
 * breaks or spaces, and skips the content of title, script and style. Entities are decoded through
 * DecodeEntity and the NamedEntities table, and whitespace outside pre collapses to one space.
 * TextBuilder holds pending breaks and spaces and writes them only before the next text, so none
 * appear at the start and only one newline ends the result. HtmlAsciiOnly is independent of the
 * rest.
 */
#include "app/importexport/export/html_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <unordered_map>

#include "platform/data/utf8_text.h"

namespace lumora::importexport {

namespace {

// The named entities past ASCII: the Latin-1 block (U+00A0 to U+00FF in
// order), then the symbols, punctuation and Greek letters of HTML 4 that
// titles and names hold.
const std::unordered_map<std::string, char32_t>& NamedEntities() {
  // Built once, on the first call, as a function-local static.
  static const std::unordered_map<std::string, char32_t> table = [] {
    std::unordered_map<std::string, char32_t> t = {
        {"quot", 0x22},     {"amp", 0x26},      {"lt", 0x3C},       {"gt", 0x3E},      {"apos", 0x27},
        {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161}, {"Yuml", 0x178},
        {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"ensp", 0x2002},  {"emsp", 0x2003},
        {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},   {"rlm", 0x200F},
        {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"sbquo", 0x201A},
        {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021},
        {"bull", 0x2022},   {"hellip", 0x2026}, {"permil", 0x2030}, {"prime", 0x2032}, {"Prime", 0x2033},
        {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"oline", 0x203E},  {"frasl", 0x2044}, {"euro", 0x20AC},
        {"trade", 0x2122},  {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},  {"darr", 0x2193},
        {"harr", 0x2194},   {"minus", 0x2212},  {"le", 0x2264},     {"ge", 0x2265},    {"ne", 0x2260},
        {"asymp", 0x2248},  {"infin", 0x221E},  {"deg", 0xB0},      {"thetasym", 0x3D1}, {"upsih", 0x3D2},
        {"piv", 0x3D6},     {"sigmaf", 0x3C2},
    };
    static const char* const latin1[] = {
        "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
        "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
        "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
        "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
        "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
        "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
        "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
        "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
        "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
        "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
    static_assert(std::size(latin1) == 96);
    // Index i maps to 0xA0 + i: "eacute" at index 73 gives U+00E9. "deg" is also in the first list
    // with the same value.
    for (std::size_t i = 0; i < std::size(latin1); ++i) t[latin1[i]] = static_cast<char32_t>(0xA0 + i);
    // Greek capitals U+0391 to U+03A9 (U+03A2 is unassigned), small letters
    // U+03B1 to U+03C9 (final sigma is in the table above).
    static const char* const greek[] = {"alpha", "beta",    "gamma", "delta", "epsilon", "zeta", "eta",
                                        "theta", "iota",    "kappa", "lambda", "mu",     "nu",   "xi",
                                        "omicron", "pi",    "rho",   "",      "sigma",   "tau",  "upsilon",
                                        "phi",   "chi",     "psi",   "omega"};
    // Index i gives the capital 0x391 + i and the small letter 0x3B1 + i: "sigma" at index 18
    // gives U+03A3 and U+03C3. The empty entry at index 17 skips U+03A2 and leaves U+03C2 to
    // "sigmaf".
    for (std::size_t i = 0; i < std::size(greek); ++i) {
      if (!*greek[i]) continue;
      std::string capital = greek[i];
      capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
      t[capital] = static_cast<char32_t>(0x391 + i);
      t[greek[i]] = static_cast<char32_t>(0x3B1 + i);
    }
    return t;
  }();
  return table;
}

// The longest entity name looked up ("thetasym"; "#x10FFFF" for numbers).
constexpr std::size_t kMaxEntityLength = 10;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Compared exactly, so the caller must pass a lower-cased name.
bool IsBlock(const std::string& name) {
  static const std::array<const char*, 38> blocks = {
      "address", "article", "aside",  "blockquote", "body",     "caption", "center", "dd",
      "div",     "dl",      "dt",     "fieldset",   "figcaption", "figure", "footer", "form",
      "h1",      "h2",      "h3",     "h4",         "h5",       "h6",      "header", "hr",
      "html",    "li",      "main",   "nav",        "ol",       "p",       "pre",    "section",
      "table",   "tbody",   "tfoot",  "thead",      "tr",       "ul"};
  return std::any_of(blocks.begin(), blocks.end(), [&](const char* b) { return name == b; });
}

// Elements whose content is no text of the page.
bool IsHidden(const std::string& name) { return name == "title" || name == "script" || name == "style"; }

// Decodes the entity at html[at] ('&'); false (nothing consumed) when it is
// none: the "&" then stands as written.
bool DecodeEntity(std::string_view html, std::size_t& at, std::string& out) {
  const std::size_t semi = html.find(';', at + 1);
  // Rejected when there is no ";", when the name is empty, or when it is longer than
  // kMaxEntityLength. A rejected "&" is later written as text by the caller.
  if (semi == std::string_view::npos || semi - at - 1 > kMaxEntityLength || semi == at + 1) return false;
  const std::string_view name = html.substr(at + 1, semi - at - 1);
  if (name[0] == '#') {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    // At most eight digits, so even 0xFFFFFFFF fits in unsigned long without overflow.
    if (digits.empty() || digits.size() > 8) return false;
    unsigned long value = 0;
    for (const char c : digits) {
      const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : hex && std::isxdigit(static_cast<unsigned char>(c))
                        ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                        : -1;
      if (d < 0) return false;
      value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    }
    // Zero, values past U+10FFFF and surrogates are still consumed but yield U+FFFD: "&#0;"
    // becomes U+FFFD, while "&#233;" and "&#xE9;" both give é.
    const bool valid = value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    Utf8Append(out, valid ? static_cast<char32_t>(value) : U'\uFFFD');
    at = semi + 1;
    return true;
  }
  const auto& table = NamedEntities();
  // The lookup is case-sensitive, so "&AMP;" is not found and stays as written.
  const auto it = table.find(std::string(name));
  if (it == table.end()) return false;
  Utf8Append(out, it->second);
  at = semi + 1;
  return true;
}

// Pending breaks and spaces are written only when more text follows and something has already been
// written. For example, "a<br><br>b" gives "a\n\nb\n". A space is never written right after a
// newline, and a break always replaces a pending space.
class TextBuilder {
 public:
  // A character (or a decoded entity's UTF-8) of the page's text.
  void Text(std::string_view s) {
    if (!out_.empty() && breaks_ > 0) {
      out_.append(static_cast<std::size_t>(breaks_), '\n');
      space_ = false;
    } else if (space_ && !out_.empty() && out_.back() != '\n') {
      out_.push_back(' ');
    }
    breaks_ = 0;
    space_ = false;
    out_.append(s);
  }
  void Space() { space_ = true; }
  // A line break (<br>, a line end inside <pre>): each one counts.
  void LineBreak() {
    if (!out_.empty()) ++breaks_;
    space_ = false;
  }
  // A paragraph break: one empty line, however many come together.
  void ParagraphBreak() {
    // Taking the maximum lets "<br><p>" give two breaks, while three <br> before a <p> keep three.
    if (!out_.empty()) breaks_ = std::max(breaks_, 2);
    space_ = false;
  }
  std::string Finish() {
    if (!out_.empty()) out_.push_back('\n');
    return std::move(out_);
  }

 private:
  std::string out_;
  int breaks_ = 0;
  bool space_ = false;
};

}  // namespace

std::string HtmlToText(std::string_view html) {
  TextBuilder text;
  int pre = 0;
  std::size_t at = 0;
  while (at < html.size()) {
    const char c = html[at];
    // A comment with no "-->" swallows the rest of the page.
    if (c == '<' && html.compare(at, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", at + 4);
      at = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    // A "<" not followed by a letter, "/", "!" or "?" is text, so "a < b" keeps its "<".
    const bool tagStart = c == '<' && at + 1 < html.size() &&
                          (std::isalpha(static_cast<unsigned char>(html[at + 1])) || html[at + 1] == '/' ||
                           html[at + 1] == '!' || html[at + 1] == '?');
    if (tagStart) {
      // The tag's end: the first '>' outside a quoted attribute value.
      std::size_t end = at + 1;
      char quote = 0;
      for (; end < html.size(); ++end) {
        const char d = html[end];
        if (quote) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '>') {
          break;
        }
      }
      const bool closing = html[at + 1] == '/';
      std::size_t nameStart = at + (closing ? 2 : 1);
      std::size_t nameEnd = nameStart;
      while (nameEnd < end && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
      const std::string name = Lower(html.substr(nameStart, nameEnd - nameStart));
      at = end < html.size() ? end + 1 : html.size();
      if (!closing && IsHidden(name)) {
        // Skip to the element's end tag (its content is no text).
        const std::string lowerRest = Lower(html.substr(at));
        const std::size_t close = lowerRest.find("</" + name);
        if (close == std::string::npos) {
          at = html.size();
        } else {
          const std::size_t gt = html.find('>', at + close);
          at = gt == std::string_view::npos ? html.size() : gt + 1;
        }
        continue;
      }
      if (name == "br") {
        text.LineBreak();
      } else if (name == "td" || name == "th") {
        text.Space();
      } else if (IsBlock(name)) {
        text.ParagraphBreak();
        if (name == "pre") pre = closing ? std::max(0, pre - 1) : pre + 1;
      }
      continue;
    }
    if (c == '&') {
      std::string decoded;
      if (DecodeEntity(html, at, decoded)) {
        text.Text(decoded);
        continue;
      }
    }
    // Inside pre, "\n" is a line break, "\r" is dropped and other whitespace is kept as written;
    // outside pre, every run of whitespace becomes one pending space.
    if (IsSpace(c)) {
      if (pre > 0 && c == '\n') {
        text.LineBreak();
      } else if (pre > 0 && c != '\r') {
        text.Text(std::string(1, c));
      } else if (pre == 0) {
        text.Space();
      }
      ++at;
      continue;
    }
    // Copies one whole UTF-8 character, so multibyte text passes through unchanged.
    const std::size_t next = Utf8Next(html, at);
    text.Text(html.substr(at, next - at));
    at = next;
  }
  return text.Finish();
}


// ASCII bytes are copied as they are; each other character is decoded and written as a decimal
// reference, so é (U+00E9) becomes "&#233;".
std::string HtmlAsciiOnly(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[at]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++at;
      continue;
    }
    const char32_t cp = Utf8Decode(utf8, at);
    out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
  }
  return out;
}

}  // namespace lumora::importexport
