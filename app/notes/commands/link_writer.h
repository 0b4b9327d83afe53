#pragma once
// The link picker's data side: which records a picker was opened for (its
// caption), the link writer behind "Add Links", the hyperlink mode's
// address, and the relationship lists of the picker and the link editor.
// The picker window shows lists and hands the chosen targets here.
//
// Rows the writer appends, per source record and target:
// | field             | forward row            | reverse row            |
// |-------------------|------------------------|------------------------|
// | Link_from, _ID    | source kind, ID        | target kind, ID        |
// | Link_to, _ID      | target kind, ID        | source kind, ID        |
// | Link_from_rec     | source text            | target text            |
// | Link_to_rec       | target text            | source text            |
// | Link_relationship | relationship (Topic    | reverse relationship   |
// |                   | Maps: the link type)   | (Topic Maps: link type)|
// | Description       | description (Topic Maps: empty), both rows      |
// | roles, scope      | Topic Maps: from, to   | to, from; same scope   |
// | tags              | Link_from_tag = shape  | Link_to_tag = shape    |
// | Link_parent       | category parent rule   | -1                     |
// | stamps            | Created_by, Date_created on both                |
//
// A forward row is written unless one with the same source and target
// (kind and ID, and with a shape tag the same Link_from_tag) exists; the
// reverse row, for targets "Reference" to "Category" only, when reverse
// links are asked for (Topic Maps always) and no row from the target to
// the source exists, whatever its tags.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/notes/note_stores.h"

namespace lumora::notes {

class RecordTexts;

// The picker's target kinds by their index in the kind box. 0 to 5 are
// records picked from lists; 6 to 8 are typed.
inline constexpr const char* kLinkKinds[] = {"Reference", "Note", "Task", "Chart", "Category",
                                             "Folder",    "Web",  "File", "Text"};
inline constexpr int kLinkKindCount = 9;
// The index of a kind in kLinkKinds; -1 for any other text.
int LinkKindIndex(std::string_view kind);

// The source records of a picker: its caption's key names the kind
// ("Ref_ID" "Reference", "Note_ID", "Task_ID", "Chart_ID", "Category_ID",
// "Folder_ID") and the text between the first "=" and the first " -" lists
// the IDs, separated by ",".
struct PickerSource {
  std::string kind;
  std::vector<int> ids;
};
// nullopt for a caption with another key, no "=", an empty list or an ID
// that is no whole number.
std::optional<PickerSource> ParsePickerCaption(std::string_view caption);

// A node of the categories tree: the category and its parent node (nullopt
// at the top level).
struct CategoryNode {
  int id = 0;
  std::optional<int> parent;
};

struct FolderTarget {
  int id = 0;
  std::string type;  // Fld_type
  // For a "Categories" folder: every category of its tree, in tree order;
  // each is linked as a "Category" target after the folder.
  std::vector<CategoryNode> categories;
};

// What the user picked, by the target kind.
struct LinkTargets {
  std::string kind;
  std::vector<int> ids;                  // "Reference" ... "Chart": the selected rows
  std::vector<CategoryNode> categories;  // "Category": the selected nodes, in selection order
  std::vector<FolderTarget> folders;     // "Folder": the selected folders
  std::string typed;                     // "Web", "Text": one target; "File": pieces cut at "; "
};

struct LinkOptions {
  bool topicMaps = false;
  // Cross Links.
  std::string relationship;
  std::string reverseRelationship;
  std::string description;
  bool addReverse = false;
  // Topic Maps.
  std::string linkType;
  std::string scope;
  std::string fromRole;
  std::string toRole;
  // The chart shape the links belong to, when one is set.
  std::optional<int> shapeTag;
};

struct LinkWriteResult {
  int forward = 0;
  int reverse = 0;
  // Forward rows by target kind.
  std::map<std::string, int> perKind;
  // Picked records that no longer exist (nothing written for them).
  int missing = 0;
};

// Raised for a caption that names no source records; nothing is written.
inline constexpr const char* kBadPickerCaption = "The link picker was opened without source records.";

class LinkWriter {
 public:
  // databaseDir: the user database's folder, which "File" targets inside it
  // are made relative to. random(n): a number from 0 to n-1 (default: a
  // generator seeded once from the system).
  LinkWriter(LinkStore& links, RecordTexts& texts, std::string databaseDir,
             std::function<int(int n)> random = {});

  // "Add Links": every source of the caption to every target. Engine
  // errors stop the run; rows posted before stay.
  LinkWriteResult addLinks(std::string_view caption, const LinkTargets& targets, const LinkOptions& options);

  // The ID a typed target ("Web", "File", "Text") of the source gets: a
  // random number from 0 to 999 that no link from the source to that kind
  // uses, or the smallest free number above 999 once all are taken. (Any
  // used number would make the new link look like an existing one and the
  // user's link would be dropped.)
  int freeTypedTargetId(const std::string& sourceKind, int sourceId, const std::string& targetKind);

 private:
  struct Target {
    std::string kind;
    int id = 0;
    std::string text;
    std::optional<CategoryNode> node;  // for categories: their place in the tree
    bool baseOfCategories = false;     // a folder whose link parents its categories
  };
  void Link(const std::string& sourceKind, int sourceId, const std::string& sourceText, const Target& target,
            const LinkOptions& options, LinkWriteResult& result);

  LinkStore& links_;
  RecordTexts& texts_;
  std::string databaseDir_;
  std::function<int(int)> random_;
  // The category parent rule, per source: node -> Link_ID, and the base.
  std::map<int, int> categoryLinks_;
  int baseLinkParent_ = -1;
};

// Hyperlink mode: "lumora://refid=" ... "lumora://catid=" and the current
// row's first field for kinds "Reference" to "Category", "lumora://folderid="
// and the current folder for "Folder"; empty for the typed kinds.
std::string PickedHyperlink(std::string_view kind, int currentRowId, int currentFolderId);

// global/link_relationship.txt: one "name=reverse" line per relationship;
// a line without "=" gives an empty name and an empty reverse name, so both
// boxes keep the same index for the same line.
struct Relationships {
  std::vector<std::string> names;
  std::vector<std::string> reverses;
};
Relationships ParseRelationships(std::string_view fileText);
// The four relationships a new installation has, each its own reverse.
inline constexpr const char* kDefaultRelationships =
    "Related=Related\r\nSupportive=Supportive\r\nContradictive=Contradictive\r\nCited=Cited\r\n";
// The link editor's box: the names, "------------", the reverse names. A
// missing file is written with the defaults first.
std::vector<std::string> LinkEditorItems(const std::filesystem::path& relationshipFile);

// The link editor's "&OK": the row of that Link_ID gets the relationship
// and the description; false when the row is gone.
bool EditLink(LinkStore& links, int linkId, const std::string& relationship, const std::string& description);

}  // namespace lumora::notes
