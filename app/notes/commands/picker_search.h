#pragma once
// The link picker's searches and its Topic Maps boxes, without the window:
// the text search of the search box (runSrch), and the contents of the
// folder, link type, role and scope boxes of the Topic Maps page.
//
// The text search asks the text-search builder for a statement over the
// kind's table, puts the deleted-record condition on it for the record
// kinds, lets the caller open it as the list, and reports the count; a
// search with hits moves its text to the top of the history.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {
class TStrings;
}
namespace lumora::core {
class TDataModule1;
}
namespace lumora::references {
class ITextSearchQueryBuilder;
}

namespace lumora::notes {

struct PickerSearchResult {
  // The statement opened as the records list (the folder list for
  // "Folder"); empty for the typed kinds, which search nothing.
  std::string statement;
  int count = 0;
  // The status line afterwards: the count + " items found. ".
  std::string status;
  // Whether the history changed (it is saved then).
  bool historyChanged = false;
};

// Opens a statement as the list and gives the number of its rows. Engine
// errors propagate and stop the search.
using TListOpener = std::function<int(const std::string& statement)>;

// Enter in the search box: nullopt for an empty text (nothing happens).
// status(text) is shown before the search runs ("Searching Notes
// module..."); the typed kinds report 0 and search nothing.
std::optional<PickerSearchResult> PickerTextSearch(std::string_view kind, const std::string& text,
                                                   references::ITextSearchQueryBuilder& builder,
                                                   const TListOpener& open, TStrings& history,
                                                   const std::function<void(const std::string&)>& status = {});

// --- Topic Maps -------------------------------------------------------

inline constexpr const char* kAllFolders = "All Folders";
inline constexpr const char* kTopicMapSeparator = "--------------------";
inline constexpr const char* kOccurrenceType = "Occurrence Type";
inline constexpr const char* kAssociationType = "Association Type";
inline constexpr const char* kAssociationRoleType = "Association Role Type";
inline constexpr const char* kScopeType = "Scope";

// The names of the categories folders, for the folder box.
inline constexpr const char* kTopicMapFoldersSql =
    "select Folder, Parent_order from folder where Fld_type = 'Categories' and Deleted<>'T' order by Parent_order";
// The folder box: "All Folders", the separator, the folder names.
std::vector<std::string> TopicMapFolderItems(const std::vector<std::string>& categoryFolders);

struct TopicMapCategory {
  std::string name;  // Category
  std::string type;  // Cat_type
};
// The categories the boxes are filled from: not deleted, ordered by type
// and name, of the named folder unless it is "All Folders" (or the
// separator, or empty). The name is a quoted literal.
std::string TopicMapCategoriesSql(std::string_view folder);

struct TopicMapBoxes {
  std::vector<std::string> linkTypes;
  std::vector<std::string> fromRoles;
  std::vector<std::string> toRoles;
  std::vector<std::string> scopes;
  bool rolesEnabled = true;
};
// A folder chosen in the folder box: link types of both kinds, the
// association types first (the order of the statement) and the separator
// between the two kinds; roles and scopes of the folder's categories.
TopicMapBoxes TopicMapBoxesForFolder(const std::vector<TopicMapCategory>& categories);
// The Topic Maps page shown or the records page changed: link types of
// one kind from all folders, association types while the Categories page
// is shown (roles enabled), occurrence types otherwise (roles disabled).
TopicMapBoxes TopicMapBoxesForPage(const std::vector<TopicMapCategory>& allCategories, bool categoriesPageShown);

// Runs a categories statement on the data module's scratch query.
std::vector<TopicMapCategory> ReadTopicMapCategories(core::TDataModule1& module, const std::string& statement);
// Runs a one-column statement on the data module's scratch query.
std::vector<std::string> ReadFirstColumn(core::TDataModule1& module, const std::string& statement);

}  // namespace lumora::notes
