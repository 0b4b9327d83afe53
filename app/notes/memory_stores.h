#pragma once
// In-memory stores for tests and tools: the note, link, reference and
// settings stores over plain containers, with the data module's rules that
// the note services rely on (new notes stamped, the snapshot count of a
// head kept to its live snapshots, a soft delete marking the note's links).

#include <map>
#include <string>

#include "app/notes/note_stores.h"

namespace lumora::notes {

class MemoryLinkStore : public LinkStore {
 public:
  std::vector<LinkRow> linksFrom(const std::string& from, int fromId) override;
  bool exists(const std::string& from, int fromId, const std::string& to, int toId) override;
  std::optional<int> find(const std::string& from, int fromId, const std::string& to, int toId,
                          std::optional<int> fromTag = std::nullopt) override;
  int append(const LinkRow& row) override;
  bool remove(int linkId) override;
  bool setRelationship(int linkId, const std::string& relationship, const std::string& description) override;
  // Marks every row from or to the record deleted ("T").
  void markDeleted(const std::string& kind, int id);

  std::map<int, LinkRow> rows;  // by Link_ID
  int nextId = 1;
  // The Created_by of stamped rows.
  std::string userName = "tester";
};

class MemoryNoteStore : public NoteStore {
 public:
  // links: marked by softDelete when given.
  explicit MemoryNoteStore(MemoryLinkStore* links = nullptr) : links_(links) {}

  std::optional<FieldTexts> note(int noteId) override;
  int append(const FieldTexts& fields) override;
  void update(int noteId, const FieldTexts& fields) override;
  void softDelete(int noteId) override;
  std::vector<int> liveSnapshots(int headId) override;

  std::map<int, FieldTexts> notes;
  int nextId = 1;
  // The stamps a new note gets before its fields are written.
  std::string userName = "tester";
  std::string today = "12/14/2026";

 private:
  MemoryLinkStore* links_;
};

class MemoryReferenceStore : public ReferenceStore {
 public:
  std::optional<Reference> reference(int refId) override;
  void setCategories(int refId, const std::string& categories) override;

  std::map<int, Reference> refs;
};

class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<std::string> read(const std::string& key) override;

  std::map<std::string, std::string> values;
};

// The fields of a note row in the table's order.
const std::vector<std::string>& NoteFieldNames();

}  // namespace lumora::notes
