/*
 * Implements the UTF-8 helpers the text functions build on. WellFormedLength decodes a sequence
 * and rejects overlong forms, surrogates and values above 0x10FFFF. Other helpers step through and
 * count code points, taking each ill-formed byte as one, cut text at a character boundary, and
 * encode code points. Case mapping goes through ICU's u_toupper and u_tolower and changes a
 * character only when its encoding keeps its byte length. So mapped text has the input's length,
 * which the compares rely on: they run a fast ASCII loop up to the first non-ASCII byte, then map
 * the rest.
 */
#include "platform/data/utf8_text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

namespace lumora {

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence starting at p (n bytes available), or 0
// when the bytes there are not one.
std::size_t WellFormedLength(const unsigned char* p, std::size_t n, char32_t& cp) {
  unsigned char b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // The lead byte gives the length and its payload bits. min is the smallest code point that needs
  // this length, used to reject overlong encodings.
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    // A continuation byte, or a byte from 0xF8 up, cannot start a sequence.
    return 0;
  }
  // A sequence cut off by the end of the text is ill-formed.
  if (len > n) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if (!IsContinuation(p[i])) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms (such as two bytes for a value below 0x80), surrogates and values past
  // the Unicode range.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

template <typename Map>
void MapInPlace(char* text, std::size_t n, Map map) {
  auto* p = reinterpret_cast<unsigned char*>(text);
  std::size_t i = 0;
  while (i < n) {
    char32_t cp;
    std::size_t len = WellFormedLength(p + i, n - i, cp);
    // Ill-formed bytes are left as they are and skipped one byte at a time.
    if (len == 0) {
      ++i;
      continue;
    }
    char32_t mapped = map(cp);
    // A mapping whose encoding has another length is dropped, so the buffer never changes size.
    if (mapped != cp && Utf8EncodedLength(mapped) == len) {
      std::string enc;
      Utf8Append(enc, mapped);
      std::memcpy(p + i, enc.data(), len);
    }
    i += len;
  }
}

}  // namespace

std::size_t Utf8CutLength(std::string_view s, std::size_t maxBytes) {
  // Text that fits is kept whole.
  if (s.size() <= maxBytes) return s.size();
  std::size_t n = maxBytes;
  // Back up over at most three continuation bytes: a longer run is
  // ill-formed anyway and is cut where it stands.
  for (int steps = 0; steps < 3 && n > 0 && IsContinuation(static_cast<unsigned char>(s[n]));
       ++steps) {
    --n;
  }
  // If the cut still lands on a continuation byte after three steps, the run is ill-formed and the
  // cut stays at maxBytes.
  if (n > 0 && IsContinuation(static_cast<unsigned char>(s[n]))) return maxBytes;
  return n;
}

std::string ShortString(std::string_view s, std::size_t maxBytes) {
  return std::string(s.substr(0, Utf8CutLength(s, maxBytes)));
}

void Utf8Truncate(std::string& s, std::size_t maxBytes) { s.resize(Utf8CutLength(s, maxBytes)); }

char32_t Utf8Decode(std::string_view s, std::size_t& pos) {
  // At or past the end, 0 is returned and pos does not move.
  if (pos >= s.size()) return 0;
  char32_t cp;
  std::size_t len = WellFormedLength(reinterpret_cast<const unsigned char*>(s.data()) + pos,
                                     s.size() - pos, cp);
  if (len == 0) {
    // An ill-formed byte advances pos by one and decodes as kReplacementChar.
    ++pos;
    return kReplacementChar;
  }
  pos += len;
  return cp;
}

std::size_t Utf8Next(std::string_view s, std::size_t pos) {
  // Each call moves forward by at least one byte or returns the size, so loops over Utf8Next
  // always finish.
  if (pos >= s.size()) return s.size();
  Utf8Decode(s, pos);
  return pos;
}

std::size_t Utf8CodePointCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < s.size(); pos = Utf8Next(s, pos)) ++count;
  return count;
}

std::size_t Utf8OffsetOfCodePoint(std::string_view s, std::size_t index) {
  std::size_t pos = 0;
  // If index exceeds the code point count, the loop stops at the end and returns the size.
  while (index > 0 && pos < s.size()) {
    pos = Utf8Next(s, pos);
    --index;
  }
  return pos;
}

std::size_t Utf8EncodedLength(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  // Surrogates and values above 0x10FFFF have no encoding (length 0), and Utf8Append writes them
  // as kReplacementChar.
  if (c >= 0xD800 && c <= 0xDFFF) return 0;
  if (c < 0x10000) return 3;
  if (c <= 0x10FFFF) return 4;
  return 0;
}

void Utf8Append(std::string& out, char32_t c) {
  switch (Utf8EncodedLength(c)) {
    case 1:
      out += static_cast<char>(c);
      break;
    case 2:
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      break;
    case 3:
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
      break;
    case 4:
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
      break;
    default:
      Utf8Append(out, kReplacementChar);
  }
}

char32_t SimpleUpper(char32_t c) {
  char32_t m = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
  // A mapping that would change the encoded length is refused, and c is returned.
  return Utf8EncodedLength(m) == Utf8EncodedLength(c) ? m : c;
}

char32_t SimpleLower(char32_t c) {
  char32_t m = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return Utf8EncodedLength(m) == Utf8EncodedLength(c) ? m : c;
}

void Utf8UpperCaseInPlace(char* p, std::size_t n) {
  MapInPlace(p, n, [](char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); });
}

void Utf8LowerCaseInPlace(char* p, std::size_t n) {
  MapInPlace(p, n, [](char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); });
}

std::string Utf8UpperCase(std::string_view s) {
  std::string r(s);
  Utf8UpperCaseInPlace(r.data(), r.size());
  return r;
}

std::string Utf8LowerCase(std::string_view s) {
  std::string r(s);
  Utf8LowerCaseInPlace(r.data(), r.size());
  return r;
}

int CompareUpperCased(std::string_view a, std::string_view b) {
  const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; };
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    // At the first non-ASCII byte the fast loop stops, and the rest of both texts is compared
    // after full upper-casing.
    if ((ca | cb) >= 0x80) break;
    const unsigned char ua = upper(ca);
    const unsigned char ub = upper(cb);
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  // Mapping keeps every length, so an equal run that ends one text puts
  // the shorter first.
  if (i == n) return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  // std::string::compare orders the bytes as unsigned values, and the sign is reduced to -1, 0 or
  // 1.
  const int c = Utf8UpperCase(a.substr(i)).compare(Utf8UpperCase(b.substr(i)));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareNameText(std::string_view a, std::string_view b) { return CompareUpperCased(a, b); }

bool SameLowerCased(std::string_view a, std::string_view b) {
  // Mapping keeps every length.
  if (a.size() != b.size()) return false;
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    // From the first non-ASCII byte on, the rest of both texts is compared after full
    // lower-casing.
    if ((ca | cb) >= 0x80) return Utf8LowerCase(a.substr(i)) == Utf8LowerCase(b.substr(i));
    if (lower(ca) != lower(cb)) return false;
  }
  return true;
}

bool SameNameText(std::string_view a, std::string_view b) {
  // The size check is a quick exit. Texts of equal size are then compared through CompareNameText,
  // which upper-cases them.
  return a.size() == b.size() && CompareNameText(a, b) == 0;
}

}  // namespace lumora
