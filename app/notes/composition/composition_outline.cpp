/*
 * Reads a composition's "Outline" link rows through a RowReader and arranges them as a tree keyed
 * by Link_ID, with Link_parent as the parent key. The constructor walks the tree once from the
 * top, ignoring collapse, and keeps that depth-first list as placed_. placed(), parent(), level(),
 * descendants(), fullOrder(), outlineOrder() and asNoteOutline() all rest on that list. The
 * collapsed_ set only affects displayOrder(), above() and below(), which redo the walk on every
 * call.
 */
#include "app/notes/composition/composition_outline.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "app/core/datamodule/data_module.h"
#include "app/notes/commands/note_outline.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"

namespace lumora::notes {

namespace {

// Parses the whole text as a decimal int. Trailing characters, overflow or empty text give
// nullopt: "12" gives 12, while "12a" and "" give nullopt.
std::optional<int> Number(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// An empty order sorts before any set order, and equal or both-empty orders fall back to Link_ID.
// For example, nullopt comes before 3, and (order 2, id 4) comes before (order 2, id 9).
bool SiblingBefore(const OutlineRow& a, const OutlineRow& b) {
  if (a.order != b.order) return !a.order || (b.order && *a.order < *b.order);
  return a.linkId < b.linkId;
}

}  // namespace

// Copies every field of every row as name and text pairs, with a null field as an empty string,
// then closes the query so the returned rows do not depend on it.
std::vector<FieldTexts> DataModuleRowReader::rows(const std::string& sql) {
  molvex::TMolvexQuery* q = module_.Query_misc;
  q->Close();
  q->SetSQLText(sql);
  q->Open();
  std::vector<FieldTexts> out;
  for (q->First(); !q->Eof(); q->Next()) {
    FieldTexts row;
    for (int i = 0; i < q->FieldCount(); ++i) {
      TField* f = q->Fields()[i];
      row.emplace_back(f->FieldName(), f->IsNull() ? std::string() : f->AsString());
    }
    out.push_back(std::move(row));
  }
  q->Close();
  return out;
}

// Gives nullopt when there is no row, the first row has no fields, or its first field is not a
// whole number.
std::optional<int> FirstNumber(RowReader& reader, const std::string& sql) {
  const std::vector<FieldTexts> rows = reader.rows(sql);
  if (rows.empty() || rows[0].empty()) return std::nullopt;
  return Number(rows[0][0].second);
}

// The ordering by Link_parent and then Link_order is the query order the constructor receives and
// unplaced() reports in.
std::string CompOutlineSql(int folderId) {
  return "select link_rec.Link_ID, link_rec.Link_parent, link_rec.Link_order, link_rec.Link_parent_order, "
         "link_rec.Link_to_ID, link_rec.Link_mark, link_rec.Exclude_exp, link_rec.Page_break, link_rec.Preserve_fmt, "
         "note.Note_ID, note.Title, note.Note_type, note.Note_type_ID, note.Note_mark, note.Priority, note.Label, "
         "note.Status, note.Priority, note.Date_target, note.Wordcount, note.Target_wc from link_rec, note where "
         "note.Deleted <> 'T' and Link_from='Folder' and Link_from_ID=" +
         std::to_string(folderId) +
         " and Link_relationship='Outline' and link_rec.Link_to_ID=note.Note_ID order by link_rec.Link_parent, "
         "link_rec.Link_order";
}

std::vector<OutlineRow> ReadOutlineRows(RowReader& reader, int folderId) {
  std::vector<OutlineRow> rows;
  for (const FieldTexts& r : reader.rows(CompOutlineSql(folderId))) {
    OutlineRow row;
    // A missing or non-numeric Link_parent becomes -1, which makes the row top-level. An empty
    // Link_order stays nullopt, so SiblingBefore puts it first among its siblings.
    row.linkId = Number(FieldText(r, "Link_ID")).value_or(0);
    row.parent = Number(FieldText(r, "Link_parent")).value_or(-1);
    row.order = Number(FieldText(r, "Link_order"));
    row.noteId = Number(FieldText(r, "Note_ID")).value_or(0);
    row.title = FieldText(r, "Title");
    row.noteType = FieldText(r, "Note_type");
    row.linkMark = FieldText(r, "Link_mark");
    row.excludeExp = FieldText(r, "Exclude_exp");
    row.preserveFmt = FieldText(r, "Preserve_fmt");
    rows.push_back(std::move(row));
  }
  return rows;
}

CompositionOutline::CompositionOutline(std::vector<OutlineRow> rowsInQueryOrder) : rows_(std::move(rowsInQueryOrder)) {
  // Rows not reached from the top here stay out of placed_ and are reported by unplaced().
  walk(std::nullopt, false, placed_);
}

const OutlineRow* CompositionOutline::row(int linkId) const {
  for (const OutlineRow& r : rows_)
    if (r.linkId == linkId) return &r;
  return nullptr;
}

bool CompositionOutline::placed(int linkId) const {
  return std::find(placed_.begin(), placed_.end(), linkId) != placed_.end();
}

std::vector<int> CompositionOutline::unplaced() const {
  std::vector<int> out;
  for (const OutlineRow& r : rows_)
    if (!placed(r.linkId)) out.push_back(r.linkId);
  return out;
}

void CompositionOutline::setExpanded(int linkId, bool expanded) {
  if (expanded)
    collapsed_.erase(linkId);
  else
    collapsed_.insert(linkId);
}

std::vector<int> CompositionOutline::children(std::optional<int> linkId) const {
  // The top level is looked up as parent -1. A row naming itself as parent is skipped, so it is
  // never its own child.
  const int key = linkId.value_or(-1);
  std::vector<const OutlineRow*> kids;
  for (const OutlineRow& r : rows_)
    if (r.parent == key && r.linkId != key) kids.push_back(&r);
  std::stable_sort(kids.begin(), kids.end(), [](const OutlineRow* a, const OutlineRow* b) { return SiblingBefore(*a, *b); });
  std::vector<int> out;
  for (const OutlineRow* r : kids) out.push_back(r->linkId);
  return out;
}

void CompositionOutline::walk(std::optional<int> from, bool onlyExpanded, std::vector<int>& out) const {
  // Depth first with an explicit stack and a visited set: a hand-written
  // cycle can never be reached from the top, and nothing is visited twice.
  std::set<int> seen;
  std::vector<int> stack;
  std::vector<int> top = children(from);
  // Children are pushed in reverse so that the first sibling is popped first, which gives
  // preorder.
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    const int id = stack.back();
    stack.pop_back();
    // The seen set lets each Link_ID reach the output at most once.
    if (!seen.insert(id).second) continue;
    out.push_back(id);
    // A collapsed row is still listed, but its children are not pushed.
    if (onlyExpanded && !expanded(id)) continue;
    std::vector<int> kids = children(id);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

std::vector<int> CompositionOutline::displayOrder() const {
  std::vector<int> out;
  walk(std::nullopt, true, out);
  return out;
}

// This is the order computed at construction, so collapsing rows never changes it.
std::vector<int> CompositionOutline::fullOrder() const { return placed_; }

std::optional<int> CompositionOutline::parent(int linkId) const {
  const OutlineRow* r = row(linkId);
  // An unplaced row reports no parent even when its Link_parent is set.
  if (!r || !placed(linkId) || r->parent == -1) return std::nullopt;
  return r->parent;
}

int CompositionOutline::level(int linkId) const {
  // The loop ends because the parent chain of a placed row reaches the top. A top row gives 0 and
  // its child gives 1.
  if (!placed(linkId)) return -1;
  int depth = 0;
  for (std::optional<int> p = parent(linkId); p; p = parent(*p)) ++depth;
  return depth;
}

std::vector<int> CompositionOutline::descendants(int linkId) const {
  std::vector<int> out;
  // The walk starts at the row's children, so the row itself is not in the result.
  if (placed(linkId)) walk(linkId, false, out);
  return out;
}

std::optional<int> CompositionOutline::above(int linkId) const {
  // The order is rebuilt on each call, and a row hidden under a collapsed ancestor gives nullopt.
  const std::vector<int> order = displayOrder();
  const auto it = std::find(order.begin(), order.end(), linkId);
  if (it == order.end() || it == order.begin()) return std::nullopt;
  return *(it - 1);
}

std::optional<int> CompositionOutline::below(int linkId) const {
  const std::vector<int> order = displayOrder();
  const auto it = std::find(order.begin(), order.end(), linkId);
  if (it == order.end() || it + 1 == order.end()) return std::nullopt;
  return *(it + 1);
}

std::vector<int> CompositionOutline::outlineOrder(const std::vector<int>& linkIds) const {
  // The depth-first position is exactly the comparison of the ancestors at
  // the same depth: a parent comes before its subtree, and two subtrees
  // follow their roots' sibling order.
  std::map<int, std::size_t> position;
  for (std::size_t i = 0; i < placed_.size(); ++i) position[placed_[i]] = i;
  std::vector<int> out;
  std::set<int> seen;
  for (int id : linkIds)
    if (position.count(id) && seen.insert(id).second) out.push_back(id);
  // With placed_ [5,7,2], the selection [2,5,2,9] gives [5,2].
  std::sort(out.begin(), out.end(), [&](int a, int b) { return position[a] < position[b]; });
  return out;
}

NoteOutline CompositionOutline::asNoteOutline() const {
  std::vector<OutlineNode> nodes;
  for (int id : placed_) {
    OutlineNode node;
    node.key = id;
    node.parent = parent(id);
    // row(id) is never null here, because every placed id comes from rows_.
    node.noteId = row(id)->noteId;
    nodes.push_back(node);
  }
  return NoteOutline(std::move(nodes));
}

CompositionOutline ReadOutline(RowReader& reader, int folderId) {
  return CompositionOutline(ReadOutlineRows(reader, folderId));
}

}  // namespace lumora::notes
