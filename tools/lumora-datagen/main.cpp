// lumora-datagen: generates the vocabulary files of the installation from
// data/vocab and compares the user database's creation script with them.
//
//   lumora-datagen generate [--source DIR] --out DIR
//   lumora-datagen check-sql [--source DIR] [--skip-missing] SCRIPT
//
//   lumora-datagen --help | --version
//
// Exit status: 0 done, 1 an inconsistent source, a difference or a file
// that cannot be read or written (each named with its line on stderr),
// 2 a usage error (the message and the usage on stderr).

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/program_usage.h"
#include "tools/lumora-datagen/sql_check.h"
#include "tools/lumora-datagen/vocab_error.h"
#include "tools/lumora-datagen/vocab_files.h"
#include "tools/lumora-datagen/vocab_source.h"

namespace {

using namespace lumora::vocab;

constexpr lumora::sys::ProgramUsage kUsage{
    "lumora-datagen",
    "usage: lumora-datagen generate [--source DIR] --out DIR\n"
    "       lumora-datagen check-sql [--source DIR] [--skip-missing] SCRIPT\n"
    "  generate        the vocabulary files written into the folder --out\n"
    "  check-sql       the creation script SCRIPT compared with the vocabulary\n"
    "  --source DIR    the vocabulary's source (data/vocab)\n"
    "  --skip-missing  a missing SCRIPT is no error\n"
    "  --help          this text\n"
    "  --version       the program's version\n"};

struct Options {
  std::string command;
  std::string source = LUMORA_VOCAB_DEFAULT_DIR;
  std::string out;
  std::string script;
  bool skip_missing = false;
};

// What is wrong with the arguments; empty when nothing is.
std::string ParseOptions(const std::vector<std::string>& args, Options& o) {
  if (args.empty()) return "give a command";
  o.command = args[0];
  if (lumora::sys::IsOption(o.command)) return "unknown option " + o.command;
  if (o.command != "generate" && o.command != "check-sql") return "unknown command " + o.command;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--source" || arg == "--out") {
      if (i + 1 >= args.size() || args[i + 1].starts_with("--")) return arg + " needs a folder";
      (arg == "--source" ? o.source : o.out) = args[++i];
    } else if (arg == "--skip-missing") {
      o.skip_missing = true;
    } else if (lumora::sys::IsOption(arg)) {
      return "unknown option " + arg;
    } else if (o.script.empty()) {
      o.script = arg;
    } else {
      return "unexpected argument " + arg;
    }
  }
  if (o.command == "generate" && (o.out.empty() || !o.script.empty() || o.skip_missing))
    return "generate takes --out DIR and [--source DIR]";
  if (o.command == "check-sql" && (o.script.empty() || !o.out.empty()))
    return "check-sql takes SCRIPT, [--source DIR] and [--skip-missing]";
  return {};
}

int Run(const Options& o) {
  if (o.command == "check-sql" && !std::filesystem::exists(o.script)) {
    if (o.skip_missing) {
      std::cout << "lumora-datagen: check-sql skipped: " << o.script << " does not exist yet\n";
      return 0;
    }
    std::cerr << o.script << ": does not exist\n";
    return 1;
  }
  const Vocab vocab = LoadVocab(o.source);
  if (o.command == "generate") {
    const std::vector<OutputFile> files = BuildOutputFiles(vocab);
    WriteOutputFiles(o.out, files);
    std::cout << "lumora-datagen: " << files.size() << " files written to " << o.out << "\n";
    return 0;
  }
  const std::vector<std::string> problems = CheckSqlScript(vocab, o.script);
  for (const std::string& p : problems) std::cerr << p << "\n";
  if (!problems.empty()) return 1;
  std::cout << "lumora-datagen: " << o.script << " agrees with " << o.source << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::optional<int> answered = lumora::sys::AnswerHelpOrVersion(kUsage, args, std::cout)) return *answered;
  Options options;
  if (const std::string problem = ParseOptions(args, options); !problem.empty())
    return lumora::sys::RefuseArguments(kUsage, problem, std::cerr);
  try {
    return Run(options);
  } catch (const VocabError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "lumora-datagen: " << e.what() << "\n";
    return 1;
  }
}
