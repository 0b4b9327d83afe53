// The citation engine against citeproc-js (bench/citeproc_bench.js, run by
// node) on the same references: per style two phases,
//   each      every reference alone: one citation and one entry in HTML
//             (ours through the façade; citeproc's makeCitationCluster and a
//             one-item bibliography);
//   document  every reference cited once in one manuscript (ours htmlToHtml;
//             citeproc's batch processing of the citations and
//             makeBibliography).
// Start-up (engine and style loading) is timed apart. The references are
// generated from a seed and written in both forms by one generator (our
// records, then the one CSL-JSON converter). Target: at least 10 times
// citeproc-js's throughput.
//
// --db adds the "each" phase over the binding (app/citation/binding): the
// same references in a user database made by the shipped creation script,
// the default styles and the corpus's settings in a global database made
// from the shipped schema, read through the tables instead of the fixture
// stores (row "each-db"; no target, the comparison with citeproc stays
// with the fixture stores).
//
//   citation_bench [--refs N] [--seed S] [--no-peer] [--db]
//
// Exit 1 when either side gave no output for some reference (the smoke
// run's check), or when citeproc is missing while CI is set.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/citation/binding/citation_binding.h"
#include "app/citation/binding/fixture_rows.h"
#include "app/citation/citations/single_record.h"
#include "app/citation/conformance/corpus_formatter.h"
#include "app/citation/conformance/csl_json.h"
#include "app/citation/conformance/peer_process.h"
#include "app/citation/fixture.h"
#include "app/citation/formatting_engine.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"

namespace {

using lumora::citation::Fixture;
using lumora::citation::ReferenceRecord;
namespace conformance = lumora::citation::conformance;
using Clock = std::chrono::steady_clock;

// LUMORA_CONFORMANCE_DIR holds the corpus and the citeproc runner; kCsl is the system folder of
// CSL styles and locales that the citeproc side reads.
const std::string kDir = LUMORA_CONFORMANCE_DIR;
const std::string kCsl = "/usr/share/citation-style-language";

// Pairs a style name on our side with the CSL file citeproc uses for the same style; main runs
// both sides for each pair.
struct Peer {
  const char* style;
  const char* csl;
};
const Peer kPeers[] = {{"APA", "apa.csl"},
                       {"Vancouver", "vancouver.csl"},
                       {"*Chicago Notes", "chicago-note-bibliography.csl"},
                       {"Harvard", "harvard-cite-them-right.csl"},
                       {"BibTeX for HTML", "bibtex.csl"}};

// References of the four types with names, years, titles and journals drawn
// from small lists by a seeded generator: the same seed gives the same set.
std::vector<ReferenceRecord> Generate(int count, unsigned seed) {
  // Fixed lists hold non-ASCII names so that the formatters also handle UTF-8 text.
  static const char* const kFamily[] = {"Smith",  "Jones", "Garcia", "Novak", "Lee",    "Brown",   "Müller", "Øberg",
                                        "Taylor", "Wu",    "Khan",   "Rossi", "Dubois", "Nakamura", "Silva", "Clark"};
  static const char* const kGiven[] = {"Anna", "John Paul", "Karl", "Jean-Luc", "Åsa",  "Li",   "Maria",
                                       "Peter", "Dora", "José",  "Ruth",  "Omar", "Grace", "Ian"};
  static const char* const kWords[] = {"growth", "cells", "signals", "membrane", "protein", "folding", "tissue",
                                       "genes",  "liver", "neurons", "calcium", "plants", "viral",   "entry"};
  static const char* const kJournals[] = {"Journal of Cell Biology", "Molecular Cell", "Cell Reports", "Neuron",
                                          "Plant Journal", "Developmental Biology"};
  static const char* const kPublishers[][2] = {
      {"Springer", "Berlin"}, {"Wiley", "New York"}, {"Elsevier", "Amsterdam"}, {"Academic Press", "London"}};
  static const char* const kTypes[] = {"Journal Article", "Book", "Book Edited", "Book Section"};
  std::mt19937 random(seed);
  // Draws a uniform index into a fixed array; every draw advances the one generator, so the order
  // of draws fixes the output.
  const auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
  const auto names = [&](int most) {
    std::string out;
    // Between 1 and most names, joined as "Family, Given; Family, Given".
    const int n = 1 + static_cast<int>(random() % static_cast<unsigned>(most));
    for (int i = 0; i < n; ++i) out += std::string(i ? "; " : "") + pick(kFamily) + ", " + pick(kGiven);
    return out;
  };
  std::vector<ReferenceRecord> out;
  for (int i = 1; i <= count; ++i) {
    ReferenceRecord r;
    r.refId = i;
    // The type depends only on the index, so the four types take turns and each gets a quarter of
    // the references.
    const std::string type = kTypes[(i - 1) % 4];
    std::string title = pick(kWords);
    // Capitalises by ASCII arithmetic, which works only because every entry in kWords begins with
    // a lowercase ASCII letter.
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    // Gives four words with "of" before the third, for example "Growth signals of cells tissue".
    for (int w = 0; w < 3; ++w) title += std::string(w == 1 ? " of " : " ") + pick(kWords);
    // A braced list evaluates its elements left to right, so the draws for authors and year happen
    // in a fixed order and the same seed gives the same records.
    r.fields = {{"Ref_ID", std::to_string(i)},
                {"Ref_type", type},
                {"Authors", names(8)},
                {"Year_pub", std::to_string(1950 + random() % 75)},
                {"Title", title}};
    // Drawn for every type, books included, so the generator advances by the same amount however
    // the fields below branch.
    const int start = 1 + static_cast<int>(random() % 900);
    if (type == "Journal Article") {
      r.fields.insert(r.fields.end(), {{"Sec_title", pick(kJournals)},
                                       {"Volume", std::to_string(1 + random() % 90)},
                                       {"Number", std::to_string(1 + random() % 12)},
                                       {"Page_start", std::to_string(start)},
                                       {"Page_end", std::to_string(start + random() % 40)}});
    } else {
      const auto* publisher = pick(kPublishers);
      r.fields.insert(r.fields.end(), {{"Publisher", publisher[0]}, {"Place_pub", publisher[1]}});
      if (type == "Book Section") {
        r.fields.insert(r.fields.end(), {{"Sec_title", "Handbook of " + std::string(pick(kWords))},
                                         {"Sec_authors", names(3)},
                                         {"Page_start", std::to_string(start)},
                                         {"Page_end", std::to_string(start + random() % 40)}});
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads in binary mode so that the JSON and SQL text passes through without any line-ending
// changes.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Milliseconds for start-up and the two phases, plus how many references gave output in each
// phase; main expects both counts to equal the reference count.
struct Times {
  double start = 0;
  double each = 0;
  double document = 0;
  long eachOutputs = 0;
  long documentOutputs = 0;
};

Times Ours(const Fixture& fixture, const std::string& style, const std::string& workDir) {
  Times t;
  auto begin = Clock::now();
  conformance::CorpusFormatter formatter(fixture);
  // Start-up is the formatter's construction over the fixture, timed apart from any formatting.
  t.start = MsSince(begin);

  begin = Clock::now();
  for (const ReferenceRecord& r : fixture.references) {
    const std::string citation = formatter.Citation(style, r.refId);
    const std::string entry = formatter.Entry(style, r.refId);
    // A reference counts only when both its citation and its entry are non-empty.
    if (!citation.empty() && !entry.empty()) ++t.eachOutputs;
  }
  t.each = MsSince(begin);

  std::vector<std::string> citations;
  // The citation strings are built before the clock starts, so the document time covers only
  // HtmlScript.
  for (const ReferenceRecord& r : fixture.references) citations.push_back(formatter.TemporaryCitation({{r.refId, {}}}));
  begin = Clock::now();
  const conformance::FormattedScript script = formatter.HtmlScript(style, citations, workDir);
  t.document = MsSince(begin);
  long cited = 0;
  for (const std::string& p : script.paragraphs) cited += p.empty() ? 0 : 1;
  // Takes the smaller of the non-empty paragraphs and the entries, so both must reach the
  // reference count for the document phase to pass.
  t.documentOutputs = std::min(cited, static_cast<long>(script.entries.size()));
  // The formatter's collected errors are taken and dropped.
  formatter.TakeErrors();
  return t;
}

// The fixture's rows in a global and a user database under dir, the
// engine over them through a request binding (the desktop program's rules).
class DatabaseSide {
 public:
  // Builds the global and user databases from the shipped SQL scripts, writes the label and
  // field-name lists with CRLF endings, opens the five tables and fills them with the fixture's
  // rows. The request binding gets pointers to these member tables, so the tables must be open
  // before it is made and this object must stay where it is; main holds it through a unique_ptr.
  DatabaseSide(const Fixture& fixture, const std::string& dir) : paths_(dir, dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir + "/Global");
    fs::create_directories(dir + "/data");
    fs::create_directories(dir + "/refTypes");
    RunScript(dir + "/Global", ReadAll(std::string(LUMORA_DATA_DIR) + "/global-db/schema.sql"));
    RunScript(dir + "/data", ReadAll(std::string(LUMORA_DATA_DIR) + "/Global/database_create.sql"));
    std::ofstream labels(dir + "/refTypes/generic.txt"), fields(dir + "/refTypes/genFldName.txt");
    for (const std::string& label : fixture.labels.Labels()) labels << label << "\r\n";
    for (const std::string& field : fixture.labels.FieldNames()) fields << field << "\r\n";
    Open(format_, dir + "/Global", "format");
    Open(journal_, dir + "/Global", "journal");
    Open(journalName_, dir + "/Global", "journal_name");
    Open(ini_, dir + "/Global", "ini");
    Open(bib_, dir + "/data", "bib");
    const lumora::citation::binding::RequestTables tables{&format_, &journal_, &journalName_, &ini_, &bib_};
    lumora::citation::binding::WriteFixtureRows(fixture, tables);
    lumora::citation::binding::RequestServices services;
    services.paths = &paths_;
    services.refTypesDir = dir + "/refTypes";
    services.program = lumora::citation::EngineProgram::Desktop;
    request_ = std::make_unique<lumora::citation::binding::RequestCitation>(tables, services);
  }
  // The request goes first because it points at the tables; the tables are closed in the reverse
  // of their opening order, then every session is deactivated.
  ~DatabaseSide() {
    request_.reset();
    for (molvex::TMolvexTable* t : {&bib_, &ini_, &journalName_, &journal_, &format_}) t->Close();
    molvex::Sessions().DeactivateAll();
  }

  // Every reference alone, its citation and its entry in HTML; the time.
  double Each(const Fixture& fixture, const conformance::CorpusFormatter& citations, const std::string& style,
              long& outputs) {
    namespace citation = lumora::citation;
    // The timer covers the engine's setup for the style as well as the loop over the references.
    const auto begin = Clock::now();
    citation::FormattingEngine& engine = request_->Engine();
    engine.createStringLists();
    engine.styleName = style;
    engine.symbols = {"[", "]", "#"};
    engine.ReadSymbols();
    citation::SingleRecord& single = request_->Single();
    citation::SingleRecordOptions options;
    options.kind = citation::TextKind::Html;
    for (const ReferenceRecord& r : fixture.references) {
      // prepare runs again before the citation, so each output follows its own prepare. A
      // reference whose prepare fails is skipped, is not counted, and makes main report a
      // shortfall.
      if (!single.prepare(style, r.refId, options)) continue;
      const std::string entry = single.entry();
      if (!single.prepare(style, r.refId, options)) continue;
      // The CorpusFormatter is used here only to build the temporary citation string; the
      // formatting itself goes through the binding.
      const std::string cited = single.citation(citations.TemporaryCitation({{r.refId, {}}}));
      if (!cited.empty() && !entry.empty()) ++outputs;
    }
    return MsSince(begin);
  }

 private:
  // Runs a whole SQL script against the database folder; the folder name is given with a trailing
  // slash, as Open does below.
  static void RunScript(const std::string& folder, const std::string& script) {
    molvex::TMolvexQuery query;
    query.SetDatabaseName(folder + "/");
    query.SetSQLText(script);
    query.ExecSQL();
  }
  static void Open(molvex::TMolvexTable& table, const std::string& folder, const std::string& name) {
    table.SetDatabaseName(folder + "/");
    table.SetTableName(name);
    table.Open();
  }

  lumora::sys::InstallPaths paths_;
  molvex::TMolvexTable format_, journal_, journalName_, ini_, bib_;
  std::unique_ptr<lumora::citation::binding::RequestCitation> request_;
};

// Runs the citeproc script through node on one CSL style, with the shared items file, sending
// stdout and stderr to files. The times are those the script reports in its JSON, not measured
// here; a missing key makes at() throw.
bool PeerTimes(const std::string& csl, const std::string& items, const std::string& workDir, Times& t) {
  const std::string out = workDir + "/peer.json";
  const std::string err = workDir + "/peer.err";
  const int code = conformance::RunProgram(
      {"node", std::string(LUMORA_BENCH_DIR) + "/citeproc_bench.js", kCsl + "/styles/" + csl, kCsl + "/locales", items}, out,
      err);
  if (code != 0) {
    std::cerr << "citeproc on " << csl << " failed: " << ReadAll(err) << "\n";
    return false;
  }
  const nlohmann::json j = nlohmann::json::parse(ReadAll(out));
  t.start = j.at("start").get<double>();
  t.each = j.at("each").get<double>();
  t.document = j.at("document").get<double>();
  t.eachOutputs = j.at("eachOutputs").get<long>();
  t.documentOutputs = j.at("documentOutputs").get<long>();
  return true;
}

// An empty string means the peer can run; otherwise the first missing piece, checked in order:
// node, the runner's package, then each style's CSL file.
std::string PeerMissing() {
  if (conformance::FindProgram("node").empty()) return "node is not installed";
  if (!std::filesystem::is_directory(kDir + "/citeproc/node_modules/citeproc")) return "the citeproc runner is not set up";
  for (const Peer& p : kPeers) {
    if (!std::filesystem::is_regular_file(kCsl + "/styles/" + p.csl)) return std::string("no CSL style ") + p.csl;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  int refs = 10000;
  unsigned seed = 1;
  bool peer = true;
  bool db = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A flag missing its value falls through to the usage message and exit code 2.
    if (arg == "--refs" && i + 1 < argc) {
      refs = std::atoi(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--no-peer") {
      peer = false;
    } else if (arg == "--db") {
      db = true;
    } else {
      std::cerr << "usage: citation_bench [--refs N] [--seed S] [--no-peer] [--db]\n";
      return 2;
    }
  }
  // A non-numeric --refs reads as 0 through atoi and is raised to 1 here.
  if (refs < 1) refs = 1;

  // The corpus supplies the styles, labels and settings; its references are replaced by the
  // generated ones.
  Fixture fixture = lumora::citation::LoadFixture(kDir + "/corpus.json");
  fixture.references = Generate(refs, seed);
  // The process id in the folder name keeps runs that happen at the same time apart.
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("citation_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  const std::string items = (work / "items.json").string();
  // One CSL-JSON items file serves citeproc for every style.
  std::ofstream(items, std::ios::binary) << conformance::CslItems(fixture.references).dump();

  const std::string missing = peer ? PeerMissing() : std::string();
  if (!missing.empty()) {
    std::cerr << "citeproc side skipped: " << missing << "\n";
    // Only a missing Debian package fails under CI; the runner's npm package
    // needs the network at set-up and may be absent.
    const bool runnerOnly = conformance::FindProgram("node").size() > 0 &&
                            !std::filesystem::is_directory(kDir + "/citeproc/node_modules/citeproc");
    if (conformance::InCi() && !runnerOnly) return 1;
    peer = false;
  }

  std::unique_ptr<DatabaseSide> database;
  std::unique_ptr<conformance::CorpusFormatter> citations;
  if (db) {
    const auto begin = Clock::now();
    // The databases are made once for all styles, and their fill time is printed on its own,
    // outside any row.
    database = std::make_unique<DatabaseSide>(fixture, (work / "db").string());
    citations = std::make_unique<conformance::CorpusFormatter>(fixture);
    std::printf("databases made and filled in %.1f ms\n", MsSince(begin));
  }

  bool ok = true;
  std::printf("%d references, seed %u; times in ms; rate in references per second; ratio = our rate / citeproc's\n",
              refs, seed);
  std::printf("%-16s %-9s %10s %10s %12s %12s %8s %8s\n", "style", "phase", "ours", "citeproc", "ours/s",
              "citeproc/s", "ratio", "target");
  for (const Peer& p : kPeers) {
    const Times ours = Ours(fixture, p.style, work.string());
    Times theirs;
    const bool peerRan = peer && PeerTimes(p.csl, items, work.string(), theirs);
    // A peer that was expected to run but failed makes the whole run fail, though the row is still
    // printed without citeproc's columns.
    if (peer && !peerRan) ok = false;
    if (ours.eachOutputs != refs || ours.documentOutputs != refs) {
      std::cerr << p.style << ": ours gave " << ours.eachOutputs << " and " << ours.documentOutputs << " of " << refs
                << " outputs\n";
      ok = false;
    }
    if (peerRan && (theirs.eachOutputs != refs || theirs.documentOutputs != refs)) {
      std::cerr << p.style << ": citeproc gave " << theirs.eachOutputs << " and " << theirs.documentOutputs << " of "
                << refs << " outputs\n";
      ok = false;
    }
    const auto row = [&](const char* phase, double mine, double peerMs, bool rated) {
      // Rate is references per second: 10000 references in 500 ms give 10000 × 1000 / 500 = 20000.
      // The ratio divides our rate by citeproc's; a zero time leaves the rate at 0.
      const double myRate = rated && mine > 0 ? refs * 1000.0 / mine : 0;
      const double peerRate = rated && peerMs > 0 ? refs * 1000.0 / peerMs : 0;
      // Without a peer, citeproc's columns print as "-"; the unrated start row shows no rates and
      // no target.
      if (!peerRan) {
        std::printf("%-16s %-9s %10.1f %10s %12.0f %12s %8s %8s\n", p.style, phase, mine, "-", myRate, "-", "-",
                    rated ? ">= 10" : "");
      } else if (rated) {
        std::printf("%-16s %-9s %10.1f %10.1f %12.0f %12.0f %8.2f %8s\n", p.style, phase, mine, peerMs, myRate,
                    peerRate, peerRate > 0 ? myRate / peerRate : 0.0, ">= 10");
      } else {
        std::printf("%-16s %-9s %10.1f %10.1f %12s %12s %8s %8s\n", p.style, phase, mine, peerMs, "", "", "", "");
      }
    };
    row("start", ours.start, theirs.start, false);
    row("each", ours.each, theirs.each, true);
    // The each-db row sits between each and document and has no citeproc column or target.
    if (database) {
      long outputs = 0;
      const double ms = database->Each(fixture, *citations, p.style, outputs);
      std::printf("%-16s %-9s %10.1f %10s %12.0f %12s %8s %8s\n", p.style, "each-db", ms, "-",
                  ms > 0 ? refs * 1000.0 / ms : 0.0, "-", "-", "");
      if (outputs != refs) {
        std::cerr << p.style << ": the binding gave " << outputs << " of " << refs << " outputs\n";
        ok = false;
      }
    }
    row("document", ours.document, theirs.document, true);
    // Flushing after each style shows its rows as soon as they are done, even when output goes to
    // a pipe.
    std::fflush(stdout);
  }
  // The database side is torn down before its folder is removed, so its tables are closed first.
  database.reset();
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
