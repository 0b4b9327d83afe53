/*
 * Opens, read only, the tables a command-line tool formats with: format, journal, journal_name and
 * ini from the installation's Global folder, and bib from the marker file's folder. It then finds
 * the reference-type folder for that marker. The destructor closes all five, and Services hands
 * out request services that point at this object's paths.
 */
#include "app/citation/binding/installation_tables.h"

#include <filesystem>
#include <stdexcept>

#include "app/core/database_files.h"

namespace lumora::citation::binding {

namespace {

std::string Absolute(const std::string& path) {
  // An empty path stays empty instead of becoming the working directory.
  return path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
}

void OpenTable(molvex::TMolvexTable& table, const std::string& folder, const std::string& name) {
  table.SetDatabaseName(folder + "/");
  table.SetTableName(name);
  table.SetReadOnly(true);
  table.Open();
}

}  // namespace

InstallationTables::InstallationTables(const std::string& installDir, const std::string& marker)
    : paths_(sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, Absolute(installDir))) {
  const std::string markerPath = Absolute(marker);
  std::error_code ec;
  // The marker is checked before the global folder; the error_code keeps the filesystem checks
  // from throwing.
  if (marker.empty() || !std::filesystem::is_regular_file(markerPath, ec)) {
    throw std::runtime_error("no database marker \"" + marker + "\"");
  }
  const std::string global = paths_.resolve("Global", sys::InstallPaths::Read);
  if (!std::filesystem::is_directory(global, ec)) {
    throw std::runtime_error("no global database in \"" + paths_.ProgramFolder() + "\"");
  }
  OpenTable(format, global, "format");
  OpenTable(journal, global, "journal");
  OpenTable(journalName, global, "journal_name");
  OpenTable(ini, global, "ini");
  OpenTable(bib, std::filesystem::path(markerPath).parent_path().string(), "bib");
  core::DatabaseFilesServices services;
  services.Paths = &paths_;
  refTypesDir_ = core::DatabaseFiles(services).RefTypesDirFor(markerPath);
}

InstallationTables::~InstallationTables() {
  // Tables close in the reverse order of opening.
  for (molvex::TMolvexTable* table : {&bib, &ini, &journalName, &journal, &format}) table->Close();
}

RequestServices InstallationTables::Services(Prompter* prompter) const {
  RequestServices services;
  // The services point at paths_, so they must not outlive this object.
  services.paths = &paths_;
  services.refTypesDir = refTypesDir_;
  services.program = EngineProgram::Desktop;
  services.prompter = prompter;
  return services;
}

}  // namespace lumora::citation::binding
