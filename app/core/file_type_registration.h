#pragma once
// regFileExt: registers the desktop program as the opener of its import
// files (.lrf Refer files, .ltf tag files), its database files (.lsl
// markers, .lsr remote descriptions) and the URL scheme "lumora".
//
// First the program's registration table in the registry store
// (RegFileExtEntries, written in that order):
//  1. the first key, "\.lrf" of the classes root, is opened (made when
//     missing); when that fails (no rights) nothing at all is written;
//  2. each entry's key is opened (made when missing) and closed after its
//     values; a key that cannot be opened makes the next write fail, which
//     ends the routine. What was written before stays, and the result names
//     the key that failed.
// The local machine's "App Paths" entries are not in the table: that hive
// is read-only here, and stopping at them would leave every later entry,
// the URL scheme among them, unwritten. The desktop entry's Exec line does
// their job.
//
// Then, once the table is complete, the desktop's own registration
// (platform/sys/desktop_registration.h): the desktop entry with its MIME
// types and x-scheme-handler/lumora, the shared-mime-info package, the
// default-application lines, all below the user's own data and
// configuration folders, and the MIME and desktop databases updated when
// their tools are on the PATH.
//
// The program path written is the absolute path of the running executable,
// so every command, icon and path value names the folder the program was
// started from.

#include <functional>
#include <string>
#include <vector>

#include "platform/sys/registry_backend.h"
#include "platform/sys/shell.h"

namespace lumora::core {

struct RegFileExtEntry {
  sys::RegistryRoot Root;
  std::string Key;
  std::string Name;  // "" is the key's default value
  std::string Value;
  bool Binary = false;
};

// The registration table for a program path, in the order it is written.
std::vector<RegFileExtEntry> RegFileExtEntries(const std::string& programPath);

struct RegFileExtOptions {
  std::string ProgramPath;                   // empty: the running executable
  sys::RegistryBackend* Registry = nullptr;  // nullptr: the process's registry
  std::string DataHome;    // empty: $XDG_DATA_HOME, else ~/.local/share
  std::string ConfigHome;  // empty: $XDG_CONFIG_HOME, else ~/.config
  sys::SpawnFunction Run;  // starts the database update tools; default detached
  std::function<bool(const std::string& tool)> HasTool;  // default: a search of PATH
};

struct RegFileExtResult {
  bool Complete = false;  // the whole table and the desktop registration written
  std::string FailedKey;  // the registry key that ended the routine, if one did
  std::string Error;      // what failed, for the log or the options dialog
};

// Registers as above. A failure is also written to the system log; it
// never raises.
RegFileExtResult regFileExt(const RegFileExtOptions& options = {});

// The absolute path of the running executable; empty when it cannot be
// learnt.
std::string RunningProgramPath();

}  // namespace lumora::core
