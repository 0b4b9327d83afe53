#pragma once
// The Outline page's operations without the window: what the new-item
// commands hand the folder chooser, the three drops (notes, categories,
// outline rows), move left and right, remove, delete, open and the marks.
// Each writes the database and leaves the rereading to the caller, as the
// window rereads the outline after every command.
//
// Mends over the page as first written:
//  - dropping rows onto one of themselves or a descendant is refused and
//    writes nothing (a Link_parent cycle loses the rows from the outline);
//  - removing a row gives its children the removed row's Link_parent, so
//    they stay in the outline under the removed row's parent;
//  - a repeated note or reference gets a Link_to_tag that no row of the
//    same four key fields uses yet (FreeLinkToTag);
//  - a category dropped on a note is compared with whole keywords.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/notes/commands/folder_chooser.h"
#include "app/notes/commands/note_outline.h"
#include "app/notes/composition/composition_outline.h"
#include "app/notes/note_stores.h"

namespace lumora::ui {
class IDialogs;
}

namespace lumora::notes {

inline constexpr const char* kNoteAddedAgainQuestion1 = "The note \"";
inline constexpr const char* kNoteAddedAgainQuestion2 =
    "\" has alerady been added to this composition folder. Are you sure you want to add it again?";
inline constexpr const char* kRowOntoOwnDescendant =
    "An outline item cannot be moved below itself or one of its own items.";
inline constexpr const char* kBadMarkLetter = "A mark is one of the letters R, G, B, W, M, Y, C, S or empty.";
inline constexpr const char* kCompositionNoteCaption = "Create a Composition Note";
inline constexpr const char* kCompositionNotePrompt = "Select a folder for the new note:";

// Picks a whole number from 0 to n - 1 (n > 0); the program's is random.
using PickNumber = std::function<int(int n)>;
PickNumber RandomPick();

// A Link_to_tag for one more row with these four key fields: a random
// number from 0 to 999 that no such row uses, or the smallest free number
// above 999 once all of those are taken.
int FreeLinkToTag(LinkStore& links, const std::string& from, int fromId, const std::string& to, int toId,
                  const PickNumber& pick);

// --- New item and new child --------------------------------------------------------------

struct NewItemContext {
  int siblingOrder = 1;
  int siblingParent = -1;
  int childParent = -1;
  std::optional<std::string> presetType;
  bool child = false;
  // What CreateCompositionNote takes.
  OutlinePosition position() const;
};
// current: the current row (nullopt on an empty outline).
NewItemContext NewOutlineItemContext(const CompositionOutline& outline, std::optional<int> current, bool child);

// The chooser's note-type box from global/note_type.txt: names with their
// image numbers (0 when the value is not a number; -1 for a line without
// "=": no image), and the entry preselected: the preset type when it is
// among them, else the fourteenth (index 13), else none (-1).
struct NoteTypeBox {
  std::vector<std::pair<std::string, int>> entries;
  int selected = -1;
};
NoteTypeBox CompositionNoteTypes(std::string_view noteTypeFile, const std::optional<std::string>& presetType);

// --- Operations ------------------------------------------------------------------------

// A note or record dragged from a search tab: its ID and its display text.
struct DraggedRecord {
  int id = 0;
  std::string text;
};

// Progress of Delete: begin(max) first; end() always, also after a failure
// (the window reread the outline there).
class OutlineProgress {
 public:
  virtual ~OutlineProgress() = default;
  virtual void begin(int max) { (void)max; }
  virtual void step(int position) { (void)position; }
  virtual void end() {}
};

// The main frame's MoveRecord for the outline tree.
class RecordMover {
 public:
  virtual ~RecordMover() = default;
  virtual void MoveRecord(bool up, int linkId) = 0;
};

struct OpenTarget {
  std::string kind;
  int id = 0;
  std::string text;
};

class OutlineOperations {
 public:
  OutlineOperations(Composition composition, LinkStore& links, NoteStore& notes, StatementRunner& runner,
                    RowReader& reader, ui::IDialogs& dialogs, PickNumber pick = RandomPick());

  // Drop A: the notes after the current row (nullopt: empty outline), each
  // asked about when already in the outline; then the current row's
  // siblings renumbered 0, 1, 2 ... in display order. The new forward rows.
  std::vector<int> dropNotes(std::optional<int> current, const std::vector<DraggedRecord>& notes);
  // Drop B: the categories added to the keywords of the current row's note
  // (kw_n kept in step); false when nothing changed.
  bool dropCategories(int noteId, const std::vector<std::string>& names);
  // Drop C: the rows become children of the target; refused (NoteMessage,
  // nothing written) when the target is one of them or below one.
  std::vector<std::string> dropRows(const std::vector<int>& dragged, int target);
  // Move left and right: false when there is nothing to do.
  bool moveLeft(int linkId);
  bool moveRight(int linkId, const CompositionOutline& shown);
  void moveUp(RecordMover& mover, int linkId) { mover.MoveRecord(true, linkId); }
  void moveDown(RecordMover& mover, int linkId) { mover.MoveRecord(false, linkId); }
  // Remove: the two rows of each selected outline row; its children move up
  // to its parent. The notes stay.
  void remove(const std::vector<int>& selected);
  // Delete: Remove, then the recycle store's soft delete of each note.
  void deleteRows(const std::vector<int>& selected, OutlineProgress& progress);
  // Open: what openLinkRec gets; nullopt on an empty outline.
  std::optional<OpenTarget> open(std::optional<int> current);
  // Marks ("" unmarks).
  void linkMark(int linkId, const std::string& letter);
  void noteMark(int noteId, const std::string& letter);
  void toggleMark(int linkId);

  CompositionOutline outline() { return ReadOutline(reader_, composition_.id); }
  const Composition& composition() const { return composition_; }

 private:
  bool askAgain(const std::string& first, const std::string& text, const std::string& rest);

  Composition composition_;
  LinkStore& links_;
  NoteStore& notes_;
  StatementRunner& runner_;
  RowReader& reader_;
  ui::IDialogs& dialogs_;
  PickNumber pick_;
};

// The mark letters; RequireMarkLetter refuses any other text (NoteMessage).
void RequireMarkLetter(const std::string& letter);
std::string LinkMarkSql(const std::string& letter, int linkId);
std::string NoteMarkSql(const std::string& letter, int noteId);
std::string RefMarkSql(const std::string& letter, int refId);
std::string CatMarkSql(const std::string& letter, int categoryId);
// Toggle Mark: "R" for an unmarked row, else "".
std::string ToggledMark(const std::string& current);

// Keywords K with the name added ("K; name"), or nullopt when one of K's
// keywords is the name already (whole keywords, not a substring).
std::optional<std::string> KeywordsWithName(const std::string& keywords, const std::string& name);

// A text as an SQL literal body: every "'" doubled.
std::string SqlQuoted(const std::string& text);

}  // namespace lumora::notes
