/*
 * Builds the parameterised fixture's stores. With the parameter false it makes in-memory stores
 * and keeps their maps within direct reach; with it true it makes data-module stores over the
 * links fixture's database and recycle store. The Add helpers write rows through whichever backend
 * was chosen, so one test body seeds and reads both backends the same way.
 */
#include "app/notes/tests/note_backends.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/records/record_text.h"
#include "app/core/settings.h"
#include "app/notes/data_module_stores.h"

namespace lumora::notes::testing {

using core::QuotedLiteral;

std::string BackendName(const ::testing::TestParamInfo<bool>& info) {
  // Gives each instantiated test its backend suffix in the test name.
  return info.param ? "Database" : "Memory";
}

void NoteBackendTest::SetUp() {
  // The in-memory stores need no database: only the real backend pays for
  // making one.
  if (Real()) {
    LinksTest::SetUp();
    if (HasFatalFailure()) return;
    // The note store takes the fixture's recycle store, so its deletes go through it.
    notes_ = std::make_unique<DataModuleNoteStore>(Module(), *Recycle);
    links_ = std::make_unique<DataModuleLinkStore>(Module());
    refs_ = std::make_unique<DataModuleReferenceStore>(Module());
    settings_ = std::make_unique<DataModuleSettingsStore>(Module());
  } else {
    auto links = std::make_unique<MemoryLinkStore>();
    // The note store keeps the link store's address; moving the unique_ptr into links_ afterwards
    // leaves that address valid.
    notes_ = std::make_unique<MemoryNoteStore>(links.get());
    links_ = std::move(links);
    auto refs = std::make_unique<MemoryReferenceStore>();
    // These raw pointers let AddReference and SetSetting write the maps directly, without going
    // through the store interfaces.
    memoryRefs_ = refs.get();
    refs_ = std::move(refs);
    auto settings = std::make_unique<MemorySettingsStore>();
    memorySettings_ = settings.get();
    settings_ = std::move(settings);
  }
}

void NoteBackendTest::TearDown() {
  // The stores are released before the fixture's teardown, so none outlives the database. The note
  // store goes first because in memory mode it points at the link store.
  notes_.reset();
  links_.reset();
  refs_.reset();
  settings_.reset();
  if (Real()) LinksTest::TearDown();
}

int NoteBackendTest::AddReference(const Reference& ref) {
  if (!Real()) {
    Reference stored = ref;
    // Memory ids count up from 1, so the first three references added get 1, 2 and 3.
    stored.refId = nextRef_++;
    memoryRefs_->refs[stored.refId] = stored;
    return stored.refId;
  }
  // An empty year is written as an unquoted SQL NULL; every text field goes through QuotedLiteral.
  return Insert("bib", "Ref_type, Authors, Year_pub, Title, File_as, Categories, Deleted",
                QuotedLiteral(ref.refType) + ", " + QuotedLiteral(ref.authors) + ", " + (ref.yearPub.empty() ? "NULL" : ref.yearPub) +
                    ", " + QuotedLiteral(ref.title) + ", " + QuotedLiteral(ref.fileAs) + ", " +
                    QuotedLiteral(ref.categories) + ", ''");
}

void NoteBackendTest::SetSetting(const std::string& key, const std::string& value) {
  if (Real())
    Module().IniSettings().updateOrInsert(key, value);
  else
    memorySettings_->values[key] = value;
}

int NoteBackendTest::AddNote(const std::string& title, const std::string& text) {
  FieldTexts fields = {{"Title", title}};
  // An empty text leaves the Note field out of the appended row altogether.
  if (!text.empty()) fields.emplace_back("Note", text);
  return notes_->append(fields);
}

int NoteBackendTest::AddLink(const std::string& from, int fromId, const std::string& to, int toId,
                             const std::string& relationship, const std::string& description) {
  LinkRow row;
  row.from = from;
  row.fromId = fromId;
  row.to = to;
  row.toId = toId;
  row.relationship = relationship;
  row.description = description;
  // The record labels read like "Note 5" for from "Note" with id 5.
  row.fromRec = from + " " + std::to_string(fromId);
  row.toRec = to + " " + std::to_string(toId);
  return links_->append(row);
}

std::string NoteBackendTest::NoteField(int noteId, const std::string& field) {
  std::optional<FieldTexts> row = notes_->note(noteId);
  // Returning "<missing>" lets an assertion on a gone note fail with a readable value.
  return row ? FieldText(*row, field) : std::string("<missing>");
}

}  // namespace lumora::notes::testing
