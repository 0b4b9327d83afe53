#pragma once
// The texts behind opening folders, as pure functions: the statements of
// the five record modules per folder kind, the conditions a folder gives
// when folders are combined or inherited, the pieces of a smart
// collection's stored statement, the type-ahead's filter text, and the
// entries of the recent-folder list and its tab strip.
//
// Folder kinds (Fld_search): "" a folder (records whose Folder_ID is the
// folder's), "L" a collection (records linked from the folder through
// link_rec), "T" a smart collection (the rows of its stored Fld_sql).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/mainframe/module_table.h"

namespace lumora {
class TStrings;
}

namespace lumora::core {

// One record module as folders open it.
struct FolderModule {
  const char* FldType;          // "References"
  int FldTypeID;                // 0
  GoItem Item;                  // the Go item that switches to it
  const char* Table;            // "bib"
  const char* KeyField;         // "Ref_ID"
  // The collection statement: first piece, the Folder_ID, second piece.
  const char* CollectionFirst;
  const char* CollectionSecond;
  // The folder statement with its parameter :Folder_ID.
  const char* FolderStatement;
  // The word of the module's list status ("reference").
  const char* ListWord;
  // The keys of LastFolderPerModule.
  const char* LastFolderKey;    // "lastRefFld"
  const char* LastFolderIDKey;  // "lastRefFldID"
};

// The five record modules in the order the last-folder list is filled:
// References, Notes, Tasks, Charts, Categories.
const std::vector<FolderModule>& FolderModules();
// The module of a folder type; nullptr for the other types.
const FolderModule* FolderModuleOfType(std::string_view fldType);

// The tasks folder statement while the tasks window's category-folder
// picker reads "GTD": only tasks without categories.
inline constexpr const char* kGtdPickerText = "GTD";
inline constexpr const char* kTaskGtdFolderStatement =
    "select task.* from task where Folder_ID = :Folder_ID and Categories = '' order by Parent_order";

// The collection statement of a module for a folder.
std::string CollectionStatement(const FolderModule& module, std::int64_t folderID);
// Whether a list's present statement is the module's folder statement, so
// that only its parameter needs setting. The before-open rewrite wraps the
// own condition ("where Deleted='' AND (Folder_ID = :Folder_ID)") and the
// references line names its columns, so the test looks for the table's
// from clause and the parameterised condition, not the statement verbatim.
bool IsFolderStatementOf(const FolderModule& module, const std::string& present);

// The condition of a plain folder and of a collection when folders are
// combined or inherited.
std::string FolderCondition(std::int64_t folderID);
std::string CollectionCondition(const FolderModule& module, std::int64_t folderID);

// A smart collection's stored statement cut at " WHERE " and " ORDER BY "
// (found in an upper-cased copy, cut from the stored text): Head up to and
// including " WHERE ", Condition between, Tail from " ORDER BY " on.
struct SmartCollectionPieces {
  std::string Head;
  std::string Condition;
  std::string Tail;
};
// Empty when either clause is missing or " ORDER BY " comes before
// " WHERE ": such a statement gives no condition to combine.
std::optional<SmartCollectionPieces> SplitSmartCollection(const std::string& sql);

// Each condition in parentheses, joined by separator (" AND ", " OR ").
std::string JoinConditions(const std::vector<std::string>& conditions, std::string_view separator);

// The statement guard's refusals, with the collection's name.
std::string UnrunnableSmartCollectionMessage(const std::string& name);
std::string UncombinableSmartCollectionMessage(const std::string& name);
inline constexpr const char* kSameTypeMessage = "All the select folders have to be of the same type.";

// The type-ahead's filter text: Folder = '<text>*' with the text's quotes
// doubled, so that an apostrophe is a character of the name.
std::string TypeAheadFilter(const std::string& text);

// --- The recent-folder list ("57=Thesis----References") --------------------
inline constexpr std::size_t kMaxFolderHistory = 10;
std::string FolderHistoryEntry(std::int64_t folderID, const std::string& name, const std::string& fldType);
// The entry goes to the top; an earlier entry of the same folder goes and
// the list keeps at most kMaxFolderHistory entries.
void PushFolderHistory(std::vector<std::string>& history, const std::string& entry);
// The name of an entry (the Folder_ID as text).
std::string FolderHistoryID(const std::string& entry);
// The tab text: the value's part before the first "----".
std::string FolderHistoryTabText(const std::string& entry);
// The tab image by the type after the first "----"; -1 for none.
int FolderHistoryTabImage(const std::string& entry);
// The list as read from a file that may have been edited by hand: entries
// whose name is not a whole number go, blank lines too.
void DropMalformedHistoryEntries(std::vector<std::string>& history);

// --- LastFolderPerModule -----------------------------------------------------
// The statement whose rows fillLastFldList picks from.
inline constexpr const char* kLastFolderStatement =
    "select Folder_ID, Folder, Fld_type from folder where Folder<>'Online Search' and Folder<>'New Categories' and "
    "Deleted='' and Fld_search=''";
struct FolderRowText {
  std::string FolderID;
  std::string Folder;
  std::string FldType;
};
// The ten keys in module order: per module the first row of its type, or
// "None" and -1.
void FillLastFolderList(TStrings& list, const std::vector<FolderRowText>& rows);
// Records a plain folder of a record module; other folders change nothing.
// Answers whether the list changed.
bool UpdateLastFolderList(TStrings& list, const std::string& fldType, const std::string& fldSearch,
                          const std::string& folder, const std::string& folderID);

}  // namespace lumora::core
