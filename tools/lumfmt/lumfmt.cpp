/*
 * Runs the manuscript formatter or unformatter from its arguments and maps the run's outcome to an
 * exit code. Lumfmt settles --help and --version, Parse turns the rest into Arguments or throws
 * UsageError, and NotRtf refuses a non-RTF input before any output exists. Run builds a
 * FormattingEngine over a JSON fixture's in-memory stores, with --set values put into its
 * settings, or, with --db, over an installation's tables. Both paths end in RunWith, which picks
 * the RTF, HTML or writer-note pass with FixedAnswers answering every question and StopAtLine
 * pressing Stop, and turns the RunStatus into 0, 1, 3 or 4.
 */
#include "tools/lumfmt/lumfmt.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "app/citation/binding/installation_tables.h"
#include "app/citation/fixture.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/html_manuscript.h"
#include "app/citation/manuscript/manuscript_unformat.h"
#include "app/citation/manuscript/rtf_manuscript.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/manuscript/run_status.h"
#include "app/citation/stores.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/sys/program_usage.h"

namespace lumora::tools {

namespace {

using citation::RunOutcome;

// Exit code of a run answered No; the codes 3 (stopped) and 1 (failed) are written inline in
// RunWith.
constexpr int kDeclinedExitCode = 4;
// Enough of a file's start for a byte-order mark, blanks and "{\\rtf".
constexpr std::size_t kRtfHeadBytes = 4096;

// Given to AnswerHelpOrVersion and RefuseArguments; its exit-code line has to stay in step with
// what RunWith and Lumfmt return.
constexpr sys::ProgramUsage kUsage{
    "lumfmt",
    "usage: lumfmt format [--html [--links yes|no]] --fixtures F.json --style NAME --in x.rtf --out y.rtf [options]\n"
    "       lumfmt unformat [--html | --wp [--writer-panel]] [--fixtures F.json] --in x.rtf --out y.rtf [options]\n"
    "       (in place of --fixtures F.json: [--install-dir DIR] --db MARKER, without --set)\n"
    "  format                   format an RTF (or --html) manuscript in the style NAME\n"
    "  unformat                 turn its formatted citations back and drop its bibliography\n"
    "  --fixtures F.json        the styles, references and settings of a JSON fixture\n"
    "  --db MARKER              the references of the user database of MARKER\n"
    "  --install-dir DIR        the installation of --db (else LUMORA_HOME, else the program's folder)\n"
    "  --style NAME             the output style\n"
    "  --in FILE                the manuscript\n"
    "  --out FILE               the output, never the manuscript itself\n"
    "  --html                   an HTML manuscript\n"
    "  --links yes|no           HTML citations link to their entries (no)\n"
    "  --wp                     a note written by the RTF core's writer (unformat)\n"
    "  --writer-panel           with --wp: \"}}\" where its bibliography ended\n"
    "  --header H               the preview header naming the document font\n"
    "  --unformat-support yes|no  hidden markers (yes)\n"
    "  --answer yes|no          the answer to every question of the run (no); questions go to standard error\n"
    "  --stop-at-line N         Stop is pressed at line N, the second pass's lines counted after the first's\n"
    "  --set KEY=VALUE          a setting of the fixture put or replaced (may repeat)\n"
    "  --help                   this text\n"
    "  --version                the program's version\n"
    "exit codes: 0 completed, 1 failed, 2 wrong arguments, 3 stopped, 4 declined (No to a question)\n"};

// Thrown only while checking arguments; Lumfmt catches it apart from other errors so that only
// these failures answer with the usage and exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every question answered the same, and shown on err.
class FixedAnswers : public citation::Prompter {
 public:
  FixedAnswers(bool yes, std::ostream& err) : yes_(yes), err_(err) {}
  // Prints the question with the fixed answer to err; with yes the answer is Yes, never Yes to
  // all, so every later question is asked and printed as well.
  citation::PromptAnswer AskYesNoYesToAll(const std::string& text) override {
    err_ << "lumfmt: " << text << " -> " << (yes_ ? "yes" : "no") << "\n";
    return yes_ ? citation::PromptAnswer::Yes : citation::PromptAnswer::No;
  }
  bool AskYesNo(const std::string& text) override {
    err_ << "lumfmt: " << text << " -> " << (yes_ ? "yes" : "no") << "\n";
    return yes_;
  }

 private:
  bool yes_;
  std::ostream& err_;
};

// Presses Stop when the line given is read, counting the lines of both
// passes in a row.
class StopAtLine : public citation::RunObserver {
 public:
  // An empty line means Stop is never pressed, so every run can be given this observer.
  explicit StopAtLine(std::optional<long long> line) : line_(line) {}
  // Remembers the current pass for SetPosition; only the first pass's maximum is kept, as the
  // offset added to positions of the second pass.
  void SetMaximum(int pass, long long maximum) override {
    pass_ = pass;
    if (pass == 1) firstPassLines_ = maximum;
  }
  void SetPosition(long long position) override {
    // Example: after a first pass of 20 lines, position 5 of pass 2 counts as 25. A pass other
    // than 1 or 2 never stops, nor does position 0, so Stop comes only once a line has been read.
    const long long counted = pass_ == 2 ? firstPassLines_ + position : position;
    if (line_ && (pass_ == 1 || pass_ == 2) && position > 0 && counted >= *line_) stop_ = true;
  }
  // Once set, stop_ stays true for the rest of the run.
  bool StopRequested() const override { return stop_; }

 private:
  std::optional<long long> line_;
  int pass_ = 0;
  long long firstPassLines_ = 0;
  bool stop_ = false;
};

// The defaults follow the usage: unformat support yes, links no, answers no; an empty string means
// the option was not given.
struct Arguments {
  bool unformat = false;
  std::string fixtures;
  std::string installDir;
  std::string db;
  std::string style;
  std::string in;
  std::string out;
  std::string header;
  bool marks = true;
  bool html = false;
  bool wp = false;
  bool writerPanel = false;
  bool links = false;
  bool answerYes = false;
  std::optional<long long> stopAtLine;
  std::vector<std::pair<std::string, std::string>> settings;
};

// Only the exact lowercase words pass; "Yes" or "maybe" is a usage error that names the option.
bool YesNo(const std::string& text, const std::string& option) {
  if (text == "yes") return true;
  if (text == "no") return false;
  throw UsageError(option + " takes yes or no, not \"" + text + "\"");
}

Arguments Parse(const std::vector<std::string>& args) {
  // A leading option such as --bogus is reported as unknown rather than as a missing command.
  if (!args.empty() && sys::IsOption(args.front())) throw UsageError("unknown option " + args.front());
  if (args.empty() || (args.front() != "format" && args.front() != "unformat")) {
    throw UsageError("the first argument is the command: format or unformat");
  }
  Arguments a;
  a.unformat = args.front() == "unformat";
  // Takes the next argument as the option's value and moves i past it; an option at the very end
  // is a usage error. Here the value may start with "--", unlike a path.
  const auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
    return args[++i];
  };
  // A file or folder name never starts with "--".
  const auto path = [&](std::size_t& i) -> const std::string& {
    // So "--out --answer" is refused instead of writing a file named "--answer".
    if (i + 1 < args.size() && args[i + 1].starts_with("--")) throw UsageError(args[i] + " needs a value");
    return value(i);
  };
  // Starts at 1 because args[0] is the command; an option given twice keeps its last value, except
  // --set, which collects every pair.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--fixtures") a.fixtures = path(i);
    else if (arg == "--install-dir") a.installDir = path(i);
    else if (arg == "--db") a.db = path(i);
    else if (arg == "--style") a.style = value(i);
    else if (arg == "--in") a.in = path(i);
    else if (arg == "--out") a.out = path(i);
    else if (arg == "--header") a.header = path(i);
    else if (arg == "--html") a.html = true;
    else if (arg == "--wp") a.wp = true;
    else if (arg == "--writer-panel") a.writerPanel = true;
    else if (arg == "--links") a.links = YesNo(value(i), arg);
    else if (arg == "--unformat-support") a.marks = YesNo(value(i), arg);
    else if (arg == "--answer") a.answerYes = YesNo(value(i), arg);
    else if (arg == "--stop-at-line") {
      const std::string& text = value(i);
      long long n = 0;
      // from_chars takes no leading '+' or blanks; the whole text must be used and the number be
      // at least 1, so "3x", "0" and "-2" are refused, as is a number too large for long long.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 1) {
        throw UsageError("--stop-at-line takes a line number from 1, not \"" + text + "\"");
      }
      a.stopAtLine = n;
    } else if (arg == "--set") {
      const std::string& text = value(i);
      // Only the first '=' splits, so "a=b=c" sets key a to "b=c"; an empty key is refused, an
      // empty value is allowed.
      const std::size_t eq = text.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError("--set takes KEY=VALUE, not \"" + text + "\"");
      a.settings.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    } else if (sys::IsOption(arg)) {
      throw UsageError("unknown option " + arg);
    } else {
      throw UsageError("unexpected argument \"" + arg + "\"");
    }
  }
  // Checks --fixtures, --style, --in and --out in turn: --in and --out are always required; format
  // also needs --style, and --fixtures unless --db is given; unformat needs neither.
  for (const auto& [option, given] : {std::pair<const char*, const std::string*>{"--fixtures", &a.fixtures},
                                      {"--style", &a.style}, {"--in", &a.in}, {"--out", &a.out}}) {
    const bool needed = (!a.unformat && (a.db.empty() || std::string(option) != "--fixtures")) ||
                        std::string(option) == "--in" || std::string(option) == "--out";
    if (needed && given->empty()) throw UsageError(std::string(option) + " is required");
  }
  // These checks run after the loop, so the order of options on the line does not matter.
  if (!a.db.empty() && !a.fixtures.empty()) throw UsageError("--fixtures and --db exclude each other");
  if (!a.installDir.empty() && a.db.empty()) throw UsageError("--install-dir belongs to --db");
  if (!a.db.empty() && !a.settings.empty()) throw UsageError("--set belongs to --fixtures");
  if (a.html && a.wp) throw UsageError("--html and --wp exclude each other");
  if ((a.wp || a.writerPanel) && !a.unformat) throw UsageError("--wp and --writer-panel belong to unformat");
  if (a.writerPanel && !a.wp) throw UsageError("--writer-panel needs --wp");
  return a;
}

// Declared ahead so that both Run and RunOnDatabase can end in it.
int RunWith(const Arguments& a, citation::FormattingEngine& engine, std::ostream& err);

// An RTF manuscript (every run but --html) that does not start with
// "{\\rtf": "FILE is not an RTF document.", before anything is written. A
// file that cannot be opened is left to the run, which names the cause.
std::optional<std::string> NotRtf(const Arguments& a) {
  // HTML input is not checked; only RTF runs can be refused here.
  if (a.html) return std::nullopt;
  std::ifstream in(a.in, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  std::string head(kRtfHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Keeps only the bytes actually read, so a file shorter than kRtfHeadBytes is checked without
  // trailing zeros.
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (rtf::LooksLikeRtf(head)) return std::nullopt;
  return a.in + " is not an RTF document.";
}

// The engine over an installation's global database and a user database.
int RunOnDatabase(const Arguments& a, std::ostream& err) {
  // Declared first, so it is destroyed after the tables and the request that are given its
  // address.
  FixedAnswers prompter(a.answerYes, err);
  citation::binding::InstallationTables tables(a.installDir, a.db);
  citation::binding::RequestCitation request(tables.Tables(), tables.Services(&prompter));
  // The style is looked up only for format; unformat may run with an empty --style.
  if (!a.unformat && !request.Styles().FindStyle(a.style)) {
    err << "lumfmt: no output style \"" << a.style << "\"\n";
    return 1;
  }
  return RunWith(a, request.Engine(), err);
}

int Run(const Arguments& a, std::ostream& err) {
  if (!a.db.empty()) return RunOnDatabase(a, err);
  const citation::Fixture fixture =
      a.fixtures.empty() ? citation::ParseFixture("{}", "(none)", ".") : citation::LoadFixture(a.fixtures);
  // Starts true for unformat, so only format must find the style name among the fixture's style
  // rows, matched on Journal_abbr.
  bool styleFound = a.unformat;
  for (const citation::FormatRow& row : fixture.styleRows) styleFound = styleFound || row.Journal_abbr() == a.style;
  if (!styleFound) {
    err << "lumfmt: no output style \"" << a.style << "\"\n";
    return 1;
  }
  citation::MemoryStyleStore styles = fixture.MakeStyleStore();
  citation::MemoryReferenceStore refs = fixture.MakeReferenceStore();
  citation::MemoryJournalNameStore journals = fixture.MakeJournalNameStore();
  citation::MemorySettingsStore settings = fixture.MakeSettingsStore();
  // The --set pairs are put after the fixture's settings are loaded and before EngineOptions reads
  // them, so they win over the fixture's values.
  for (const auto& [key, value] : a.settings) settings.Put(key, value);
  citation::MemoryCaseWords caseWords = fixture.MakeCaseWords();
  const sys::FormatSettings formatSettings = fixture.MakeFormatSettings();
  FixedAnswers prompter(a.answerYes, err);
  // The stores point at locals of this function; the engine uses them only inside RunWith, which
  // returns before they are destroyed.
  citation::EngineStores stores{&styles, &refs, &journals, &settings, &fixture.labels};
  stores.caseWords = &caseWords;
  stores.formatSettings = &formatSettings;
  citation::FormattingEngine engine(
      stores, prompter, citation::EngineOptions::FromSettings(settings, citation::EngineProgram::Desktop));
  return RunWith(a, engine, err);
}

int RunWith(const Arguments& a, citation::FormattingEngine& engine, std::ostream& err) {
  engine.createStringLists();
  engine.styleName = a.style;
  engine.supportUnformat = a.marks;
  // The usual symbols unless the fixture's settings name others.
  engine.symbols = {"[", "]", "#"};

  // An empty stopAtLine leaves the observer inert, so every pass below can be given one.
  StopAtLine observer(a.stopAtLine);
  citation::RunStatus status;
  if (a.unformat) {
    citation::ManuscriptUnformatter unformatter(engine, observer);
    // --wp comes only with unformat and never with --html, as Parse enforces.
    if (a.wp) {
      status = unformatter.WPunformatRtfToRtf(a.in, a.out, a.writerPanel);
    } else {
      status = a.html ? unformatter.unformatHtmlToHtml(a.in, a.out) : unformatter.unformatRtfToRtf(a.in, a.out);
    }
  } else if (a.html) {
    // Links are set only for HTML format; the other runs leave citHyperlink as the engine has it.
    engine.citHyperlink = a.links;
    status = citation::HtmlManuscriptFormatter(engine, observer).htmlToHtml(a.in, a.out);
  } else {
    // --header reaches only this RTF format run; HTML and unformat runs ignore it.
    citation::RtfRunConfig config;
    config.headerPath = a.header;
    status = citation::RtfManuscriptFormatter(engine, observer, config).rtfToRtf(a.in, a.out);
  }
  // The engine's error lines are printed for every outcome, before any failure message.
  for (const std::string& line : engine.scanErrorList) err << line << "\n";
  switch (status.outcome) {
    case RunOutcome::Completed:
      return 0;
    case RunOutcome::Declined:
      return kDeclinedExitCode;
    case RunOutcome::Stopped:
      return 3;
    case RunOutcome::Failed:
      err << "lumfmt: " << status.message << "\n";
      return 1;
  }
  // Reached only if outcome holds a value outside the four cases.
  return 1;
}

}  // namespace

int Lumfmt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Requests for help or the version are settled before Parse sees the arguments.
  if (const std::optional<int> answered = sys::AnswerHelpOrVersion(kUsage, args, out)) return *answered;
  try {
    const Arguments a = Parse(args);
    // The RTF check follows Parse, so wrong arguments still give exit code 2, and comes before
    // Run, so a refused input leaves no output file.
    if (const std::optional<std::string> refused = NotRtf(a)) {
      err << "lumfmt: " << *refused << "\n";
      return 1;
    }
    return Run(a, err);
  } catch (const UsageError& e) {
    // RefuseArguments prints the message with the usage and returns the exit code for wrong
    // arguments, 2.
    return sys::RefuseArguments(kUsage, e.what(), err);
  } catch (const citation::EFixtureError& e) {
    // A fixture that cannot be read or parsed fails with 1, without the usage.
    err << "lumfmt: " << e.what() << "\n";
  } catch (const std::exception& e) {
    // A database that cannot be opened or read: the engine's message.
    err << "lumfmt: " << e.what() << "\n";
  }
  // Every caught failure other than a usage error ends here with exit code 1.
  return 1;
}

}  // namespace lumora::tools
