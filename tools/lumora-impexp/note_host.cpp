/*
 * Provides the argument readers shared by the note commands and the NoteHost that opens a user
 * database for them. The readers turn NoteArguments values into strings, record IDs and lists,
 * throwing NoteUsageError on malformed input. NoteHost's constructor finds the marker from --db,
 * then the installation folder. It starts a headless data module with the password from the
 * environment and installs the references hooks before the database is opened. Only after opening
 * does it create the note, link, reference and settings stores over the module.
 */
#include "tools/lumora-impexp/note_host.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "app/core/database_secret.h"
#include "app/notes/data_module_stores.h"
#include "app/references/citetext/data_module_hooks.h"

namespace lumora::tools::notecli {

namespace fs = std::filesystem;

std::string Option(const NoteArguments& a, const std::string& name) {
  const auto it = a.options.find(name);
  return it == a.options.end() ? std::string() : it->second;
}

int IdOf(const std::string& text, const std::string& what) {
  // Allowing nine digits at most keeps stoi within int range, since 999999999 fits. Signs, spaces
  // and any non-digit are rejected, and "0" passes.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw NoteUsageError(what + " needs a record ID (a whole number), not \"" + text + "\"");
  return std::stoi(text);
}

int IdOption(const NoteArguments& a, const std::string& name) {
  if (!a.options.count(name)) throw NoteUsageError("give " + name + " ID");
  return IdOf(a.options.at(name), name);
}

std::vector<int> IdList(const NoteArguments& a, const std::string& name) {
  const std::string list = Option(a, name);
  std::vector<int> ids;
  std::size_t at = 0;
  // The loop runs once past the last comma: "12,7" gives 12 then 7. A trailing or doubled comma
  // yields an empty piece, which IdOf rejects.
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    ids.push_back(IdOf(list.substr(at, comma - at), name));
    at = comma + 1;
  }
  if (list.empty()) throw NoteUsageError("give " + name + " ID,ID...");
  return ids;
}

std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> names;
  std::stringstream in(list);
  // Empty pieces are dropped, so ",a,,b," gives a and b.
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty()) names.push_back(name);
  return names;
}

std::string DatabasePassword() {
  return core::ReadDatabaseSecret(core::DatabaseSecretSourcesFromEnvironment());
}

std::string MarkerOf(const std::string& db) {
  std::error_code ec;
  // A file is taken as the marker whatever its extension. Errors go into ec, so a path that does
  // not exist simply fails both tests.
  if (fs::is_regular_file(db, ec)) return fs::absolute(db).lexically_normal().string();
  if (!fs::is_directory(db, ec)) throw std::runtime_error("There is no database \"" + db + "\".");
  std::vector<std::string> markers;
  // Only the folder's own entries are searched, not subfolders. Zero .lsl files and several are
  // both errors.
  for (const auto& entry : fs::directory_iterator(db, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".lsl") markers.push_back(entry.path().string());
  if (markers.size() != 1)
    throw std::runtime_error("The folder \"" + db + "\" holds " + std::to_string(markers.size()) +
                             " database markers (.lsl); give the marker itself with --db.");
  return fs::absolute(markers[0]).lexically_normal().string();
}

NoteHost::NoteHost(const NoteArguments& a)
    : marker_(MarkerOf(Option(a, "--db"))),
      install_(InstallDir(a, marker_)),
      host_(install_, DatabasePassword()) {
  // state_, clock_ and formats_ are declared before host_, so they already exist here and are
  // destroyed after it. The hooks get a lambda that reaches host_'s module when called.
  references::InstallDataModuleHooks(
      host_.Config(), [this] { return &host_.Module(); }, state_, clock_, formats_);
  host_.Open(marker_);
  // The stores are made after Open, over the opened module; the note store also gets the recycle
  // store.
  notes_ = std::make_unique<notes::DataModuleNoteStore>(host_.Module(), host_.Recycle());
  links_ = std::make_unique<notes::DataModuleLinkStore>(host_.Module());
  refs_ = std::make_unique<notes::DataModuleReferenceStore>(host_.Module());
  settings_ = std::make_unique<notes::DataModuleSettingsStore>(host_.Module());
}

NoteHost::~NoteHost() = default;

// Throws instead of returning nothing, so commands also call it just to check that a note exists.
notes::FieldTexts NoteHost::Note(int noteId) {
  std::optional<notes::FieldTexts> note = notes_->note(noteId);
  if (!note) throw std::runtime_error("There is no note " + std::to_string(noteId) + ".");
  return *note;
}

std::string NoteHost::InstallDir(const NoteArguments& a, const std::string& marker) {
  std::string dir = Option(a, "--install-dir");
  // Without --install-dir, the folder above the marker's folder is used: D/data/lumora.lsl gives
  // D.
  if (dir.empty()) dir = fs::path(marker).parent_path().parent_path().string();
  if (!fs::is_directory(fs::path(dir) / "Global"))
    throw std::runtime_error("The installation \"" + dir + "\" has no Global folder; give it with --install-dir.");
  return dir;
}

}  // namespace lumora::tools::notecli
