/*
 * Splits a multipart/form-data body into its fields without copying their data. ParseMultipart
 * takes the delimiter from the Content-Type's boundary parameter (through BoundaryOf and
 * ParameterOf), or else from the body's first line. For each part it reads the header lines for
 * the Content-Disposition name and filename, then records the byte range of the data up to the
 * next delimiter line. Every structural refusal goes through Refuse, so callers only ever see
 * EHttpBadRequest.
 */
#include "webserver/multipart.h"

#include "platform/data/text.h"
#include "platform/data/utf8_text.h"
#include "webserver/http_errors.h"

namespace lumora::web {

namespace {

constexpr std::string_view kCrLf = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only ASCII letters are compared without regard to case. Every other byte, UTF-8 included, must
// match exactly, and texts of different lengths never match.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The parameters of a header value such as
//   form-data; name="f"; filename="a \"b\".txt"
// are read in turn after the first ";": a name, "=", and a token or a
// quoted string (a backslash before '"' or '\' escapes it). found tells
// whether param was there.
std::string ParameterOf(std::string_view value, std::string_view param, bool& found) {
  found = false;
  std::size_t i = value.find(';');
  // Each turn starts at a ";" and ends at the next ";" outside quotes, or at the end. Asked for
  // filename in `; name="f"; filename="a \"b\".txt"`, the first turn reads name and the second
  // returns `a "b".txt`.
  while (i != std::string_view::npos && i < value.size()) {
    ++i;  // past ";"
    while (i < value.size() && IsBlank(value[i])) ++i;
    const std::size_t nameStart = i;
    while (i < value.size() && value[i] != '=' && value[i] != ';') ++i;
    const std::string_view name = text::TrimmedOf(value.substr(nameStart, i - nameStart), " \t");
    std::string text;
    if (i < value.size() && value[i] == '=') {
      ++i;
      while (i < value.size() && IsBlank(value[i])) ++i;
      if (i < value.size() && value[i] == '"') {
        ++i;
        while (i < value.size() && value[i] != '"') {
          if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == '"' || value[i + 1] == '\\')) ++i;
          text += value[i++];
        }
        if (i < value.size()) ++i;  // the closing quote
        while (i < value.size() && value[i] != ';') ++i;
      } else {
        const std::size_t start = i;
        while (i < value.size() && value[i] != ';') ++i;
        text = std::string(text::TrimmedOf(value.substr(start, i - start), " \t"));
      }
    }
    if (!found && SameAscii(name, param)) {
      found = true;
      return text;
    }
  }
  return {};
}

[[noreturn]] void Refuse(const char* why) { throw EHttpBadRequest(std::string("Malformed multipart body: ") + why); }

}  // namespace

std::string BoundaryOf(std::string_view contentType) {
  bool found = false;
  return ParameterOf(contentType, "boundary", found);
}

std::vector<TMultipartField> ParseMultipart(std::string_view contentType, std::string_view body) {
  std::vector<TMultipartField> fields;
  if (body.empty()) return fields;

  std::size_t eol = body.find(kCrLf);
  const std::string_view first = body.substr(0, eol);
  std::string boundary = BoundaryOf(contentType);
  if (boundary.empty()) {
    // No parameter: the first line is the delimiter.
    if (first.size() < 3 || first.substr(0, 2) != "--") Refuse("no boundary");
    boundary = std::string(text::TrimmedOf(first.substr(2), " \t"));
    // A first line "--abc--" gives the boundary "abc", so its own delimiter line then reads as the
    // end of an empty form.
    if (boundary.size() > 2 && boundary.substr(boundary.size() - 2) == "--") boundary.resize(boundary.size() - 2);
  }
  const std::string delimiter = "--" + boundary;
  if (first.substr(0, delimiter.size()) != delimiter) Refuse("the first line is not the boundary");
  std::string_view rest = first.substr(delimiter.size());
  if (rest.substr(0, 2) == "--") return fields;  // an empty form
  if (!text::TrimmedOf(rest, " \t").empty()) Refuse("the first line is not the boundary");
  if (eol == std::string_view::npos) return fields;

  const std::string next = "\r\n" + delimiter;
  std::size_t pos = eol + kCrLf.size();
  std::size_t parts = 0;
  while (pos < body.size()) {
    if (++parts > kMaxMultipartParts) Refuse("too many parts");
    TMultipartField field;
    bool named = false;
    // The part's header lines, up to the empty line.
    for (;;) {
      eol = body.find(kCrLf, pos);
      if (eol == std::string_view::npos) Refuse("a part's header does not end");
      // The length is tested only once the line's CR LF has been found. A header that never ends
      // is refused by the test before this one instead.
      if (eol - pos > kMaxPartHeaderLineBytes) Refuse("a part's header line is too long");
      const std::string_view line = body.substr(pos, eol - pos);
      pos = eol + kCrLf.size();
      if (line.empty()) break;
      const std::size_t colon = line.find(':');
      // Only Content-Disposition is read, and other part headers such as Content-Type are skipped.
      // When a part carries several Content-Disposition lines, the last one sets name and
      // filename.
      if (colon == std::string_view::npos || !SameAscii(text::TrimmedOf(line.substr(0, colon), " \t"), "content-disposition"))
        continue;
      const std::string_view value = line.substr(colon + 1);
      field.name = ParameterOf(value, "name", named);
      field.fileName = ParameterOf(value, "filename", field.hasFileName);
    }
    // The data, up to the next delimiter line.
    field.begin = pos;
    std::size_t from = pos;
    bool last = false;
    for (;;) {
      const std::size_t k = body.find(next, from);
      if (k == std::string_view::npos) {
        // No closing delimiter: the data runs to the end of the body.
        field.end = body.size();
        // Example: data "xy\r\n" at the very end of the body is kept as "xy".
        if (field.end - field.begin >= 2 && body.substr(field.end - 2) == kCrLf) field.end -= 2;
        last = true;
        break;
      }
      std::size_t after = k + next.size();
      // In "\r\n--B--" the data ends at the CR, so the CR LF belongs to the delimiter and never to
      // the data.
      if (body.substr(after, 2) == "--") {
        field.end = k;
        last = true;
        break;
      }
      while (after < body.size() && IsBlank(body[after])) ++after;
      if (after == body.size() || body.substr(after, 2) == kCrLf) {
        field.end = k;
        // pos moves past the CR LF to the next part's first header line. When the delimiter line
        // ends the body instead, this part is the last.
        pos = std::min(after + 2, body.size());
        last = after >= body.size();
        break;
      }
      // Searching again one byte further on still finds a real delimiter that comes later, as in
      // "\r\n--Bx" followed by "\r\n--B\r\n".
      from = k + 1;  // the boundary text inside a longer line is data
    }
    // A part without a name parameter is parsed but not returned, though it still counted toward
    // kMaxMultipartParts.
    if (named) fields.push_back(std::move(field));
    if (last) break;
  }
  return fields;
}

}  // namespace lumora::web
