#pragma once
// A user database for the command line, opened the way the desktop program
// opens it, so imports post through the program's handlers.
//
// MakeUserDatabase runs the creation script (link_rec encrypted with the
// configured database password, LUMORA_DB_PASSWORD or the file named by
// LUMORA_DB_PASSWORD_FILE) in a new folder and writes its marker
// "lumora.lsl".
//
// UserDatabaseHost makes an instance root in a private temporary folder:
// Global/ is a link to the global database given, index/ holds the word
// tables (real-time full-text indexing stays off: the installation's index
// is not there), and the start-up file names the database's marker. The
// data module opens the database there, with the record rules, lookup
// tables, link rules and recycle store bound. Messages the handlers show
// are kept, answered with OK.

#include <memory>
#include <string>
#include <vector>

#include "platform/data/strings.h"
#include "platform/sys/format_settings.h"

namespace lumora::core {
class LinkRules;
class TDataModule1;
}  // namespace lumora::core

namespace lumora::tools {

inline constexpr const char* kUserDatabaseMarker = "lumora.lsl";

// The configured database password (raises core::DatabaseSecretError).
std::string ConfiguredDatabasePassword();

// A new user database in the empty or new folder from the creation script
// at scriptPath; the folder's name ending in "/".
std::string MakeUserDatabase(const std::string& folder, const std::string& scriptPath, const std::string& password);

class UserDatabaseHost {
 public:
  UserDatabaseHost(const std::string& globalDir, const std::string& databaseDir, sys::FormatSettings format);
  ~UserDatabaseHost();
  UserDatabaseHost(const UserDatabaseHost&) = delete;
  UserDatabaseHost& operator=(const UserDatabaseHost&) = delete;

  core::TDataModule1& Module();
  core::LinkRules& Links();
  // The main frame's last plain folder per module.
  TStringList& LastFolders();
  const sys::FormatSettings& Format() const;
  // The texts of the messages shown, in order.
  const std::vector<std::string>& Messages() const;

 private:
  void Open(const std::string& globalDir, const std::string& databaseDir, sys::FormatSettings format);
  void Close();
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace lumora::tools
