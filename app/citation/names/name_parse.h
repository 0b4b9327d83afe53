#pragma once
// A name field's text cut into names, and one name parsed into its parts.
//
// A name list holds names separated by ";" (a blank right after a ";"
// belongs to the separator). In one name:
//  1. the first text in parentheses, "(" through the first ")" with at least
//     one character between, is dropped, unless it lies inside the first
//     angle brackets;
//  2. a text in angle brackets at the very start is set aside as the
//     leading text, and then the text of a later pair as the trailing text,
//     both removed with their brackets (a "<" without a ">" after it gives no
//     text and stays in the name);
//  3. what remains is the full name, parsed by the first rule that applies:
//     - it ends with ",": the surname alone (corporate names), comma dropped;
//     - no blank: the surname alone;
//     - a blank and a ",": the surname is the text before the first ",",
//       which is removed with the character after it; a further ", " starts
//       the suffix; the first word of the rest is the first given name, the
//       text after its blank the middle names;
//     - a blank and no ",": the first word is the first given name, the
//       last the surname, those between the middle names;
//  4. a first given name holding "-" without middle names is split there:
//     "Jean-Paul" gives "Jean" and the middle names "-Paul".

#include <string>
#include <string_view>
#include <vector>

namespace lumora::citation {

struct ParsedName {
  std::string leading;   // the text set aside before the name
  std::string trailing;  // the text set aside after it
  std::string full;      // the name as written, after the removals
  std::string surname;
  std::string first;
  std::string middle;    // middle names separated by single blanks
  std::string suffix;
  bool operator==(const ParsedName&) const = default;
};

// The names of a list, in order (steps of the list split only).
std::vector<std::string> SplitNameList(std::string_view list);

// One name parsed (steps 1 to 4).
ParsedName ParseName(std::string_view name);

}  // namespace lumora::citation
