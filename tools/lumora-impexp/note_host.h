#pragma once
// What the note commands of lumora-impexp share: their argument readers
// and NoteHost, the headless data module on the user database of --db with
// the note services' stores over it.

#include <memory>
#include <string>
#include <vector>

#include "app/core/datamodule/headless_data_module.h"
#include "app/notes/note_stores.h"
#include "app/references/references_state.h"
#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"
#include "platform/sys/install_paths.h"
#include "tools/lumora-impexp/note_commands.h"

namespace lumora::core {
class RecycleStore;
}

namespace lumora::tools::notecli {

// The value of an option; empty when it is not given.
std::string Option(const NoteArguments& a, const std::string& name);
// A record ID: decimal digits only, at most nine (NoteUsageError else).
int IdOf(const std::string& text, const std::string& what);
int IdOption(const NoteArguments& a, const std::string& name);
// "12,7": the IDs in the order given.
std::vector<int> IdList(const NoteArguments& a, const std::string& name);
// "a,b": the non-empty names.
std::vector<std::string> Names(const std::string& list);
// The database password from LUMORA_DB_PASSWORD or LUMORA_DB_PASSWORD_FILE.
std::string DatabasePassword();
// The marker of --db: the file itself, or the one .lsl file of the folder.
std::string MarkerOf(const std::string& db);

// The data module on the database of --db, with the references module's
// hooks, and the note services' stores over it.
class NoteHost {
 public:
  explicit NoteHost(const NoteArguments& a);
  ~NoteHost();

  core::TDataModule1& Module() { return host_.Module(); }
  core::HeadlessDataModule& Host() { return host_; }
  const std::string& Marker() const { return marker_; }
  sys::FormatSettings& Formats() { return formats_; }
  references::TReferencesState& State() { return state_; }
  core::RecycleStore& Recycle() { return host_.Recycle(); }
  notes::NoteStore& Notes() { return *notes_; }
  notes::LinkStore& Links() { return *links_; }
  notes::ReferenceStore& Refs() { return *refs_; }
  notes::SettingsStore& Settings() { return *settings_; }
  std::string Resolve(const std::string& name, sys::InstallPaths::Access access) const {
    return sys::InstallPaths(install_, install_).resolve(name, access);
  }

  // The stored note; "There is no note N." when it does not exist.
  notes::FieldTexts Note(int noteId);

 private:
  static std::string InstallDir(const NoteArguments& a, const std::string& marker);

  std::string marker_;
  std::string install_;
  references::TReferencesState state_;
  sys::SystemClock clock_;
  sys::FormatSettings formats_;
  core::HeadlessDataModule host_;
  std::unique_ptr<notes::NoteStore> notes_;
  std::unique_ptr<notes::LinkStore> links_;
  std::unique_ptr<notes::ReferenceStore> refs_;
  std::unique_ptr<notes::SettingsStore> settings_;
};

}  // namespace lumora::tools::notecli
