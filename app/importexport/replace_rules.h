#pragma once
// Replace-or-remove rules and case changes of import filters.
//
// One rule on one value:
//   1. an empty find text: a replacement beginning with "^" goes, without
//      it, before the value; any other replacement is appended;
//   2. while the find text (a pattern, import_state.h) is found, the
//      characters of the match are replaced by the replacement, inserted
//      literally; at most 51 replacements, so a replacement holding its own
//      find text ends;
//   3. the case change: "Lower case", "Upper case", "Sentence case",
//      "Title case"; anything else changes nothing.
// "Sentence case" and "Title case" append a blank first and leave it at the
// end of the result, as stored filters expect.

#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/filter_def.h"

namespace lumora::importexport {

class ImportState;
class ImportRecord;

inline constexpr int kMaxRuleReplacements = 51;

std::string LowerCaseText(std::string_view s);
std::string UpperCaseText(std::string_view s);
// The first character upper case, the rest lower case.
std::string CapitalisedWord(std::string_view word);
// A blank appended; the first word and every word after a word ending in
// "." capitalised, the other words lower case.
std::string SentenceCase(std::string_view value);
// A blank appended; each word looked up in the case-word list in list order:
// an entry equal to the word keeps it; an entry equal to the word in lower
// case gives the lower-case word, capitalised at a sentence start (the
// result so far empty or ending in ". "); no entry capitalises it.
std::string TitleCase(std::string_view value, const std::vector<std::string>& caseWords);

// The case change named by cc (the case-word list read from the state only
// for "Title case").
std::string ChangeCase(ImportState& state, std::string_view value, std::string_view cc);

std::string ApplyRule(ImportState& state, const ReplaceRule& rule, std::string value);

// Every rule whose key is exactly the tag, in rule order.
std::string repRemLineTag(ImportState& state, const std::vector<ReplaceRule>& rules, std::string_view tag,
                          std::string value);

// Every rule whose key is a data field label (found without regard to
// case) applied to that label's column of the record, one after the other;
// rules keyed by a tag are skipped.
void repRemLineFld(ImportState& state, const std::vector<ReplaceRule>& rules, ImportRecord& record);

}  // namespace lumora::importexport
