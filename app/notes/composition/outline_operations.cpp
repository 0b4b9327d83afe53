/*
 * Builds the database writes behind the composition outline's commands, along with the helpers
 * they share. OutlineOperations keeps the composition and the stores it was given. Most commands
 * read a fresh outline through outline(), work out their rows from that snapshot and then run
 * statements or store calls, leaving any reread to the caller. Note drops write a Folder-to-Note
 * forward row and, where missing, a Note-to-Folder back row; a repeated note takes its tag from
 * FreeLinkToTag. Mark statements are built only after RequireMarkLetter accepts the letter.
 */
#include "app/notes/composition/outline_operations.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "app/notes/editor_rules.h"
#include "app/notes/note_messages.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::notes {

namespace {

constexpr int kTagRange = 1000;  // Link_to_tag: 0 to 999

// Strips spaces, tabs, CR and LF at both ends; text that is all whitespace gives an empty string.
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Example: it's becomes it''s, so the text can stand between single quotes in a statement.
std::string SqlQuoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

PickNumber RandomPick() {
  return [](int n) {
    // One engine, seeded on first use, serves every function RandomPick returns; n must be at
    // least 1 for the range 0 to n - 1.
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, n - 1)(engine);
  };
}

int FreeLinkToTag(LinkStore& links, const std::string& from, int fromId, const std::string& to, int toId,
                  const PickNumber& pick) {
  std::set<int> used;
  // Only rows with the same target that already carry a tag count; rows without a Link_to_tag
  // leave every number free.
  for (const LinkRow& r : links.linksFrom(from, fromId))
    if (r.to == to && r.toId == toId && r.toTag) used.insert(*r.toTag);
  std::vector<int> free;
  for (int tag = 0; tag < kTagRange; ++tag)
    if (!used.count(tag)) free.push_back(tag);
  if (!free.empty()) {
    const int i = pick(static_cast<int>(free.size()));
    // The clamp keeps a pick outside 0 to size - 1 inside the free list.
    return free[static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(free.size()) - 1))];
  }
  // Reached only when 0 to 999 are all used; if 1000 is also used, the result is 1001.
  int tag = kTagRange;
  while (used.count(tag)) ++tag;
  return tag;
}

OutlinePosition NewItemContext::position() const {
  OutlinePosition p;
  // Flag 1 marks a child item; linkId carries the current row as the new child's parent.
  p.flag = child ? 1 : 0;
  p.linkParent = siblingParent;
  p.linkOrder = siblingOrder;
  p.linkId = childParent;
  return p;
}

NewItemContext NewOutlineItemContext(const CompositionOutline& outline, std::optional<int> current, bool child) {
  NewItemContext c;
  c.child = child;
  const OutlineRow* row = current ? outline.row(*current) : nullptr;
  // An empty outline or an unknown current row keeps the defaults: order 1, parents -1 and no
  // preset type.
  if (outline.empty() || !row) return c;
  c.siblingOrder = row->order.value_or(1);
  c.siblingParent = row->parent;
  c.childParent = row->linkId;
  c.presetType = row->noteType;
  return c;
}

NoteTypeBox CompositionNoteTypes(std::string_view noteTypeFile, const std::optional<std::string>& presetType) {
  NoteTypeBox box;
  for (const NoteType& t : readNoteTypes(noteTypeFile)) box.entries.emplace_back(t.name, t.imageIndex);
  if (presetType) {
    // With a preset, the last entry of that name wins, and an unknown preset leaves selected at
    // -1; index 13 is used only when no preset is given.
    for (std::size_t i = 0; i < box.entries.size(); ++i)
      if (box.entries[i].first == *presetType) box.selected = static_cast<int>(i);
  } else if (box.entries.size() > 13) {
    box.selected = 13;
  }
  return box;
}

void RequireMarkLetter(const std::string& letter) {
  // The empty string is accepted and unmarks; letters match case-sensitively, so "r" is refused.
  // Each Sql builder below checks the letter before placing it inside quotes.
  static const std::set<std::string> letters = {"", "R", "G", "B", "W", "M", "Y", "C", "S"};
  if (!letters.count(letter)) throw NoteMessage(kBadMarkLetter);
}

std::string LinkMarkSql(const std::string& letter, int linkId) {
  RequireMarkLetter(letter);
  return "update link_rec set Link_mark = '" + letter + "' where Link_ID = " + std::to_string(linkId);
}
std::string NoteMarkSql(const std::string& letter, int noteId) {
  RequireMarkLetter(letter);
  return "update note set Note_mark = '" + letter + "' where Note_ID = " + std::to_string(noteId);
}
std::string RefMarkSql(const std::string& letter, int refId) {
  RequireMarkLetter(letter);
  return "update bib set Ref_mark = '" + letter + "' where Ref_ID = " + std::to_string(refId);
}
std::string CatMarkSql(const std::string& letter, int categoryId) {
  RequireMarkLetter(letter);
  return "update category set Cat_mark = '" + letter + "' where Category_ID = " + std::to_string(categoryId);
}
// Any non-empty mark, not only "R", toggles to unmarked.
std::string ToggledMark(const std::string& current) { return current.empty() ? "R" : ""; }

std::optional<std::string> KeywordsWithName(const std::string& keywords, const std::string& name) {
  const std::string wanted = Trimmed(name);
  if (wanted.empty()) return std::nullopt;
  std::size_t start = 0;
  // Pieces split at semicolon, CR or LF and are trimmed before the whole-keyword compare; the <=
  // lets a trailing separator yield one last empty piece.
  while (start <= keywords.size()) {
    const std::size_t end = keywords.find_first_of(";\r\n", start);
    const std::string piece = Trimmed(std::string_view(keywords).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (piece == wanted) return std::nullopt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::string kept = Trimmed(keywords);
  // Example: keywords "alpha; beta" with name " bet " give "alpha; beta; bet", while " beta "
  // gives nullopt; empty keywords give the name alone.
  return kept.empty() ? wanted : kept + "; " + wanted;
}

OutlineOperations::OutlineOperations(Composition composition, LinkStore& links, NoteStore& notes,
                                     StatementRunner& runner, RowReader& reader, ui::IDialogs& dialogs, PickNumber pick)
    : composition_(std::move(composition)),
      links_(links),
      notes_(notes),
      runner_(runner),
      reader_(reader),
      dialogs_(dialogs),
      pick_(std::move(pick)) {}

bool OutlineOperations::askAgain(const std::string& first, const std::string& text, const std::string& rest) {
  // Only a Yes answer counts; any other result declines.
  return dialogs_.MessageDlg(first + text + rest, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) == ui::mrYes;
}

std::vector<int> OutlineOperations::dropNotes(std::optional<int> current, const std::vector<DraggedRecord>& dropped) {
  const CompositionOutline before = outline();
  // A current row that the outline does not place is treated like no current row.
  const OutlineRow* at = current && before.placed(*current) ? before.row(*current) : nullptr;
  const int parent = at ? at->parent : -1;
  // Example: a current row at order 4 gives 5 to every dropped note, a row with no order gives 2,
  // and no row gives the top level with order 1; the renumbering below then sets the final orders.
  const int order = at ? (at->order ? *at->order + 1 : 2) : 1;
  std::vector<int> written;
  for (const DraggedRecord& note : dropped) {
    LinkRow forward;
    if (links_.exists("Folder", composition_.id, "Note", note.id)) {
      // Answering No skips the note entirely, so neither a forward nor a back row is written.
      if (!askAgain(kNoteAddedAgainQuestion1, note.text, kNoteAddedAgainQuestion2)) continue;
      forward.toTag = FreeLinkToTag(links_, "Folder", composition_.id, "Note", note.id, pick_);
    }
    forward.from = "Folder";
    forward.fromId = composition_.id;
    forward.fromRec = composition_.name;
    forward.to = "Note";
    forward.toId = note.id;
    forward.toRec = note.text;
    forward.relationship = "Outline";
    forward.parent = parent;
    forward.order = order;
    forward.stamp = true;
    written.push_back(links_.append(forward));
    // The back row is written once per note and composition, however many outline rows the note
    // has.
    if (!links_.exists("Note", note.id, "Folder", composition_.id)) {
      LinkRow back;
      back.from = "Note";
      back.fromId = note.id;
      back.fromRec = note.text;
      back.to = "Folder";
      back.toId = composition_.id;
      back.toRec = composition_.name;
      back.relationship = "Outline";
      back.parent = -1;
      back.stamp = true;
      links_.append(back);
    }
  }
  // The siblings of the current row (the top level without one) take
  // their display positions as Link_order.
  const CompositionOutline after = outline();
  std::optional<int> siblingsOf;
  if (at && at->parent != -1) {
    // When the current row's parent is no longer placed, the siblings keep their orders.
    if (!after.placed(at->parent)) return written;
    siblingsOf = at->parent;
  }
  const std::vector<int> siblings = after.children(siblingsOf);
  // Example: siblings 7, 3, 9 in display order get Link_order 0, 1 and 2.
  for (std::size_t i = 0; i < siblings.size(); ++i)
    runner_.exec("update link_rec set Link_order=" + std::to_string(i) + " where Link_ID=" + std::to_string(siblings[i]));
  return written;
}

bool OutlineOperations::dropCategories(int noteId, const std::vector<std::string>& names) {
  const std::optional<FieldTexts> note = notes_.note(noteId);
  if (!note) return false;
  std::string keywords = FieldText(*note, "Keywords");
  std::vector<std::string> added;
  for (const std::string& name : names) {
    // A name already present, including one repeated within names, is skipped, because keywords
    // grows as each name is added.
    if (std::optional<std::string> more = KeywordsWithName(keywords, name)) {
      keywords = *more;
      added.push_back(Trimmed(name));
    }
  }
  if (added.empty()) return false;
  // One update writes all the added names.
  notes_.update(noteId, {{"Keywords", keywords}});
  // The note's handlers keep kw_n in step; a row still missing is added.
  for (const std::string& name : added) {
    const std::string where = " from kw_n where Keyword='" + SqlQuoted(name) + "' and Note_ID=" + std::to_string(noteId);
    // The read comes first so that an existing kw_n row is not inserted a second time.
    if (reader_.rows("select Note_ID" + where).empty())
      runner_.exec("insert into kw_n (Keyword, Note_ID) values ('" + SqlQuoted(name) + "', " + std::to_string(noteId) + ")");
  }
  return true;
}

std::vector<std::string> OutlineOperations::dropRows(const std::vector<int>& dragged, int target) {
  if (dragged.empty()) return {};
  const CompositionOutline shown = outline();
  // Every check runs before DropOnCollection, so a refusal writes nothing; a target or dragged row
  // that the outline does not place is refused with the same message.
  if (!shown.placed(target)) throw NoteMessage(kRowOntoOwnDescendant);
  for (int id : dragged) {
    if (!shown.placed(id)) throw NoteMessage(kRowOntoOwnDescendant);
    const std::vector<int> below = shown.descendants(id);
    if (id == target || std::find(below.begin(), below.end(), target) != below.end())
      throw NoteMessage(kRowOntoOwnDescendant);
  }
  return DropOnCollection(runner_, shown.asNoteOutline(), dragged, target);
}

bool OutlineOperations::moveLeft(int linkId) {
  const std::optional<std::string> sql = MoveLinkLeftSql(outline().asNoteOutline(), linkId);
  if (!sql) return false;
  runner_.exec(*sql);
  return true;
}

bool OutlineOperations::moveRight(int linkId, const CompositionOutline& shown) {
  const std::optional<int> above = shown.above(linkId);
  // Example: with sibling rows A then B, moveRight(B) makes A its parent; when the row above is
  // already its parent, as for A's first child, nothing is written. The caller's snapshot is used
  // without a reread.
  if (!above || shown.parent(linkId) == above) return false;
  runner_.exec("update link_rec set Link_parent=" + std::to_string(*above) + " where Link_ID=" + std::to_string(linkId));
  return true;
}

void OutlineOperations::remove(const std::vector<int>& selected) {
  if (selected.empty()) return;
  const CompositionOutline shown = outline();
  std::map<int, int> parentNow;
  // Parents are tracked in memory as rows go. A selected row and its selected child are therefore
  // handled in either order: the child, once moved to the grandparent, passes the grandparent on
  // to its own children.
  for (const OutlineRow& r : shown.queryRows()) parentNow[r.linkId] = r.parent;
  const std::string f = std::to_string(composition_.id);
  for (int id : selected) {
    const OutlineRow* row = shown.row(id);
    // IDs that the outline does not hold are skipped.
    if (!row) continue;
    const int newParent = parentNow[id];
    // Children keep a parent that exists: the removed row's own parent.
    runner_.exec("update link_rec set Link_parent=" + std::to_string(newParent) + " where Link_from='Folder' and Link_from_ID=" +
                 f + " and Link_relationship='Outline' and Link_parent=" + std::to_string(id));
    for (auto& [child, parent] : parentNow)
      if (parent == id) parent = newParent;
    runner_.exec("delete from link_rec where Link_ID=" + std::to_string(id));
    // Removes every Note-to-Folder row between this note and the composition.
    runner_.exec("delete from link_rec where Link_from='Note' and Link_from_ID=" + std::to_string(row->noteId) +
                 " and Link_to='Folder' and Link_to_ID=" + f);
  }
}

void OutlineOperations::deleteRows(const std::vector<int>& selected, OutlineProgress& progress) {
  progress.begin(static_cast<int>(selected.size()));
  // The destructor calls end() on every exit, including a thrown exception.
  struct End {
    OutlineProgress& p;
    ~End() { p.end(); }
  } end{progress};
  const CompositionOutline shown = outline();
  std::vector<std::pair<int, int>> rows;  // Link_ID, Note_ID
  // Note IDs come from one read before any removal, since remove changes the outline.
  for (int id : selected)
    if (const OutlineRow* r = shown.row(id)) rows.emplace_back(id, r->noteId);
  int position = 0;
  for (const auto& [linkId, noteId] : rows) {
    remove({linkId});
    // A note that is no longer found, or is already marked Deleted "T", is not deleted again.
    // Progress counts only the rows the outline held, so it can stop below the maximum given to
    // begin.
    if (notes_.note(noteId) && FieldText(*notes_.note(noteId), "Deleted") != "T") notes_.softDelete(noteId);
    progress.step(++position);
  }
}

std::optional<OpenTarget> OutlineOperations::open(std::optional<int> current) {
  const CompositionOutline shown = outline();
  if (shown.empty() || !current) return std::nullopt;
  const OutlineRow* row = shown.row(*current);
  if (!row) return std::nullopt;
  // The kind is always "Note", with the outline row's title as the text.
  return OpenTarget{"Note", row->noteId, row->title};
}

void OutlineOperations::linkMark(int linkId, const std::string& letter) { runner_.exec(LinkMarkSql(letter, linkId)); }
void OutlineOperations::noteMark(int noteId, const std::string& letter) { runner_.exec(NoteMarkSql(letter, noteId)); }
void OutlineOperations::toggleMark(int linkId) {
  const CompositionOutline shown = outline();
  const OutlineRow* row = shown.row(linkId);
  // A Link_ID that is not in the outline changes nothing.
  if (!row) return;
  linkMark(linkId, ToggledMark(row->linkMark));
}

}  // namespace lumora::notes
