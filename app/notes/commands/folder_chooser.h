#pragma once
// The folder chooser's actions: the folder list of each module, and what
// "&OK" does with the chosen folder for each caption of the dialog. The
// dialog shows the tree, reads the boxes and calls these; a refusal comes
// back as a NoteMessage and leaves the dialog open.
//
// | caption                               | action                          |
// |---------------------------------------|---------------------------------|
// | "Add a Smart Collection (References)" | AddSmartCollection: a sibling   |
// | ... (Notes), (Tasks), (Charts),       | after the chosen folder holding |
// | (Categories)                          | the list's statement            |
// | "Move Items"                          | MoveItems                       |
// | "Create a Linked Note"                | CreateLinkedNote                |
// | "Create a Composition Note"           | CreateCompositionNote           |

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/notes/commands/folder_store.h"
#include "app/notes/note_stores.h"

namespace lumora::notes {

inline constexpr const char* kSelectFolderNotContainer = "Please select a Folder instead of Container (";
inline constexpr const char* kEnterNoteTitle = "Please first enter a Title for the new note.";
inline constexpr const char* kSmartCollectionCaption = "Add a Smart Collection";

// The chooser's folder list for a module kind ("reference", "note",
// "task", "chart", "category"): that module's plain folders and the
// containers. Any other kind raises EDatabaseError.
std::string FolderChooserSql(std::string_view kind);
// The list shown for the smart-collection captions: smart collections and
// collections too (" and Fld_search=''" removed).
std::string FolderChooserSqlForCaption(std::string_view kind, std::string_view caption);

// Refuses a container with "Please select a Folder instead of Container ("
// + its name + ")." (NoteMessage).
void RequireNotContainer(const FolderRow& chosen);

// The five smart-collection captions: the list statement stored as a new
// smart collection after the chosen folder (nullopt: an empty tree, the
// new folder goes to the top level): Fld_type and Fld_type_ID by the
// caption, Fld_order the chosen one's + 1, Fld_search "T", Fld_sql with
// each CR LF as a blank, the name as typed. The new Folder_ID.
int AddSmartCollection(FolderStore& folders, std::string_view caption, const std::optional<FolderRow>& chosen,
                       std::string_view listSql, const std::string& name);

// "Move Items": the progress bar's maximum (count - 1, at least 1).
int MoveProgressMax(std::size_t count);
struct MoveResult {
  int moved = 0;
  // IDs that no longer exist: skipped, the rest still moves.
  std::vector<int> missing;
};
// Moves every listed record of the kind into the chosen folder, in list
// order; step(i) after each record. Engine errors stop the move; records
// moved before stay moved.
MoveResult MoveItems(FolderStore& folders, std::string_view kind, const std::vector<int>& ids,
                     const FolderRow& chosen, const std::function<void(int)>& step = {});

// The lower panel's boxes of the new-note captions.
struct NewNoteInput {
  std::string title;
  std::string noteType;   // the type box's text
  int noteTypeIndex = 0;  // its image index, stored as Note_type_ID
  std::string categories;
};

// "Create a Linked Note" from a reference editor.
struct LinkedNoteInput {
  NewNoteInput note;
  int refId = 0;
  std::string refText;
  std::string page;
  std::string description;
  std::string relationship;         // the visible "Link relationship: " box
  std::string reverseRelationship;  // the hidden box of the same index
};
struct LinkedNote {
  int noteId = 0;
  // "@" + page + " ", or empty: put into the temporary citation pasted
  // into the new note.
  std::string pageText;
};
// The note in the chosen folder, then the two link rows: reference to note
// (the reverse relationship) and note to reference (the relationship),
// both with the description "@" page " " description when a page is given.
// An empty title is refused (NoteMessage) and writes nothing.
LinkedNote CreateLinkedNote(NoteStore& notes, LinkStore& links, const FolderRow& chosen,
                            const LinkedNoteInput& input);

// Where a new composition note goes in the outline: after the current item
// (flag 0) or as its first child (flag 1).
struct OutlinePosition {
  int flag = 0;
  int linkParent = -1;  // the current item's Link_parent
  int linkOrder = 0;    // its Link_order
  int linkId = 0;       // its own Link_ID
};
// The note in the chosen folder and its two "Outline" rows with the
// composition (the main frame's current folder); the new Note_ID, which
// the outline query's tag takes. An empty title is refused.
int CreateCompositionNote(NoteStore& notes, LinkStore& links, const FolderRow& chosen, const FolderRow& composition,
                          const OutlinePosition& position, const NewNoteInput& input);

// A click on the label above the tree: the notes module's current note
// moves into the chosen folder.
void MoveCurrentNote(NoteStore& notes, int noteId, const FolderRow& chosen);

// "last new note folder" on close: the chosen Folder_ID when the dialog
// was opened for a new note (its label reads "Select a folder for the new
// note:"), else nothing to store.
std::optional<int> LastNewNoteFolder(std::string_view labelText, const std::optional<FolderRow>& chosen);

}  // namespace lumora::notes
