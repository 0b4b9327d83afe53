/*
 * Builds and parses tagged text forms. A value is written as code(value)code, a list as items each
 * followed by "; ", and a section as word[ entries ]word holding key{ body}key entries.
 * SequenceItemReader reads items of the form item( bp(before)bp ap(after)ap )item. The Text
 * functions write these forms, and ReadCode, ReadList and the two readers read them back. The
 * readers keep a position and return entries in written order, and any lookup that finds nothing
 * yields an empty string.
 */
#include "app/importexport/code_string.h"

namespace lumora::importexport {

namespace {

std::string Cat(std::string_view a, std::string_view b) {
  std::string s(a);
  s.append(b);
  return s;
}

// Where an entry that opens with `open` starts, searching from pos: right at
// pos (after blanks), else the next occurrence after pos, else the first
// occurrence in the text (the rule older strings were written for).
std::size_t FindEntry(const std::string& text, std::size_t pos, const std::string& open) {
  std::size_t at = pos;
  while (at < text.size() && text[at] == ' ') ++at;
  if (text.compare(at, open.size(), open) == 0) return at;
  std::size_t found = text.find(open, pos);
  if (found != std::string::npos) return found;
  // Falling back to the whole text means an entry before pos can be returned again when no later
  // one exists.
  return text.find(open);
}

}  // namespace

std::string ReadCode(std::string_view s, std::string_view code) {
  if (code.empty()) return {};
  // The first "code(" and the first ")code" are used: ReadCode("ab(x)ab", "ab") gives x, and a
  // close found before the value's start gives empty.
  const std::size_t open = s.find(Cat(code, "("));
  const std::size_t close = s.find(Cat(")", code));
  if (open == std::string_view::npos || close == std::string_view::npos) return {};
  const std::size_t start = open + code.size() + 1;
  if (close < start) return {};
  return std::string(s.substr(start, close - start));
}

std::string CodeText(std::string_view code, std::string_view value) {
  std::string s(code);
  s += '(';
  s.append(value);
  s += ')';
  s.append(code);
  return s;
}

std::vector<std::string> ReadList(std::string_view value) {
  std::vector<std::string> items;
  for (;;) {
    const std::size_t sep = value.find("; ");
    if (sep == std::string_view::npos) break;
    items.emplace_back(value.substr(0, sep));
    // Only text followed by "; " becomes an item, as ListText writes it: "a; b; c" gives a and b,
    // without c.
    value.remove_prefix(sep + 2);
  }
  return items;
}

std::string ListText(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) {
    s += item;
    s += "; ";
  }
  return s;
}

SectionReader::SectionReader(std::string_view s, std::string_view word) {
  const std::size_t open = s.find(Cat(word, "["));
  // Without the opening word the section stays empty, and every Next returns empty.
  if (open == std::string_view::npos) return;
  const std::size_t start = open + word.size() + 1;
  std::size_t close = s.find(Cat("]", word), start);
  // A missing closing word takes the section to the end of s. section_ starts right after '[', so
  // SectionText's form leaves a leading blank there, which FindEntry skips.
  if (close == std::string_view::npos) close = s.size();
  section_.assign(s.substr(start, close - start));
}

std::string SectionReader::Next(std::string_view key) {
  const std::string open = Cat(key, "{ ");
  const std::size_t at = FindEntry(section_, pos_, open);
  if (at == std::string::npos) return {};
  const std::size_t start = at + open.size();
  const std::string close = Cat("}", key);
  const std::size_t end = section_.find(close, start);
  // An unterminated entry takes the rest of the section and moves pos_ to its end, so later calls
  // use FindEntry's fallbacks.
  if (end == std::string::npos) {
    pos_ = section_.size();
    return section_.substr(start);
  }
  pos_ = end + close.size();
  // This skips the "; " that SectionEntryText writes after each entry, so the next entry starts at
  // pos_.
  if (section_.compare(pos_, 2, "; ") == 0) pos_ += 2;
  return section_.substr(start, end - start);
}

std::string SectionEntryText(std::string_view key, std::string_view body) {
  std::string s(key);
  s += "{ ";
  s.append(body);
  s += '}';
  s.append(key);
  s += "; ";
  return s;
}

std::string SectionText(std::string_view word, std::string_view entries) {
  std::string s(word);
  s += "[ ";
  s.append(entries);
  s += ']';
  s.append(word);
  return s;
}

SequenceItemReader::SequenceItemReader(std::string_view body) : body_(body) {
  const std::size_t sq = body_.find(")sq");
  // Items are read after the first ")sq", or from the start of the body when there is none.
  pos_ = sq == std::string::npos ? 0 : sq + 3;
}

void SequenceItemReader::Next(std::string_view item, std::string& before, std::string& after) {
  before.clear();
  after.clear();
  const std::string open = Cat(item, "( bp(");
  const std::size_t at = FindEntry(body_, pos_, open);
  if (at == std::string::npos) return;
  const std::string close = Cat(")ap )", item);
  // For x( bp(1)bp ap(2)ap )x, the entry keeps ")ap )", so ReadCode finds ")ap", and stop lies
  // after the whole close ")ap )x"; before is 1 and after is 2.
  std::size_t end = body_.find(close, at + open.size());
  std::size_t stop;
  if (end == std::string::npos) {
    end = body_.size();
    stop = end;
  } else {
    end += 5;  // keep ")ap" inside the entry
    stop = end - 5 + close.size();
  }
  const std::string_view entry = std::string_view(body_).substr(at + item.size(), end - at - item.size());
  before = ReadCode(entry, "bp");
  after = ReadCode(entry, "ap");
  pos_ = stop;
  if (body_.compare(pos_, 2, "; ") == 0) pos_ += 2;
}

}  // namespace lumora::importexport
