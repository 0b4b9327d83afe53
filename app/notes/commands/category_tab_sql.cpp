/*
 * Builds the SQL text and Categories strings for the notes window's category tab. Search
 * conditions come from an ICategoryTree's selected keys or its focused key, with each node's text
 * turned into a condition by CategorySearchCondition.
 */
#include "app/notes/commands/category_tab_sql.h"

#include <algorithm>
#include <vector>

#include "app/core/categories/category_pane.h"
#include "app/core/categories/category_text.h"
#include "app/core/records/record_text.h"

namespace lumora::notes {

namespace {

std::string Underscored(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

// Depth first: each child's condition is added before its own children's. Example: focused A with
// children B (child D) and C gives A OR B OR D OR C when recursive, and A OR B OR C when not.
void AppendChildren(const core::ICategoryTree& tree, int key, bool recursive, std::string& condition) {
  for (int child : tree.Children(key)) {
    condition += " OR " + core::CategorySearchCondition(tree.NodeText(child));
    if (recursive) AppendChildren(tree, child, recursive, condition);
  }
}

}  // namespace

std::string CategoryTabSql(std::string_view folderName) {
  return "select * from category where Deleted='' and folder = " + core::QuotedLiteral(folderName) +
         " order by Parent_order";
}

std::optional<std::string> TaggedSearchCondition(const core::ICategoryTree& tree, bool alt) {
  const std::vector<int> selected = tree.SelectedKeys();
  if (selected.empty()) return std::nullopt;
  std::string condition;
  for (int key : selected) {
    // The separator goes before every condition except the first.
    if (!condition.empty()) condition += alt ? " and " : " or ";
    condition += core::CategorySearchCondition(tree.NodeText(key));
  }
  // A single condition is returned without parentheses.
  return selected.size() > 1 ? "(" + condition + ")" : condition;
}

std::optional<std::string> PlusChildrenCondition(const core::ICategoryTree& tree, bool recursive) {
  const std::optional<int> focused = tree.FocusedKey();
  if (!focused) return std::nullopt;
  std::string condition = core::CategorySearchCondition(tree.NodeText(*focused));
  AppendChildren(tree, *focused, recursive, condition);
  return condition;
}

std::string CountTaggedParameter(std::string_view categoryName) {
  std::string value;
  // Blanks become "_" first, then each quote is doubled. Example: "O'Neil Art" becomes
  // "O''Neil_Art".
  for (char c : Underscored(categoryName)) {
    value += c;
    if (c == '\'') value += '\'';
  }
  return value;
}

std::string StoreNotesCountSql(int categoryId, int count) {
  // A negative count is stored as 0.
  return "update category set Notes_count=" + std::to_string(std::max(count, 0)) +
         " where Category_ID=" + std::to_string(categoryId);
}

std::optional<std::string> TagWithCategory(std::string_view categories, std::string_view categoryName) {
  const std::string name = Underscored(categoryName);
  // Names are compared after blanks become "_", so "Folk Art" is found as "Folk_Art".
  for (const std::string& present : core::SplitCategoryNames(categories))
    if (present == name) return std::nullopt;
  // Empty text takes the name alone. Otherwise the name is appended after "; ", as in "Art" with
  // "Folk Art" giving "Art; Folk_Art".
  if (categories.empty()) return name;
  return std::string(categories) + "; " + name;
}

}  // namespace lumora::notes
