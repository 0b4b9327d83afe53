#pragma once
// The notes window's category tab: its folder choices and categories, the
// searches for tagged notes (the selection, plus children, plus
// descendants), the tagged-notes count, and tagging a note by dropping it
// on a category. The statements go to the category pane's tabCatRunSrch
// (app/core/categories), which makes the notes list of them.
//
// Names reach statements with blanks as "_" and quotes doubled; whether a
// note carries a category compares whole names of its Categories text.

#include <optional>
#include <string>
#include <string_view>

namespace lumora::core {
class ICategoryTree;
}

namespace lumora::notes {

inline constexpr const char* kCategoryFoldersSql =
    "select folder from folder where Fld_type = 'Categories' and Deleted<>'T'";
inline constexpr const char* kSelectCategoriesFolderFirst = "Please select a categories folder first.";

// The categories of the chosen folder.
std::string CategoryTabSql(std::string_view folderName);

// The search of the selected categories: one condition per category,
// joined with " and " (Alt held: notes tagged with all) or " or " (with
// any), in parentheses when more than one. nullopt with no selection.
std::optional<std::string> TaggedSearchCondition(const core::ICategoryTree& tree, bool alt);
// "Search Plus Children" (recursive false) and "Search Plus Descendants":
// the focused category's condition, then " OR " and the condition of each
// child (each descendant, depth first). nullopt without a focused node.
std::optional<std::string> PlusChildrenCondition(const core::ICategoryTree& tree, bool recursive);

// "Count Tagged Records": the prepared statement, its :Category value for a
// name (blanks as "_", quotes doubled), and the statement that stores a
// count.
inline constexpr const char* kCountTaggedNotesSql =
    "select Note_ID from note where textSearch(:Category IN Categories) and Deleted=''";
std::string CountTaggedParameter(std::string_view categoryName);
std::string StoreNotesCountSql(int categoryId, int count);

// A note dropped on a category: its new Categories text, or nullopt when it
// carries that category already (a whole name: "Art" is not in
// "Modern_Art").
std::optional<std::string> TagWithCategory(std::string_view categories, std::string_view categoryName);

}  // namespace lumora::notes
