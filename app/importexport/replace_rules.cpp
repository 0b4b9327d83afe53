/*
 * Applies a filter's replace-or-remove rules and case changes to imported values. ApplyRule first
 * adds the replacement when the find text is empty. It then repeatedly asks the state for a match
 * position and length, splices the replacement in by character position, and finally passes the
 * value to ChangeCase. repRemLineTag runs the tag-keyed rules on one value. repRemLineFld maps
 * each rule key to a record column through the state and rewrites that column. The word-based case
 * changes split at single blanks, so runs of blanks survive as empty words.
 */
#include "app/importexport/replace_rules.h"

#include "app/importexport/import_record.h"
#include "app/importexport/import_state.h"
#include "platform/data/utf8_text.h"

namespace lumora::importexport {

namespace {

// The words of a text split at every blank (empty words between two
// blanks included).
std::vector<std::string> SplitAtBlanks(std::string_view s) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t blank = s.find(' ', pos);
    // Splitting "a  b" gives "a", "", "b". A trailing blank yields a final empty word.
    words.emplace_back(s.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos));
    if (blank == std::string_view::npos) break;
    pos = blank + 1;
  }
  return words;
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Replaces `count` characters at the character position `pos` (from 1).
void ReplaceChars(std::string& value, int pos, int count, std::string_view with) {
  // Positions from 1 are turned into byte offsets. In "Åb", position 2 with count 1 replaces bytes
  // 2 to 3 ("b"), since "Å" takes two bytes.
  const std::size_t from = Utf8OffsetOfCodePoint(value, static_cast<std::size_t>(pos - 1));
  const std::size_t to = Utf8OffsetOfCodePoint(value, static_cast<std::size_t>(pos - 1 + count));
  value.replace(from, to - from, with);
}

}  // namespace

std::string LowerCaseText(std::string_view s) { return Utf8LowerCase(s); }
std::string UpperCaseText(std::string_view s) { return Utf8UpperCase(s); }

std::string CapitalisedWord(std::string_view word) {
  if (word.empty()) return {};
  // The byte length of the first code point is taken, so a multi-byte initial is upper-cased
  // whole.
  const std::size_t first = Utf8Next(word, 0);
  return Utf8UpperCase(word.substr(0, first)) + Utf8LowerCase(word.substr(first));
}

std::string SentenceCase(std::string_view value) {
  // The appended blank becomes an empty last word. For example, "the end. of" gives words "the",
  // "end.", "of", "" and the result "The end. Of ".
  const std::vector<std::string> words = SplitAtBlanks(std::string(value) + " ");
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    // The test looks at the previous input word, so any word ending in "." capitalises the next
    // one.
    const bool start = i == 0 || EndsWith(words[i - 1], ".");
    out += start ? CapitalisedWord(words[i]) : Utf8LowerCase(words[i]);
  }
  return out;
}

std::string TitleCase(std::string_view value, const std::vector<std::string>& caseWords) {
  const std::vector<std::string> words = SplitAtBlanks(std::string(value) + " ");
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    const std::string& word = words[i];
    const bool first = out.empty();
    // The test looks at the output so far, so a period inside a kept word counts too.
    const bool start = first || EndsWith(out, ". ");
    const std::string lower = Utf8LowerCase(word);
    std::string result = CapitalisedWord(word);
    // The first matching entry in list order decides.
    for (const std::string& entry : caseWords) {
      // An exact entry keeps the word as typed, except that a lower-case
      // entry never leaves a title's first word in lower case.
      if (entry == word) {
        // An entry "pH" keeps "pH" even as the first word. An entry "of" turns a first word "of"
        // into "Of".
        result = first && entry == lower ? CapitalisedWord(word) : word;
        break;
      }
      if (entry == lower) {
        // With the entry "and", the word "AND" becomes "and" mid-sentence and "And" after ". ".
        result = start ? CapitalisedWord(word) : lower;
        break;
      }
    }
    out += result;
  }
  return out;
}

std::string ChangeCase(ImportState& state, std::string_view value, std::string_view cc) {
  if (cc == "Lower case") return LowerCaseText(value);
  if (cc == "Upper case") return UpperCaseText(value);
  if (cc == "Sentence case") return SentenceCase(value);
  if (cc == "Title case") return TitleCase(value, state.CaseWords());
  // An empty or unknown cc returns the value unchanged.
  return std::string(value);
}

std::string ApplyRule(ImportState& state, const ReplaceRule& rule, std::string value) {
  if (rule.fw.empty()) {
    // A lone "^" prepends nothing.
    if (!rule.rw.empty() && rule.rw.front() == '^')
      value = rule.rw.substr(1) + value;
    else
      value += rule.rw;
  }
  // Each pass searches the changed value again, so a replacement containing its own find text
  // would be found again without this bound.
  for (int n = 0; n < kMaxRuleReplacements; ++n) {
    const int pos = state.posRE(rule.fw, value);
    if (pos <= 0) break;
    // The match length is in characters, the unit ReplaceChars expects.
    ReplaceChars(value, pos, state.lengthRE(rule.fw), rule.rw);
  }
  return ChangeCase(state, value, rule.cc);
}

std::string repRemLineTag(ImportState& state, const std::vector<ReplaceRule>& rules, std::string_view tag,
                          std::string value) {
  for (const ReplaceRule& rule : rules)
    if (rule.key == tag) value = ApplyRule(state, rule, std::move(value));
  return value;
}

void repRemLineFld(ImportState& state, const std::vector<ReplaceRule>& rules, ImportRecord& record) {
  for (const ReplaceRule& rule : rules) {
    const std::string column = state.ColumnOfLabel(rule.key);
    // Keys that name no data field label, such as tags, map to no column and are skipped.
    if (column.empty()) continue;
    record.Set(column, ApplyRule(state, rule, record.Get(column)));
  }
}

}  // namespace lumora::importexport
