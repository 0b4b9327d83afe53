/*
 * Turns a data/vocab source file into numbered rows of TAB-separated cells, throwing VocabError
 * with "path:line: message" for a line with a control character or malformed UTF-8. ReadSourceRows
 * loads the whole file and hands it to SplitSourceText, which checks each line with CheckLine
 * before splitting it; RequireColumns and the case-folding helpers serve the callers that
 * interpret the rows.
 */
#include "tools/lumora-datagen/source_text.h"

#include <fstream>
#include <sstream>

#include "tools/lumora-datagen/vocab_error.h"

namespace lumora::vocab {

// A line of 0 or less names the whole file: ("a.tsv", 12) gives "a.tsv:12", ("a.tsv", 0) gives
// "a.tsv".
std::string WhereText(const std::string& path, int line) {
  return line > 0 ? path + ":" + std::to_string(line) : path;
}

void RaiseAt(const std::string& path, int line, const std::string& message) {
  throw VocabError(WhereText(path, line) + ": " + message);
}

namespace {

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not a
// well-formed sequence (overlong forms, surrogates and values above U+10FFFF
// are refused).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  unsigned min;
  unsigned value;
  // The lead byte fixes the length and its payload bits; C0, C1 and F5 to FF never begin a
  // sequence. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so the length is 2.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, value = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, value = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before reading past it.
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b(i + k) & 0x3F);
  }
  // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800, and is refused.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return n;
}

void CheckLine(const std::string& path, int line, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Tested before the general control check so a stray CR gets its own message; the CR of a CR
    // LF end is stripped before this runs.
    if (c == '\r') RaiseAt(path, line, "a line break inside a line (CR)");
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      RaiseAt(path, line, "control character " + std::to_string(c) + " in the line");
    }
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) RaiseAt(path, line, "not valid UTF-8");
    i += n;
  }
}

}  // namespace

std::vector<SourceRow> SplitSourceText(const std::string& path, const std::string& text) {
  std::string_view rest(text);
  // Skips the byte-order mark so it never joins the first cell.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  std::vector<SourceRow> rows;
  int line = 0;
  while (!rest.empty()) {
    ++line;
    const size_t end = rest.find('\n');
    std::string_view body = rest.substr(0, end);
    // A last line without LF still forms a row; a trailing LF ends the loop without adding an
    // empty line.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (body.ends_with('\r')) body.remove_suffix(1);
    CheckLine(path, line, body);
    // Comment lines are checked too, since CheckLine runs first; only a "#" in the first column
    // makes a comment.
    if (body.empty() || body.front() == '#') continue;
    SourceRow row;
    row.line = line;
    size_t start = 0;
    // Every TAB starts a cell: "a\t\tb" gives three cells with an empty middle one, and a trailing
    // TAB gives an empty last cell.
    for (;;) {
      const size_t tab = body.find('\t', start);
      row.cells.emplace_back(body.substr(start, tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SourceRow> ReadSourceRows(const std::string& path) {
  // Binary mode keeps CR bytes, so line ends are handled the same on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) RaiseAt(path, 0, "cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) RaiseAt(path, 0, "cannot be read");
  return SplitSourceText(path, text.str());
}

void RequireColumns(const std::string& path, const SourceRow& row, size_t count) {
  if (row.cells.size() != count) {
    RaiseAt(path, row.line,
            "expected " + std::to_string(count) + " columns, found " + std::to_string(row.cells.size()));
  }
}

std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters fold; UTF-8 bytes stay as they are, so non-ASCII letters compare exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SameText(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

}  // namespace lumora::vocab
