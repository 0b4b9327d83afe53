/*
 * Cuts a name list at semicolons and parses one name into its parts. ParseName makes the removals
 * on a copy, hands the rest to ParseFullName, and then splits a hyphenated first given name. Pos
 * gives 1-based positions with 0 for not found, as Copy and Delete take them.
 */
#include "app/citation/names/name_parse.h"

#include "app/citation/text_helpers.h"

namespace lumora::citation {

std::vector<std::string> SplitNameList(std::string_view list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // A trailing ";" adds no empty name, but ";;" does; only one blank after a ";" is dropped. For
  // example, "Smith, J.; Doe" gives "Smith, J." and "Doe".
  while (start < list.size()) {
    const std::size_t semicolon = list.find(';', start);
    if (semicolon == std::string_view::npos) {
      names.emplace_back(list.substr(start));
      break;
    }
    names.emplace_back(list.substr(start, semicolon - start));
    start = semicolon + 1;
    if (start < list.size() && list[start] == ' ') ++start;
  }
  return names;
}

namespace {

// The words of s between blanks, empty ones left out.
std::vector<std::string> BlankWords(std::string_view s) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t blank = s.find(' ', start);
    const std::string_view word = s.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    if (!word.empty()) words.emplace_back(word);
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return words;
}

void ParseFullName(ParsedName& p) {
  const std::string& name = p.full;
  if (!name.empty() && name.back() == ',') {
    p.surname = name.substr(0, name.size() - 1);
    return;
  }
  if (name.find(' ') == std::string::npos) {
    p.surname = name;
    return;
  }
  if (const int comma = Pos(",", name); comma > 0) {
    // Example: "Smith, John A, Jr" gives surname "Smith" and rest "John A, Jr". That rest yields
    // suffix "Jr" and becomes "John A", which gives first "John" and middle "A".
    p.surname = Copy(name, 1, comma - 1);
    // The comma and the character after it (the blank of ", ").
    std::string rest = Delete(name, 1, comma + 1);
    if (const int suffix = Pos(", ", rest); suffix > 0) {
      p.suffix = Delete(rest, 1, suffix + 1);
      rest = Copy(rest, 1, suffix - 1);
    }
    if (const int blank = Pos(" ", rest); blank > 0) {
      p.first = Copy(rest, 1, blank - 1);
      p.middle = Delete(rest, 1, blank);
    } else {
      p.first = rest;
    }
    return;
  }
  // Example: "John Quincy Adams" gives first "John", surname "Adams" and middle "Quincy"; repeated
  // blanks give no empty middle name.
  const std::vector<std::string> words = BlankWords(name);
  if (words.size() < 2) {
    // Blanks around one word: the word is a surname.
    p.surname = words.empty() ? std::string() : words.front();
    return;
  }
  p.first = words.front();
  p.surname = words.back();
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (!p.middle.empty()) p.middle += ' ';
    p.middle += words[i];
  }
}

}  // namespace

ParsedName ParseName(std::string_view input) {
  std::string name(input);
  // The first parenthesised text, once, unless it lies inside the first
  // angle brackets.
  const int open = Pos("(", name);
  const int close = Pos(")", name);
  // close - open > 1 needs a character between the marks and rejects a ")" before the "("; the
  // blanks around the cut text stay.
  if (open > 0 && close - open > 1) {
    const int lt = Pos("<", name);
    const int gt = Pos(">", name);
    const bool insideBrackets = lt > 0 && lt < open && gt > 0 && close < gt;
    if (!insideBrackets) name = Delete(name, open, close - open + 1);
  }

  ParsedName p;
  if (!name.empty() && name[0] == '<') {
    if (const int gt = Pos(">", name); gt > 0) {
      p.leading = Copy(name, 2, gt - 2);
      name = Delete(name, 1, gt);
    }
  }
  // A "<" without a ">" after it gives no text and stays in the name.
  if (const int lt = Pos("<", name); lt > 0) {
    // The leading pair is already gone, so this finds a later pair; PosFrom looks for the ">" only
    // after the "<".
    if (const int gt = PosFrom(">", name, lt + 1); gt > 0) {
      p.trailing = Copy(name, lt + 1, gt - lt - 1);
      name = Delete(name, lt, gt - lt + 1);
    }
  }
  p.full = name;
  ParseFullName(p);
  if (p.middle.empty()) {
    if (const int hyphen = Pos("-", p.first); hyphen > 0) {
      // Delete keeps the hyphen: for "Jean-Paul", hyphen is 5, so middle is "-Paul" and first is
      // "Jean".
      p.middle = Delete(p.first, 1, hyphen - 1);
      p.first = Copy(p.first, 1, hyphen - 1);
    }
  }
  return p;
}

}  // namespace lumora::citation
