#pragma once
// The database password: the programs add it to their sessions, and a new
// user database encrypts its link table with it. It is configuration, never
// source:
//  1. the environment variable LUMORA_DB_PASSWORD when it is set and not
//     empty;
//  2. else the password file the installation names (the caller passes its
//     path; DatabaseSecretSourcesFromEnvironment takes it from
//     LUMORA_DB_PASSWORD_FILE). The file must be a regular file with mode
//     0600 or 0640, so that no other user can read it; its first line is
//     the password (a trailing CR LF or LF is not part of it);
//  3. else the installation's own password file ".db-password", which
//     tools/make-install writes (instance root first, then the program
//     folder; DatabaseSecretSourcesFor finds it), under the same rules.
// Anything else is refused with a DatabaseSecretError whose text names the
// source and the fault, never the value. The value is never logged or
// shown; callers hand it to the session and to the creation script only.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumora::sys {
class InstallPaths;
}

namespace lumora::core {

inline constexpr const char* kDatabasePasswordVariable = "LUMORA_DB_PASSWORD";
inline constexpr const char* kDatabasePasswordFileVariable = "LUMORA_DB_PASSWORD_FILE";
// The installation's own password file, relative to the installation.
inline constexpr const char* kInstallationPasswordFile = ".db-password";
// The longest password the engine encrypts a table with.
inline constexpr std::size_t kDatabasePasswordMaxBytes = 15;
// A password file larger than this is no password file.
inline constexpr std::size_t kDatabasePasswordFileMaxBytes = 4096;

class DatabaseSecretError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where one installation keeps its database password.
struct DatabaseSecretSources {
  // The value of LUMORA_DB_PASSWORD, when the variable is set.
  std::optional<std::string> environment;
  // The password file the installation names; empty: none.
  std::string file;
  // The installation's own password file; empty: none.
  std::string installationFile;
};

// The sources of this process: LUMORA_DB_PASSWORD and the file named by
// LUMORA_DB_PASSWORD_FILE.
DatabaseSecretSources DatabaseSecretSourcesFromEnvironment();
// Those of the environment, and the installation's own password file when
// the installation of paths has one.
DatabaseSecretSources DatabaseSecretSourcesFor(const sys::InstallPaths& paths);

// The password from the first source that is configured (rules above).
// Throws DatabaseSecretError when none is, or when the one that is breaks a
// rule: a file that is missing, unreadable, not a regular file, readable by
// others or too large; a value that is empty, longer than
// kDatabasePasswordMaxBytes, with a blank at either end (the engine trims a
// table's password, so it would no longer match the session's) or with a
// control character.
std::string ReadDatabaseSecret(const DatabaseSecretSources& sources);

}  // namespace lumora::core
