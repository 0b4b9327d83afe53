/*
 * Turns the notes list's outline edits into store updates and link_rec statements, working from a
 * flat copy of the tree's nodes in tree order. NoteOutline answers parent, child and ancestor
 * questions by linear scans over that copy. The free functions read the outline to pick a new
 * parent or order, refuse a cycle-forming drop before any write, and then write through NoteStore
 * for notes or through a StatementRunner for collection rows. They take the outline as const, so
 * it does not reflect their writes.
 */
#include "app/notes/commands/note_outline.h"

#include <algorithm>
#include <set>

#include "app/core/datamodule/data_module.h"
#include "app/notes/commands/category_tab_sql.h"
#include "engine/components/molvex_query.h"
#include "app/notes/note_messages.h"

namespace lumora::notes {

void DataModuleStatementRunner::exec(const std::string& sql) {
  // Query_misc is shared by every statement, so it is closed before its text is replaced and
  // executed.
  molvex::TMolvexQuery* misc = module_.Query_misc;
  misc->Close();
  misc->SetSQLText(sql);
  misc->ExecSQL();
}

NoteOutline::NoteOutline(std::vector<OutlineNode> nodesInTreeOrder) : nodes_(std::move(nodesInTreeOrder)) {}

const OutlineNode* NoteOutline::node(int key) const {
  for (const OutlineNode& n : nodes_)
    if (n.key == key) return &n;
  return nullptr;
}

std::vector<int> NoteOutline::children(std::optional<int> key) const {
  std::vector<int> out;
  // Optionals compare equal only when both are empty or hold the same key, so
  // children(std::nullopt) lists exactly the top-level nodes.
  for (const OutlineNode& n : nodes_)
    if (n.parent == key) out.push_back(n.key);
  return out;
}

std::vector<int> NoteOutline::withDescendants(int key) const {
  // Depth first in tree order: node 1 with children 2 (which has child 4) and 3 gives 1, 2, 4, 3.
  std::vector<int> out{key};
  for (int child : children(key)) {
    std::vector<int> below = withDescendants(child);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

bool NoteOutline::isSelfOrAncestor(int ancestor, int key) const {
  // A stored tree may hold a cycle already; the walk stops after as many
  // steps as there are nodes.
  std::optional<int> at = key;
  // The loop checks at most one more key than there are nodes, and it ends early when a key has no
  // node, which yields nullopt.
  for (std::size_t steps = 0; at && steps <= nodes_.size(); ++steps) {
    if (*at == ancestor) return true;
    const OutlineNode* n = node(*at);
    at = n ? n->parent : std::nullopt;
  }
  return false;
}

std::vector<int> NoteOutline::outlineOrder(const std::vector<int>& keys) const {
  std::vector<int> out;
  const std::set<int> wanted(keys.begin(), keys.end());
  for (const OutlineNode& n : nodes_)
    if (wanted.count(n.key)) out.push_back(n.key);
  return out;
}

void DeleteNotes(NoteStore& notes, const std::vector<int>& noteIds) {
  for (int id : noteIds) notes.softDelete(id);
}

namespace {

// The parent a node gets when it moves one level up; nullopt at the top.
std::optional<int> ParentAfterMoveLeft(const NoteOutline& outline, int key) {
  const OutlineNode* n = outline.node(key);
  if (!n || !n->parent) return std::nullopt;
  const OutlineNode* parent = outline.node(*n->parent);
  // Gives the grandparent's key, or -1 when the parent is top-level or missing. Node 5 under 3
  // under top-level 1 gets parent 1; node 3 under top-level 1 gets -1.
  return parent && parent->parent ? *parent->parent : -1;
}

void RefuseCycles(const NoteOutline& outline, const std::vector<int>& dragged, int target) {
  for (int key : dragged)
    if (outline.isSelfOrAncestor(key, target)) throw NoteMessage(kDropOntoOwnDescendant);
}

}  // namespace

bool MoveNoteLeft(NoteStore& notes, const NoteOutline& outline, int noteId) {
  const std::optional<int> parent = ParentAfterMoveLeft(outline, noteId);
  if (!parent) return false;
  notes.update(noteId, {{"Parent", std::to_string(*parent)}});
  return true;
}

std::optional<std::string> MoveLinkLeftSql(const NoteOutline& outline, int linkId) {
  const std::optional<int> parent = ParentAfterMoveLeft(outline, linkId);
  if (!parent) return std::nullopt;
  return "update link_rec set Link_parent = " + std::to_string(*parent) + " where Link_ID = " + std::to_string(linkId);
}

void DropAsChildren(NoteStore& notes, const NoteOutline& outline, const std::vector<int>& dragged, int target) {
  RefuseCycles(outline, dragged, target);
  for (int id : dragged) notes.update(id, {{"Parent", std::to_string(target)}});
}

std::vector<int> DropAsSiblings(NoteStore& notes, const NoteOutline& outline, const std::vector<int>& dragged,
                                int target) {
  RefuseCycles(outline, dragged, target);
  const OutlineNode* t = outline.node(target);
  if (!t) throw NoteMessage(kDropOntoOwnDescendant);
  std::vector<int> siblings;
  for (int key : outline.children(t->parent)) {
    // Dragged nodes leave their old place among the target's siblings and are reinserted just
    // before the target. With siblings 7, 8, 9 and 9 dragged onto 8, the result is 7, 9, 8 with
    // Note_order 0, 1, 2.
    if (std::find(dragged.begin(), dragged.end(), key) != dragged.end()) continue;
    if (key == target) siblings.insert(siblings.end(), dragged.begin(), dragged.end());
    siblings.push_back(key);
  }
  const std::string parent = std::to_string(t->parent.value_or(-1));
  for (std::size_t i = 0; i < siblings.size(); ++i)
    notes.update(siblings[i], {{"Parent", parent}, {"Note_order", std::to_string(i)}});
  return siblings;
}

std::vector<std::string> DropOnCollection(StatementRunner& runner, const NoteOutline& outline,
                                          const std::vector<int>& draggedLinks, int targetLink) {
  RefuseCycles(outline, draggedLinks, targetLink);
  std::vector<std::string> statements;
  for (int link : draggedLinks)
    statements.push_back("update link_rec set Link_parent=" + std::to_string(targetLink) +
                         " where Link_ID=" + std::to_string(link));
  for (const std::string& sql : statements) runner.exec(sql);
  return statements;
}

bool DropCategoriesOnNote(NoteStore& notes, int noteId, const std::vector<std::string>& categoryNames) {
  std::optional<FieldTexts> row = notes.note(noteId);
  if (!row) return false;
  std::string categories = FieldText(*row, "Categories");
  bool changed = false;
  for (const std::string& name : categoryNames) {
    // A returned text replaces categories and marks a change, so later names are checked against
    // the earlier additions; nullopt leaves it as it was.
    if (std::optional<std::string> tagged = TagWithCategory(categories, name)) {
      categories = *tagged;
      changed = true;
    }
  }
  if (changed) notes.update(noteId, {{"Categories", categories}});
  return changed;
}

// A folder's list statement is bound to :Folder_ID, so its absence marks a search list, which
// triggers the question.
bool MoveToFolderAsks(std::string_view listSql) { return listSql.find(":Folder_ID") == std::string_view::npos; }

std::vector<int> MoveToFolderIds(const NoteOutline& outline, const std::vector<int>& selected) {
  std::vector<int> ids;
  std::set<int> seen;
  // seen keeps only the first occurrence. A selected note that is also a descendant of an earlier
  // selected note is therefore listed once, at its first position.
  for (int key : selected)
    for (int id : outline.withDescendants(key))
      if (seen.insert(id).second) ids.push_back(id);
  return ids;
}

void RemoveFromCollection(StatementRunner& runner, int folderId, const std::vector<int>& noteIds) {
  const std::string folder = std::to_string(folderId);
  for (int id : noteIds) {
    const std::string note = std::to_string(id);
    // A folder-note link may be stored in either direction, so both directions are deleted for
    // each note.
    runner.exec("delete from link_rec where Link_to='Folder' AND Link_to_ID=" + folder +
                " AND Link_from='Note' AND Link_from_ID=" + note);
    runner.exec("delete from link_rec where Link_from='Folder' AND Link_from_ID=" + folder +
                " AND Link_to='Note' AND Link_to_ID=" + note);
  }
}

void SetNoteField(NoteStore& notes, const std::vector<int>& noteIds, const std::string& field, const std::string& value) {
  for (int id : noteIds) notes.update(id, {{field, value}});
}

void KeepChartNoteAtTop(NoteStore& notes, int noteId) {
  std::optional<FieldTexts> row = notes.note(noteId);
  if (!row) return;
  // The tree key of a top-level note: "1" (the digits of -1) and its order.
  notes.update(noteId, {{"Parent", "-1"}, {"Parent_order", "1" + FieldText(*row, "Note_order")}});
}

}  // namespace lumora::notes
