#pragma once
// lumora-admin: the headless administration of an installation.
//
//   lumora-admin [--install-dir DIR] settings get KEY
//   lumora-admin [--install-dir DIR] settings read-or-insert KEY VALUE
//   lumora-admin [--install-dir DIR] settings update-if-present KEY VALUE
//   lumora-admin [--install-dir DIR] settings update-or-insert KEY VALUE
//   lumora-admin seed --db DIR FILE.tsv ...
//   lumora-admin [--install-dir DIR] new-db MARKER
//   lumora-admin [--install-dir DIR] upgrade [--yes|--no] MARKER
//   lumora-admin [--install-dir DIR] verify MARKER
//   lumora-admin [--install-dir DIR] backup MARKER --to DIR
//   lumora-admin [--install-dir DIR] rebuild-lookup MARKER
//   lumora-admin [--install-dir DIR] pack MARKER
//
// settings: the four access patterns of the settings table "ini" of the
// installation's global database (Global/ of the instance root, else of
// the installation). get and read-or-insert print the value read, get
// nothing for a missing key. Without --install-dir the installation is
// LUMORA_HOME, else the folder of this program.
//
// seed: appends the rows of each file to the table named by the file
// (ini.tsv: table "ini") in the database folder DIR. A file is a header
// line of field names, then one row per line; fields are separated by tabs
// and "\t", "\n", "\r" and "\\" stand for those characters. The build loads
// the shipped rows this way.
//
// new-db: a new user database in the folder of MARKER from the
// installation's Global/database_create.sql, link_rec encrypted with the
// configured database password (LUMORA_DB_PASSWORD, the file named by
// LUMORA_DB_PASSWORD_FILE, else the installation's own ".db-password"),
// and the marker: its path, its backup folder,
// "80". upgrade: the upgrade ladder on the database of MARKER; --yes or
// --no answers its questions, and without either a database whose steps
// ask gives exit code 2 before any step runs. verify: the repair run over
// every table. Their messages are printed one a line.
//
// With --install-dir a relative MARKER ("Sample/sample.lsl") names a file
// of the installation: the instance root's, else the program folder's; a
// read-only installation is so verified in its seeded per-user copy.
//
// backup, rebuild-lookup and pack run the File menu's maintenance commands
// (core::Maintenance) on the database of MARKER, opened without an
// upgrade: backup copies the marker files and every table into DIR (made
// when missing, one level; the database folder itself is refused);
// rebuild-lookup empties the lookup tables (au_x, jn_x, kw_x, kw_n, cat_x)
// and fills them from the live records; pack rewrites every table, keeping
// backup files. Error messages go to standard error with exit code 1.
//
// new-db says what it made: "lumora-admin: made the database MARKER (its
// tables in FOLDER)". A --install-dir that is not a folder is named before
// any command runs (exit code 1).
//
//   lumora-admin --help | --version
//
// An engine error prints the engine's message on standard error and gives
// exit code 1; wrong arguments (an unknown option among them) print the
// message and the usage and give 2.

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::tools {

int RunLumoraAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumora::tools
