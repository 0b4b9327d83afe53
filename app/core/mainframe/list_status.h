#pragma once
// The two status texts of a module list (showModListStatus): the top text
// of the module window's Label_statusTop and the status text of the main
// frame's Label_statusBar, from the list query's statement and count.
//
// With n the count, the first rule that holds:
//  1. the statement holds ":Folder_ID" (a folder's list, even when it also
//     holds " where "): "Folder:  n", "Items: n  |  Folder: <path>";
//  2. the lower-case statement holds " where ": "Search:  n" and
//     "Items: n  |  Search: " with, the first that applies:
//     a. " in categories) and deleted": the text between the first "('"
//        and the first "' in ";
//     b. " in categories)) and deleted": the text between the first
//        " where (" and the first ") and deleted=";
//     c. the last text-search description (then cleared);
//     d. a collection folder: "  |  Collection: <path>", top "Collection:  n";
//     e. not the compositions list: the text between the first
//        "deleted='' and " and the first "order by ";
//     f. otherwise the collection texts of d;
//  3. else "All: n" and "Items: n  |  All".
// Line breaks of the statement count as blanks. A status text past
// kStatusTextLimit characters is cut to that many followed by "...".

#include <cstddef>
#include <functional>
#include <string>

namespace lumora::core {

inline constexpr std::size_t kStatusTextLimit = 150;

struct ListStatusInput {
  std::string ListWord;  // "reference", "note" ... "composition"
  std::string Sql;
  int Count = 0;
  // The data module's last text-search description; emptied when used.
  std::string* TextSearchDescription = nullptr;
  bool FolderIsCollection = false;
  // CurrentFolderPath, recomputed (setFolderPathVar) when asked.
  std::function<std::string()> FolderPath;
};

struct ListStatusTexts {
  std::string Top;
  std::string Status;
};

ListStatusTexts ModListStatusTexts(const ListStatusInput& in);
// Rule of the status bar's length.
std::string CutStatusText(const std::string& text);

}  // namespace lumora::core
