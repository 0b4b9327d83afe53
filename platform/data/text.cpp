/*
 * Implements the text helpers over UTF-8 held as bytes. Trimming and ASCII case mapping work byte
 * by byte, and SameText defers to SameNameText. ReplaceAll finds matches with a byte search that
 * FindFrom filters through StartsCharacter. StartsCharacter uses Utf8Next to reject a hit inside a
 * multi-byte character, and ReverseText also steps with Utf8Next. Decoded serves both percent
 * decoders, and PercentEncoded writes every other byte as "%" plus two upper-case hex digits.
 */
#include "platform/data/text.h"

#include "platform/data/utf8_text.h"

namespace lumora::text {

namespace {

// Bytes up to 0x20 count, so tabs, line breaks and zero bytes are trimmed. Bytes of multi-byte
// characters are 0x80 or above and are kept.
bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a character starts at byte offset at: a continuation byte does
// only when no sequence that starts before it reaches over it.
bool StartsCharacter(std::string_view s, std::size_t at) {
  // An ASCII byte, a lead byte or the end of the text always starts a character.
  if (at >= s.size() || !IsContinuationByte(s[at])) return true;
  // A sequence has at most three continuation bytes.
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    // The nearest earlier byte that is not a continuation byte decides. If the sequence it starts
    // ends at or before at, the byte at at is stray and starts a character of its own. For a
    // two-byte character at offsets 0-1, Utf8Next(0) is 2, which is past 1, so offset 1 is not a
    // start.
    if (!IsContinuationByte(s[at - back])) return Utf8Next(s, at - back) <= at;
  }
  // Reached when no lead byte lies within three bytes before at, or only continuation bytes
  // precede it from the start; the byte then stands alone.
  return true;
}

std::size_t FindFrom(std::string_view text, std::string_view part, std::size_t from) {
  for (;;) {
    const std::size_t at = text.find(part, from);
    if (at == std::string_view::npos || StartsCharacter(text, at)) return at;
    // A hit inside a character is skipped by searching again from one byte further on.
    from = at + 1;
  }
}

}  // namespace

std::string_view TrimmedLeft(std::string_view s) {
  while (!s.empty() && IsControlOrBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimmedRight(std::string_view s) {
  while (!s.empty() && IsControlOrBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trimmed(std::string_view s) { return TrimmedRight(TrimmedLeft(s)); }

std::string_view TrimmedOf(std::string_view s, std::string_view chars) {
  const std::size_t first = s.find_first_not_of(chars);
  // Every byte was trimmed: the result is an empty view at the end of s.
  if (first == std::string_view::npos) return s.substr(s.size());
  // find_last_not_of cannot return npos here, since the byte at first is kept.
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

std::string Trim(std::string_view s) { return std::string(Trimmed(s)); }

bool SameText(std::string_view a, std::string_view b) { return SameNameText(a, b); }

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string AsciiLowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string AsciiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty search would match everywhere, so the text is returned unchanged.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t at = FindFrom(text, from, 0); at != std::string_view::npos;
       at = FindFrom(text, from, done)) {
    out.append(text.substr(done, at - done));
    out.append(to);
    // The search resumes after the match, so matches never overlap and the inserted replacement is
    // never searched.
    done = at + from.size();
  }
  out.append(text.substr(done));
  return out;
}

std::string ReverseText(std::string_view s) {
  // Each character's bytes are copied, in their own order, to the mirrored offset from the end. An
  // ill-formed byte moves as one character.
  std::string out(s.size(), '\0');
  std::size_t end = s.size();
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t next = Utf8Next(s, pos);
    end -= next - pos;
    out.replace(end, next - pos, s.substr(pos, next - pos));
    pos = next;
  }
  return out;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    // substr with npos takes the rest, so the last piece is added before returning. An empty text
    // gives one empty piece.
    pieces.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

std::string Join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(pieces[i]);
  }
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

std::string Decoded(std::string_view text, bool formField) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (formField && c == '+') {
      out += ' ';
    } else if (formField && c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
               HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string PercentDecoded(std::string_view text) { return Decoded(text, false); }

std::string FormFieldDecoded(std::string_view text) { return Decoded(text, true); }

std::string PercentEncoded(std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Unreserved ASCII bytes and the bytes of keep pass through. Any other byte of 0x80 or above
    // fails the ranges, so each byte of a multi-byte character is encoded separately.
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~' || keep.find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += '%';
      // The high nibble comes first, then the low one.
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace lumora::text
