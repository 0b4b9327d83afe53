/*
 * Runs export, handheld-export and handheld-import on a user database. ExportCommand dispatches on
 * the command and, for export, on whether --format names a citation-engine format (rtf, html,
 * bibtex) or a tagged one. The export paths share two pieces. ExportDatabase reads bib either
 * through UserDatabaseHost's data module (with --global) or through a read-only table of its own.
 * ViewOf builds the Ref_ID list to walk from --ids, --sql or every reference not marked deleted.
 * Each export hands that ListSelection, a RunObserver and the record source to an exp* function
 * and turns its report into JSON. Handheld import goes through the data module and a DesktopSink
 * instead.
 */
#include "tools/lumora-impexp/export_commands.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/citation/binding/citation_binding.h"
#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/importexport/desktop_sink.h"
#include "app/importexport/export/bibtex_export.h"
#include "app/importexport/export/export_run.h"
#include "app/importexport/export/formatted_export.h"
#include "app/importexport/export/handheld_file.h"
#include "app/importexport/export/record_accessor.h"
#include "app/importexport/export/tagged_export.h"
#include "app/importexport/import_state.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/format_settings.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/text_file.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "tools/lumora-impexp/user_database.h"

namespace lumora::tools {

namespace {

using nlohmann::ordered_json;
using namespace lumora::importexport;
namespace fs = std::filesystem;

std::string Option(const ExportArguments& a, const std::string& name, const std::string& fallback = {}) {
  const auto it = a.options.find(name);
  return it == a.options.end() ? fallback : it->second;
}

// Throws ExportUsageError naming the option when it is absent. An option given with an empty value
// still passes.
std::string Required(const ExportArguments& a, const std::string& name, const std::string& what) {
  if (!a.options.count(name)) throw ExportUsageError("give " + what + " with " + name);
  return a.options.at(name);
}

// Splits on ',' and trims spaces (not tabs) from both ends of each piece, then drops empty pieces.
// For example, " a, ,b" gives {"a","b"} and "" gives {}.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) items.push_back(std::move(item));
    if (comma == std::string::npos) return items;
    at = comma + 1;
  }
}

// Each ID has at most nine digits, so it stays below 10^9 and stoll cannot overflow. "12,x" throws
// on "x", and a list with no items, such as ",", throws too. Duplicates are kept in the order
// given.
std::vector<long long> IdList(const std::string& list) {
  std::vector<long long> ids;
  for (const std::string& item : Split(list)) {
    if (item.size() > 9 || item.find_first_not_of("0123456789") != std::string::npos)
      throw ExportUsageError("--ids takes reference IDs (whole numbers) joined by \",\", not \"" + item + "\"");
    ids.push_back(std::stoll(item));
  }
  if (ids.empty()) throw ExportUsageError("--ids takes reference IDs joined by \",\"");
  return ids;
}

std::string FolderOf(const std::string& folder) {
  std::string name = fs::absolute(folder).lexically_normal().string();
  if (name.empty() || name.back() != '/') name.push_back('/');
  return name;
}

// Looks only at the first seven characters: "select" in any case, followed by a space, newline or
// tab. "SELECT *" passes. "select" alone, "selectx" and " select" with a leading space all fail.
// Nothing after the first word is checked.
bool IsSelect(const std::string& sql) {
  std::string head = sql.substr(0, std::min<std::size_t>(sql.size(), 7));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head.rfind("select", 0) == 0 && head.size() == 7 && (head[6] == ' ' || head[6] == '\n' || head[6] == '\t');
}

ExportEncoding EncodingOf(const ExportArguments& a) {
  ExportEncoding encoding = ExportEncoding::kUtf8;
  // The default is UTF-8, and any name ParseExportEncoding rejects is a usage error.
  if (!ParseExportEncoding(Option(a, "--encoding", "utf-8"), encoding))
    throw ExportUsageError("--encoding takes utf-8 or windows-1252");
  return encoding;
}

// Stop pressed after a number of records (--stop-after).
class StopAfter : public RunObserver {
 public:
  explicit StopAfter(int records) : records_(records) {}
  void ProcessPendingMessages() override {
    // Counts calls and clears expContinue once the count reaches records_. With 3, the third call
    // clears it. With 0 it never stops the run.
    if (records_ > 0 && ++done_ >= records_) expContinue = false;
  }

 private:
  int records_, done_ = 0;
};

// --stop-after N: Stop pressed after N records; 0 without it.
int StopAfterOf(const ExportArguments& a) {
  if (!a.options.count("--stop-after")) return 0;
  const std::string n = Option(a, "--stop-after");
  // Rejects an empty value, more than nine digits, any non-digit and zero. "007" is accepted as 7.
  if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) == 0)
    throw ExportUsageError("--stop-after takes a number of records from 1");
  return std::stoi(n);
}

// The user database, opened for reading: through the data module when the
// global database is given, else by a session of its own on D's folder.
class ExportDatabase {
 public:
  // The folder check comes before anything is opened. With --global the host owns the database and
  // the record reader works through its module. db_ stays empty on this path, so the destructor
  // leaves the sessions alone.
  ExportDatabase(const ExportArguments& a, const sys::FormatSettings& format) : format_(format) {
    const std::string db = FolderOf(Required(a, "--db", "the user database"));
    if (!fs::is_directory(db)) throw std::runtime_error("The folder \"" + Option(a, "--db") + "\" does not exist.");
    if (a.options.count("--global")) {
      host_ = std::make_unique<UserDatabaseHost>(Option(a, "--global"), db, format);
      records_ = std::make_unique<BibScanRecords>(host_->Module(), format);
      return;
    }
    try {
      molvex::DefaultSession().AddPassword(ConfiguredDatabasePassword());
    } catch (const core::DatabaseSecretError&) {
      // bib is not encrypted; only the link table needs the password.
    }
    // Without --global, the bib table is opened read-only in Ref_ID index order, and the record
    // reader is built on it only after Open.
    table_ = std::make_unique<molvex::TMolvexTable>();
    table_->SetDatabaseName(db);
    table_->SetTableName("bib");
    table_->SetIndexFieldNames("Ref_ID");
    table_->SetReadOnly(true);
    table_->Open();
    db_ = db;
    records_ = std::make_unique<BibScanRecords>(*table_, format);
  }
  // Teardown runs in reverse of setup: the record reader goes before the table it reads, and the
  // table before the host. The sessions are deactivated last, and only when this object opened its
  // own table.
  ~ExportDatabase() {
    records_.reset();
    if (table_) table_->Close();
    table_.reset();
    host_.reset();
    if (!db_.empty()) molvex::Sessions().DeactivateAll();
  }

  // The Ref_IDs of a SELECT's rows, in its order.
  std::vector<long long> RefIds(const std::string& sql) {
    // With the host, the module's shared Query_misc is reused and closed before its SQL is
    // replaced. Without it, a query of its own on db_ is created and freed when the function
    // returns.
    std::unique_ptr<molvex::TMolvexQuery> own;
    molvex::TMolvexQuery* query = nullptr;
    if (host_) {
      query = host_->Module().Query_misc;
      query->Close();
    } else {
      own = std::make_unique<molvex::TMolvexQuery>();
      own->SetDatabaseName(db_);
      query = own.get();
    }
    query->SetSQLText(sql);
    query->Open();
    std::vector<long long> ids;
    const TField* id = query->FindField("Ref_ID");
    // A result without a Ref_ID column closes the query and throws, rather than returning an empty
    // list.
    if (!id) {
      query->Close();
      throw std::runtime_error("The statement's rows have no Ref_ID.");
    }
    // IDs are collected in the statement's row order, and duplicate rows give duplicate IDs.
    for (query->First(); !query->Eof(); query->Next()) ids.push_back(query->FieldByName("Ref_ID")->AsLargeInt());
    query->Close();
    return ids;
  }

  RecordSource& Records() { return *records_; }
  // The data module (with --global); nullptr without it.
  core::TDataModule1* Module() { return host_ ? &host_->Module() : nullptr; }

 private:
  sys::FormatSettings format_;
  std::unique_ptr<UserDatabaseHost> host_;
  std::unique_ptr<molvex::TMolvexTable> table_;
  std::unique_ptr<BibScanRecords> records_;
  // The folder of the object's own table; empty when the data module is used.
  std::string db_;
};

// The list the export walks; every row of it counts as selected.
ListSelection ViewOf(const ExportArguments& a, ExportDatabase& database) {
  // --ids and --sql exclude each other. With neither, every row whose Deleted is null or not 'T'
  // is taken, in Ref_ID order.
  if (a.options.count("--ids") && a.options.count("--sql")) throw ExportUsageError("give --ids or --sql, not both");
  std::vector<long long> view;
  if (a.options.count("--ids")) {
    view = IdList(Option(a, "--ids"));
  } else if (a.options.count("--sql")) {
    if (!IsSelect(Option(a, "--sql"))) throw ExportUsageError("--sql takes one SELECT statement");
    view = database.RefIds(Option(a, "--sql"));
  } else {
    view = database.RefIds("select Ref_ID from bib where Deleted is null or Deleted<>'T' order by Ref_ID");
  }
  // Every position counts as selected, so three IDs give the selection indices {0,1,2}.
  std::vector<int> all(view.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  return ListSelection(std::move(view), std::move(all));
}

sys::FormatSettings FormatOf(const ExportArguments& a) {
  return sys::FormatSettings::fromLocale(Option(a, "--locale", "en_US"));
}

// export: the tagged-text run.
ordered_json TaggedExportCommand(const ExportArguments& a) {
  // The format name, stop count and --exclude labels are all checked before the database is
  // opened, so a bad argument never opens it.
  TaggedExportRequest request;
  request.format = Required(a, "--format", "the tagged format");
  request.path = Required(a, "-o", "the file to write");
  request.keywords = Option(a, "--keywords");
  request.encoding = EncodingOf(a);
  const auto& names = TaggedFormatNames();
  if (std::find(names.begin(), names.end(), request.format) == names.end())
    throw ExportUsageError("--format takes \"Lumora Tag File\", \"Refer -- Unix\", \"Refer -- EndNote\", \"RIS -- "
                           "Reference Manager\", rtf, html or bibtex");
  const int stopAfter = StopAfterOf(a);

  // The vocabulary folder defaults to LUMORA_VOCAB_OUT, and the reference types are read from its
  // refTypes subfolder.
  const std::string vocab = Option(a, "--vocab-dir", LUMORA_VOCAB_OUT);
  const sys::FormatSettings format = FormatOf(a);
  ImportState state(format);
  state.SetRefTypesDir(vocab + "/refTypes");
  if (a.options.count("--exclude")) {
    // Labels as the Options page lists them: the generic field names.
    std::vector<std::string> generic;
    sys::ReadTextFileLines(vocab + "/refTypes/generic.txt", generic);
    for (const std::string& label : Split(Option(a, "--exclude"))) {
      const bool known = std::any_of(generic.begin(), generic.end(), [&](const std::string& g) {
        // Labels match generic.txt lines case-insensitively but are passed on as typed. An unknown
        // label is a usage error.
        return Utf8LowerCase(g) == Utf8LowerCase(label);
      });
      if (!known) throw ExportUsageError("--exclude: \"" + label + "\" is not a field label");
      request.excludedLabels.push_back(label);
    }
  }

  ExportDatabase database(a, format);
  ListSelection selection = ViewOf(a, database);
  StopAfter observer(stopAfter);
  const ExportReport report = expSaveTxt(request, selection, database.Records(), state, observer);
  ordered_json j = {{"records", report.records}, {"file", request.path}};
  // missing and stopped appear only when they apply, and unencodable only under windows-1252.
  if (report.missing > 0) j["missing"] = report.missing;
  if (report.stopped) j["stopped"] = true;
  if (request.encoding == ExportEncoding::kWindows1252) j["unencodable"] = report.unencodable;
  return j;
}

bool IsFormattedFormat(const std::string& format) {
  // kBibTeXLaTeX is a second name that FormattedExportCommand maps to bibtex.
  return format == "rtf" || format == "html" || format == "bibtex" || format == kBibTeXLaTeX;
}

// The RTF header file of the installation: the one there is, else where
// the export writes the default lines.
std::string RtfHeaderPath(const sys::InstallPaths& paths) {
  const std::string found = paths.resolve(kRtfHeaderFile, sys::InstallPaths::Read);
  std::error_code ec;
  // A failed status check (ec set) counts as "not there" and falls back to the Write location
  // instead of throwing.
  if (fs::is_regular_file(found, ec)) return found;
  return paths.resolve(kRtfHeaderFile, sys::InstallPaths::Write);
}

// export --format rtf|html|bibtex: through the citation engine.
ordered_json FormattedExportCommand(const ExportArguments& a) {
  std::string format = Required(a, "--format", "the format");
  // bibtex, under either name, takes no --style, while rtf and html require one. Options that
  // belong only to the tagged exports are refused here.
  if (format == kBibTeXLaTeX) format = "bibtex";
  const std::string path = Required(a, "-o", "the file to write");
  std::string style;
  if (format == "bibtex") {
    if (a.options.count("--style"))
      throw ExportUsageError("--format bibtex writes with the output style \"BibTeX for HTML\"; give no --style");
  } else {
    style = Required(a, "--style", "the output style");
  }
  if (a.options.count("--summary") && format != "html") throw ExportUsageError("--summary goes with --format html");
  if (a.options.count("--keywords") || a.options.count("--exclude") || a.options.count("--encoding"))
    throw ExportUsageError("--keywords, --exclude and --encoding go with the tagged formats");
  // --global is required because the module dereferenced below exists only with it; Module()
  // returns nullptr otherwise.
  Required(a, "--global", "the global database (its output styles)");
  const int stopAfter = StopAfterOf(a);

  const sys::FormatSettings settings = FormatOf(a);
  ExportDatabase database(a, settings);
  ListSelection selection = ViewOf(a, database);
  core::TDataModule1& module = *database.Module();
  // The labels of the database's own reference types, else the build's.
  std::error_code ec;
  // RefTypesDir has "genFldName.txt" appended directly, so the fallback keeps a trailing '/'.
  if (!fs::is_regular_file(module.RefTypesDir + "genFldName.txt", ec))
    module.RefTypesDir = Option(a, "--vocab-dir", LUMORA_VOCAB_OUT) + "/refTypes/";
  // The formatted exports never ask; a question would be answered No.
  ui::AutoAnswerDialogs dialogs(ui::TAutoAnswer::kNo, [](const std::string&) {});
  citation::binding::DesktopServices services;
  services.dialogs = &dialogs;
  services.locale = Option(a, "--locale", "en_US");
  // dialogs and services are declared before citation and so outlive it, which matters because
  // services holds a pointer to dialogs.
  citation::binding::DesktopCitation citation(module, services);
  // The formatter pairs the citation engine with a style check against the citation's own style
  // list.
  const ExportFormatter formatter{citation.Engine(),
                                  [&](std::string_view name) { return citation.Styles().StyleExists(name); }};
  StopAfter observer(stopAfter);

  FormattedExportReport report;
  if (format == "bibtex") {
    const BibTeXExportReport bibtex = expSaveBibTeX(path, selection, formatter, observer);
    // Nothing was written: the message alone, on standard error.
    if (bibtex.styleMissing) throw std::runtime_error(std::string(kMissingBibTeXStyleMessage));
    report = bibtex;
  } else {
    FormattedExportRequest request;
    request.style = style;
    request.path = path;
    request.summary = a.options.count("--summary") > 0;
    // The header path comes from the module's configured install paths and may name a file not yet
    // written.
    request.headerPath = RtfHeaderPath(*module.Config().Paths);
    report = format == "rtf" ? expSaveRTF(request, selection, formatter, observer)
                             : expSaveHTML(request, selection, formatter, observer);
  }
  ordered_json j = {{"records", report.records}, {"file", path}};
  if (report.missing > 0) j["missing"] = report.missing;
  if (report.stopped) j["stopped"] = true;
  // The engine's error lines are added only when there are any.
  if (!report.errors.empty()) j["errors"] = report.errors;
  return j;
}

// handheld-export: the file is always "Lumopad.txt".
ordered_json HandheldExportCommand(const ExportArguments& a) {
  bool renamed = false;
  // HandheldExportPath sets renamed when it replaces the given file name, and the message then
  // reports the change.
  const std::string path = HandheldExportPath(Required(a, "-o", "the file to write"), renamed);
  const ExportEncoding encoding = EncodingOf(a);
  const sys::FormatSettings format = FormatOf(a);
  ExportDatabase database(a, format);
  ListSelection selection = ViewOf(a, database);
  // A plain RunObserver is used, so this export has no --stop-after.
  RunObserver observer;
  const ExportReport report = expHandheldFile(path, selection, database.Records(), observer, encoding);
  ordered_json j = {{"records", report.records}, {"file", path}};
  if (renamed) j["message"] = "The export file name is changed to \"Lumopad.txt\".";
  if (report.missing > 0) j["missing"] = report.missing;
  if (encoding == ExportEncoding::kWindows1252) j["unencodable"] = report.unencodable;
  return j;
}

// handheld-import: into the user database through the desktop handlers.
ordered_json HandheldImportCommand(const ExportArguments& a) {
  // Needs exactly one file and both databases, and --overwrite is a flag.
  if (a.files.size() != 1) throw ExportUsageError("give one handheld file");
  const std::string global = Required(a, "--global", "the global database");
  const std::string db = FolderOf(Required(a, "--db", "the user database"));
  const sys::FormatSettings format = FormatOf(a);
  UserDatabaseHost host(global, db, format);
  core::TDataModule1& dm = host.Module();
  HandheldImportOptions options;
  options.overwrite = a.options.count("--overwrite") > 0;
  // The main bib table is opened if needed so its column names can be passed to the import in
  // field order.
  if (!dm.Table_bib_main->Active()) dm.Table_bib_main->Open();
  for (int i = 0; i < dm.Table_bib_main->FieldCount(); ++i)
    options.bibColumns.push_back(dm.Table_bib_main->Fields()[i]->FieldName());
  ImportState state(format);
  DesktopSink sink(dm, &host.Links(), format);
  // The sink writes through the data module and the host's link tables, using the same locale
  // formats as the import state.
  const HandheldImportReport report = impHandheldFile(a.files[0], sink, state, options);
  ordered_json j = {{"imported", report.imported},
                    {"errors", report.errors},
                    {"duplicates", report.duplicates},
                    {"log", report.log}};
  // The result on standard output, the error once, on standard error.
  if (!report.error.empty()) throw ExportRunError(report.error, j);
  return j;
}

}  // namespace

bool IsExportCommand(const std::string& command) {
  return command == "export" || command == "handheld-export" || command == "handheld-import";
}

ordered_json ExportCommand(const std::string& command, const ExportArguments& a) {
  // The --format test applies only to export. Any command other than export and handheld-export
  // falls through to the handheld import.
  if (command == "export" && IsFormattedFormat(Option(a, "--format"))) return FormattedExportCommand(a);
  if (command == "export") return TaggedExportCommand(a);
  if (command == "handheld-export") return HandheldExportCommand(a);
  return HandheldImportCommand(a);
}

}  // namespace lumora::tools
