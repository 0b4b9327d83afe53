#pragma once
// Legacy user databases for the upgrade tests (fixtures, never shipped):
// the tables of a database at schema version 30 written with our own SQL
// (the older column names, the counter tables, bib_del, fld_bib, the index
// secx_Categories, the reftypes folders) and a handful of rows in each,
// quotes in names and titles included.
//
// Versions 51, 54, 70, 71 and 73 are that database taken up the ladder
// (every question answered Yes) and stopped once the marker holds the
// version.

#include <string>

namespace molvex {
class TMolvexSession;
}

namespace lumora::core::testing {

// Makes the database in folder (which must exist) and its marker
// folder/name.lsl: its path, its backup folder and, from version 51 on,
// the version. session holds the database password (password).
// Returns the marker path.
std::string BuildLegacyDatabase(const std::string& folder, const std::string& name, int version,
                                molvex::TMolvexSession& session, const std::string& password);

// The version-30 tables and rows alone (no marker), through a query of
// session.
void CreateVersion30Tables(const std::string& folder, molvex::TMolvexSession& session);

}  // namespace lumora::core::testing
