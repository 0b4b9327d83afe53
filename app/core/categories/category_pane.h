#pragma once
// CategoryPane: the shared routines of the category panes of the module
// and record windows (creating, promoting and deleting categories, the
// category searches, child names, colour marks and hyperlinks). The main
// frame and the record windows call them with the query or tree they work
// on; the tree is reached through ICategoryTree, which the widget kit's
// tree model implements.
//
// | routine            | effect                                                  |
// |--------------------|---------------------------------------------------------|
// | catTabNewCat       | a posted new category beside the query's current row,   |
// |                    | in the named categories folder; Query_catTab's current  |
// |                    | Parent becomes the next new category's parent           |
// | catTabNewChild     | the same as a child of the current row, left in edit    |
// | tabCatMoveUp       | Query_catTab's current category one level up            |
// | tabCatDelete       | the question, then the recycle store's soft delete per  |
// |                    | selected node in selection order, progress on the bar;  |
// |                    | cursor, bar and controls put back also on failure       |
// | tabCatRunSrch      | "bib", "note", "task", "chart": the statement handed to |
// |                    | the module window's run routine; any other word nothing |
// | getChildrenCatName | child names into CategoryChildNames, depth first        |
// | getCatColor        | the colour marks (category_text.h)                      |
// | showCatHypLnk      | the hyperlink lines (category_text.h) into a file       |

#include <optional>
#include <string>
#include <vector>

#include "platform/data/strings.h"

namespace lumora {
class TDataSet;
}

namespace lumora::core {

class CategoryRules;
class LookupTables;
class RecordRules;
class RecycleStore;
class TDataModule1;

// A category tree as the pane routines walk it; nodes are known by their
// key (Category_ID).
class ICategoryTree {
 public:
  virtual ~ICategoryTree();
  virtual std::optional<int> FocusedKey() const = 0;
  virtual bool HasNode(int key) const = 0;
  // The key of the node's parent node; nullopt at the top level.
  virtual std::optional<int> ParentKey(int key) const = 0;
  // The node's children in tree order.
  virtual std::vector<int> Children(int key) const = 0;
  // The node's first-column text (the category name).
  virtual std::string NodeText(int key) const = 0;
  // The selected nodes in the order they were selected.
  virtual std::vector<int> SelectedKeys() const = 0;
};

// The statement a category search runs in the module of the table word:
// "bib" the references list, "note", "task", "chart" their lists in
// outline order; empty for any other word.
std::string CategorySearchStatement(const std::string& tableWord, const std::string& condition);

class CategoryPane {
 public:
  CategoryPane(TDataModule1& module, RecordRules& rules, LookupTables& lookups, CategoryRules& categories,
               RecycleStore& recycle);

  void catTabNewCat(const std::string& folderName, TDataSet* query);
  void catTabNewChild(const std::string& folderName, TDataSet* query);
  void tabCatMoveUp(const ICategoryTree& tree);
  void tabCatDelete(const ICategoryTree& tree, TDataSet* query);
  void tabCatRunSrch(const std::string& tableWord, const std::string& condition);
  void getChildrenCatName(const ICategoryTree& tree, int nodeKey, bool recursive);
  std::string getCatColor(const std::string& categories) const;
  void showCatHypLnk(const std::string& categories, const std::string& fileName) const;

  TStringList CategoryChildNames;

 private:
  // Appends a category with that parent in the folder and posts it.
  void AppendCategory(TDataSet* query, const std::string& folderName, int parent);

  TDataModule1& module_;
  RecordRules& rules_;
  LookupTables& lookups_;
  CategoryRules& categories_;
  RecycleStore& recycle_;
};

}  // namespace lumora::core
