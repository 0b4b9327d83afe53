#include "tools/lumfmt/lumfmt.h"

#include <charconv>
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

namespace lumora::tools {

namespace {

using citation::RunOutcome;

constexpr const char* kUsage =
    "usage: lumfmt format [--html] --fixtures F.json --style NAME --in x.rtf --out y.rtf [--header H]\n"
    "                     [--unformat-support yes|no] [--answer yes|no] [--stop-at-line N] [--set KEY=VALUE]...\n"
    "       lumfmt unformat [--html | --wp [--writer-panel]] [--fixtures F.json] --in x.rtf --out y.rtf [--stop-at-line N] [--set KEY=VALUE]...\n"
    "       (in place of --fixtures F.json: [--install-dir DIR] --db MARKER, without --set)\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every question answered the same, and shown on err.
class FixedAnswers : public citation::Prompter {
 public:
  FixedAnswers(bool yes, std::ostream& err) : yes_(yes), err_(err) {}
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
  explicit StopAtLine(std::optional<long long> line) : line_(line) {}
  void SetMaximum(int pass, long long maximum) override {
    pass_ = pass;
    if (pass == 1) firstPassLines_ = maximum;
  }
  void SetPosition(long long position) override {
    const long long counted = pass_ == 2 ? firstPassLines_ + position : position;
    if (line_ && (pass_ == 1 || pass_ == 2) && position > 0 && counted >= *line_) stop_ = true;
  }
  bool StopRequested() const override { return stop_; }

 private:
  std::optional<long long> line_;
  int pass_ = 0;
  long long firstPassLines_ = 0;
  bool stop_ = false;
};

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

bool YesNo(const std::string& text, const std::string& option) {
  if (text == "yes") return true;
  if (text == "no") return false;
  throw UsageError(option + " takes yes or no, not \"" + text + "\"");
}

Arguments Parse(const std::vector<std::string>& args) {
  if (args.empty() || (args.front() != "format" && args.front() != "unformat")) {
    throw UsageError("the first argument is the command: format or unformat");
  }
  Arguments a;
  a.unformat = args.front() == "unformat";
  const auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
    return args[++i];
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--fixtures") a.fixtures = value(i);
    else if (arg == "--install-dir") a.installDir = value(i);
    else if (arg == "--db") a.db = value(i);
    else if (arg == "--style") a.style = value(i);
    else if (arg == "--in") a.in = value(i);
    else if (arg == "--out") a.out = value(i);
    else if (arg == "--header") a.header = value(i);
    else if (arg == "--html") a.html = true;
    else if (arg == "--wp") a.wp = true;
    else if (arg == "--writer-panel") a.writerPanel = true;
    else if (arg == "--links") a.links = YesNo(value(i), arg);
    else if (arg == "--unformat-support") a.marks = YesNo(value(i), arg);
    else if (arg == "--answer") a.answerYes = YesNo(value(i), arg);
    else if (arg == "--stop-at-line") {
      const std::string& text = value(i);
      long long n = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 1) {
        throw UsageError("--stop-at-line takes a line number from 1, not \"" + text + "\"");
      }
      a.stopAtLine = n;
    } else if (arg == "--set") {
      const std::string& text = value(i);
      const std::size_t eq = text.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError("--set takes KEY=VALUE, not \"" + text + "\"");
      a.settings.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    } else {
      throw UsageError("unknown argument \"" + arg + "\"");
    }
  }
  for (const auto& [option, given] : {std::pair<const char*, const std::string*>{"--fixtures", &a.fixtures},
                                      {"--style", &a.style}, {"--in", &a.in}, {"--out", &a.out}}) {
    const bool needed = (!a.unformat && (a.db.empty() || std::string(option) != "--fixtures")) ||
                        std::string(option) == "--in" || std::string(option) == "--out";
    if (needed && given->empty()) throw UsageError(std::string(option) + " is required");
  }
  if (!a.db.empty() && !a.fixtures.empty()) throw UsageError("--fixtures and --db exclude each other");
  if (!a.installDir.empty() && a.db.empty()) throw UsageError("--install-dir belongs to --db");
  if (!a.db.empty() && !a.settings.empty()) throw UsageError("--set belongs to --fixtures");
  if (a.html && a.wp) throw UsageError("--html and --wp exclude each other");
  if ((a.wp || a.writerPanel) && !a.unformat) throw UsageError("--wp and --writer-panel belong to unformat");
  if (a.writerPanel && !a.wp) throw UsageError("--writer-panel needs --wp");
  return a;
}

int RunWith(const Arguments& a, citation::FormattingEngine& engine, std::ostream& err);

// The engine over an installation's global database and a user database.
int RunOnDatabase(const Arguments& a, std::ostream& err) {
  FixedAnswers prompter(a.answerYes, err);
  citation::binding::InstallationTables tables(a.installDir, a.db);
  citation::binding::RequestCitation request(tables.Tables(), tables.Services(&prompter));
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
  for (const auto& [key, value] : a.settings) settings.Put(key, value);
  citation::MemoryCaseWords caseWords = fixture.MakeCaseWords();
  const sys::FormatSettings formatSettings = fixture.MakeFormatSettings();
  FixedAnswers prompter(a.answerYes, err);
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

  StopAtLine observer(a.stopAtLine);
  citation::RunStatus status;
  if (a.unformat) {
    citation::ManuscriptUnformatter unformatter(engine, observer);
    if (a.wp) {
      status = unformatter.WPunformatRtfToRtf(a.in, a.out, a.writerPanel);
    } else {
      status = a.html ? unformatter.unformatHtmlToHtml(a.in, a.out) : unformatter.unformatRtfToRtf(a.in, a.out);
    }
  } else if (a.html) {
    engine.citHyperlink = a.links;
    status = citation::HtmlManuscriptFormatter(engine, observer).htmlToHtml(a.in, a.out);
  } else {
    citation::RtfRunConfig config;
    config.headerPath = a.header;
    status = citation::RtfManuscriptFormatter(engine, observer, config).rtfToRtf(a.in, a.out);
  }
  for (const std::string& line : engine.scanErrorList) err << line << "\n";
  switch (status.outcome) {
    case RunOutcome::Completed:
      return 0;
    case RunOutcome::Declined:
      return 2;
    case RunOutcome::Stopped:
      return 3;
    case RunOutcome::Failed:
      err << "lumfmt: " << status.message << "\n";
      return 1;
  }
  return 1;
}

}  // namespace

int Lumfmt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  (void)out;
  try {
    return Run(Parse(args), err);
  } catch (const UsageError& e) {
    err << "lumfmt: " << e.what() << "\n" << kUsage;
  } catch (const citation::EFixtureError& e) {
    err << "lumfmt: " << e.what() << "\n";
  } catch (const std::exception& e) {
    // A database that cannot be opened or read: the engine's message.
    err << "lumfmt: " << e.what() << "\n";
  }
  return 1;
}

}  // namespace lumora::tools
