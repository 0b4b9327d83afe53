/*
 * Writes a temporary citation as its formatted text followed by a hidden raw copy, in RTF or HTML,
 * and turns such marked citations back into temporary citations. HiddenRawCitation rewrites the
 * citation between the raw markers, and the two writers place that copy after the formatted text.
 * The two unformat functions find the parts of each marker in order and rebuild start symbol,
 * display text, id symbol, key and end symbol.
 */
#include "app/citation/temp_citations/citation_markers.h"

#include "app/citation/temp_citations/temp_citation_syntax.h"
#include "app/citation/text_helpers.h"
#include "engine/support/utf8_text.h"

namespace lumora::citation {

namespace {

// Non-ASCII characters as \uN? (signed 16-bit units, a pair past U+FFFF);
// everything else as it is.
std::string AsciiRtf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(s[i++]);
      continue;
    }
    const char32_t cp = molvex::Utf8Decode(s, i);
    auto unit = [&out](unsigned u) { out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(u))) + "?"; };
    if (cp > 0xFFFF) {
      const unsigned v = static_cast<unsigned>(cp) - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<unsigned>(cp));
    }
  }
  return out;
}

void RemoveFirst(std::string& text, std::string_view form, std::size_t removeLength, std::size_t& citationAt) {
  const std::size_t at = text.find(form);
  if (at == std::string::npos) return;
  text.erase(at, removeLength);
  // The min stops citationAt from going below the removal point when the removed text reaches into
  // the citation; a removal after the citation leaves it alone.
  if (at < citationAt) citationAt -= std::min(removeLength, citationAt - at);
}

bool OnlyBlanks(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

std::string HiddenRawCitation(std::string_view citation, const CitationSymbols& symbols, bool html) {
  const std::string_view rawEnd = html ? kHtmlRawEnd : kRawEnd;
  std::string c(citation);
  // Takes the first start symbol, the id symbol after the body and the last end symbol. An empty,
  // missing or misordered symbol returns the citation unchanged. With "{", "#" and "}", "{Smith,
  // 1999#12}" becomes kRawStart, "Smith, 1999", kRawNumber, "12" and the raw end.
  const std::size_t a = symbols.start.empty() ? std::string::npos : c.find(symbols.start);
  if (a == std::string::npos) return c;
  const std::size_t bodyAt = a + symbols.start.size();
  const std::size_t n = symbols.id.empty() ? std::string::npos : c.find(symbols.id, bodyAt);
  const std::size_t e = symbols.end.empty() ? std::string::npos : c.rfind(symbols.end);
  if (n == std::string::npos || e == std::string::npos || e < n + symbols.id.size()) return c;
  return c.substr(0, a) + std::string(kRawStart) + c.substr(bodyAt, n - bodyAt) + std::string(kRawNumber) +
         c.substr(n + symbols.id.size(), e - n - symbols.id.size()) + std::string(rawEnd) +
         c.substr(e + symbols.end.size());
}

std::string WriteRtfMarkedCitation(std::string_view formatted, std::string_view fontSwitch,
                                   std::string_view citation, const CitationSymbols& symbols) {
  // The hidden copy goes through AsciiRtf, so its non-ASCII text is written as RTF unicode
  // escapes; the formatted text is written as given.
  return std::string(kRtfCitBefore) + std::string(fontSwitch) + std::string(formatted) + std::string(kRtfCitAfter) +
         AsciiRtf(HiddenRawCitation(citation, symbols, false)) + "}";
}

HtmlMarkedCitation WriteHtmlMarkedCitation(std::string_view formatted, std::string_view citation,
                                           const CitationSymbols& symbols) {
  HtmlMarkedCitation out;
  out.text = std::string(kHtmlCitBefore) + std::string(formatted) + std::string(kHtmlCitAfter) +
             HiddenRawCitation(citation, symbols, true);
  // Either sequence ends an HTML comment, and the citation goes unescaped into the hidden copy, so
  // safe is false for such a citation.
  out.safe = citation.find("-->") == std::string_view::npos && citation.find("--!>") == std::string_view::npos;
  return out;
}

std::string UnsafeHtmlCitationError(std::string_view citation) {
  return "The temporary citation " + std::string(citation) +
         " holds \"-->\" or \"--!>\"; its hidden copy in the HTML document cannot be restored.";
}

std::string UnformatRtfParagraph(std::string text, const CitationSymbols& symbols, const DisplayTextRebuild* rebuild,
                                 bool dropMarkerGroup) {
  // Each pass restores the paragraph's first marker, so the count only caps the number of passes.
  for (int count = 0; count < kMaxUnformatPerParagraph; ++count) {
    const std::size_t p = text.find(kFindRtfCitBefore);
    if (p == std::string::npos) break;
    // Every part of the marker lies before the next formatted citation, so
    // an incomplete marker never borrows the parts of the next one.
    const std::size_t limit = text.find(kFindRtfCitBefore, p + kFindRtfCitBefore.size());
    const std::size_t q = text.find(kFindRtfCitAfter, p + kFindRtfCitBefore.size());
    // A missing part ends the loop and leaves this marker and every later one as they are. After
    // the last marker limit is npos, so no part can lie past it.
    if (q == std::string::npos || q > limit) break;
    const std::size_t displayAt = q + kFindRtfCitAfter.size();
    const std::size_t r = text.find(kRawNumber, displayAt);
    if (r == std::string::npos || r > limit) break;
    const std::size_t keyAt = r + kRawNumber.size();
    const std::size_t s = text.find(kRawEnd, keyAt);
    if (s == std::string::npos || s > limit) break;

    const std::string key = text.substr(keyAt, s - keyAt);
    std::string display = text.substr(displayAt, r - displayAt);
    // With rebuild, the display text comes from the key rather than from the formatted text in the
    // document.
    if (rebuild) display = (*rebuild)(key);
    const std::string restored = symbols.start + display + symbols.id + key + symbols.end;
    text = text.substr(0, p) + restored + text.substr(s + kRawEnd.size());

    // The hidden-text control word in front of the restored citation goes:
    // the four forms for "[" and "[[", then a "\v" directly in front of it
    // whatever the start symbol, so that the citation is visible again.
    std::size_t citationAt = p;
    // Each form found is the first one anywhere in the paragraph, and its removal moves citationAt
    // back. For example, "\v [" before the citation shifts it by 3 and keeps the "[".
    RemoveFirst(text, "\\v\\", 2, citationAt);
    RemoveFirst(text, "\\v[", 2, citationAt);
    RemoveFirst(text, "\\v [", 3, citationAt);
    RemoveFirst(text, "\\v \\hich", 3, citationAt);
    if (citationAt >= 3 && text.compare(citationAt - 3, 3, "\\v ") == 0) {
      text.erase(citationAt - 3, 3);
    } else if (citationAt >= 2 && text.compare(citationAt - 2, 2, "\\v") == 0) {
      text.erase(citationAt - 2, 2);
    }
    const std::size_t after = citationAt + restored.size();
    // The character after the citation is erased first, so citationAt - 1 still points at the "{".
    if (dropMarkerGroup && citationAt >= 1 && text[citationAt - 1] == '{' && after < text.size() &&
        text[after] == '}') {
      text.erase(after, 1);
      text.erase(citationAt - 1, 1);
    }
  }
  return text;
}

std::string UnformatHtmlParagraph(std::string text, const CitationSymbols& symbols) {
  for (int count = 0; count < kMaxUnformatPerParagraph; ++count) {
    const std::size_t p = text.find(kFindHtmlCitBefore);
    if (p == std::string::npos) break;
    const std::size_t m = text.rfind(kHtmlCommentOpen, p);
    // The marker must follow a comment opener with only blanks between. The restored citation
    // replaces everything from the opener through the raw end and keeps the display text.
    if (m == std::string::npos || !OnlyBlanks(std::string_view(text).substr(m + kHtmlCommentOpen.size(), p - m - kHtmlCommentOpen.size()))) {
      break;
    }
    const std::size_t limit = text.find(kFindHtmlCitBefore, p + kFindHtmlCitBefore.size());
    const std::size_t q = text.find(kFindHtmlCitAfter, p + kFindHtmlCitBefore.size());
    if (q == std::string::npos || q > limit) break;
    const std::size_t displayAt = q + kFindHtmlCitAfter.size();
    const std::size_t r = text.find(kRawNumber, displayAt);
    if (r == std::string::npos || r > limit) break;
    const std::size_t keyAt = r + kRawNumber.size();
    const std::size_t s = text.find(kHtmlRawEnd, keyAt);
    if (s == std::string::npos || s > limit) break;
    text = text.substr(0, m) + symbols.start + text.substr(displayAt, r - displayAt) + symbols.id +
           text.substr(keyAt, s - keyAt) + symbols.end + text.substr(s + kHtmlRawEnd.size());
  }
  return text;
}

}  // namespace lumora::citation
