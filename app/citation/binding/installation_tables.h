#pragma once
// The tables a command-line tool formats with: the output styles, journal
// names and settings of an installation's global database (Global/ of the
// instance root, else of the installation) and the references of a user
// database named by its marker file (the ".lsl" file in the database's
// folder). They are opened here, read only through the binding's stores,
// and closed when the object goes.

#include <string>

#include "app/citation/binding/citation_binding.h"
#include "engine/components/molvex_table.h"
#include "platform/sys/install_paths.h"

namespace lumora::citation::binding {

class InstallationTables {
 public:
  // installDir: the installation (empty: LUMORA_HOME, else the program's
  // folder); marker: the user database's marker file. Raises
  // std::runtime_error naming what is missing, and the engine's error when
  // a table cannot be opened.
  InstallationTables(const std::string& installDir, const std::string& marker);
  ~InstallationTables();
  InstallationTables(const InstallationTables&) = delete;
  InstallationTables& operator=(const InstallationTables&) = delete;

  const sys::InstallPaths& Paths() const { return paths_; }
  // The database's own reference-type folder when it has one, else the
  // installation's.
  const std::string& RefTypesDir() const { return refTypesDir_; }
  RequestTables Tables() { return {&format, &journal, &journalName, &ini, &bib}; }
  // The services of a tool's request (the desktop program's rules).
  RequestServices Services(Prompter* prompter = nullptr) const;

  molvex::TMolvexTable format, journal, journalName, ini, bib;

 private:
  sys::InstallPaths paths_;
  std::string refTypesDir_;
};

}  // namespace lumora::citation::binding
