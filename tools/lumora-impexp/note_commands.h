#pragma once
// The note commands of lumora-impexp (see impexp_tool.h), run on a user
// database through a headless data module, so every post goes through the
// note, link and reference handlers and deletes through the recycle store.
//
// --db D names the user database: its marker (.lsl) or the folder holding
// one. The installation (Global/ with the global database and its files,
// index/) is --install-dir, else the folder above D's folder. The database
// password comes from LUMORA_DB_PASSWORD or the file named by
// LUMORA_DB_PASSWORD_FILE, as the programs read it.

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumora::tools {

// Bad arguments of these commands: exit status 2.
class NoteUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NoteArguments {
  std::map<std::string, std::string> options;  // "--db", "--note", ...; flags as "1"
  std::vector<std::string> files;
};

// Whether command (with its sub-command, when it takes one) is a note
// command.
bool IsNoteCommand(const std::string& command);
// Runs tempcit, linked-ref, snapshot take|list|delete|rollback,
// note-preview, links remove or recycle delete|restore; sub is the
// sub-command (empty for the others).
nlohmann::ordered_json NoteCommand(const std::string& command, const std::string& sub, const NoteArguments& a);

// The user database of mkdb --fixture in installDir/data (marker
// installDir/data/lumora.lsl, recorded as the database opened last): made
// from the installation's creation script by the data module, then the SQL
// of fixture run on it. The installation's Global/ must be complete. Gives
// the marker's path.
std::string MakeFixtureDatabase(const std::string& installDir, const std::string& fixture);

}  // namespace lumora::tools
