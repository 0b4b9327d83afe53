/*
 * Runs the csv-import and csv-export commands. ParseCsv splits the arguments into options and
 * plain file names, and CsvCommand passes them to CsvImport or CsvExport according to the command
 * name. The import opens the user database through UserDatabaseHost using the --locale formats,
 * drives DelimitedTransfer, and reports the counters its Ascii2DB1 converter holds after the run.
 * The export opens the bib table of the --db folder directly, binds a TDB2Ascii writer to it and
 * runs it without a dialog. Argument errors are thrown as CsvUsageError before either command
 * opens a database.
 */
#include "tools/lumora-impexp/csv_commands.h"

#include <filesystem>
#include <map>

#include "app/core/database_secret.h"
#include "app/importexport/delimited_transfer.h"
#include "app/importexport/import_state.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/sys/format_settings.h"
#include "tools/lumora-impexp/user_database.h"

namespace lumora::tools {

namespace {

using nlohmann::ordered_json;
using namespace lumora::importexport;

// Options are keyed by their spelling ("--db", "-o"), and a flag is stored as "1". Every argument
// that is not an option goes to files, in the order given.
struct CsvArguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> files;
};

// A repeated option keeps its last value, because each assignment overwrites the map entry.
// Example: {"--sep","tab","a.csv"} gives options {--sep: tab} and files {a.csv}, while {"--db"}
// alone throws because no value follows it.
CsvArguments ParseCsv(const std::vector<std::string>& args) {
  static const std::vector<std::string> valued = {"--global", "--db",    "--sep",          "--delim",
                                                  "--error-file", "--locale", "--delimit-mode", "-o"};
  CsvArguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--annotate") {
      parsed.options[a] = "1";
    } else if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
      // The value is whatever the next argument is, so "--db --sep" takes "--sep" as the folder.
      if (i + 1 >= args.size()) throw CsvUsageError(a + " needs a value");
      parsed.options[a] = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      throw CsvUsageError("unknown option " + a);
    } else {
      parsed.files.push_back(a);
    }
  }
  return parsed;
}

// The fallback is used only when the option is absent. An option given with an empty value returns
// the empty string.
std::string Opt(const CsvArguments& a, const std::string& name, const std::string& fallback = {}) {
  const auto it = a.options.find(name);
  return it == a.options.end() ? fallback : it->second;
}

// comma, tab or one character, as the dialog's separator box holds it.
std::string SeparatorBox(const std::string& sep, bool exportSide) {
  if (sep == "comma") return "Comma";
  if (sep == "tab") return "Tab";
  // Export accepts only the two named separators. Import also takes one literal character, so
  // --sep ";" returns ";".
  if (exportSide) throw CsvUsageError("--sep takes comma or tab");
  if (sep.size() != 1) throw CsvUsageError("--sep takes comma, tab or one character");
  return sep;
}

// Import needs exactly one file. --sep defaults to comma and --delim to a double quote. A nonzero
// report code is returned in the JSON, not thrown.
ordered_json CsvImport(const CsvArguments& a) {
  if (a.files.size() != 1) throw CsvUsageError("give one file to import");
  if (!a.options.count("--global") || !a.options.count("--db"))
    throw CsvUsageError("give the global database with --global and the user database with --db");
  const std::string separator = SeparatorBox(Opt(a, "--sep", "comma"), false);
  const std::string delimiter = Opt(a, "--delim", "\"");
  if (delimiter.size() != 1) throw CsvUsageError("--delim takes one character");

  // The same locale formats go to the host and to the import state, so the database and the parser
  // read dates and numbers alike.
  const sys::FormatSettings format = sys::FormatSettings::fromLocale(Opt(a, "--locale", "en_US"));
  UserDatabaseHost host(Opt(a, "--global"), Opt(a, "--db"), format);
  ImportState state(format);
  DelimitedTransfer transfer(host.Module(), state);
  // The error file and the annotation choice are set on the converter before ImportDelimited runs.
  transfer.Ascii2DB1.SetErrorFile(Opt(a, "--error-file"));
  transfer.Ascii2DB1.SetAnnotateErrorFile(a.options.count("--annotate") > 0);
  const DelimitedImportReport report = transfer.ImportDelimited(a.files[0], separator, delimiter);
  // The counters are read from the converter after the run, alongside the report's code, message
  // and log.
  const TAscii2DB& run = transfer.Ascii2DB1;
  return {{"code", report.code},
          {"message", report.message},
          {"lines_read", run.LinesRead()},
          {"appended", run.AppendedRecords()},
          {"record_errors", run.RecordErrors()},
          {"error_line", run.ErrorLine()},
          {"error_field", run.ErrorField()},
          {"log", report.log}};
}

ordered_json CsvExport(const CsvArguments& a) {
  if (!a.files.empty()) throw CsvUsageError("unexpected argument " + a.files[0]);
  if (!a.options.count("--db")) throw CsvUsageError("give the user database with --db");
  if (!a.options.count("-o")) throw CsvUsageError("give the file to write with -o");
  const std::string choice = SeparatorBox(Opt(a, "--sep", "comma"), true);
  static const std::map<std::string, TDBcvtDelimitMode> modes = {{"as-needed", TDBcvtDelimitMode::dmAsNeeded},
                                                                 {"always", TDBcvtDelimitMode::dmAlways},
                                                                 {"non-numbers", TDBcvtDelimitMode::dmNonNumbers},
                                                                 {"never", TDBcvtDelimitMode::dmNever}};
  const auto mode = modes.find(Opt(a, "--delimit-mode", "as-needed"));
  if (mode == modes.end()) throw CsvUsageError("--delimit-mode takes as-needed, always, non-numbers or never");
  // After this step the folder is absolute, normalized and ends in '/', whether or not the
  // argument did.
  std::string db = std::filesystem::absolute(Opt(a, "--db")).lexically_normal().string();
  if (!std::filesystem::is_directory(db)) throw std::runtime_error("The folder \"" + Opt(a, "--db") + "\" does not exist.");
  if (db.back() != '/') db.push_back('/');

  // Sessions is declared before bib, so its destructor runs after bib's. Every molvex session is
  // therefore deactivated once the table is gone, whether the function returns or throws.
  struct Sessions {
    ~Sessions() { molvex::Sessions().DeactivateAll(); }
  } sessions;
  try {
    molvex::DefaultSession().AddPassword(ConfiguredDatabasePassword());
  } catch (const core::DatabaseSecretError&) {
    // bib is not encrypted; only the link table needs the password.
  }
  // The whole bib table in Ref_ID order (its primary index), as the data
  // module's scan table holds it.
  molvex::TMolvexTable bib;
  bib.SetDatabaseName(db);
  bib.SetTableName("bib");
  TDB2Ascii writer;
  // SetUpDB2Ascii1 binds the writer to the bib table. The dialog is then turned off and the chosen
  // quoting mode is set before the run.
  SetUpDB2Ascii1(writer, &bib);
  writer.SetShowDlg(false);
  writer.SetDelimitMode(mode->second);
  const DelimitedExportReport report = RunDelimitedExport(writer, Opt(a, "-o"), choice);
  ordered_json j = {{"code", report.code}, {"records", report.records}, {"file", report.file}};
  // Only a failed run gets a message, the text DBcvtErrorText gives for its code.
  if (report.code != 0) j["message"] = DBcvtErrorText(report.code);
  return j;
}

}  // namespace

bool IsCsvCommand(const std::string& command) { return command == "csv-import" || command == "csv-export"; }

ordered_json CsvCommand(const std::string& command, const std::vector<std::string>& args) {
  const CsvArguments a = ParseCsv(args);
  // Any command name other than csv-import runs the export.
  return command == "csv-import" ? CsvImport(a) : CsvExport(a);
}

}  // namespace lumora::tools
