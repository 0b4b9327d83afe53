/*
 * CapitaliseTitle reads the tc code and sends the title through Headline or Sentence, then may
 * swap double quotes for apostrophes per sd. Both styles cut the title with Words and look each
 * word up in the caller's case word list. Character positions go through the UTF-8 helpers
 * (Prefix, UpperAt, FirstChar), so multi-byte characters are upper-cased whole.
 * TitleCaseReadsWords returns true for exactly the two tc values whose paths read that list.
 */
#include "app/citation/fields/title_case.h"

#include <unicode/uchar.h>

#include "app/citation/option_codes.h"
#include "app/citation/text_helpers.h"
#include "engine/support/utf8_text.h"

namespace lumora::citation {

namespace {

// The words of a title, cut at blanks (empty words between blanks kept).
std::vector<std::string> Words(std::string_view title) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = title.find(' ', start);
    // Example: "a  b" gives "a", "" and "b"; a title without blanks gives one word.
    words.emplace_back(title.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) return words;
    start = blank + 1;
  }
}

// The byte length of the first n characters of s.
std::size_t Prefix(std::string_view s, std::size_t n) {
  std::size_t at = 0;
  // Stops at the end of s, so an n past the character count gives s.size().
  for (std::size_t k = 0; k < n && at < s.size(); ++k) at = molvex::Utf8Next(s, at);
  return at;
}

char32_t FirstChar(std::string_view s) {
  std::size_t at = 0;
  return s.empty() ? U'\0' : molvex::Utf8Decode(s, at);
}

bool IsLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }

// s with the character at character index (from 0) upper-cased.
std::string UpperAt(std::string_view s, std::size_t index) {
  const std::size_t begin = Prefix(s, index);
  const std::size_t end = Prefix(s, index + 1);
  // An index past the last character makes begin and end both s.size(), so the word comes back
  // unchanged; for example "(" upper-cased at index 1.
  return std::string(s.substr(0, begin)) + UpperCase(s.substr(begin, end - begin)) + std::string(s.substr(end));
}

bool EndsWithAny(std::string_view word, std::string_view marks) {
  return !word.empty() && marks.find(word.back()) != std::string_view::npos;
}

std::string HeadlineWord(const std::string& word, bool atStart, const std::vector<std::string>& caseWords) {
  const std::string lower = LowerCase(word);
  std::string out;
  bool decided = false;
  // Only the first line that matches in either way decides, so the order of the list settles which
  // one wins when both an exact and a lower-case line exist.
  for (const std::string& line : caseWords) {
    if (line == word) {
      // A listed acronym or name keeps its form at a sentence start too:
      // only a lower-case line (an article, a preposition) is capitalised
      // there.
      out = atStart && line == lower ? Capitalise(word) : word;
    } else if (line == lower) {
      out = atStart ? Capitalise(word) : lower;
    } else {
      continue;
    }
    decided = true;
    break;
  }
  if (!decided) out = Capitalise(word);
  if (out[0] == '"' || out[0] == '\'') {
    const std::size_t two = Prefix(out, 2);
    // Example: "\"hello" becomes "\"H" followed by "ello", since the quote counts as the first of
    // the two characters.
    out = UpperCase(std::string_view(out).substr(0, two)) + LowerCase(std::string_view(out).substr(two));
  } else if (out[0] == '(' || out[0] == '[') {
    out = UpperAt(out, 1);
  }
  return out;
}

std::string Headline(std::string_view title, const std::vector<std::string>& caseWords) {
  std::string out;
  bool first = true;
  bool atStart = true;
  for (const std::string& word : Words(title)) {
    if (!first) out += ' ';
    first = false;
    if (word.empty()) continue;
    out += HeadlineWord(word, atStart, caseWords);
    // The sentence-start test reads the word as typed, not its cased output.
    atStart = EndsWithAny(word, ".:");
  }
  // Every character after a hyphen upper-cased.
  std::string result;
  result.reserve(out.size());
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t next = molvex::Utf8Next(out, at);
    const std::string_view ch = std::string_view(out).substr(at, next - at);
    // The byte before is compared with '-', which no UTF-8 continuation byte equals. Example:
    // "self-help" becomes "Self-Help".
    result += at > 0 && out[at - 1] == '-' ? UpperCase(ch) : std::string(ch);
    at = next;
  }
  return result;
}

bool Listed(const std::string& key, const std::vector<std::string>& caseWords) {
  for (const std::string& line : caseWords) {
    if (SameText(line, key)) return true;
  }
  return false;
}

std::string Sentence(std::string_view title, const std::vector<std::string>& caseWords, SentenceKeyDigits digits) {
  std::string out;
  bool first = true;
  bool atStart = true;
  for (const std::string& word : Words(title)) {
    if (!first) out += ' ';
    first = false;
    if (word.empty()) continue;
    std::string key;
    for (std::size_t at = 0; at < word.size();) {
      const std::size_t from = at;
      const char32_t c = molvex::Utf8Decode(word, at);
      const bool digit = u_isdigit(static_cast<UChar32>(c)) != 0;
      // Example: "DNA," gives the key "DNA"; "T4" gives "T4" with Keep and "T" with Drop.
      if (IsLetter(c) || c == U'-' || c == U'\'' || (digit && digits == SentenceKeyDigits::Keep)) {
        key.append(word, from, at - from);
      }
    }
    // A listed key keeps the whole word as typed, punctuation included.
    std::string cased = Listed(key, caseWords) ? word : LowerCase(word);
    // Example: "(dna" at a sentence start is lowered, then its second character is upper-cased,
    // giving "(Dna".
    if (atStart) cased = UpperAt(cased, IsLetter(FirstChar(cased)) ? 0 : 1);
    out += cased;
    atStart = EndsWithAny(word, "!.:?");
  }
  return out;
}

}  // namespace

bool TitleCaseReadsWords(std::string_view codes) {
  const std::string tc = codeValue(codes, "tc");
  return tc == "yes" || tc == "sc";
}

std::string CapitaliseTitle(std::string_view title, std::string_view codes, const std::vector<std::string>& caseWords,
                            SentenceKeyDigits digits) {
  const std::string tc = codeValue(codes, "tc");
  std::string out;
  // Any other tc returns empty at once, so the sd quote step does not run for it.
  if (tc.empty() || tc == "no") out = std::string(title);
  else if (tc == "yes") out = Headline(title, caseWords);
  else if (tc == "sc") out = Sentence(title, caseWords, digits);
  else return {};

  // Example: with sd "yes" and a double quote in both bp and ap, the title text "the "x" case"
  // becomes "the 'x' case".
  if (codeValue(codes, "sd") == "yes" && codeValue(codes, "bp").find('"') != std::string::npos &&
      codeValue(codes, "ap").find('"') != std::string::npos) {
    out = ReplaceAll(out, "\"", "'");
  }
  return out;
}

}  // namespace lumora::citation
