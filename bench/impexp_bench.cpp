// impexp_bench: the tagged-text import of generated RIS and BibTeX files
// through the shipped filters, against bibutils' readers of the same files.
//
// A seeded generator writes N RIS records and N BibTeX entries (1 to 12
// authors with non-ASCII names, keywords, abstracts over several lines,
// pages, DOIs). Each file is imported into a fresh installation (mkdb) with
// its shipped filter, duplicate check off, the program's default settings;
// then, when they are on the path, bibutils' ris2xml and bib2xml read the
// same file into /dev/null. Per file it prints records per second of both,
// their ratio against the target (at least 2), and the peak resident
// memory; a second line gives collection and mapping alone, into a sink
// that only counts (no database). Meant for a release build; never a timed
// test (the ctest smoke run only checks that it runs).
//
//   impexp_bench [--records N] [--seed S] [--keep DIR]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/importexport/filter_repository.h"
#include "app/importexport/import_run.h"
#include "app/importexport/import_state.h"
#include "app/importexport/record_sink.h"
#include "platform/sys/format_settings.h"
#include "platform/sys/shell.h"
#include "tools/lumora-impexp/impexp_tool.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetRatio = 2.0;

const char* const kFamily[] = {"Müller", "Ødegård", "García-Márquez", "Nguyễn", "Kowalczyk", "O'Brien", "Tanaka",
                               "Haldane", "Okafor", "Lindqvist", "Żółkiewski", "Dvořák", "Ångström", "Smith",
                               "Moreau", "Çelik", "Papadopoulos", "Nørgaard", "Fischer", "Wright"};
// Initials, so that twelve names stay within the 250 bytes of Authors.
const char* const kGiven[] = {"J.", "S.", "A. L.", "V. A.", "Z.", "É.", "H.", "M. E.", "C. N.", "Ø.",
                              "P.", "A.", "Å.", "J. R.", "C.", "A. Ç.", "E.", "S. K.", "P. J.", "H."};
const char* const kWords[] = {"soil",     "carbon",  "nitrogen", "drought",   "forest",    "mycorrhiza",
                              "peat",     "climate", "microbial", "respiration", "wildfire", "grassland",
                              "isotope", "network", "root",     "exudate",   "bacteria",  "fungal",
                              "warming", "erosion"};
const char* const kJournals[] = {"Journal of Soil Ecology", "Geoderma", "Plant and Soil",
                                 "Global Change Biology", "Soil Biology and Biochemistry"};

struct Generator {
  explicit Generator(unsigned long long seed) : rng(seed) {}
  std::mt19937_64 rng;
  int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned long long>(n)); }
  template <std::size_t N>
  const char* Of(const char* const (&list)[N]) {
    return list[Pick(static_cast<int>(N))];
  }
  std::string Words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string(Of(kWords));
    return s;
  }
  std::string Sentence() {
    std::string s = Words(6 + Pick(10));
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s + ".";
  }
  struct Record {
    std::vector<std::string> authors, keywords, abstract;
    std::string title, journal, doi;
    int year, volume, issue, start, end;
  };
  Record Next(long long i) {
    Record r;
    // 1 to 12 names; a list that would pass the 250 bytes of Authors ends
    // before (the import refuses a value longer than its field).
    const int authors = 1 + Pick(12);
    std::size_t bytes = 0;
    for (int a = 0; a < authors; ++a) {
      std::string name = std::string(Of(kFamily)) + ", " + Of(kGiven);
      if (bytes + name.size() + 2 > 250) break;
      bytes += name.size() + 2;
      r.authors.push_back(std::move(name));
    }
    r.title = Sentence();
    r.title.pop_back();
    r.journal = Of(kJournals);
    r.year = 1950 + Pick(75);
    r.volume = 1 + Pick(400);
    r.issue = 1 + Pick(12);
    r.start = 1 + Pick(2000);
    r.end = r.start + Pick(40);
    r.doi = "10.1000/bench." + std::to_string(i);
    const int keywords = 1 + Pick(6);
    for (int k = 0; k < keywords; ++k) r.keywords.push_back(Words(1 + Pick(2)));
    const int lines = 2 + Pick(4);
    for (int l = 0; l < lines; ++l) r.abstract.push_back(Sentence());
    return r;
  }
};

void WriteRis(const std::string& path, long long n, unsigned long long seed) {
  Generator g(seed);
  std::ofstream out(path, std::ios::binary);
  for (long long i = 0; i < n; ++i) {
    const Generator::Record r = g.Next(i);
    out << "TY  - JOUR\n";
    for (const auto& a : r.authors) out << "AU  - " << a << "\n";
    out << "TI  - " << r.title << "\nJO  - " << r.journal << "\nPY  - " << r.year << "\nVL  - " << r.volume
        << "\nIS  - " << r.issue << "\nSP  - " << r.start << "\nEP  - " << r.end << "\nDO  - " << r.doi << "\n";
    for (const auto& k : r.keywords) out << "KW  - " << k << "\n";
    out << "AB  - " << r.abstract[0] << "\n";
    for (std::size_t l = 1; l < r.abstract.size(); ++l) out << r.abstract[l] << "\n";
    out << "ER  - \n\n";
  }
}

void WriteBibtex(const std::string& path, long long n, unsigned long long seed) {
  Generator g(seed);
  std::ofstream out(path, std::ios::binary);
  for (long long i = 0; i < n; ++i) {
    const Generator::Record r = g.Next(i);
    out << "@article{bench" << i << ",\n  author = {";
    for (std::size_t a = 0; a < r.authors.size(); ++a) out << (a ? " and " : "") << r.authors[a];
    out << "},\n  title = {" << r.title << "},\n  journal = {" << r.journal << "},\n  year = {" << r.year
        << "},\n  volume = {" << r.volume << "},\n  number = {" << r.issue << "},\n  pages = {" << r.start << "--"
        << r.end << "},\n  doi = {" << r.doi << "},\n  keywords = {";
    for (std::size_t k = 0; k < r.keywords.size(); ++k) out << (k ? ", " : "") << r.keywords[k];
    out << "},\n  abstract = {" << r.abstract[0];
    for (std::size_t l = 1; l < r.abstract.size(); ++l) out << "\n    " << r.abstract[l];
    out << "},\n}\n\n";
  }
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The peak resident memory of this process (bibutils runs in a child of
// its own, whose peak would count what it shared before its exec).
double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

nlohmann::json Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  if (lumora::tools::ImpexpTool(args, out, err) != 0) {
    std::cerr << "lumora-impexp " << args.front() << ": " << err.str();
    std::exit(1);
  }
  return nlohmann::json::parse(out.str());
}

// A sink that stores nothing: collection and mapping alone.
class CountingSink : public lumora::importexport::RecordSink {
 public:
  void PostNew(const lumora::importexport::MemoryImportRecord&) override { ++count_; }
  std::optional<lumora::importexport::ExistingRecord> FindDuplicate(
      const std::vector<lumora::importexport::DuplicateCondition>&) override {
    return std::nullopt;
  }
  void UpdateExisting(long long, const lumora::importexport::ColumnValues&) override {}
  long long RecordCount() override { return count_; }

 private:
  long long count_ = 0;
};

long long MapOnly(const std::string& file, const std::string& filter) {
  using namespace lumora::importexport;
  static FolderFilterRepository filters(std::string(LUMORA_GLOBAL_DB_DIR) + "/filters");
  ImportState state(lumora::sys::FormatSettings::fromLocale("en_US"));
  state.SetRefTypesDir(std::string(LUMORA_VOCAB_OUT) + "/refTypes");
  state.LoadFieldLists(std::string(LUMORA_VOCAB_OUT) + "/Global/fields.txt",
                       std::string(LUMORA_VOCAB_OUT) + "/Global/fldFldName.txt");
  state.SetCaseWordFile(std::string(LUMORA_DATA_DIR) + "/Global/CaseWord.txt");
  CountingSink sink;
  ImportRunContext context;
  context.filePath = file;
  context.filterName = filter;
  const ImportRunReport report = RunTaggedImport(filters, state, sink, context);
  if (!report.error.empty()) {
    std::cerr << report.error << "\n";
    std::exit(1);
  }
  return report.imported;
}

void Measure(const std::string& label, const std::string& file, const std::string& filter, const std::string& peer,
             long long n, const std::string& dir) {
  const nlohmann::json made = Tool({"mkdb", "--out", dir + "/db-" + label});
  Clock::time_point t = Clock::now();
  const nlohmann::json report = Tool({"import", "--global", made["global"].get<std::string>(), "--db",
                                      made["db"].get<std::string>(), "--filter", filter, file});
  const double ours = Seconds(t);
  const long long imported = report["imported"].get<long long>();
  const double oursRate = static_cast<double>(n) / ours;
  std::printf("%s: %lld records, %lld imported in %.2f s: %.0f records/s", label.c_str(), n, imported, ours, oursRate);
  const std::string program = lumora::sys::FindProgram(peer);
  if (!program.empty()) {
    t = Clock::now();
    const int code = lumora::sys::RunProgram({program, file}, "/dev/null", "/dev/null");
    const double theirs = Seconds(t);
    const double theirRate = static_cast<double>(n) / theirs;
    std::printf("; %s %.2f s: %.0f records/s (exit %d); ratio %.2f (target >= %.1f)", peer.c_str(), theirs, theirRate,
                code, oursRate / theirRate, kTargetRatio);
  } else {
    std::printf("; %s not on the path: no ratio (target >= %.1f)", peer.c_str(), kTargetRatio);
  }
  std::printf("; peak RSS of the import %.0f MiB\n", PeakMiB());
  t = Clock::now();
  const long long mapped = MapOnly(file, filter);
  const double alone = Seconds(t);
  std::printf("%s: collection and mapping alone (no database): %lld records in %.2f s: %.0f records/s\n",
              label.c_str(), mapped, alone, static_cast<double>(n) / alone);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  long long n = 100000;
  unsigned long long seed = 94;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--records") n = std::stoll(argv[i + 1]);
    else if (a == "--seed") seed = std::stoull(argv[i + 1]);
    else if (a == "--keep") keep = argv[i + 1];
    else {
      std::cerr << "usage: impexp_bench [--records N] [--seed S] [--keep DIR]\n";
      return 2;
    }
  }
  if (n < 1) return 2;
  setenv("LUMORA_DB_PASSWORD", "impexp-bench", 0);
  const std::string dir = keep.empty() ? (std::filesystem::temp_directory_path() /
                                          ("impexp_bench." + std::to_string(getpid())))
                                             .string()
                                       : keep;
  std::filesystem::create_directories(dir);
  const std::string ris = dir + "/bench.ris", bib = dir + "/bench.bib";
  WriteRis(ris, n, seed);
  WriteBibtex(bib, n, seed);
  Measure("RIS", ris, "RIS -- Reference Manager", "ris2xml", n, dir);
  Measure("BibTeX", bib, "BibTeX", "bib2xml", n, dir);
  if (keep.empty()) std::filesystem::remove_all(dir);
  return 0;
}
