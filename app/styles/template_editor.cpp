/*
 * Applies the list commands to views kept index-aligned. Item n of a TemplatePane is entry n of
 * its Template, so every insert, delete and move changes both at the same position through
 * InsertEntry, delField or Move. The selection is an int so that -1 can mean none, and the
 * commands that change a list first pass it through Checked. The available fields come from the
 * labels once, at construction, and a command that uses them clears their selection.
 */
#include "app/styles/template_editor.h"

#include <algorithm>

#include "app/styles/template_labels.h"

namespace lumora::styles {

namespace {

int Count(const TemplatePane& p) { return static_cast<int>(p.items.size()); }

// A selection past the items (a stale index from the window) is none.
TemplatePane& Checked(TemplatePane& p) {
  if (p.selected >= Count(p) || p.selected < -1) p.selected = -1;
  return p;
}

bool AnySelected(const AvailablePane& a) { return std::find(a.selected.begin(), a.selected.end(), true) != a.selected.end(); }

}  // namespace

TemplateEditor::TemplateEditor(const TemplateLabels& labels) : labels_(labels) {
  // The list is copied once, so a later change of the labels reaches it only through a new editor.
  available_.items = labels.AvailableFields();
  available_.selected.assign(available_.items.size(), false);
}

void TemplateEditor::Load(TemplateKind kind, Template tmpl) {
  TemplatePane& pane = Pane(kind);
  pane.items.clear();
  for (const std::string& l : tmpl.Labels()) pane.items.push_back(labels_.genericToSelField(l));
  pane.tmpl = std::move(tmpl);
  pane.selected = -1;
}

void TemplateEditor::SelectAvailable(const std::vector<std::string>& labels) {
  // Exactly the named items end up selected; names that are not in the list are ignored.
  for (std::size_t i = 0; i < available_.items.size(); ++i)
    available_.selected[i] = std::find(labels.begin(), labels.end(), available_.items[i]) != labels.end();
}

void TemplateEditor::InsertEntry(TemplatePane& pane, std::size_t at, const std::string& generic) {
  pane.tmpl.addField(at, generic);
  pane.items.insert(pane.items.begin() + static_cast<std::ptrdiff_t>(at), labels_.genericToSelField(generic));
}

void TemplateEditor::Insert(TemplateKind kind) {
  TemplatePane& pane = Checked(Pane(kind));
  const bool fields = AnySelected(available_);
  if (!fields) {
    // Nothing to insert: point at what the user has to choose.
    if (pane.selected < 0 && !pane.items.empty()) pane.selected = 0;
    if (!available_.items.empty()) available_.selected[0] = true;
    return;
  }
  // With fields chosen but no entry selected in a nonempty list, the first call only selects entry
  // 0, and a second "Insert" then inserts after it.
  if (pane.selected < 0 && !pane.items.empty()) {
    pane.selected = 0;
    return;
  }
  // After the selected entry (at the end of an empty list), each new entry
  // becoming the selected one, so the fields keep their order.
  for (std::size_t i = 0; i < available_.items.size(); ++i) {
    if (!available_.selected[i]) continue;
    const std::size_t at = static_cast<std::size_t>(pane.selected + 1);
    InsertEntry(pane, at, labels_.selToGenericField(available_.items[i]));
    // Example: [A, B] with A selected and X and Y chosen gives [A, X, B], then [A, X, Y, B] with Y
    // selected.
    pane.selected = static_cast<int>(at);
    available_.selected[i] = false;
  }
}

std::optional<EntryAddress> TemplateEditor::Edit(TemplateKind kind) const {
  const TemplatePane& pane = Pane(kind);
  if (pane.selected < 0 || pane.selected >= Count(pane)) return std::nullopt;
  return pane.tmpl.Address(kind, static_cast<std::size_t>(pane.selected));
}

std::optional<EntryAddress> TemplateEditor::DoubleClick(TemplateKind kind) const {
  const TemplatePane& pane = Pane(kind);
  if (pane.items.size() == 1) return pane.tmpl.Address(kind, 0);
  return Edit(kind);
}

void TemplateEditor::Delete(TemplateKind kind) {
  TemplatePane& pane = Checked(Pane(kind));
  if (pane.items.empty()) return;
  // A single entry is deleted even when it is not selected.
  if (pane.items.size() == 1) {
    pane.tmpl.delField(0);
    pane.items.clear();
    pane.selected = -1;
    return;
  }
  // With several entries and none selected, the first "Delete" only selects entry 0.
  if (pane.selected < 0) {
    pane.selected = 0;
    return;
  }
  const auto i = static_cast<std::size_t>(pane.selected);
  pane.tmpl.delField(i);
  pane.items.erase(pane.items.begin() + static_cast<std::ptrdiff_t>(i));
  // The selection moves to the entry before, and deleting entry 0 leaves none selected. Example:
  // deleting C from [A, B, C] leaves B selected.
  pane.selected = pane.selected - 1;
}

void TemplateEditor::Move(TemplatePane& pane, std::size_t from, std::size_t to) {
  // cutField removes the entry before pasteField inserts it, so `to` counts positions without the
  // moved entry, and both the entry and its item end at index `to`. The pasted text gets a full ";
  // " through Insert.
  clipboard_ = pane.tmpl.cutField(from);
  pane.tmpl.pasteField(to, clipboard_);
  std::string item = std::move(pane.items[from]);
  pane.items.erase(pane.items.begin() + static_cast<std::ptrdiff_t>(from));
  pane.items.insert(pane.items.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
  pane.selected = static_cast<int>(to);
}

void TemplateEditor::Up(TemplateKind kind) {
  TemplatePane& pane = Checked(Pane(kind));
  if (pane.items.empty()) return;
  // At the top, or with no selection, nothing moves and the last entry becomes selected.
  if (pane.selected <= 0) {
    pane.selected = Count(pane) - 1;
    return;
  }
  Move(pane, static_cast<std::size_t>(pane.selected), static_cast<std::size_t>(pane.selected - 1));
}

void TemplateEditor::Down(TemplateKind kind) {
  TemplatePane& pane = Checked(Pane(kind));
  if (pane.items.empty()) return;
  // At the bottom, or with no selection, nothing moves and the first entry becomes selected.
  if (pane.selected < 0 || pane.selected >= Count(pane) - 1) {
    pane.selected = 0;
    return;
  }
  Move(pane, static_cast<std::size_t>(pane.selected), static_cast<std::size_t>(pane.selected + 1));
}

void TemplateEditor::DropFromAvailable(TemplateKind target, int dropOn) {
  TemplatePane& pane = Pane(target);
  // The fields are dropped after the item they land on. Example: X and Y dropped on item 1 of [A,
  // B, C] give [A, B, X, Y, C] with X selected.
  std::size_t at = dropOn < 0 || dropOn >= Count(pane) ? pane.items.size() : static_cast<std::size_t>(dropOn) + 1;
  int first = -1;
  for (std::size_t i = 0; i < available_.items.size(); ++i) {
    if (!available_.selected[i]) continue;
    InsertEntry(pane, at, labels_.selToGenericField(available_.items[i]));
    if (first < 0) first = static_cast<int>(at);
    ++at;
    available_.selected[i] = false;
  }
  // With no available field selected, the drop changes nothing.
  if (first >= 0) pane.selected = first;
}

void TemplateEditor::DropFromTemplate(TemplateKind source, TemplateKind target, int dropOn) {
  if (source == target) return DropWithin(target, dropOn);
  TemplatePane& from = Pane(source);
  TemplatePane& pane = Pane(target);
  if (from.selected < 0 || from.selected >= Count(from)) return;
  const std::size_t at = dropOn < 0 || dropOn >= Count(pane) ? pane.items.size() : static_cast<std::size_t>(dropOn) + 1;
  // Only the generic label crosses; the source entry stays where it was and only loses its
  // selection.
  InsertEntry(pane, at, from.tmpl.Label(static_cast<std::size_t>(from.selected)));
  from.selected = -1;
  pane.selected = static_cast<int>(at);
}

void TemplateEditor::DropWithin(TemplateKind kind, int dropOn) {
  TemplatePane& pane = Checked(Pane(kind));
  if (pane.items.size() < 2 || pane.selected < 0 || pane.selected >= Count(pane)) return;
  // On another entry it takes that entry's place: before it when moving
  // up, after it when moving down; below the items it becomes the last.
  const int to = dropOn < 0 || dropOn >= Count(pane) ? Count(pane) - 1 : dropOn;
  if (to == pane.selected) return;
  // Example: in [A, B, C, D], A dropped on 2 gives [B, C, A, D], after C, and D dropped on 1 gives
  // [A, D, B, C], before B.
  Move(pane, static_cast<std::size_t>(pane.selected), static_cast<std::size_t>(to));
}

void TemplateEditor::SetEntryCodes(const EntryAddress& address, std::string_view codes) {
  // The address's index is used as given, so a stale index past the entries raises
  // std::out_of_range from at().
  Pane(address.kind).tmpl.setEntryCodes(address.index, codes);
}

}  // namespace lumora::styles
