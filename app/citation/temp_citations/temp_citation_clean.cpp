#include "app/citation/temp_citations/temp_citation_clean.h"

#include <cctype>
#include <vector>

#include "app/citation/temp_citations/temp_citation_syntax.h"
#include "app/citation/text_helpers.h"
#include "platform/richtext/code_pages.h"

namespace lumora::citation {

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

bool HexEscapeAt(std::string_view s, std::size_t i) {
  return i + 3 < s.size() + 0 && s[i] == '\\' && s[i + 1] == '\'' && IsHex(s[i + 2]) && IsHex(s[i + 3]);
}

// Reads "\uN" at i; the value (as an unsigned 16-bit unit) and the end.
bool UnicodeEscapeAt(std::string_view s, std::size_t i, unsigned& unit, std::size_t& end) {
  if (i + 2 >= s.size() || s[i] != '\\' || s[i + 1] != 'u') return false;
  std::size_t j = i + 2;
  const bool negative = s[j] == '-';
  if (negative) ++j;
  const std::size_t digits = j;
  long value = 0;
  // At most six digits are read, so value cannot overflow; a seventh digit is left as plain text.
  while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && j - digits < 6) {
    value = value * 10 + (s[j] - '0');
    ++j;
  }
  if (j == digits) return false;
  if (negative) value = -value;
  unit = static_cast<unsigned>(value) & 0xFFFFu;
  if (j < s.size() && s[j] == ' ') ++j;  // the delimiter belongs to the word
  end = j;
  return true;
}

// Skips the one fallback character after a \uN.
std::size_t SkipFallback(std::string_view s, std::size_t i) {
  if (i >= s.size()) return i;
  if (HexEscapeAt(s, i)) return i + 4;
  // A control word, a group or an escaped character is not a fallback, so nothing is skipped.
  if (s[i] == '\\' || s[i] == '{' || s[i] == '}') return i;
  // Otherwise one UTF-8 character is skipped: its lead byte and each following continuation byte
  // of the form 10xxxxxx.
  std::size_t next = i + 1;
  while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
  return next;
}

// A token that stands for a set-aside text: SOH, its number, STX. It holds
// no backslash, brace or parenthesis, so the rules never touch it.
std::string Token(std::size_t index) { return "\x01" + std::to_string(index) + "\x02"; }

std::string RemoveControlWords(std::string work, ScanPass pass, const CitationSymbols& symbols) {
  std::vector<std::string> aside;
  // Token k always stands for aside[k].
  auto setAside = [&](std::size_t from, std::size_t to) {  // [from, to)
    aside.push_back(work.substr(from, to - from));
    work.replace(from, to - from, Token(aside.size() - 1));
  };
  // Control characters that could be mistaken for tokens are set aside first.
  for (std::size_t i = 0; i < work.size(); ++i) {
    // A raw SOH or STX is set aside before any token exists, so the restore cannot confuse it with
    // a token; i then jumps past the token just written.
    if (work[i] == '\x01' || work[i] == '\x02') {
      setAside(i, i + 1);
      i += Token(aside.size() - 1).size() - 1;
    }
  }

  while (true) {
    // Each round either erases at least the backslash or turns a parenthesis pair into a token,
    // which holds none, so the loop ends.
    const std::size_t b = work.find('\\');
    if (b == std::string::npos) break;
    if (pass == ScanPass::First) {
      const std::size_t open = work.find('(');
      const std::size_t close = work.find(')');
      // In the first pass, "(\i see\i0 )Smith" sets the whole parenthesized prefix aside, keeping
      // its control words.
      if (open != std::string::npos && close != std::string::npos && open < b && close > b) {
        setAside(open, close + 1);
        continue;
      }
      if (open != std::string::npos && close != std::string::npos && open < close && close < b) {
        setAside(open, close + 1);
        continue;
      }
    }
    // A blank anywhere later ends the removal, even past other backslashes: "\b\i Smith" loses
    // "\b\i " in one step.
    const std::size_t blank = work.find(' ', b + 1);
    std::size_t end;
    if (blank != std::string::npos) {
      end = blank + 1;
    } else {
      // No blank follows: stop before the next backslash or brace, at the
      // end symbol, or at the end of the text.
      end = work.find_first_of("\\{}", b + 1);
      if (end == std::string::npos) end = work.size();
      if (!symbols.end.empty()) {
        // rfind takes the last end symbol, and it counts only between the backslash and the stop
        // found above.
        const std::size_t e = work.rfind(symbols.end);
        if (e != std::string::npos && e > b && e < end) end = e;
      }
    }
    work.erase(b, end - b);
  }

  // Restoring runs in reverse order because a later aside text can hold earlier tokens, such as a
  // parenthesis pair around a set-aside SOH; those tokens are then restored in turn.
  for (std::size_t i = aside.size(); i-- > 0;) {
    const std::string token = Token(i);
    const std::size_t at = work.find(token);
    if (at != std::string::npos) work.replace(at, token.size(), aside[i]);
  }
  return work;
}

}  // namespace

std::string DecodeRtfCharacterEscapes(std::string_view s, int codePage) {
  std::string out;
  out.reserve(s.size());
  rtf::TextDecoder decoder;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (HexEscapeAt(s, i)) {
      std::string bytes;
      // Consecutive \'hh bytes reach the decoder as one run rather than byte by byte.
      while (HexEscapeAt(s, i)) {
        bytes.push_back(static_cast<char>(HexValue(s[i + 2]) * 16 + HexValue(s[i + 3])));
        i += 4;
      }
      decoder.Append(out, bytes, codePage);
      continue;
    }
    unsigned unit = 0;
    std::size_t end = 0;
    if (UnicodeEscapeAt(s, i, unit, end)) {
      i = SkipFallback(s, end);
      char32_t cp = unit;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        unsigned low = 0;
        std::size_t lowEnd = 0;
        if (UnicodeEscapeAt(s, i, low, lowEnd) && low >= 0xDC00 && low <= 0xDFFF) {
          // Example: 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Without a
          // matching low unit, i stays after the high unit's fallback.
          cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i = SkipFallback(s, lowEnd);
        }
      }
      rtf::AppendUtf8(out, cp);
      continue;
    }
    out.push_back(s[i]);
    ++i;
  }
  return out;
}

CleanedCitation CleanRtfCitation(std::string_view citation, ScanPass pass, const CitationSymbols& symbols,
                                 int codePage) {
  CleanedCitation out;
  std::string c(citation);
  const bool hasOpen = c.find('{') != std::string::npos;
  const bool hasClose = c.find('}') != std::string::npos;
  if (hasOpen && !hasClose) {
    c.erase(c.find('{'), 1);
    out.after = "{";
  } else if (hasClose && !hasOpen) {
    c.erase(c.find('}'), 1);
    out.before = "}";
  } else {
    std::erase(c, '{');
    std::erase(c, '}');
  }
  out.citation = RemoveControlWords(DecodeRtfCharacterEscapes(c, codePage), pass, symbols);
  return out;
}

std::string CleanHtmlCitation(std::string_view citation) {
  std::string c(citation);
  const std::size_t lt = c.find('<');
  const std::size_t eq = c.find('=');
  // With no "=" after the first "<" (as in "<b>x</b>"), or no ">" after that "=", the citation
  // comes back untouched.
  if (lt == std::string::npos || eq == std::string::npos || eq < lt) return c;
  const std::size_t gt = c.find('>');
  if (gt == std::string::npos || gt < eq) return c;
  // This finds the same ">" as gt, because gt is the first ">" and lies after lt.
  const std::size_t tagEnd = c.find('>', lt);
  c.erase(lt, tagEnd - lt + 1);
  // The closing tag is looked for in the shortened text, so <span class="x">[Smith #12]</span>
  // becomes [Smith #12].
  const std::size_t close = c.find("</");
  if (close != std::string::npos) {
    const std::size_t closeEnd = c.find('>', close);
    if (closeEnd != std::string::npos) c.erase(close, closeEnd - close + 1);
  }
  return c;
}

}  // namespace lumora::citation
