/*
 * Holds an ini file as a list of parsed lines, each keeping its text together with its kind,
 * trimmed name and value. Parse builds that list from decoded text. FindSection, SectionEnd and
 * FindEntry locate lines by index, and the first case-insensitive match wins; every read and write
 * goes through them. Writes change or insert single lines in place, rewrite only the text of the
 * touched line, and set modified_. UpdateFile joins all the line texts with the detected line
 * break and writes them only while modified_ is set.
 */
#include "platform/sys/ini_file.h"

#include <cerrno>
#include <climits>

#include "platform/data/text.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/sys_error.h"
#include "platform/sys/text_file.h"

namespace lumora::sys {

namespace {

// A written piece stays on its line.
std::string OneLine(std::string_view s) {
  // Each CR and LF becomes a blank, so "a\nb" turns into "a b" and the length stays the same.
  std::string out(s);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// Integer text as the platform's StrToIntDef reads it: optional sign,
// decimal digits or "$"/"0x" hexadecimal, nothing else, within 32 bits.
bool ParseInteger(std::string_view s, int& out) {
  s = text::TrimmedOf(s, " \t");
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // A sign or prefix with no digits after it, such as "-", "$" or "0x", is not a number.
  if (s.empty()) return false;
  long long value = 0;
  for (const char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    // The limit is checked after every digit, so value never overflows long long. Decimal allows
    // INT_MAX+1 so that "-2147483648" can pass before the sign is applied.
    value = value * base + digit;
    // Hexadecimal texts may name the bit pattern of a negative number.
    if (value > (base == 16 ? 0xFFFFFFFFLL : static_cast<long long>(INT_MAX) + 1)) return false;
  }
  // Example: "$FFFFFFFF" reads 4294967295 and becomes -1, and "0x80000000" becomes INT_MIN. A
  // leading "-" then negates the result, so "-$FFFFFFFF" gives 1.
  if (base == 16 && value > INT_MAX) value -= 0x100000000LL;
  if (negative) value = -value;
  // This catches "2147483648" without a minus: it passed the digit check as INT_MAX+1 but is out
  // of range once no sign is applied.
  if (value < INT_MIN || value > INT_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) { Reload(); }

IniFile IniFile::FromText(std::string_view text) {
  IniFile ini;
  ini.Parse(text);
  return ini;
}

void IniFile::Reload() {
  lines_.clear();
  // modified_ is cleared before the read, so pending edits are dropped even when the file cannot
  // be read.
  modified_ = false;
  if (fileName_.empty()) return;
  std::string bytes;
  if (!ReadFileBytes(fileName_, bytes)) return;  // missing or unreadable: empty
  Parse(DecodeTextBytes(bytes));
}

void IniFile::Parse(std::string_view text) {
  lines_.clear();
  const std::size_t brk = text.find_first_of("\r\n");
  // The first break in the text decides: a lone LF gives "\n", while a CR, a CR LF or no break at
  // all gives "\r\n". Text later uses that break for every line.
  lineBreak_ = brk != std::string_view::npos && text[brk] == '\n' ? "\n" : "\r\n";
  for (std::string& raw : SplitTextLines(text)) {
    Line line;
    const std::string_view t = text::TrimmedOf(raw, " \t");
    if (!t.empty() && t.front() == '[') {
      std::string_view name = t.substr(1);
      // rfind keeps inner brackets, so "[a]b]" names "a]b". A header without "]" takes the rest of
      // the line as its name.
      const std::size_t close = name.rfind(']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      line.kind = Kind::kSection;
      line.name = text::TrimmedOf(name, " \t");
    } else if (!t.empty() && t.front() != ';') {
      const std::size_t eq = t.find('=');
      // A line such as "=x" has an empty name, so it stays kOther: it is kept as text, but no
      // lookup finds it.
      if (eq != std::string_view::npos && !text::TrimmedOf(t.substr(0, eq), " \t").empty()) {
        line.kind = Kind::kEntry;
        line.name = text::TrimmedOf(t.substr(0, eq), " \t");
        line.value = text::TrimmedOf(t.substr(eq + 1), " \t");
      }
    }
    // The raw, untrimmed text is kept, so lines that are never written return unchanged from Text.
    line.text = std::move(raw);
    lines_.push_back(std::move(line));
  }
}

long IniFile::FindSection(std::string_view section) const {
  const std::string_view wanted = text::TrimmedOf(section, " \t");
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection && SameNameText(lines_[i].name, wanted)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// Returns the index of the next header, or lines_.size() when there is none.
long IniFile::SectionEnd(long header) const {
  std::size_t i = static_cast<std::size_t>(header) + 1;
  while (i < lines_.size() && lines_[i].kind != Kind::kSection) ++i;
  return static_cast<long>(i);
}

long IniFile::FindEntry(std::string_view section, std::string_view name) const {
  const long header = FindSection(section);
  if (header < 0) return -1;
  const std::string_view wanted = text::TrimmedOf(name, " \t");
  const long end = SectionEnd(header);
  // The scan starts after the first header of that name. Entries above any header, and entries in
  // a later section of the same name, are never returned.
  for (long i = header + 1; i < end; ++i) {
    const Line& line = lines_[static_cast<std::size_t>(i)];
    if (line.kind == Kind::kEntry && SameNameText(line.name, wanted)) return i;
  }
  return -1;
}

std::string IniFile::ReadString(std::string_view section, std::string_view name,
                                std::string_view defaultValue) const {
  const long i = FindEntry(section, name);
  return i < 0 ? std::string(defaultValue) : lines_[static_cast<std::size_t>(i)].value;
}

void IniFile::WriteString(std::string_view section, std::string_view name, std::string_view value) {
  // Trimming after OneLine makes the stored value equal to what a re-read would yield. That
  // equality lets the comparison below leave modified_ untouched when nothing changes.
  const std::string cleanValue(text::TrimmedOf(OneLine(value), " \t"));
  const long found = FindEntry(section, name);
  if (found >= 0) {
    Line& line = lines_[static_cast<std::size_t>(found)];
    if (line.value == cleanValue) return;
    line.value = cleanValue;
    // The line is rebuilt from the stored name, so only this line loses its original spacing
    // around "=".
    line.text = line.name + "=" + cleanValue;
    modified_ = true;
    return;
  }
  Line entry;
  entry.kind = Kind::kEntry;
  entry.name = text::TrimmedOf(OneLine(name), " \t");
  entry.value = cleanValue;
  entry.text = entry.name + "=" + cleanValue;
  long header = FindSection(section);
  if (header < 0) {
    AppendSection(section);
    lines_.push_back(std::move(entry));
  } else {
    // After the section's last entry, so blank lines and comments that
    // lead into the next section stay where they are.
    long at = header + 1;
    const long end = SectionEnd(header);
    for (long i = header + 1; i < end; ++i) {
      if (lines_[static_cast<std::size_t>(i)].kind == Kind::kEntry) at = i + 1;
    }
    lines_.insert(lines_.begin() + at, std::move(entry));
  }
  modified_ = true;
}

void IniFile::AppendSection(std::string_view section) {
  // A new section goes to the end, after a blank line that sets it apart.
  if (!lines_.empty() && !text::TrimmedOf(lines_.back().text, " \t").empty()) lines_.push_back(Line{});
  Line head;
  head.kind = Kind::kSection;
  // The header text is rebuilt from the trimmed name, so it never carries a line break.
  head.name = text::TrimmedOf(OneLine(section), " \t");
  head.text = "[" + head.name + "]";
  lines_.push_back(std::move(head));
  modified_ = true;
}

void IniFile::AddSection(std::string_view section) {
  // An existing section is left as it is, and modified_ is not set.
  if (FindSection(section) < 0) AppendSection(section);
}

std::size_t IniFile::IgnoredLineCount() const {
  std::size_t count = 0;
  for (const Line& line : lines_) {
    const std::string_view t = text::TrimmedOf(line.text, " \t");
    // A header with no closing "]" is still kSection and is not counted. "=x" and free text are
    // counted.
    if (line.kind == Kind::kOther && !t.empty() && t.front() != ';') ++count;
  }
  return count;
}

int IniFile::ReadInteger(std::string_view section, std::string_view name, int defaultValue) const {
  const long i = FindEntry(section, name);
  if (i < 0) return defaultValue;
  int value;
  // An entry that exists but is not a number gives the default, exactly like a missing entry.
  return ParseInteger(lines_[static_cast<std::size_t>(i)].value, value) ? value : defaultValue;
}

void IniFile::WriteInteger(std::string_view section, std::string_view name, int value) {
  WriteString(section, name, std::to_string(value));
}

bool IniFile::ReadBool(std::string_view section, std::string_view name, bool defaultValue) const {
  // Example: "2" or "-1" reads true, and "yes" reads as the default.
  return ReadInteger(section, name, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteBool(std::string_view section, std::string_view name, bool value) {
  WriteString(section, name, value ? "1" : "0");
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> names;
  const long header = FindSection(section);
  if (header < 0) return names;
  const long end = SectionEnd(header);
  for (long i = header + 1; i < end; ++i) {
    const Line& line = lines_[static_cast<std::size_t>(i)];
    if (line.kind != Kind::kEntry) continue;
    bool seen = false;
    // The first spelling wins, so a later name that differs only in case is skipped.
    for (const auto& n : names) seen = seen || SameNameText(n, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind != Kind::kSection) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || SameNameText(n, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> pairs;
  for (const std::string& name : ReadSection(section)) {
    // ReadString returns the first entry of each name, so each pair carries its first value.
    pairs.push_back(name + "=" + ReadString(section, name, {}));
  }
  return pairs;
}

void IniFile::EraseSection(std::string_view section) {
  // The search restarts after each erase because indices shift. Each pass removes a header and
  // everything up to the next header, including blanks and comments.
  for (long header = FindSection(section); header >= 0; header = FindSection(section)) {
    lines_.erase(lines_.begin() + header, lines_.begin() + SectionEnd(header));
    modified_ = true;
  }
}

void IniFile::DeleteKey(std::string_view section, std::string_view name) {
  // Each round searches only the first section of that name again, until no matching entry is left
  // there.
  for (long i = FindEntry(section, name); i >= 0; i = FindEntry(section, name)) {
    lines_.erase(lines_.begin() + i);
    modified_ = true;
  }
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) >= 0; }

bool IniFile::ValueExists(std::string_view section, std::string_view name) const {
  return FindEntry(section, name) >= 0;
}

std::string IniFile::Text() const {
  std::vector<std::string> texts;
  texts.reserve(lines_.size());
  for (const Line& line : lines_) texts.push_back(line.text);
  return JoinTextLines(texts, lineBreak_);
}

void IniFile::SetText(std::string_view text) {
  Parse(text);
  // The contents are marked changed even when the new text equals the old.
  modified_ = true;
}

void IniFile::UpdateFile() {
  if (fileName_.empty() || !modified_) return;
  // errno is passed on right after the failed write. modified_ is cleared only after a successful
  // write, so a failed write leaves the change pending.
  if (!WriteFileAtomically(fileName_, Text())) RaiseCannotCreate(fileName_, errno);
  modified_ = false;
}

}  // namespace lumora::sys
