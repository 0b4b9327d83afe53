#pragma once
// The text the spelling window checks for references, and its read-back:
// per reference a "Reference ID: " line, one line per listed non-empty
// field as generic label + ": " + text (its line breaks continuing on the
// next lines), then "|".

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::references {

// The field lists the text is built over: GenericFieldNames and
// GenericLabels line by line, and the labels of "global\spell_fields.txt".
struct TSpellFields {
  std::vector<std::string> FieldNames;
  std::vector<std::string> Labels;
  std::vector<std::string> Listed;
};
inline constexpr const char* kSpellFieldsFile = "global\\spell_fields.txt";

// One reference's block; fields are (field name, text) in the order shown.
std::string spellingBlock(std::string_view refId, const std::vector<std::pair<std::string, std::string>>& fields,
                          const TSpellFields& lists);

struct TSpellEdit {
  std::string RefId;
  std::string Field;
  std::string Text;
};
// The edits the checked text asks for, one per field line of a posted
// reference (a reference without "|" is not posted).
std::vector<TSpellEdit> readSpellingText(std::string_view text, const TSpellFields& lists);

// Which references the check takes: the current one when fewer than two
// are selected or the list is hidden; every row when more than 5000 are
// selected in the table view; else the selection in order.
enum class TSpellChoice { Current, AllRows, Selection };
TSpellChoice spellingChoice(int selectedCount, bool listVisible, bool tableView);

}  // namespace lumora::references
