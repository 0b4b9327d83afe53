#pragma once
// The notes list's outline edits without the tree widget: deleting the
// selection, moving a note left, the two drops inside the list (plain:
// children of the target; with Ctrl: siblings before it, renumbered), the
// drop on a collection's list, categories dropped on a note, Move to
// Folder's record list, Remove from Collection, mark and priority of the
// selection, the chart's rule for top-level notes, and the outline order
// of a selection.
//
// The outline is handed over as its nodes in tree order (each with its key
// and its parent's key): Note_IDs in a folder or search list, Link_IDs in a
// collection list. A drop that would make a note (or an outline row) its
// own ancestor is refused and writes nothing: such a cycle drops the rows
// from every tree and outline query.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/notes/note_stores.h"

namespace lumora::core {
class TDataModule1;
}

namespace lumora::notes {

inline constexpr const char* kMoveSearchResultQuestion =
    "The seleted notes are from a search result set instead of a folder. Are you sure you want to move them to a "
    "folder?";
inline constexpr const char* kDropOntoOwnDescendant = "A note cannot be moved below itself or one of its own notes.";

// Runs statements that change rows (Query_misc in the program).
class StatementRunner {
 public:
  virtual ~StatementRunner() = default;
  virtual void exec(const std::string& sql) = 0;
};

// The data module's scratch query: closed, given the statement, executed.
class DataModuleStatementRunner : public StatementRunner {
 public:
  explicit DataModuleStatementRunner(core::TDataModule1& module) : module_(module) {}
  void exec(const std::string& sql) override;

 private:
  core::TDataModule1& module_;
};

struct OutlineNode {
  int key = 0;                // Note_ID, or Link_ID in a collection list
  std::optional<int> parent;  // the parent node's key; nullopt at the top
  int noteId = 0;             // the note the node shows
};

class NoteOutline {
 public:
  explicit NoteOutline(std::vector<OutlineNode> nodesInTreeOrder);
  const OutlineNode* node(int key) const;
  // The children of a node (nullopt: the top level), in tree order.
  std::vector<int> children(std::optional<int> key) const;
  // The node and its descendants, depth first.
  std::vector<int> withDescendants(int key) const;
  // Whether ancestor is key or one of its ancestors.
  bool isSelfOrAncestor(int ancestor, int key) const;
  // Keys sorted into outline order (a parent before its descendants,
  // siblings by position); keys not in the tree are dropped.
  std::vector<int> outlineOrder(const std::vector<int>& keys) const;

 private:
  std::vector<OutlineNode> nodes_;
};

// "Delete Note": the recycle store's soft delete of each note in order.
void DeleteNotes(NoteStore& notes, const std::vector<int>& noteIds);

// "Move Note Left" in a folder or search list: the note's Parent becomes
// its parent's parent (-1 at the top); false when it is at the top already.
bool MoveNoteLeft(NoteStore& notes, const NoteOutline& outline, int noteId);
// The same in a collection list: the row's Link_parent. The statement, or
// nullopt when the row is at the top.
std::optional<std::string> MoveLinkLeftSql(const NoteOutline& outline, int linkId);

// A plain drop: the dragged notes become children of the target.
void DropAsChildren(NoteStore& notes, const NoteOutline& outline, const std::vector<int>& dragged, int target);
// A drop with Ctrl: the dragged notes go before the target in drag order as
// its siblings, and every sibling gets the target's Parent and its new
// position (from 0) as Note_order. The siblings in their new order.
std::vector<int> DropAsSiblings(NoteStore& notes, const NoteOutline& outline, const std::vector<int>& dragged,
                                int target);
// A drop on a collection's list: each dragged row's Link_parent becomes the
// target row's Link_ID. The statements, run in order.
std::vector<std::string> DropOnCollection(StatementRunner& runner, const NoteOutline& outline,
                                          const std::vector<int>& draggedLinks, int targetLink);
// Categories dropped on a note: each name the note does not carry yet is
// added to its Categories; false when nothing changed.
bool DropCategoriesOnNote(NoteStore& notes, int noteId, const std::vector<std::string>& categoryNames);

// "Move to Folder...": whether the question comes first (the list is no
// folder's), and the chooser's record list from the tree: each selected
// note and its descendants, depth first, each once.
bool MoveToFolderAsks(std::string_view listSql);
std::vector<int> MoveToFolderIds(const NoteOutline& outline, const std::vector<int>& selected);

// "Remove from Collection": the two statements per note, run in order; the
// notes themselves stay.
void RemoveFromCollection(StatementRunner& runner, int folderId, const std::vector<int>& noteIds);

// "Note Mark" and "Note Priority" of the selection.
void SetNoteField(NoteStore& notes, const std::vector<int>& noteIds, const std::string& field, const std::string& value);

// A top-level note dragged in the chart stays at the top.
void KeepChartNoteAtTop(NoteStore& notes, int noteId);

}  // namespace lumora::notes
