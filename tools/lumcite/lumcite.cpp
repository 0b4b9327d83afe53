/*
 * Command-line front end to the citation formatting engine. It parses and checks the arguments,
 * then builds the engine over either a JSON fixture's in-memory stores or an installation's global
 * and user databases. With that engine it lists the styles, or formats one reference's entry,
 * citation or preview citation, or a list of entries, as RTF, HTML or plain text. Both source
 * classes offer the same four calls, which the Format template uses without knowing which source
 * it has. Argument faults end in the usage refusal; other exceptions are reported on standard
 * error with status 1.
 */
#include "tools/lumcite/lumcite.h"

#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

#include "app/citation/binding/installation_tables.h"
#include "app/citation/citations/single_record.h"
#include "app/citation/fixture.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/stores.h"
#include "platform/richtext/rtf_error.h"
#include "platform/sys/program_usage.h"

namespace lumora::tools {

namespace {

using citation::FormattingEngine;
using citation::SingleRecord;
using citation::TextKind;

constexpr sys::ProgramUsage kUsage{
    "lumcite",
    "usage: lumcite --fixtures F.json --style NAME --ref ID [--format rtf|html|text] [what] [--cite RAW] [--number N|--no-number]\n"
    "       lumcite --fixtures F.json --style NAME --refs ID,ID,... [--format rtf|html|text]\n"
    "       lumcite --fixtures F.json --list-styles\n"
    "       (in place of --fixtures F.json: [--install-dir DIR] --db MARKER)\n"
    "  --fixtures F.json     the styles, references and settings of a JSON fixture\n"
    "  --db MARKER           the references of the user database of MARKER\n"
    "  --install-dir DIR     the installation of --db (else LUMORA_HOME, else the program's folder)\n"
    "  --style NAME          the output style\n"
    "  --ref ID              one reference\n"
    "  --refs ID,ID,...      a list of entries of these references\n"
    "  --list-styles         the styles, one a line\n"
    "  --format rtf|html|text  the output's form (rtf)\n"
    "  --entry               the reference's bibliography entry (the default)\n"
    "  --citation            its citation\n"
    "  --preview-citation    its preview citation\n"
    "  --both                its entry and its citation\n"
    "  --cite RAW            the citation of the temporary citation RAW\n"
    "  --number N            the citation number\n"
    "  --no-number           no citation number\n"
    "  --help                this text\n"
    "  --version             the program's version\n"};

// Thrown by Parse and Number for any bad argument, so Lumcite can tell a usage refusal apart from
// failures while loading or formatting.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The tool never asks: a question would be a fault of the façade.
class NoQuestions : public citation::Prompter {
 public:
  // Every question gets No or false, so a run never stops to wait for an answer.
  citation::PromptAnswer AskYesNoYesToAll(const std::string&) override { return citation::PromptAnswer::No; }
  bool AskYesNo(const std::string&) override { return false; }
};

// The parsed options. Only one of ref and refs may be set, and entry, citation and preview choose
// the texts printed for a single reference, with entry set when none is chosen.
struct Arguments {
  std::string fixtures;
  std::string installDir;
  std::string db;
  std::string style;
  std::optional<long long> ref;
  std::vector<long long> refs;
  bool listStyles = false;
  std::string format = "rtf";
  bool entry = false;
  bool citation = false;
  bool preview = false;
  std::optional<std::string> cite;
  std::optional<long long> number;
  bool noNumber = false;
};

// Takes only a complete base-10 integer: '12' gives 12. The text '', '12x', ' 12' and '+12' are
// refused because from_chars must use every character, and a value outside long long fails through
// its error code.
long long Number(const std::string& text, const std::string& option) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw UsageError(option + " takes a whole number, not \"" + text + "\"");
  }
  return value;
}

Arguments Parse(const std::vector<std::string>& args) {
  Arguments a;
  // Moves i onto the option's value so the loop does not read it again as an argument; an option
  // in last place has no value and is refused.
  const auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--fixtures") a.fixtures = value(i);
    else if (arg == "--install-dir") a.installDir = value(i);
    else if (arg == "--db") a.db = value(i);
    else if (arg == "--style") a.style = value(i);
    else if (arg == "--ref") a.ref = Number(value(i), arg);
    else if (arg == "--refs") {
      // Splits the list at commas and reads each piece as a number, so '3,7' gives 3 and 7. An
      // empty list, '3,,7' or a trailing comma all leave an empty piece, which Number refuses.
      const std::string list = value(i);
      std::size_t from = 0;
      while (from <= list.size()) {
        // For the last piece find returns npos, which min turns into the list's end; from then
        // passes the size and the loop stops.
        const std::size_t comma = std::min(list.find(',', from), list.size());
        a.refs.push_back(Number(list.substr(from, comma - from), arg));
        from = comma + 1;
      }
    } else if (arg == "--list-styles") a.listStyles = true;
    else if (arg == "--format") a.format = value(i);
    else if (arg == "--entry") a.entry = true;
    else if (arg == "--citation") a.citation = true;
    else if (arg == "--preview-citation") a.preview = true;
    else if (arg == "--both") a.entry = a.citation = true;
    else if (arg == "--cite") a.cite = value(i);
    else if (arg == "--number") a.number = Number(value(i), arg);
    else if (arg == "--no-number") a.noNumber = true;
    else if (sys::IsOption(arg)) throw UsageError("unknown option " + arg);
    else throw UsageError("unexpected argument \"" + arg + "\"");
  }
  // Exactly one source, --install-dir only with --db, and a known format: these rules hold even
  // for --list-styles, which skips the checks after them.
  if (a.fixtures.empty() && a.db.empty()) throw UsageError("--fixtures or --db is required");
  if (!a.fixtures.empty() && !a.db.empty()) throw UsageError("--fixtures and --db exclude each other");
  if (!a.installDir.empty() && a.db.empty()) throw UsageError("--install-dir belongs to --db");
  if (a.format != "rtf" && a.format != "html" && a.format != "text") {
    throw UsageError("--format takes rtf, html or text, not \"" + a.format + "\"");
  }
  if (a.listStyles) return a;
  if (a.style.empty()) throw UsageError("--style is required");
  // Refused when both are given or when neither is.
  if (a.ref.has_value() == !a.refs.empty()) throw UsageError("give either --ref or --refs");
  if (a.number && a.noNumber) throw UsageError("--number and --no-number exclude each other");
  if (!a.entry && !a.citation && !a.preview) a.entry = true;
  // Checked after the default has been applied, so html is refused only together with an explicit
  // --preview-citation.
  if (a.preview && a.format == "html") throw UsageError("the preview citation has no HTML form");
  return a;
}

// The engine over a fixture's in-memory stores.
class FixtureSource {
 public:
  // Members are built in declaration order, fixture_ first, so every store is made from the loaded
  // fixture. The engine is made last and is given pointers to these members, so it must not be
  // used after the source is gone.
  explicit FixtureSource(const std::string& path)
      : fixture_(citation::LoadFixture(path)),
        styles_(fixture_.MakeStyleStore()),
        refs_(fixture_.MakeReferenceStore()),
        journals_(fixture_.MakeJournalNameStore()),
        settings_(fixture_.MakeSettingsStore()),
        caseWords_(fixture_.MakeCaseWords()),
        formatSettings_(fixture_.MakeFormatSettings()) {
    citation::EngineStores stores{&styles_, &refs_, &journals_, &settings_, &fixture_.labels};
    stores.caseWords = &caseWords_;
    stores.formatSettings = &formatSettings_;
    engine_ = std::make_unique<FormattingEngine>(
        stores, prompter_, citation::EngineOptions::FromSettings(settings_, citation::EngineProgram::Desktop));
  }
  // Each distinct style abbreviation once, in the fixture's row order; a style with several rows
  // is listed at its first row.
  std::vector<std::string> StyleNames() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const citation::FormatRow& row : fixture_.styleRows) {
      if (seen.insert(row.Journal_abbr()).second) names.push_back(row.Journal_abbr());
    }
    return names;
  }
  bool HasStyle(const std::string& style) { return styles_.FindStyle(style); }
  FormattingEngine& Engine() { return *engine_; }
  citation::ReferenceStore& References() { return refs_; }

 private:
  const citation::Fixture fixture_;
  citation::MemoryStyleStore styles_;
  citation::MemoryReferenceStore refs_;
  citation::MemoryJournalNameStore journals_;
  citation::MemorySettingsStore settings_;
  citation::MemoryCaseWords caseWords_;
  const sys::FormatSettings formatSettings_;
  NoQuestions prompter_;
  std::unique_ptr<FormattingEngine> engine_;
};

// The engine over an installation's global database and a user database.
class DatabaseSource {
 public:
  // The prompter is declared before the tables and tables_ before request_, so both exist when
  // request_ is built from tables_ and from services that take the prompter's address.
  DatabaseSource(const std::string& installDir, const std::string& marker)
      : tables_(installDir, marker), request_(tables_.Tables(), tables_.Services(&prompter_)) {}
  std::vector<std::string> StyleNames() { return request_.Styles().StyleNames(); }
  bool HasStyle(const std::string& style) { return request_.Styles().FindStyle(style); }
  FormattingEngine& Engine() { return request_.Engine(); }
  citation::ReferenceStore& References() { return request_.References(); }

 private:
  NoQuestions prompter_;
  citation::binding::InstallationTables tables_;
  citation::binding::RequestCitation request_;
};

// Works the same way for both sources. It returns 1 at the first unknown style or missing
// reference; otherwise it returns 0 after writing the engine's scan errors to standard error.
template <typename Source>
int Format(const Arguments& a, Source& source, std::ostream& out, std::ostream& err) {
  if (a.listStyles) {
    for (const std::string& name : source.StyleNames()) out << name << "\n";
    return 0;
  }
  if (!source.HasStyle(a.style)) {
    err << "lumcite: no output style \"" << a.style << "\"\n";
    return 1;
  }
  citation::ReferenceStore& refs = source.References();
  FormattingEngine& engine = source.Engine();
  // The usual symbols unless the settings name others.
  engine.symbols = {"[", "]", "#"};
  engine.ReadSymbols();

  const bool text = a.format == "text";
  citation::SingleRecordOptions options;
  // Plain text is made as RTF and converted when shown, since the kind is only ever Html or Rtf.
  options.kind = a.format == "html" ? TextKind::Html : TextKind::Rtf;
  // Plain text is written as PlainText returns it, with no newline added, while RTF and HTML each
  // get a newline.
  const auto show = [&](const std::string& result) {
    if (text) {
      out << SingleRecord::PlainText(result);
    } else {
      out << result << "\n";
    }
  };
  SingleRecord single(engine);
  if (!a.refs.empty()) {
    // Every reference is checked before anything is formatted, so a missing one stops the run with
    // no output.
    for (const long long id : a.refs) {
      if (!refs.Locate(id)) {
        err << "lumcite: no reference " << id << "\n";
        return 1;
      }
    }
    std::vector<std::string> lines;
    single.formatList(a.style, a.refs, lines, options);
    for (const std::string& line : lines) {
      // In text output the paragraph-break lines of the list are dropped.
      if (text && line == "\\par ") continue;
      show(line);
    }
  } else {
    // --no-number gives footnote numbering. --number leaves the numbering unchanged and sets the
    // engine's current citation number, and Parse refuses the two together.
    if (a.noNumber) options.numbering = citation::SingleNumbering::Footnote;
    if (a.number) {
      options.numbering = citation::SingleNumbering::Unchanged;
      engine.currentCitNumber = *a.number;
    }
    if (!single.prepare(a.style, *a.ref, options)) {
      err << "lumcite: no reference " << *a.ref << "\n";
      return 1;
    }
    if (a.entry) show(single.entry());
    if (a.citation) {
      // Without --cite, a temporary citation is built from the engine's symbols: the start symbol,
      // justForExport, the id symbol, the reference number and the end symbol.
      const std::string raw = a.cite ? *a.cite
                                     : engine.symbols.start + "justForExport" + engine.symbols.id +
                                           std::to_string(*a.ref) + engine.symbols.end;
      show(single.citation(raw));
    }
    if (a.preview) show(single.previewCitation());
  }
  // Scan errors collected by the engine are written after the results and do not change the
  // status.
  for (const std::string& line : engine.scanErrorList) err << line << "\n";
  return 0;
}

// The database source when --db is given, otherwise the fixture; Parse has made sure exactly one
// of them is set.
int Run(const Arguments& a, std::ostream& out, std::ostream& err) {
  if (!a.db.empty()) {
    DatabaseSource source(a.installDir, a.db);
    return Format(a, source, out, err);
  }
  FixtureSource source(a.fixtures);
  return Format(a, source, out, err);
}

}  // namespace

int Lumcite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Help and version are answered before any parsing.
  if (const std::optional<int> answered = sys::AnswerHelpOrVersion(kUsage, args, out)) return *answered;
  try {
    return Run(Parse(args), out, err);
  } catch (const UsageError& e) {
    return sys::RefuseArguments(kUsage, e.what(), err);
  } catch (const citation::EFixtureError& e) {
    err << "lumcite: " << e.what() << "\n";
  } catch (const rtf::RtfError& e) {
    err << "lumcite: " << e.what() << "\n";
  } catch (const std::exception& e) {
    // A database that cannot be opened or read: the engine's message.
    err << "lumcite: " << e.what() << "\n";
  }
  // Every caught exception other than a usage error ends here with status 1.
  return 1;
}

}  // namespace lumora::tools
