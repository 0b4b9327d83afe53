#pragma once
// The note services' stores over the data module's datasets: notes on
// Table_note_main (posts run the shared note handlers bound to it, soft
// deletes the recycle store's routine), links on Table_link_rec,
// references on Table_bib_main_scan (tagging posts through Table_bib_main)
// and settings on Table_ini, read without inserting.

#include "app/notes/note_stores.h"

namespace lumora::core {
class RecycleStore;
class TDataModule1;
}  // namespace lumora::core

namespace lumora::sys {
class Clock;
}

namespace lumora::notes {

class DataModuleNoteStore : public NoteStore {
 public:
  DataModuleNoteStore(core::TDataModule1& module, core::RecycleStore& recycle)
      : module_(module), recycle_(recycle) {}

  std::optional<FieldTexts> note(int noteId) override;
  int append(const FieldTexts& fields) override;
  void update(int noteId, const FieldTexts& fields) override;
  void softDelete(int noteId) override;
  std::vector<int> liveSnapshots(int headId) override;

 private:
  // Table_note_main open on its primary index and standing on the note.
  bool Find(int noteId);

  core::TDataModule1& module_;
  core::RecycleStore& recycle_;
};

class DataModuleLinkStore : public LinkStore {
 public:
  // clock: today for the stamps of stamped rows; nullptr: the default clock.
  explicit DataModuleLinkStore(core::TDataModule1& module, sys::Clock* clock = nullptr)
      : module_(module), clock_(clock) {}

  std::vector<LinkRow> linksFrom(const std::string& from, int fromId) override;
  bool exists(const std::string& from, int fromId, const std::string& to, int toId) override;
  std::optional<int> find(const std::string& from, int fromId, const std::string& to, int toId,
                          std::optional<int> fromTag = std::nullopt) override;
  int append(const LinkRow& row) override;
  bool remove(int linkId) override;
  bool setRelationship(int linkId, const std::string& relationship, const std::string& description) override;

 private:
  core::TDataModule1& module_;
  sys::Clock* clock_;
};

class DataModuleReferenceStore : public ReferenceStore {
 public:
  explicit DataModuleReferenceStore(core::TDataModule1& module) : module_(module) {}

  std::optional<Reference> reference(int refId) override;
  void setCategories(int refId, const std::string& categories) override;

 private:
  core::TDataModule1& module_;
};

class DataModuleSettingsStore : public SettingsStore {
 public:
  explicit DataModuleSettingsStore(core::TDataModule1& module) : module_(module) {}

  std::optional<std::string> read(const std::string& key) override;

 private:
  core::TDataModule1& module_;
};

}  // namespace lumora::notes
