#pragma once
// Works of the same author and year: the letters after the year, written
// safely in RTF and HTML, and the walk that gives them at the end of a run.
//
// Letters go on by character code from "a": after "z" come "{", "|", "}",
// "~" and then the characters from U+00A1 on (the controls in between are
// skipped). A letter is always written as text: RTF "\{", "\}", "\\" and
// "\uN?"; HTML "&lt;", "&gt;", "&amp;" and "&#N;". Written raw, "{" would
// unbalance the manuscript's groups.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/citation/fields/field_wrap.h"
#include "app/citation/formatting_engine.h"

namespace lumora::citation {

inline constexpr int kFirstLetter = 'a';

// The letter after letter.
int NextLetter(int letter);
// A letter as it is written into a citation or an entry.
std::string LetterText(int letter, TextKind kind);
// The letter as UTF-8 (a bibliography sort key's form, never output).
std::string LetterCharacter(int letter);

// A citation detail string whose name format from is to: the value is
// replaced inside the nf codes and inside the fa codes that hold the same
// value, nowhere else (the same digits in mn or an stay). Unchanged when
// from is empty.
std::string WithNameFormat(std::string_view detail, std::string_view from, std::string_view to);

// Where a title goes into a citation text: before the groups of its last
// field (a field writes three groups: before-text, value, after-text), so
// "{}{Smith}{}{ }{1997}{}" takes it before "{ }{1997}{}". A text that does
// not end with three groups takes it at its last "}{" (HTML: between the
// two marks of its last "<!><!>"). npos when there is no such place.
std::size_t TitlePlace(std::string_view text, TextKind kind);

// One letter given by the walk: the citation of record gets it, and the
// entry of its reference too when entry is set.
struct LetterGiven {
  std::size_t record = 0;
  int letter = kFirstLetter;
  bool entry = false;
};

// The letters of a run whose records (in bibliography order) have the
// author-year keys and Ref_IDs given. For every key that two or more
// references share, from its first record r on, in record order:
//  1. r gets "a", citation and entry;
//  2. a later record of another reference gets, when it is the first
//     record of its reference, the next letter (one step per new
//     reference), else the letter given last, citation and entry;
//  3. a later record of r's reference gets "a" for its citation when
//     another reference got a letter before it, or a record of another
//     reference with the key follows it.
// Records are grouped by key, so the walk is linear; the order of the
// letters is that of the walk from every record over all later records.
std::vector<LetterGiven> SameAuthorYearLetters(const TextList& keys, const TextList& refs);

}  // namespace lumora::citation
