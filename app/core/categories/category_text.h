#pragma once
// Category names inside record texts, as plain functions over values.
//
// A record's Categories text holds names separated by "; ", each name with
// its blanks written as "_" ("Cell_biology; Genetics"). The functions here
// rewrite names in such a text, split it, and build what the category panes
// show from it: the colour marks and the hyperlink lines.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::core {

// The names of a Categories text, split at each "; " (empty names kept).
std::vector<std::string> SplitCategoryNames(std::string_view text);

// The text with every name equal to oldName (its "_" form, compared without
// regard to case) replaced by newName's "_" form, or removed with its
// separator when newName is empty. Only whole names change: "biology"
// never touches "Cell_biology" or "biology;chemistry". nullopt when no name
// matched (the text is then left as it is).
std::optional<std::string> RewriteCategoryName(std::string_view text, std::string_view oldName,
                                               std::string_view newName);

// Cat_type_ID of a Cat_type: "Topic Type" 1, "Association Type" 2,
// "Association Role Type" 3, "Occurrence Type" 4, "Scope" 5, an empty type
// no ID (id empty). False for any other text: the ID stays as it was.
bool CategoryTypeID(std::string_view catType, std::optional<int>& id);

// The colour marks of a record's categories: each name's mark (names as
// shown, "_" read as a blank) from the parallel lists of marked
// categories, without repeats, sorted, lower case, joined ("br").
std::string CategoryColourMarks(std::string_view text, const std::vector<std::string>& names,
                                const std::vector<std::string>& marks);

// The hyperlink lines of a record's categories, one per name:
// "<font><a href=lumora://catname=" + name + ">" + label + "</a></font>"
// and "; " after all but the last. The label is the name with blanks, HTML
// escaped; the name in the target has blanks as "_" and is percent-encoded
// (every byte but letters, digits, "_", "-", ".", "~"). An empty text has
// no lines.
std::vector<std::string> CategoryLinkLines(std::string_view text);

// The condition that finds records carrying a category in a pane search:
// "textSearch('" + name with blanks as "_" and quotes doubled + "' IN
// Categories)".
std::string CategorySearchCondition(std::string_view name);

}  // namespace lumora::core
