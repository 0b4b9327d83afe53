#pragma once
// The note editor's rules without its window: the list it walks and where
// that list came from, the walk's First, Prior, Next and Last with the
// enabled states of the four commands, the title derived from the text,
// word counts and the target, the fields of Save and New and New Child,
// the folder chooser's items, the note-type file, the target input, the
// "Word Count..." text, the format commands' file names and deleting a note.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/notes/note_stores.h"

namespace lumora::notes {

// The main frame's current folder as the editor sees it when it opens.
struct CurrentFolder {
  int id = -1;
  std::string path;       // the folder path the main frame computes
  std::string fldSearch;  // "" plain folder, "L" collection, "T" smart collection
};

struct NoteList {
  std::string sql;
  std::string status;  // the status line: where the list came from
};

// noteRecSQL with its ":Folder_ID" (10 characters, the first one) replaced
// by the folder's ID and the status "Folder: ", "Collection: " or "Smart
// collection: " + path; without the placeholder "Search result set".
NoteList openList(const std::string& noteRecSQL, const CurrentFolder& folder);

// The walk over the list's Note_IDs. The list is never reopened while the
// editor lives: notes added, deleted or moved keep their old place.
//
// Flags as the list dataset keeps them: bof is set on the first row after
// opening or First, and by a Prior that found no earlier row; eof by Last
// and by a Next that found no later row. Each command:
//   First  first row; First, Prior off; Next, Last on
//   Last   last row;  First, Prior on;  Next, Last off
//   Prior  bof set: Prior, First off, stay; else back one row, Next, Last on
//   Next   eof set: Next, Last off, stay;   else forward one row, Prior, First on
class NoteWalk {
 public:
  // Opens on the row of noteRecID; a list without it stands on its first
  // row (-1 when empty).
  NoteWalk(std::vector<int> noteIds, int noteRecID);

  void First();
  void Prior();
  void Next();
  void Last();
  // The Note_ID of the current row; -1 for an empty list.
  int current() const;
  bool empty() const { return ids_.empty(); }
  bool bof() const { return bof_; }
  bool eof() const { return eof_; }

  bool firstEnabled = true;
  bool priorEnabled = true;
  bool nextEnabled = true;
  bool lastEnabled = true;

 private:
  void Step(int by);
  std::vector<int> ids_;
  std::size_t pos_ = 0;
  bool bof_ = true;
  bool eof_ = false;
};

// Delete: the recycle store's soft delete of the walk's current note, then
// the next row of the walk (the last row stays). The Note_ID to show.
int deleteNote(NoteStore& notes, NoteWalk& walk);

// The title of a note saved with an empty title, from its plain text: the
// text before the first ". " when that begins within the first 99
// characters, else before the first ", " within 99, else the first 100
// characters (characters are code points).
std::string deriveTitle(std::string_view plainText);

// The words of a note's text (rich text through the RTF core's plain text,
// other text as it is): runs of characters between blanks and line ends.
int wordCount(std::string_view noteText);

// The rounded percentage of words to target (halves to even); nullopt for
// no target (0 or below).
std::optional<int> progress(int words, int target);
// The beep after a completed word: the count reaches the target exactly.
bool targetReached(int words, int target);

// "; " kept as the separator, blanks inside category names as "_".
std::string normaliseCategories(std::string_view viewerText);
// The Categories to store at save: the normalised viewer text when it
// differs from the text shown at load or last save; nullopt otherwise.
std::optional<std::string> categoriesToSave(std::string_view loadedText, std::string_view viewerText);

// The folder chooser: its statement, one item per row, and the name and ID
// read back from an item (split at the last " : ").
inline constexpr const char* kFolderChooserSql =
    "select Folder_ID, Folder from folder where Fld_type = 'Notes' and Fld_search = '' and Deleted = '' "
    "order by Folder NOCASE";
std::string folderChooserItem(std::string_view name, int folderId);
std::pair<std::string, std::string> splitFolderChooserItem(std::string_view item);

// "Save and New": noteNewParent (the Parent of the list's current row, -1
// for an empty list) and the fields of the new note.
struct NewNote {
  int parent = -1;
  FieldTexts fields;
};
NewNote saveAndNewFields(std::optional<int> currentRowParent, int rememberedNoteOrder,
                         std::string_view folderChooserText, bool adoptCategories, std::string_view viewerText);
// "New Child": a child of the remembered note with the viewer's categories.
NewNote newChildFields(int rememberedNoteId, std::string_view folderChooserText, std::string_view viewerText);

// global/note_type.txt: "name=index" (an index that is not a number counts
// as 0) or a bare name (index -1); blank lines are skipped.
struct NoteType {
  std::string name;
  int imageIndex = -1;
};
std::vector<NoteType> readNoteTypes(std::string_view fileText);

// The target input: a positive whole number, else nullopt.
std::optional<int> parseTargetWords(std::string_view text);

// The "Word Count..." box: three lines, each label then two vertical tabs,
// the number and a blank, ended by CR LF.
std::string wordCountText(int words, int lines, int pages);

// The format commands' files: the backup written first and the "_tmp" file
// renamed over the document; nullopt when the file dialog was cancelled
// (no file name), which ends the command quietly.
struct FormatFiles {
  std::string document, backup, temporary;
};
std::optional<FormatFiles> formatDocumentFiles(std::string_view fileName);

}  // namespace lumora::notes
