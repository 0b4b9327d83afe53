/*
 * Keeps link, note, reference and settings rows in ordered maps keyed by ID and answers every
 * query by a linear scan. Note rows are full field lists in NoteFieldNames order, stamped at
 * append and then overwritten by the caller's fields. softDelete ties the stores together: it
 * marks the note's links through the link store given at construction and recounts the snapshot
 * head before flagging the note. Link append refuses a duplicate six-field key, and IDs come from
 * per-store counters incremented on each append.
 */
#include "app/notes/memory_stores.h"

#include <stdexcept>

#include "app/core/records/record_text.h"

namespace lumora::notes {

// Built once on first call; the static keeps the list alive for the returned reference.
const std::vector<std::string>& NoteFieldNames() {
  static const std::vector<std::string> names = {
      "Note_ID",      "Note",          "Title",       "Keywords",   "Note_type_ID", "Parent",      "Created_by",
      "Date_created", "Modified_by",   "Date_modified", "Attachment", "Web_post_hide", "Last_post", "Format_type",
      "Deleted",      "Folder_ID",     "Folder",      "Note_type",  "Note_order",   "Categories",  "Label",
      "Shape",        "Color",         "Note_mark",   "Priority",   "Date_target",  "Web_url",     "Parent_order",
      "Note_misc",    "Height",        "Width",       "Abstract",   "Date_content", "Status",      "Wordcount",
      "Target_wc",    "Progress_wc",   "Snapshot",    "Snapshot_ID", "Snapshot_num"};
  return names;
}

// --- Links -------------------------------------------------------------------------------

std::vector<LinkRow> MemoryLinkStore::linksFrom(const std::string& from, int fromId) {
  // Rows come back as copies in ascending Link_ID order, so a caller may remove rows while walking
  // the result, as removeLinks does.
  std::vector<LinkRow> out;
  for (const auto& [id, row] : rows)
    if (row.from == from && row.fromId == fromId) out.push_back(row);
  return out;
}

bool MemoryLinkStore::exists(const std::string& from, int fromId, const std::string& to, int toId) {
  for (const auto& [id, row] : rows)
    if (row.from == from && row.fromId == fromId && row.to == to && row.toId == toId) return true;
  return false;
}

std::optional<int> MemoryLinkStore::find(const std::string& from, int fromId, const std::string& to, int toId,
                                         std::optional<int> fromTag) {
  // A fromTag of nullopt matches any tag; toTag is never compared, and the lowest matching Link_ID
  // wins.
  for (const auto& [id, row] : rows)
    if (row.from == from && row.fromId == fromId && row.to == to && row.toId == toId &&
        (!fromTag || row.fromTag == fromTag))
      return id;
  return std::nullopt;
}

int MemoryLinkStore::append(const LinkRow& row) {
  // The table's key: a second row with the same six key fields is refused
  // as the engine refuses it.
  for (const auto& [id, r] : rows)
    if (r.from == row.from && r.fromId == row.fromId && r.to == row.to && r.toId == row.toId &&
        r.fromTag == row.fromTag && r.toTag == row.toTag)
      throw std::runtime_error("Key violation");
  // The caller's linkId is ignored: the stored row takes the next counter value, and Created_by is
  // overwritten only when the row asks for a stamp.
  LinkRow stored = row;
  stored.linkId = nextId++;
  if (stored.stamp) stored.createdBy = userName;
  rows[stored.linkId] = stored;
  return stored.linkId;
}

// False when no row had that ID; removeLinks counts only true results.
bool MemoryLinkStore::remove(int linkId) { return rows.erase(linkId) > 0; }

bool MemoryLinkStore::setRelationship(int linkId, const std::string& relationship, const std::string& description) {
  auto it = rows.find(linkId);
  if (it == rows.end()) return false;
  it->second.relationship = relationship;
  it->second.description = description;
  return true;
}

// Rows are flagged, not erased, wherever the record is either end.
void MemoryLinkStore::markDeleted(const std::string& kind, int id) {
  for (auto& [linkId, row] : rows)
    if ((row.from == kind && row.fromId == id) || (row.to == kind && row.toId == id)) row.deleted = "T";
}

// --- Notes -------------------------------------------------------------------------------

std::optional<FieldTexts> MemoryNoteStore::note(int noteId) {
  auto it = notes.find(noteId);
  if (it == notes.end()) return std::nullopt;
  return it->second;
}

int MemoryNoteStore::append(const FieldTexts& fields) {
  const int id = nextId++;
  FieldTexts row;
  // Every known field is created empty, then given defaults; the caller's fields come last and so
  // override Parent, Note_type_ID and the stamps.
  for (const std::string& name : NoteFieldNames()) row.emplace_back(name, "");
  SetFieldText(row, "Note_ID", std::to_string(id));
  SetFieldText(row, "Parent", "-1");
  SetFieldText(row, "Note_type_ID", "0");
  SetFieldText(row, "Created_by", userName);
  SetFieldText(row, "Date_created", today);
  for (const auto& [name, value] : fields)
    if (name != "Note_ID") SetFieldText(row, name, value);
  notes[id] = row;
  return id;
}

void MemoryNoteStore::update(int noteId, const FieldTexts& fields) {
  auto it = notes.find(noteId);
  if (it == notes.end()) throw std::runtime_error("Record not found");
  for (const auto& [name, value] : fields)
    if (name != "Note_ID") SetFieldText(it->second, name, value);
}

void MemoryNoteStore::softDelete(int noteId) {
  auto it = notes.find(noteId);
  if (it == notes.end()) throw std::runtime_error("Record not found");
  if (links_) links_->markDeleted("Note", noteId);
  // A deleted snapshot's head is recounted from its live snapshots other than this one, since this
  // note is not yet flagged. Example: head 5 with live snapshots 7 and 9; deleting 9 leaves one,
  // so the head keeps "H" and Snapshot_num "1"; deleting the last clears both fields.
  if (FieldText(it->second, "Snapshot") == "T") {
    const int head = std::stoi(FieldText(it->second, "Snapshot_ID"));
    int others = 0;
    for (int id : liveSnapshots(head)) others += id != noteId;
    if (auto h = notes.find(head); h != notes.end()) {
      SetFieldText(h->second, "Snapshot", others == 0 ? "" : "H");
      SetFieldText(h->second, "Snapshot_num", others == 0 ? "" : std::to_string(others));
    }
  }
  SetFieldText(it->second, "Deleted", "T");
}

// A row counts as live when its Deleted field is empty; results come in Note_ID order.
std::vector<int> MemoryNoteStore::liveSnapshots(int headId) {
  std::vector<int> out;
  const std::string head = std::to_string(headId);
  for (const auto& [id, row] : notes)
    if (FieldText(row, "Deleted").empty() && FieldText(row, "Snapshot_ID") == head) out.push_back(id);
  return out;
}

// --- References and settings --------------------------------------------------------------

std::optional<Reference> MemoryReferenceStore::reference(int refId) {
  auto it = refs.find(refId);
  if (it == refs.end()) return std::nullopt;
  return it->second;
}

void MemoryReferenceStore::setCategories(int refId, const std::string& categories) {
  auto it = refs.find(refId);
  if (it == refs.end()) throw std::runtime_error("Record not found");
  // As the reference handlers store them: blanks inside names as "_".
  it->second.categories = core::NormaliseCategories(categories);
}

// An absent key gives nullopt, distinct from a stored empty string.
std::optional<std::string> MemorySettingsStore::read(const std::string& key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

}  // namespace lumora::notes
