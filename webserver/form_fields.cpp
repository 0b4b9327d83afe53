/*
 * Turns request text into ordered name/value lists and checks the header text the server writes.
 * Form and query text is split at "&" and URL-decoded on both sides. The Cookie header is split at
 * ";", with blanks and tabs trimmed and only the values decoded. FindField looks a name up in
 * either kind of list. Cookie values go out through EncodeCookieValue and come back through
 * DecodeCookieValue. The Check functions throw EHttpHeaderError where the matching Is functions
 * only return false, and no function keeps state between calls.
 */
#include "webserver/form_fields.h"

#include "platform/data/text.h"
#include "platform/data/utf8_text.h"
#include "webserver/http_errors.h"
#include "webserver/url_text.h"

namespace lumora::web {

namespace {

bool IsCookieOctet(unsigned char c) {
  return c == 0x21 || (c >= 0x23 && c <= 0x2B && c != 0x25) || (c >= 0x2D && c <= 0x3A) || (c >= 0x3C && c <= 0x5B) ||
         (c >= 0x5D && c <= 0x7E);
}

}  // namespace

TFieldList SplitFormFields(std::string_view text) {
  TFieldList fields;
  std::size_t start = 0;
  // Using <= lets the segment after the last "&" be read. For "a&&b=" the result is ("a",""), then
  // the skipped empty pair, then ("b","").
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      // Only the first "=" splits the pair, so "a=b=c" gives name "a" and value "b=c".
      const std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        fields.emplace_back(UrlDecode(pair), std::string());
      } else {
        fields.emplace_back(UrlDecode(pair.substr(0, eq)), UrlDecode(pair.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return fields;
}

TFieldList SplitCookieFields(std::string_view header) {
  TFieldList fields;
  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    // Blanks and tabs around each pair are trimmed, so "a=1; ; b=2" skips the middle pair.
    const std::string_view pair = text::TrimmedOf(header.substr(start, end - start), " \t");
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        // Cookie names are kept as written; only values are decoded.
        fields.emplace_back(std::string(pair), std::string());
      } else {
        std::string_view value = text::TrimmedOf(pair.substr(eq + 1), " \t");
        // A quoted value's quotes are not part of it.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        fields.emplace_back(std::string(text::TrimmedOf(pair.substr(0, eq), " \t")), DecodeCookieValue(value));
      }
    }
    start = end + 1;
  }
  return fields;
}

std::string FindField(const TFieldList& fields, std::string_view name, bool* found) {
  // The scan runs in list order and the first match wins, so a later pair with the same name is
  // never returned.
  for (const auto& [n, v] : fields) {
    if (SameNameText(n, name)) {
      if (found != nullptr) *found = true;
      return v;
    }
  }
  // An empty value and a missing name both return an empty string; only found tells them apart.
  if (found != nullptr) *found = false;
  return {};
}

std::string EncodeCookieValue(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reserving the input size covers the common case; each escaped byte adds two more characters.
  out.reserve(value.size());
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (IsCookieOctet(b)) {
      out += c;
    } else {
      out += '%';
      // The high four bits come first, so a blank becomes "%20" and ";" becomes "%3B".
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string DecodeCookieValue(std::string_view value) { return text::PercentDecoded(value); }

bool IsHttpToken(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    // Apart from letters and digits, only this punctuation is allowed, so a blank, ":" or any byte
    // above 127 fails.
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool IsSafeHeaderValue(std::string_view value) {
  // The view has length 3 so the NUL is among the searched characters; a plain literal would end
  // before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void CheckHeaderName(std::string_view name) {
  if (!IsHttpToken(name)) throw EHttpHeaderError("Invalid character in header name");
}

void CheckHeaderValue(std::string_view value) {
  if (!IsSafeHeaderValue(value)) throw EHttpHeaderError("Invalid character in header value");
}

}  // namespace lumora::web
