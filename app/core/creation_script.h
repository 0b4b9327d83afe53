#pragma once
// The creation script of a new user database (Global/database_create.sql)
// made ready to run: the link table's encryption clause added.
//
// The shipped script holds no password. The text is split at the first
// DROP TABLE IF EXISTS "link_rec"; and, in the part from there on, the line
//   ENCRYPTED WITH "<password>" CR LF
// is inserted right before the first "USER MAJOR VERSION", which is where
// the table options of the statement creating link_rec take it. The result
// holds the password: it is run from memory and never logged or written.

#include <string>
#include <string_view>

namespace lumora::core {

inline constexpr std::string_view kCreationScriptName = "database_create.sql";
inline constexpr std::string_view kLinkRecDropStatement = "DROP TABLE IF EXISTS \"link_rec\";";

// The script with the clause inserted. A double quote in the password is
// doubled, so the password stays one string of the statement whatever it
// holds. Throws std::invalid_argument (naming the missing text, never the
// password) when the script has no DROP of link_rec or no USER MAJOR
// VERSION after it: running it would create link_rec unencrypted.
std::string AddLinkRecEncryption(std::string_view script, std::string_view password);

}  // namespace lumora::core
