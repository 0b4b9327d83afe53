#pragma once
// The records the note services read and write, behind four small
// interfaces: notes, links, references and settings. The desktop program
// uses the adapters over the data module's datasets (data_module_stores.h),
// so every post runs the shared note and link handlers; the tests also run
// the in-memory stores (memory_stores.h) through the same test bodies.
//
// Values travel as text, as the record windows read and write them: an
// empty text written to a number or date field clears it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora::notes {

// Field name and text, in the table's field order where a whole row is read.
using FieldTexts = std::vector<std::pair<std::string, std::string>>;

// The text of a field in a row; empty when the row has no such field.
const std::string& FieldText(const FieldTexts& row, const std::string& name);
void SetFieldText(FieldTexts& row, const std::string& name, const std::string& value);

class NoteStore {
 public:
  virtual ~NoteStore() = default;
  // Every field of the note as text, in field order; nullopt when no note
  // has that Note_ID.
  virtual std::optional<FieldTexts> note(int noteId) = 0;
  // Appends a note with the given fields and posts it through the note
  // handlers (stamps, Parent_order, categories, kw_n, TempCit rows); the
  // new Note_ID.
  virtual int append(const FieldTexts& fields) = 0;
  // Edits the note, writes the fields and posts it through the handlers.
  virtual void update(int noteId, const FieldTexts& fields) = 0;
  // The recycle store's soft delete of the note (recycle copy, links
  // marked, kw_n rows, snapshot bookkeeping, Deleted "T").
  virtual void softDelete(int noteId) = 0;
  // Note_IDs of live snapshots (Deleted '' and Snapshot_ID = headId), in
  // Note_ID order.
  virtual std::vector<int> liveSnapshots(int headId) = 0;
};

struct LinkRow {
  int linkId = 0;
  std::string from;
  int fromId = 0;
  std::string to;
  int toId = 0;
  std::string fromRec;
  std::string toRec;
  std::string relationship;
  std::string description;
  std::string deleted;
  int parent = -1;
  // Written when set; read back by linksFrom.
  std::optional<int> order;
  std::string fromRole;
  std::string toRole;
  std::string scope;
  std::optional<int> fromTag;
  std::optional<int> toTag;
  // On append: Created_by and Date_created from the store's user name and
  // today. linksFrom reads Created_by back.
  bool stamp = false;
  std::string createdBy;
};

class LinkStore {
 public:
  virtual ~LinkStore() = default;
  // The rows that leave (from, fromId), in Link_ID order, deleted ones
  // included.
  virtual std::vector<LinkRow> linksFrom(const std::string& from, int fromId) = 0;
  // Whether a row with these four key fields exists.
  virtual bool exists(const std::string& from, int fromId, const std::string& to, int toId) = 0;
  // The Link_ID of a row with these four key fields (and, when fromTag is
  // given, that Link_from_tag); nullopt when there is none.
  virtual std::optional<int> find(const std::string& from, int fromId, const std::string& to, int toId,
                                  std::optional<int> fromTag = std::nullopt) = 0;
  // Appends and posts the row (its linkId is ignored); the new Link_ID.
  virtual int append(const LinkRow& row) = 0;
  // Deletes the row with that Link_ID; false when there is none.
  virtual bool remove(int linkId) = 0;
  // Writes Link_relationship and Description of the row with that Link_ID
  // and posts it; false when there is none.
  virtual bool setRelationship(int linkId, const std::string& relationship, const std::string& description) = 0;
};

struct Reference {
  int refId = 0;
  std::string refType;
  std::string authors;
  std::string yearPub;
  std::string title;
  std::string fileAs;
  std::string categories;
};

class ReferenceStore {
 public:
  virtual ~ReferenceStore() = default;
  // The bib row; nullopt when it no longer exists.
  virtual std::optional<Reference> reference(int refId) = 0;
  // Writes Categories and posts through the reference handlers.
  virtual void setCategories(int refId, const std::string& categories) = 0;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The value of key; nullopt when missing. Never inserts.
  virtual std::optional<std::string> read(const std::string& key) = 0;
};

}  // namespace lumora::notes
