/*
 * Parses the command line of lumora-admin and runs one command on the installation's databases
 * with no window. RunLumoraAdmin refuses unknown options and takes an optional leading
 * --install-dir. It then matches the command by name and exact argument count and hands it to one
 * function, which holds a SessionsGuard while it opens databases. settings and seed work on single
 * TMolvexTable objects. new-db, upgrade and verify go through SchemaRun's schema manager, while
 * backup, rebuild-lookup and pack go through MaintenanceRun's data module and core::Maintenance.
 * Engine, password and other standard exceptions become a message on err and exit code 1.
 */
#include "tools/lumora-admin/lumora_admin.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "app/core/database_marker.h"
#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/maintenance.h"
#include "app/core/schema_ladder.h"
#include "app/core/schema_manager.h"
#include "app/core/settings.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "platform/data/fields/field.h"
#include "platform/sys/clock.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/ui/model/form_registry.h"
#include "platform/sys/program_usage.h"
#include "platform/sys/text_file.h"

namespace lumora::tools {

namespace {

// Printed for --help and after argument errors; kProgram carries it to the sys helpers.
constexpr const char* kUsageText =
    "usage: lumora-admin [--install-dir DIR] settings get KEY\n"
    "       lumora-admin [--install-dir DIR] settings read-or-insert|update-if-present|update-or-insert KEY VALUE\n"
    "       lumora-admin seed --db DIR FILE.tsv ...\n"
    "       lumora-admin [--install-dir DIR] new-db MARKER\n"
    "       lumora-admin [--install-dir DIR] upgrade [--yes|--no] MARKER\n"
    "       lumora-admin [--install-dir DIR] verify MARKER\n"
    "       lumora-admin [--install-dir DIR] backup MARKER --to DIR\n"
    "       lumora-admin [--install-dir DIR] rebuild-lookup MARKER\n"
    "       lumora-admin [--install-dir DIR] pack MARKER\n"
    "  settings        read or write a key of the global database's settings table\n"
    "  seed            rows of tab-separated files appended to the tables they name\n"
    "  new-db          a new user database and its marker file MARKER\n"
    "  upgrade         the database of MARKER brought to the current version\n"
    "  verify          every table of the database of MARKER checked and repaired\n"
    "  backup          the database of MARKER copied into DIR\n"
    "  rebuild-lookup  the lookup tables filled again from the records\n"
    "  pack            every table rewritten\n"
    "  --install-dir DIR  the installation (else LUMORA_HOME, else the program's folder)\n"
    "  --yes, --no     the answer to the upgrade's questions\n"
    "  --help          this text\n"
    "  --version       the program's version\n";

constexpr sys::ProgramUsage kProgram{"lumora-admin", kUsageText};

// The options the commands take; anything else that starts with "-" is
// refused by name.
bool IsKnownOption(const std::string& arg) {
  // The check does not look at which command an option belongs to, so a misplaced known option
  // passes here and is caught later by the argument-count matching in RunLumoraAdmin.
  return arg == "--install-dir" || arg == "--db" || arg == "--to" || arg == "--yes" || arg == "--no";
}

// Every session inactive (the engine stopped) when the command ends.
struct SessionsGuard {
  // Runs on every return path and during exception unwinding. Because the guard is declared before
  // each command's components, it runs after they have been destroyed.
  ~SessionsGuard() { molvex::Sessions().DeactivateAll(); }
};

// Turns a folder into the engine's database name: absolute, normalized and ending in exactly one
// slash. Example: "/tmp/x/../db" becomes "/tmp/db/". "/tmp/db/" stays as it is, because
// lexically_normal keeps the trailing separator and no second slash is added.
std::string DatabaseNameOf(const std::string& folder) {
  std::string name = std::filesystem::absolute(folder).lexically_normal().string();
  if (name.empty() || name.back() != '/') name.push_back('/');
  return name;
}

// Decodes the escapes of a seed field. A backslash before t, n or r gives tab, newline or carriage
// return, and before any other character gives that character, so two backslashes give one. A
// backslash as the very last character is kept. Example: the four characters a\tb become a, tab,
// b.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char c = text[++i];
      out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Splits at every real tab first and unescapes each part afterwards, so an escaped \t inside a
// field never splits it. The result always has at least one element: an empty line gives one empty
// field, "a<TAB><TAB>b" gives a, empty, b, and a trailing tab gives a trailing empty field.
std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    parts.push_back(Unescape(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at)));
    if (tab == std::string_view::npos) return parts;
    at = tab + 1;
  }
}

// Runs one settings subcommand on the "ini" table of the Global folder that InstallPaths resolves
// for reading. args holds the subcommand and its operands: two for get, three for the others. Any
// other count or name goes to RefuseArguments. get prints nothing for a missing key,
// read-or-insert prints the value it read or inserted, and the two updates print nothing. The
// caller never passes an empty args.
int Settings(const std::string& installDir, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
  const std::string& command = args[0];
  const bool get = command == "get";
  if (!(get || command == "read-or-insert" || command == "update-if-present" || command == "update-or-insert") ||
      args.size() != (get ? 2u : 3u)) {
    return sys::RefuseArguments(kProgram, "wrong arguments for settings", err);
  }
  // An empty installDir is passed on as empty, so InstallPaths::ForProgram chooses the
  // installation itself.
  const std::string absolute = installDir.empty() ? std::string() : std::filesystem::absolute(installDir).string();
  const sys::InstallPaths paths = sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, absolute);
  SessionsGuard guard;
  molvex::TMolvexTable table;
  table.SetDatabaseName(DatabaseNameOf(paths.resolve("Global", sys::InstallPaths::Read)));
  table.SetTableName("ini");
  table.Open();
  core::Settings settings(table);
  const std::string& key = args[1];
  if (get) {
    if (const auto value = settings.read(key)) out << *value << '\n';
  } else if (command == "read-or-insert") {
    out << settings.readOrInsert(key, args[2]) << '\n';
  } else if (command == "update-if-present") {
    settings.updateIfPresent(key, args[2]);
  } else {
    settings.updateOrInsert(key, args[2]);
  }
  // Closed explicitly, before the guard's destructor deactivates the sessions.
  table.Close();
  return 0;
}

// Appends each row of each file, in order, to the table named by the file's stem in folder db;
// "ini.tsv" fills table "ini". Rows are posted one by one, so a failure in a later row or file
// leaves the earlier rows in place. Exit 1 for an unreadable or empty file, a row whose field
// count differs from the header's, or a header name the table lacks.
int Seed(const std::string& db, const std::vector<std::string>& files, std::ostream& err) {
  SessionsGuard guard;
  for (const std::string& file : files) {
    std::vector<std::string> lines;
    if (!sys::ReadTextFileLines(file, lines) || lines.empty()) {
      err << "lumora-admin: cannot read \"" << file << "\"\n";
      return 1;
    }
    molvex::TMolvexTable table;
    table.SetDatabaseName(DatabaseNameOf(db));
    table.SetTableName(std::filesystem::path(file).stem().string());
    table.Open();
    const std::vector<std::string> header = SplitTabs(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      // Blank lines are skipped but still counted, so reported line numbers match the file.
      if (lines[i].empty()) continue;
      const std::vector<std::string> values = SplitTabs(lines[i]);
      if (values.size() != header.size()) {
        err << "lumora-admin: " << file << ":" << i + 1 << ": " << values.size() << " fields, the header has "
            << header.size() << "\n";
        return 1;
      }
      table.Append();
      for (std::size_t f = 0; f < header.size(); ++f) {
        TField* field = table.FieldByName(header[f]);
        if (field == nullptr) {
          // The half-filled row is cancelled so none of it is posted.
          table.Cancel();
          err << "lumora-admin: " << file << ": no field \"" << header[f] << "\"\n";
          return 1;
        }
        // An empty value leaves the field as Append made it, rather than setting it to an empty
        // string.
        if (!values[f].empty()) field->SetAsString(values[f]);
      }
      table.Post();
    }
    table.Close();
  }
  return 0;
}

// The marker a command names. With --install-dir a relative name is a name
// in the installation (core::ResolveMarkerPath: the instance root's file,
// else the program folder's, else the instance root's place, so a new
// database goes there and a read-only installation is worked on in its
// seeded per-user copy). Otherwise the name is taken as the shell gives it.
std::string MarkerPathOf(const sys::InstallPaths& paths, const std::string& installDir, const std::string& marker) {
  // Example: with --install-dir, "Sample/sample.lsl" goes to ResolveMarkerPath. An absolute
  // marker, or any marker given without --install-dir, is made absolute against the current
  // directory and normalized.
  if (!installDir.empty() && !marker.empty() && std::filesystem::path(marker).is_relative())
    return core::ResolveMarkerPath(marker, paths);
  return std::filesystem::absolute(marker).lexically_normal().string();
}

// The data module's three components of the schema manager, on the default
// session (which holds the database password) for one database folder.
struct SchemaRun {
  // First reads the installation's database password and adds it to the default session, before
  // any component opens. Then it works out the marker path, creates its folder, and points all
  // three components at one database alias in that folder. The caller's services are kept and
  // completed with pointers and a callback into this object's members, so a manager from Manager()
  // must not be used after the SchemaRun is gone.
  SchemaRun(const std::string& installDir, const std::string& marker, std::ostream& out, core::SchemaServices extra,
            ui::TAutoAnswer answer)
      : dialogs(answer, [&out](const std::string& line) {
          // kind, caption, text, buttons, answer: the text is what a user reads.
          std::size_t a = line.find('\t');
          // A dialog line is tab-separated: a ends on the second tab, and the text up to the next
          // tab is printed. A line with fewer than two tabs is printed whole. Example:
          // "info<TAB>Done<TAB>All fine.<TAB>OK<TAB>OK" prints "All fine.".
          a = a == std::string::npos ? a : line.find('\t', a + 1);
          const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
          out << (a == std::string::npos ? line : line.substr(a + 1, b - a - 1)) << '\n';
        }) {
    const std::string absolute = installDir.empty() ? std::string() : std::filesystem::absolute(installDir).string();
    const sys::InstallPaths paths = sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, absolute);
    password = core::ReadDatabaseSecret(core::DatabaseSecretSourcesFor(paths));
    molvex::DefaultSession().AddPassword(password);
    markerPath = MarkerPathOf(paths, installDir, marker);
    // Created up front, so new-db can make a database in a folder that does not exist yet.
    const std::string folder = std::filesystem::path(markerPath).parent_path().string() + "/";
    std::filesystem::create_directories(folder);
    // The shared alias that ties Query_misc and the bib table to this database and its folder.
    Database_data.SetDatabaseName("LumoraAdminUserDB");
    Database_data.SetDirectory(folder);
    Query_misc.SetDatabaseName("LumoraAdminUserDB");
    Table_bib_main_scan.SetDatabaseName("LumoraAdminUserDB");
    Table_bib_main_scan.SetTableName("bib");
    currentPath = markerPath;
    services = std::move(extra);
    services.Dialogs = &dialogs;
    services.Busy = &busy;
    services.ProgramFolder = paths.ProgramFolder();
    services.InstanceRoot = paths.InstanceRootFolder();
    services.CurrentDatabasePath = &currentPath;
    services.RefTypesDir = &refTypesDir;
    // Reads the member at each call, so the manager gets the password read above.
    services.Password = [this] { return password; };
  }
  // The table and query are closed before the database they use.
  ~SchemaRun() {
    Table_bib_main_scan.Close();
    Query_misc.Close();
    Database_data.Close();
  }
  // Builds a fresh manager over the members on each call; every caller uses it at once as a
  // temporary.
  core::SchemaManager Manager() { return core::SchemaManager(Database_data, Query_misc, Table_bib_main_scan, services); }

  ui::AutoAnswerDialogs dialogs;
  ui::RecordingBusyUi busy;
  std::string password;
  std::string markerPath;
  std::string currentPath;
  std::string refTypesDir;
  core::SchemaServices services;
  molvex::TMolvexDatabase Database_data;
  molvex::TMolvexQuery Query_misc;
  molvex::TMolvexTable Table_bib_main_scan;
};

// Makes a new database in the marker's folder. It then writes the marker with three entries: its
// own path, the folder's "backup" subfolder and the current schema text. If newDatabase fails, the
// exit code is 1 and no marker is written.
int NewDb(const std::string& installDir, const std::string& marker, std::ostream& out) {
  SessionsGuard guard;
  SchemaRun run(installDir, marker, out, {}, ui::TAutoAnswer::kOk);
  if (!run.Manager().newDatabase(run.markerPath)) return 1;
  const std::string folder = std::filesystem::path(run.markerPath).parent_path().string();
  core::DatabaseMarker({run.markerPath, folder + "/backup", core::kCurrentSchemaText}).Save(run.markerPath);
  out << "lumora-admin: made the database " << run.markerPath << " (its tables in " << folder << ")\n";
  return 0;
}

// Loads the marker first, before any session or password is set up, to learn its schema version.
// Without --yes or --no, any step from that version whose prompt is kAsk stops the command with
// exit 2. Otherwise the ladder runs with every question answered yes, or no for --no. The exit
// code is 0 once upBibVer returns.
int Upgrade(const std::string& installDir, const std::string& answer, const std::string& marker, std::ostream& out,
            std::ostream& err) {
  core::DatabaseMarker lines;
  {
    const std::string absolute = installDir.empty() ? std::string() : std::filesystem::absolute(installDir).string();
    lines.Load(MarkerPathOf(sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, absolute), installDir, marker));
  }
  if (answer.empty()) {
    // A question would stop the run half-way: refuse before any step.
    for (core::LadderStep step : core::StepsFrom(lines.schemaVersion())) {
      if (core::StepPromptKind(step) == core::StepPrompt::kAsk) {
        err << "lumora-admin: the upgrade asks about version " << core::StepFormatName(step)
            << "; answer with --yes or --no\n";
        return 2;
      }
    }
  }
  SessionsGuard guard;
  core::SchemaServices services;
  // The upgrade's callbacks: no user name, today's date from the default clock, and a number from
  // 0 to 999.
  services.UserName = [] { return std::string(); };
  services.Today = [] { return sys::TodayIso(sys::DefaultClock()); };
  services.Random1000 = [] { return std::rand() % 1000; };
  SchemaRun run(installDir, marker, out, std::move(services),
                answer == "--no" ? ui::TAutoAnswer::kNo : ui::TAutoAnswer::kYes);
  run.Manager().upBibVer(run.markerPath);
  return 0;
}

// Runs the repair over every table, answering OK to each dialog. Its messages, such as "No
// corruption was found in your database.", reach out through SchemaRun's dialog printer.
int Verify(const std::string& installDir, const std::string& marker, std::ostream& out) {
  SessionsGuard guard;
  SchemaRun run(installDir, marker, out, {}, ui::TAutoAnswer::kOk);
  run.Manager().MolvexDBRebuild();
  return 0;
}

// The data module on the user database of a marker, for the File menu's
// maintenance commands without a window: no module window exists, the
// settings of the global database are not read, and no upgrade runs (a
// backup or a pack must not change the schema on the way). Messages go to
// standard output, error messages to standard error.
class MaintenanceRun {
 public:
  // Resolves the installation and marker and reads the password. A marker that is not a regular
  // file is refused before any database is touched. The data module gets an in-memory registry,
  // its own form list and an upgrade callback that does nothing. After a probe opens the folder,
  // the module opens the marker; if no user database is then open, or its path is not the marker,
  // the constructor throws. The backup folder is set from the marker last.
  MaintenanceRun(const std::string& installDir, const std::string& marker, std::ostream& out, std::ostream& err)
      : dialogs_(ui::TAutoAnswer::kOk, [this, &out, &err](const std::string& line) {
          // kind, caption, text, buttons, answer
          const std::size_t a = line.find('\t');
          // Splits at the first three tabs: the caption is the second field and the text the
          // third. A line with fewer than two tabs is dropped. A caption of "Error" marks the run
          // failed and sends the text to err; any other caption sends it to out.
          const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
          const std::size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
          if (b == std::string::npos) return;
          const std::string caption = line.substr(a + 1, b - a - 1);
          const std::string text = line.substr(b + 1, c == std::string::npos ? c : c - b - 1);
          if (caption == "Error") {
            failed_ = true;
            err << text << '\n';
          } else {
            out << text << '\n';
          }
        }) {
    const std::string absolute = installDir.empty() ? std::string() : std::filesystem::absolute(installDir).string();
    paths_ = std::make_unique<sys::InstallPaths>(sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, absolute));
    password_ = core::ReadDatabaseSecret(core::DatabaseSecretSourcesFor(*paths_));
    markerPath_ = MarkerPathOf(*paths_, installDir, marker);
    std::error_code ec;
    // The error_code overload means a missing or inaccessible path fails the check instead of
    // throwing a filesystem error, and the message then names the marker as the user gave it.
    if (!std::filesystem::is_regular_file(markerPath_, ec))
      throw std::runtime_error("cannot read \"" + marker + "\"");
    const std::string folder = std::filesystem::path(markerPath_).parent_path().string();

    core::TDataModuleConfig config;
    config.Paths = paths_.get();
    config.Dialogs = &dialogs_;
    config.OpenFormNames = &forms_;
    config.Registry = &registry_;
    config.DatabasePassword = [this] { return password_; };
    // Does nothing, so opening the database here never changes its schema.
    config.UpgradeDatabase = [](const std::string&) {};
    module_ = std::make_unique<core::TDataModule1>(std::move(config));
    if (!password_.empty()) molvex::DefaultSession().AddPassword(password_);
    // The data module falls back to the template database when a folder
    // does not open; here that is an error of the command instead.
    {
      molvex::TMolvexDatabase probe;
      probe.SetDatabaseName("LumoraAdminProbe");
      probe.SetDirectory(folder);
      probe.Open();
      probe.Close();
    }
    module_->OpenLocalDB(markerPath_);
    // Comparing the module's current path with the marker catches an open that ended on a
    // different database.
    if (!module_->UserDatabaseOpen() || module_->CurrentDatabasePath != markerPath_)
      throw std::runtime_error("cannot open the database of \"" + marker + "\"");
    core::DatabaseMarker lines;
    lines.Load(markerPath_);
    lines.ResolvePaths(*paths_);
    // Example: a marker holding only its path line has Count 1, so the backup folder becomes the
    // Backup subfolder of the marker's folder.
    module_->BackupDir = lines.Count() >= 2 ? lines.BackupDir() : folder + "/Backup";
    maintenance_ = std::make_unique<core::Maintenance>(*module_, dialogs_, &busy_);
  }
  ~MaintenanceRun() {
    // Maintenance was built over the module, the dialogs and the busy UI, so it is released before
    // the module is closed and destroyed.
    maintenance_.reset();
    // Close errors are swallowed, because a destructor that threw while unwinding from a failed
    // command would end the program.
    try {
      module_->CloseAllTables();
      module_->Database_data->Close();
    } catch (const std::exception&) {
    }
    // Runs whether or not the closes above succeeded.
    module_->DataModule1Destroy();
  }
  MaintenanceRun(const MaintenanceRun&) = delete;
  MaintenanceRun& operator=(const MaintenanceRun&) = delete;

  core::TDataModule1& Module() { return *module_; }
  core::Maintenance& Commands() { return *maintenance_; }
  // Whether an error message was shown.
  bool Failed() const { return failed_; }

 private:
  // Declared before dialogs_, so it is initialized before the dialog printer that sets it is
  // built.
  bool failed_ = false;
  ui::AutoAnswerDialogs dialogs_;
  ui::RecordingBusyUi busy_;
  ui::FormRegistry forms_;
  // Registry values written during the run live only as long as this object.
  sys::MemoryRegistryBackend registry_;
  // config.Paths points at this object, so it must live as long as the module.
  std::unique_ptr<sys::InstallPaths> paths_;
  std::string password_;
  std::string markerPath_;
  std::unique_ptr<core::TDataModule1> module_;
  std::unique_ptr<core::Maintenance> maintenance_;
};

// Copies the database into to; this replaces the backup folder the constructor took from the
// marker. The exit code is 1 when Button_backupNowClick returns false or any error dialog
// appeared, so the success line is printed only after both checks pass.
int Backup(const std::string& installDir, const std::string& marker, const std::string& to, std::ostream& out,
           std::ostream& err) {
  SessionsGuard guard;
  MaintenanceRun run(installDir, marker, out, err);
  // Made absolute against the current directory and normalized before the command compares or uses
  // it.
  run.Module().BackupDir = std::filesystem::absolute(to).lexically_normal().string();
  // As the backup at close: no reopening, no message of its own.
  if (!run.Commands().Button_backupNowClick(false) || run.Failed()) return 1;
  out << "Database files are successfully backed up.\n";
  return 0;
}

// Rebuilds the lookup tables of references, notes and categories, in that order. All three run
// even after one reports an error, and any error dialog makes the exit code 1.
int RebuildLookup(const std::string& installDir, const std::string& marker, std::ostream& out, std::ostream& err) {
  SessionsGuard guard;
  MaintenanceRun run(installDir, marker, out, err);
  run.Commands().bibUpdateLookup();
  run.Commands().noteUpdateLookup();
  run.Commands().catUpdateLookup();
  return run.Failed() ? 1 : 0;
}

int Pack(const std::string& installDir, const std::string& marker, std::ostream& out, std::ostream& err) {
  SessionsGuard guard;
  MaintenanceRun run(installDir, marker, out, err);
  // The exit code comes only from whether an error dialog appeared.
  run.Commands().packCurrTables(nullptr);
  return run.Failed() ? 1 : 0;
}

}  // namespace

// Returns the process exit code. It is 0 on success, and 1 for a failed command, a missing
// installation folder or a caught exception. Malformed command lines get the code of
// RefuseArguments or RefuseUnknownOption, which the header documents as 2.
int RunLumoraAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // --help and --version are answered before any other check.
  if (const std::optional<int> answered = sys::AnswerHelpOrVersion(kProgram, args, out)) return *answered;
  if (args.empty()) return sys::RefuseArguments(kProgram, "give a command", err);
  // Every argument before a lone "--" is checked, operands included, so a settings key or value
  // starting with "--" is refused as an unknown option.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    // Values such as "-1" are no options.
    if (arg.starts_with("--") && !IsKnownOption(arg)) return sys::RefuseUnknownOption(kProgram, arg, err);
  }
  std::string installDir;
  std::size_t at = 0;
  // --install-dir is recognized only as the first argument. Elsewhere it passes the option check
  // but matches no command shape, and ends in "wrong arguments".
  if (at < args.size() && args[at] == "--install-dir") {
    // The folder may not itself look like an option: "--install-dir --yes" is refused here.
    if (at + 1 >= args.size() || args[at + 1].starts_with("--"))
      return sys::RefuseArguments(kProgram, "--install-dir needs a folder", err);
    installDir = args[at + 1];
    at += 2;
    // The installation is named as missing before any command looks in it.
    std::error_code ec;
    if (!std::filesystem::is_directory(installDir, ec)) {
      err << "lumora-admin: the installation folder " << installDir << " does not exist\n";
      return 1;
    }
  }
  try {
    // settings hands on everything after its name and checks the count itself; the other commands
    // below are matched by exact argument count.
    if (at < args.size() && args[at] == "settings" && at + 1 < args.size())
      return Settings(installDir, std::vector<std::string>(args.begin() + static_cast<long>(at) + 1, args.end()),
                      out, err);
    if (at + 2 == args.size() && args[at] == "new-db") return NewDb(installDir, args[at + 1], out);
    if (at + 2 == args.size() && args[at] == "verify") return Verify(installDir, args[at + 1], out);
    if (at + 4 == args.size() && args[at] == "backup" && args[at + 2] == "--to")
      return Backup(installDir, args[at + 1], args[at + 3], out, err);
    if (at + 2 == args.size() && args[at] == "rebuild-lookup") return RebuildLookup(installDir, args[at + 1], out, err);
    if (at + 2 == args.size() && args[at] == "pack") return Pack(installDir, args[at + 1], out, err);
    // Without an answer the marker comes right after upgrade. With one, the answer must come
    // first, so "upgrade MARKER --yes" matches neither shape.
    if (at < args.size() && args[at] == "upgrade") {
      if (at + 2 == args.size()) return Upgrade(installDir, "", args[at + 1], out, err);
      if (at + 3 == args.size() && (args[at + 1] == "--yes" || args[at + 1] == "--no"))
        return Upgrade(installDir, args[at + 1], args[at + 2], out, err);
    }
    // seed takes no --install-dir and needs at least one file after --db DIR. Given --install-dir,
    // it falls through to "wrong arguments for seed".
    if (installDir.empty() && at + 3 < args.size() && args[at] == "seed" && args[at + 1] == "--db")
      return Seed(args[at + 2], std::vector<std::string>(args.begin() + static_cast<long>(at) + 3, args.end()), err);
  } catch (const molvex::EMolvexEngineError& e) {
    // Flushed first, so what the command already printed is written before the error message.
    out.flush();
    // The engine's message is printed as it stands, with no program prefix.
    err << e.what() << '\n';
    return 1;
  } catch (const core::DatabaseSecretError& e) {
    out.flush();
    err << "lumora-admin: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    out.flush();
    err << "lumora-admin: " << e.what() << '\n';
    return 1;
  }
  // No command matched. The checks below report, in this order, a missing command, an unknown one,
  // and a known one with wrong arguments. Example: "--install-dir DIR" alone gives "give a
  // command".
  const bool known = at < args.size() && (args[at] == "settings" || args[at] == "seed" || args[at] == "new-db" ||
                                          args[at] == "upgrade" || args[at] == "verify" || args[at] == "backup" ||
                                          args[at] == "rebuild-lookup" || args[at] == "pack");
  if (at >= args.size()) return sys::RefuseArguments(kProgram, "give a command", err);
  if (!known) return sys::RefuseArguments(kProgram, "unknown command " + args[at], err);
  return sys::RefuseArguments(kProgram, "wrong arguments for " + args[at], err);
}

}  // namespace lumora::tools
