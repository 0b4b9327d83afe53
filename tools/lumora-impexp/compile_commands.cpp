/*
 * Runs the compile, lcs and draft commands of lumora-impexp and returns each result as an ordered
 * JSON object. CompileCommand splits off the command and its subcommand. ParseArguments turns the
 * remaining arguments into options, positional files and a separate list of --set lines. Compile
 * checks its options, loads the named settings file from the Global folder, opens the host
 * database, builds the citation engine only when the settings need it, and runs a CompileJob into
 * the installation's Temp folder. Lcs reads or writes a settings file through the CompileSettings
 * line form, and Draft either generates a draft RTF from a composition's outline or saves an
 * edited draft back into its notes.
 */
#include "tools/lumora-impexp/compile_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/citation/binding/citation_binding.h"
#include "app/citation/binding/installation_tables.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/notes/compile/compile_job.h"
#include "app/notes/compile/compile_settings.h"
#include "app/notes/compile/draft_document.h"
#include "app/notes/compile/engine_citations.h"
#include "app/notes/composition/composition_outline.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/sys/text_file.h"
#include "tools/lumora-impexp/note_host.h"

namespace lumora::tools {

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace notecli;

// Options land in a map, so a repeated option keeps its last value, while each --set is appended
// to sets. Any other argument, including a bare "--", counts as a file. Example: from index 2 of
// {lcs, write, out.lcs, --set, a=1, --set, b=2} this gives files {out.lcs} and sets {a=1, b=2}.
NoteArguments ParseArguments(const std::vector<std::string>& args, std::size_t from, std::vector<std::string>& sets) {
  static const std::vector<std::string> flags = {"--rtf", "--htm"};
  NoteArguments parsed;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      parsed.options[a] = "1";
    } else if (a == "--set") {
      // The following argument is checked for before ++i consumes it, so an option at the very end
      // fails as a usage error instead of reading past the arguments.
      if (i + 1 >= args.size()) throw NoteUsageError("--set needs a value");
      sets.push_back(args[++i]);
    } else if (a == "-o" || (a.size() > 2 && a.compare(0, 2, "--") == 0)) {
      if (i + 1 >= args.size()) throw NoteUsageError(a + " needs a value");
      parsed.options[a] = args[++i];
    } else {
      parsed.files.push_back(a);
    }
  }
  return parsed;
}

// Each settings line is split at its first '=' into key and value, and ordered_json keeps the keys
// in the order the lines give them.
ordered_json SettingsJson(const notes::CompileSettings& s) {
  ordered_json keys = ordered_json::object();
  for (const std::string& line : notes::CompileSettingsLines(s)) {
    const std::size_t eq = line.find('=');
    keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

std::string OneFile(const NoteArguments& a, const std::string& what) {
  if (a.files.size() != 1) throw NoteUsageError("give one " + what);
  return a.files[0];
}

ordered_json Lcs(const std::string& sub, const NoteArguments& a, const std::vector<std::string>& sets) {
  notes::CompileSettings s;
  if (sub == "read") {
    // read reports the keys the file could not read next to the settings instead of failing on
    // them.
    const std::vector<std::string> bad = notes::loadCompileSettings(OneFile(a, "settings file"), s);
    return {{"settings", SettingsJson(s)}, {"unreadable", bad}};
  }
  if (sub != "write") throw NoteUsageError("lcs read|write");
  const std::string file = OneFile(a, "settings file to write");
  std::vector<std::string> bad;
  // Without --from, the settings start from a default-constructed CompileSettings.
  if (a.options.count("--from")) bad = notes::loadCompileSettings(Option(a, "--from"), s);
  // The --set lines go before the settings' own lines, so their keys are
  // found first and every other key keeps its value.
  notes::CompileSettings changed = s;
  // The lines are rendered from s and applied onto its copy changed, so a key named by no --set
  // comes back with s's value.
  std::vector<std::string> lines = notes::CompileSettingsLines(s);
  for (const std::string& set : sets) {
    const std::size_t eq = set.find('=');
    // Only the presence of '=' is checked here.
    if (eq == std::string::npos) throw NoteUsageError("--set takes \"key=value\"");
    // Inserting each --set at the front reverses their order: sets {a=1, a=2} give lines {a=2,
    // a=1, ...}, so the last --set for a key is the one found first.
    lines.insert(lines.begin(), set);
  }
  notes::ApplyCompileSettings(lines, changed);
  notes::saveCompileSettings(file, changed);
  return {{"written", file}, {"settings", SettingsJson(changed)}, {"unreadable", bad}};
}

// The composition F of the host's database.
notes::Composition CompositionOf(notes::RowReader& reader, const NoteArguments& a) {
  const int id = IdOption(a, "--composition");
  // Only an undeleted folder of type Composition matches, so a wrong or deleted id fails with a
  // runtime_error.
  const std::vector<notes::FieldTexts> rows = reader.rows(
      "select Folder from folder where Fld_type='Composition' and Deleted<>'T' and Folder_ID=" + std::to_string(id));
  if (rows.empty()) throw std::runtime_error("There is no composition " + std::to_string(id) + ".");
  return {id, notes::FieldText(rows[0], "Folder")};
}

// The citation engine over the installation's global database and the
// user database, for the runs that need it.
struct Engine {
  // Members are built in declaration order: tables, then request over its tables and services,
  // then observer, then citations over request's engine and the observer. Reordering the fields
  // would hand an unbuilt object to a constructor.
  Engine(const std::string& installDir, const std::string& marker)
      : tables(installDir, marker),
        request(tables.Tables(), tables.Services()),
        citations(request.Engine(), request.Single(), observer, request.RtfConfig()) {}
  citation::binding::InstallationTables tables;
  citation::binding::RequestCitation request;
  citation::RunObserver observer;
  notes::EngineCompileCitations citations;
};

ordered_json Compile(NoteArguments a) {
  const bool rtf = a.options.count("--rtf") > 0;
  // rtf equals the --htm test exactly when both flags or neither are given, which is the case
  // rejected here.
  if (rtf == (a.options.count("--htm") > 0)) throw NoteUsageError("give one of --rtf and --htm");
  if (!a.options.count("--db")) throw NoteUsageError("give the user database with --db");
  if (!a.options.count("--global")) throw NoteUsageError("give the installation's Global folder with --global");
  const std::string settingsName = Option(a, "--settings");
  // The name is checked before it is joined into a path under the Global folder.
  if (!notes::SafeCompileSettingsName(settingsName))
    throw NoteUsageError(notes::UnsafeCompileSettingsNameMessage(settingsName));
  fs::path global = fs::path(Option(a, "--global"));
  // A trailing separator leaves filename() empty, so it is dropped: "/inst/Global/" becomes
  // "/inst/Global", whose parent "/inst" becomes the default --install-dir.
  if (global.filename().empty()) global = global.parent_path();
  if (!a.options.count("--install-dir")) a.options["--install-dir"] = global.parent_path().string();
  const std::string settingsPath = notes::CompileSettingsPath(global.string(), settingsName);
  if (!fs::is_regular_file(settingsPath))
    throw std::runtime_error("There is no compile settings file \"" + settingsPath + "\".");
  notes::CompileSettings settings;
  // Unreadable keys do not stop the compile; they are reported under "unreadable settings".
  const std::vector<std::string> unreadable = notes::loadCompileSettings(settingsPath, settings);

  NoteHost host(a);
  notes::DataModuleRowReader reader(host.Module());
  const notes::Composition composition = CompositionOf(reader, a);
  std::unique_ptr<Engine> engine;
  // Without either setting no engine is built, and the job gets a null citation service.
  if (settings.convertTempCitations || settings.includeSuggestedReading)
    engine = std::make_unique<Engine>(Option(a, "--install-dir"), host.Marker());
  notes::CompileJob job(composition, settings, host.Notes(), reader, engine ? &engine->citations : nullptr);
  // No --rows means an empty selection.
  const std::vector<int> rows = a.options.count("--rows") ? IdList(a, "--rows") : std::vector<int>{};
  // With the default --install-dir this Temp folder is a sibling of the Global folder.
  const std::string temp = (fs::path(Option(a, "--install-dir")) / "Temp").string();
  const notes::CompileRunResult r = rtf ? job.compileRtf(temp, rows) : job.compileHtm(temp, rows);

  ordered_json j = {{"composition", composition.id}, {"manuscript", r.path}};
  if (a.options.count("-o")) {
    std::error_code ec;
    // overwrite_existing replaces FILE if it exists; the manuscript also stays at r.path.
    fs::copy_file(r.path, Option(a, "-o"), fs::copy_options::overwrite_existing, ec);
    if (ec) throw std::runtime_error("Cannot write \"" + Option(a, "-o") + "\": " + ec.message());
    j["out"] = Option(a, "-o");
  }
  j["message"] = r.message;
  j["notes"] = r.compiled.noteIds;
  j["bookmarked"] = r.compiled.bookmarkedNotes;
  j["missing rows"] = r.compiled.missingNotes;
  j["unreadable settings"] = unreadable;
  return j;
}

// Both subcommands open the host on --db. generate writes the draft RTF to -o and returns its note
// ids and a status line; save writes an edited draft back into its notes.
ordered_json Draft(const std::string& sub, const NoteArguments& a) {
  if (!a.options.count("--db")) throw NoteUsageError("give the user database with --db");
  NoteHost host(a);
  if (sub == "generate") {
    if (!a.options.count("-o")) throw NoteUsageError("give the draft's file with -o");
    notes::DataModuleRowReader reader(host.Module());
    const notes::Composition composition = CompositionOf(reader, a);
    // --mode defaults to All, and a name DraftModeOf does not recognise is a usage error.
    const std::string modeText = a.options.count("--mode") ? Option(a, "--mode") : "All";
    const std::optional<notes::DraftMode> mode = notes::DraftModeOf(modeText);
    if (!mode) throw NoteUsageError("--mode is one of All, \"All Exportable\", \"All UnExportable\", Selected");
    const std::vector<int> rows = a.options.count("--rows") ? IdList(a, "--rows") : std::vector<int>{};
    const notes::DraftDocument draft =
        notes::GenerateDraft(notes::ReadOutline(reader, composition.id), *mode, rows, host.Notes());
    const std::string out = Option(a, "-o");
    // On a failed write the message is taken from errno.
    if (!sys::WriteFileAtomically(out, rtf::RtfWriter().Write(draft.document)))
      throw std::runtime_error("Cannot write \"" + out + "\": " + std::strerror(errno));
    return {{"written", out},
            {"notes", draft.noteIds},
            {"status", notes::DraftStatusLine(draft.nodes, 1, notes::DraftWordCount(draft.document))}};
  }
  if (sub != "save") throw NoteUsageError("draft generate|save");
  std::string bytes;
  const std::string in = Option(a, "--in");
  if (!sys::ReadFileBytes(in, bytes)) throw std::runtime_error("Cannot read \"" + in + "\": " + std::strerror(errno));
  // The edited RTF is parsed and handed with the --notes ids to SaveDraft, which reports which
  // notes it saved and which it skipped.
  const notes::DraftSaveResult r = notes::SaveDraft(rtf::RtfReader().Read(bytes), IdList(a, "--notes"), host.Notes());
  return {{"saved", r.saved}, {"skipped", r.skipped}};
}

}  // namespace

bool IsCompileCommand(const std::string& command) {
  return command == "compile" || command == "lcs" || command == "draft";
}

// compile takes no subcommand, while lcs and draft need one in args[1] that does not start with
// '-', and options are parsed from after it. --set is parsed for every command but accepted only
// by lcs, and lcs read ignores it.
ordered_json CompileCommand(const std::vector<std::string>& args) {
  const std::string& command = args.at(0);
  std::string sub;
  std::size_t from = 1;
  if (command != "compile") {
    if (args.size() < 2 || args[1].rfind("-", 0) == 0) throw NoteUsageError("give what to " + command);
    sub = args[1];
    from = 2;
  }
  std::vector<std::string> sets;
  const NoteArguments a = ParseArguments(args, from, sets);
  if (command == "lcs") return Lcs(sub, a, sets);
  if (!sets.empty()) throw NoteUsageError("--set belongs to lcs write");
  if (command == "draft") return Draft(sub, a);
  return Compile(a);
}

}  // namespace lumora::tools
