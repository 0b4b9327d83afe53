/*
 * Sets up the commands fixture's stores and adds test records so that both backends give the same
 * texts and folders. On the real backend, records go into the database and the data-module classes
 * read them back. On the in-memory backend, the helpers also write display texts and folder
 * assignments straight into the memory stores. They do this through raw pointers kept beside the
 * owning unique_ptrs.
 */
#include "app/notes/commands/tests/commands_fixture.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/links/link_text.h"
#include "app/core/records/record_text.h"

namespace lumora::notes::testing {

using core::QuotedLiteral;

void CommandsTest::SetUp() {
  NoteBackendTest::SetUp();
  // If the base setup failed, no stores are made and the test body is skipped.
  if (HasFatalFailure()) return;
  if (Real()) {
    texts_ = std::make_unique<DataModuleRecordTexts>(Module());
    folders_ = std::make_unique<DataModuleFolderStore>(Module(), *Rules);
  } else {
    auto texts = std::make_unique<MemoryRecordTexts>();
    // The raw pointer is taken before ownership moves into texts_; it stays valid until TearDown
    // resets texts_.
    memoryTexts_ = texts.get();
    texts_ = std::move(texts);
    auto folders = std::make_unique<MemoryFolderStore>();
    memoryFolders_ = folders.get();
    folders_ = std::move(folders);
  }
}

void CommandsTest::TearDown() {
  // The stores are dropped before the base teardown, since the data-module stores hold a reference
  // to Module().
  texts_.reset();
  folders_.reset();
  NoteBackendTest::TearDown();
}

int CommandsTest::Ref(const std::string& title) {
  const int id = AddReference(Reference{0, "Book", "Hale, A.; Orr, B.", "1999", title, "", ""});
  // The memory text is built from the same author, year, type and title that AddReference
  // received.
  if (!Real()) memoryTexts_->texts[{"Reference", id}] = core::ReferenceDisplayText("Hale, A.; Orr, B.", "1999", "Book", title);
  return id;
}

int CommandsTest::NoteRecord(const std::string& title) {
  const int id = AddNote(title);
  if (!Real()) {
    memoryTexts_->texts[{"Note", id}] = title;
    // The note is registered with folder 0 and an empty name, so NoteFolder gives "0|" for it.
    memoryFolders_->records[{"note", id}] = {0, ""};
  }
  return id;
}

int CommandsTest::Category(const std::string& name, int parent) {
  if (Real())
    return Insert("category", "Category, Parent, Deleted", QuotedLiteral(name) + ", " + std::to_string(parent) + ", ''");
  // In memory, category IDs come from a counter starting at 1, and the parent is not kept.
  const int id = nextCategory_++;
  memoryTexts_->texts[{"Category", id}] = name;
  return id;
}

int CommandsTest::Folder(const std::string& name, const std::string& type, int order, const std::string& search) {
  if (Real())
    return Insert("folder", "Folder, Parent, Fld_type, Fld_search, Fld_order, Parent_order, Deleted",
                  QuotedLiteral(name) + ", -1, " + QuotedLiteral(type) + ", " + QuotedLiteral(search) + ", " +
                      std::to_string(order) + ", 9" + std::to_string(order) + ", ''");
  FolderRow row;
  row.name = name;
  row.type = type;
  row.order = order;
  row.search = search;
  const int id = memoryFolders_->addFolder(row);
  memoryTexts_->texts[{"Folder", id}] = name;
  return id;
}

std::string CommandsTest::NoteFolder(int noteId) {
  if (Real()) return NoteField(noteId, "Folder_ID") + "|" + NoteField(noteId, "Folder");
  auto it = memoryFolders_->records.find({"note", noteId});
  // "<missing>" marks a note that was never registered in the memory store.
  if (it == memoryFolders_->records.end()) return "<missing>";
  return std::to_string(it->second.first) + "|" + it->second.second;
}

}  // namespace lumora::notes::testing
