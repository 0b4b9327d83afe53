// lumora-datagen: generates the vocabulary files of the installation from
// data/vocab and compares the user database's creation script with them.
//
//   lumora-datagen generate [--source DIR] --out DIR
//   lumora-datagen check-sql [--source DIR] [--skip-missing] SCRIPT
//
// Exit status: 0 done, 1 an inconsistent source, a difference or a file
// that cannot be read or written (each named with its line on stderr),
// 2 a usage error.

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/lumora-datagen/sql_check.h"
#include "tools/lumora-datagen/vocab_error.h"
#include "tools/lumora-datagen/vocab_files.h"
#include "tools/lumora-datagen/vocab_source.h"

namespace {

using namespace lumora::vocab;

constexpr const char* kUsage =
    "usage: lumora-datagen generate [--source DIR] --out DIR\n"
    "       lumora-datagen check-sql [--source DIR] [--skip-missing] SCRIPT\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

struct Options {
  std::string command;
  std::string source = LUMORA_VOCAB_DEFAULT_DIR;
  std::string out;
  std::string script;
  bool skip_missing = false;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  if (argc < 2) return false;
  o.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--source" || arg == "--out") && i + 1 < argc) {
      (arg == "--source" ? o.source : o.out) = argv[++i];
    } else if (arg == "--skip-missing") {
      o.skip_missing = true;
    } else if (!arg.starts_with("--") && o.script.empty()) {
      o.script = arg;
    } else {
      return false;
    }
  }
  if (o.command == "generate") return !o.out.empty() && o.script.empty() && !o.skip_missing;
  if (o.command == "check-sql") return !o.script.empty() && o.out.empty();
  return false;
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
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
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
