/*
 * Runs the text-utility subcommands of lumora-refs: similarity of two texts, title and sentence
 * case, and replace-all over standard input. IsBatchCommand recognizes them by the first argument
 * only. RunBatchCommand then parses flags that belong to that one command, checks the count of
 * positional texts and dispatches. It returns 2 for usage errors, 1 for unreadable files or
 * matcher errors, and 0 otherwise.
 */
#include "tools/lumora-refs/batch_commands.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/references/batch/duplicate_finder.h"
#include "app/references/batch/global_edit.h"
#include "app/references/batch/text_match.h"

namespace lumora::references::tools {

namespace {

constexpr const char* kBatchUsage =
    "usage: lumora-refs similarity A B\n"
    "       lumora-refs titlecase --words FILE TEXT\n"
    "       lumora-refs sentencecase TEXT\n"
    "       lumora-refs replace-all [--case] [--word] [--regex] FIND REPLACE < text\n";

// Every usage error gives exit code 2 and repeats the usage text after the problem.
int Usage(std::ostream& err, const std::string& problem) {
  err << "lumora-refs: " << problem << '\n' << kBatchUsage;
  return 2;
}

}  // namespace

bool IsBatchCommand(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& c = args[0];
  return c == "similarity" || c == "titlecase" || c == "sentencecase" || c == "replace-all";
}

// args must be non-empty, as IsBatchCommand ensures. Each flag is accepted only for its own
// command. For example, "similarity --case a b" fails with "unknown option --case".
int RunBatchCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string& command = args[0];
  std::vector<std::string> positional;
  TMatchOptions options;
  std::string wordsFile;
  bool haveWords = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (command == "replace-all" && arg == "--case") {
      options.MatchCase = true;
    } else if (command == "replace-all" && arg == "--word") {
      options.WholeWord = true;
    } else if (command == "replace-all" && arg == "--regex") {
      options.RegExpr = true;
    } else if (command == "titlecase" && arg == "--words") {
      if (i + 1 >= args.size()) return Usage(err, "--words needs a file");
      wordsFile = args[++i];
      haveWords = true;
    } else if (arg.starts_with("--") && arg.size() > 2) {
      return Usage(err, "unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  // similarity and replace-all take two texts, and the others take one.
  const std::size_t wanted = command == "similarity" || command == "replace-all" ? 2 : 1;
  if (positional.size() != wanted) return Usage(err, command + " takes " + std::to_string(wanted) + " text(s)");

  if (command == "similarity") {
    out << similarity(positional[0], positional[1]) << '\n';
  } else if (command == "sentencecase") {
    out << SentenceCase(positional[0]) << '\n';
  } else if (command == "titlecase") {
    if (!haveWords) return Usage(err, "titlecase needs --words");
    // Read in binary and stripped of a trailing '\r', so word files with CRLF line ends give the
    // same words as LF ones.
    std::ifstream file(wordsFile, std::ios::binary);
    if (!file) {
      err << "lumora-refs: cannot read " << wordsFile << '\n';
      return 1;
    }
    std::vector<std::string> words;
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      words.push_back(line);
    }
    out << TitleCase(positional[0], words) << '\n';
  } else {
    std::ostringstream content;
    content << in.rdbuf();
    bool failed = false;
    // The matcher reports problems through this callback. The replacement still runs and prints,
    // but the exit code becomes 1.
    const TTextMatcher matcher(positional[0], options, [&](const std::string& message) {
      err << message << '\n';
      failed = true;
    });
    const auto [result, count] = ReplaceAllIn(matcher, content.str(), positional[1]);
    out << result;
    // A newline is added when the text lacks one, so the count always starts its own line.
    if (!result.empty() && result.back() != '\n') out << '\n';
    out << count << " replacements were made.\n";
    return failed ? 1 : 0;
  }
  return 0;
}

}  // namespace lumora::references::tools
