#pragma once
// One test body, two backends: the note services on the in-memory stores
// and on the data module's datasets over a user database made by the
// shipped creation script (with the record rules, link rules and recycle
// store bound, so posts run the shared handlers). The parameter says which.

#include <memory>
#include <string>

#include "app/core/links/tests/links_fixture.h"
#include "app/notes/memory_stores.h"
#include "app/notes/note_stores.h"

namespace lumora::notes::testing {

struct NoteBackendTest : core::testing::LinksTest, ::testing::WithParamInterface<bool> {
  void SetUp() override;
  void TearDown() override;

  bool Real() const { return GetParam(); }
  NoteStore& Notes() { return *notes_; }
  LinkStore& Links() { return *links_; }
  ReferenceStore& Refs() { return *refs_; }
  SettingsStore& Setting() { return *settings_; }

  // A bib row; its Ref_ID.
  int AddReference(const Reference& ref);
  void SetSetting(const std::string& key, const std::string& value);
  // A note with a title and rich text; its Note_ID.
  int AddNote(const std::string& title, const std::string& text = "");
  int AddLink(const std::string& from, int fromId, const std::string& to, int toId,
              const std::string& relationship = "", const std::string& description = "");
  // The value of a field of the stored note.
  std::string NoteField(int noteId, const std::string& field);

 private:
  MemoryLinkStore memoryLinks_;
  std::unique_ptr<NoteStore> notes_;
  std::unique_ptr<LinkStore> links_;
  std::unique_ptr<ReferenceStore> refs_;
  std::unique_ptr<SettingsStore> settings_;
  MemoryReferenceStore* memoryRefs_ = nullptr;
  MemorySettingsStore* memorySettings_ = nullptr;
  int nextRef_ = 1;
};

std::string BackendName(const ::testing::TestParamInfo<bool>& info);

}  // namespace lumora::notes::testing
