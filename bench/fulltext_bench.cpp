// fulltext_bench: our full-text engine against SQLite's FTS5 on the same
// generated corpus, in the same run: index build, a rare word, AND of two
// mid-frequency words, a two-word phrase and a prefix, with each engine's
// time, the ratio ours / FTS5 and its target (1.0: at most as slow).
//
// Both engines index the same records (title, abstract, keywords; the
// corpus generator of the full-text oracle, fixed seed). Ours: the records
// in a Molvex table, the index built by TkxMake into its words table, the
// queries run by TkxSearch in the query language (slExpression). FTS5: the
// records in an SQLite table, an external-content FTS5 table over it with
// the aligned tokenizer (our word rules) and detail=full, built by
// 'rebuild', so that each engine reads the stored records and writes only
// its index. Neither syncs to disk unless --sync asks both: then our words
// table's files are synced once the build ends and FTS5's rebuild commits
// with synchronous=FULL.
//
// Each query class runs a fixed list of queries; a time is the best of
// --repeat runs of the whole list. Every phase sums a hash of each hit set
// on both engines; when the sums differ the program ends with exit code 1
// after the table is printed, so a fast wrong answer never counts. Targets
// are printed as met or missed and never change the exit code.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fulltext/oracle/corpus.h"
#include "fulltext/oracle/fts5_corpus.h"
#include "fulltext/oracle/kx_index_tables.h"
#include "fulltext/search/rank_search.h"
#include "fulltext/word_delims.h"
#include "fulltext/word_text.h"

namespace {

using namespace lumora::fulltext;
using oracle::TCorpusRecord;
using Clock = std::chrono::steady_clock;

struct TOptions {
  std::vector<int> Records{50000, 100000};
  unsigned Seed = 20261214;
  std::size_t Vocabulary = 20000;
  int Queries = 20;
  int Repeat = 5;
  bool Sync = false;
  std::string Dir;
};

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The hash of one hit set (the record numbers in ascending order).
std::uint64_t HitHash(const std::vector<int>& hits) {
  std::uint64_t h = 1469598103934665603ULL ^ hits.size();
  for (int id : hits) h = (h ^ static_cast<std::uint64_t>(id)) * 1099511628211ULL;
  return h;
}

// One query in both languages.
struct TQuery {
  std::string Ours, Fts5;
};

struct TPhase {
  std::string Name;
  double Ours = 0, Fts5 = 0;
  double Target = 1.0;
  std::uint64_t OursSum = 0, Fts5Sum = 0;
  long long Hits = 0;
};

// The words of the corpus with the number of records holding each, as our
// index cuts them.
std::map<std::string, int> DocumentFrequencies(const std::vector<TCorpusRecord>& records) {
  const TkxDelimiters delims;
  std::map<std::string, int> df;
  for (const TCorpusRecord& r : records) {
    std::set<std::string> seen;
    for (const std::string* text : {&r.Title, &r.Abstract, &r.Keywords}) {
      const std::string normal = NormalizedText(*text);
      std::string word;
      for (std::size_t pos = 0; NextWord(normal, pos, delims, word);) seen.insert(word);
    }
    for (const std::string& w : seen) ++df[w];
  }
  return df;
}

// count words whose frequency lies in [low, high], spread over that band;
// when too few lie in it, the nearest ones outside.
std::vector<std::string> WordsInBand(const std::map<std::string, int>& df, int low, int high, int count,
                                     std::mt19937& rng) {
  std::vector<std::pair<int, std::string>> all;
  for (const auto& [w, n] : df)
    if (w != "ALLREC") all.push_back({n, w});
  std::sort(all.begin(), all.end());
  std::vector<std::string> band;
  for (const auto& [n, w] : all)
    if (n >= low && n <= high) band.push_back(w);
  if (band.empty()) {
    const int middle = (low + high) / 2;
    std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
      return std::abs(a.first - middle) < std::abs(b.first - middle);
    });
    for (std::size_t i = 0; i < all.size() && band.size() < static_cast<std::size_t>(count); ++i)
      band.push_back(all[i].second);
  }
  std::vector<std::string> out;
  for (int i = 0; i < count && !band.empty(); ++i) out.push_back(band[rng() % band.size()]);
  return out;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The query lists of the four classes, drawn with the seed.
std::vector<std::pair<std::string, std::vector<TQuery>>> MakeQueries(const std::vector<TCorpusRecord>& records,
                                                                     const TOptions& options) {
  std::mt19937 rng(options.Seed + 1);
  const auto df = DocumentFrequencies(records);
  const int n = static_cast<int>(records.size());
  std::vector<std::pair<std::string, std::vector<TQuery>>> classes;

  std::vector<TQuery> rare;
  for (const std::string& w : WordsInBand(df, 1, 5, options.Queries, rng))
    rare.push_back({Lower(w), oracle::Fts5Quoted(w)});
  classes.push_back({"rare word", rare});

  std::vector<TQuery> both;
  const auto mid = WordsInBand(df, std::max(2, n / 500), std::max(3, n / 50), options.Queries * 2, rng);
  for (std::size_t i = 0; i + 1 < mid.size(); i += 2)
    both.push_back({Lower(mid[i]) + " AND " + Lower(mid[i + 1]),
                    oracle::Fts5Quoted(mid[i]) + " AND " + oracle::Fts5Quoted(mid[i + 1])});
  classes.push_back({"AND of two", both});

  std::vector<TQuery> phrases;
  for (int i = 0; i < options.Queries && n > 0; ++i) {
    std::istringstream in(records[rng() % records.size()].Abstract);
    std::vector<std::string> ws;
    for (std::string x; in >> x;) ws.push_back(x);
    if (ws.size() < 2) continue;
    const std::size_t at = rng() % (ws.size() - 1);
    const std::string phrase = ws[at] + " " + ws[at + 1];
    phrases.push_back({"\"" + phrase + "\"", "\"" + NormalizedText(phrase) + "\""});
  }
  classes.push_back({"two-word phrase", phrases});

  std::vector<TQuery> prefixes;
  for (const std::string& w : WordsInBand(df, std::max(2, n / 500), std::max(3, n / 50), options.Queries, rng)) {
    // The first three characters (bytes of one UTF-8 sequence kept whole).
    std::size_t end = 0;
    for (int k = 0; k < 3 && end < w.size(); ++k) {
      ++end;
      while (end < w.size() && (static_cast<unsigned char>(w[end]) & 0xC0) == 0x80) ++end;
    }
    const std::string p = w.substr(0, end);
    prefixes.push_back({Lower(p) + "*", oracle::Fts5Quoted(p) + " *"});
  }
  classes.push_back({"prefix", prefixes});
  return classes;
}

std::uintmax_t FilesSize(const std::filesystem::path& dir, const std::string& stem) {
  std::uintmax_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && e.path().stem().string() == stem) total += e.file_size();
  return total;
}

void SyncFiles(const std::filesystem::path& dir, const std::string& stem) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().stem().string() != stem) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + e.path().string());
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw std::runtime_error("fsync failed on " + e.path().string());
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::int64_t SqliteInt(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  std::int64_t value = 0;
  if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return value;
}

// Runs the list repeat times on one engine; the best time of a whole run,
// the sum of the hit hashes and the number of hits of one run.
struct TRun {
  double Best = 1e300;
  std::uint64_t Sum = 0;
  long long Hits = 0;
};

TRun Measure(int repeat, const std::vector<TQuery>& queries,
             const std::function<std::vector<int>(const TQuery&)>& run) {
  TRun result;
  for (int r = 0; r < repeat; ++r) {
    std::uint64_t sum = 0;
    long long hits = 0;
    const Clock::time_point start = Clock::now();
    for (const TQuery& q : queries) {
      const std::vector<int> found = run(q);
      sum += HitHash(found);
      hits += static_cast<long long>(found.size());
    }
    result.Best = std::min(result.Best, Seconds(start));
    result.Sum = sum;
    result.Hits = hits;
  }
  return result;
}

bool RunSize(int count, const TOptions& options) {
  const std::filesystem::path base =
      options.Dir.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(options.Dir);
  const std::filesystem::path dir =
      base / ("fulltext_bench_" + std::to_string(::getpid()) + "_" + std::to_string(count));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "ours");
  struct TCleanup {
    std::filesystem::path dir;
    ~TCleanup() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{dir};

  std::mt19937 rng(options.Seed);
  oracle::TVocabulary vocab(rng, options.Vocabulary);
  const std::vector<TCorpusRecord> records = oracle::MakeCorpus(vocab, rng, count);
  std::vector<TPhase> phases;

  // Ours: the records into bib, then the index.
  TkxIndexTables tables((dir / "ours").string(), {{"Title", lumora::TFieldType::ftString, 160},
                                                  {"Abstract", lumora::TFieldType::ftMemo, 0},
                                                  {"Keywords", lumora::TFieldType::ftString, 160}});
  Clock::time_point start = Clock::now();
  int id = 0;
  for (const TCorpusRecord& r : records) tables.Append(++id, {r.Title, r.Abstract, r.Keywords});
  const double oursLoad = Seconds(start);
  start = Clock::now();
  tables.Build({});
  if (options.Sync) SyncFiles(dir / "ours", "wb_bib");
  TPhase build{"index build"};
  build.Ours = Seconds(start);
  const std::uintmax_t oursSize = FilesSize(dir / "ours", "wb_bib");

  // FTS5: the records into docs, then the external-content index.
  sqlite3* db = nullptr;
  if (sqlite3_open((dir / "fts5.db").c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open SQLite");
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closeDb(db, sqlite3_close);
  oracle::Fts5Exec(db, options.Sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  oracle::Fts5Exec(db, "PRAGMA journal_mode=OFF");
  oracle::Fts5Exec(db, "PRAGMA cache_size=-32768");
  if (!oracle::RegisterAlignedTokenizer(db)) throw std::runtime_error("SQLite without FTS5");
  oracle::Fts5Exec(db, "CREATE TABLE docs(id INTEGER PRIMARY KEY, title TEXT, abstract TEXT, keywords TEXT)");
  oracle::Fts5Exec(db,
                   "CREATE VIRTUAL TABLE fts USING fts5(title, abstract, keywords, content='docs', "
                   "content_rowid='id', tokenize='aligned', detail=full)");
  start = Clock::now();
  {
    oracle::Fts5Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO docs VALUES (?,?,?,?)", -1, &insert, nullptr);
    id = 0;
    for (const TCorpusRecord& r : records) {
      sqlite3_bind_int(insert, 1, ++id);
      sqlite3_bind_text(insert, 2, r.Title.c_str(), static_cast<int>(r.Title.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, r.Abstract.c_str(), static_cast<int>(r.Abstract.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, r.Keywords.c_str(), static_cast<int>(r.Keywords.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    oracle::Fts5Exec(db, "COMMIT");
  }
  const double fts5Load = Seconds(start);
  const std::int64_t pagesBefore = SqliteInt(db, "PRAGMA page_count");
  start = Clock::now();
  oracle::Fts5Exec(db, "INSERT INTO fts(fts) VALUES('rebuild')");
  build.Fts5 = Seconds(start);
  const std::int64_t fts5Size = (SqliteInt(db, "PRAGMA page_count") - pagesBefore) * SqliteInt(db, "PRAGMA page_size");

  TkxSearch search;
  tables.Attach(search);
  search.SetSearchLogic(slExpression);
  auto ours = [&](const TQuery& q) {
    search.SetSearchFor(q.Ours);
    search.Execute();
    std::vector<int> hits;
    hits.reserve(static_cast<std::size_t>(search.HitCount()));
    const TgnBits& bits = search.Result();
    for (std::int32_t b = bits.FirstSet(); b >= 0; b = bits.NextSet(b)) hits.push_back(search.MinIndex() + b);
    return hits;
  };
  sqlite3_stmt* match = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT rowid FROM fts WHERE fts MATCH ? ORDER BY rowid", -1, &match, nullptr) !=
      SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(match, sqlite3_finalize);
  auto theirs = [&](const TQuery& q) {
    std::vector<int> hits;
    sqlite3_bind_text(match, 1, q.Fts5.c_str(), static_cast<int>(q.Fts5.size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(match)) == SQLITE_ROW) hits.push_back(sqlite3_column_int(match, 0));
    sqlite3_reset(match);
    if (rc != SQLITE_DONE) throw std::runtime_error(q.Fts5 + ": " + sqlite3_errmsg(db));
    return hits;
  };
  // The build's checksum: the hit sets of 50 words drawn over the whole
  // vocabulary of the corpus, on both engines.
  {
    std::mt19937 pick(options.Seed + 2);
    const auto df = DocumentFrequencies(records);
    std::vector<std::string> all;
    for (const auto& [w, n] : df) all.push_back(w);
    std::vector<TQuery> sample;
    for (int i = 0; i < 50 && !all.empty(); ++i) {
      const std::string& w = all[pick() % all.size()];
      sample.push_back({Lower(w), oracle::Fts5Quoted(w)});
    }
    const TRun a = Measure(1, sample, ours), b = Measure(1, sample, theirs);
    build.OursSum = a.Sum;
    build.Fts5Sum = b.Sum;
    build.Hits = a.Hits;
  }
  phases.push_back(build);
  for (const auto& [name, queries] : MakeQueries(records, options)) {
    TPhase phase{name};
    const TRun a = Measure(options.Repeat, queries, ours);
    const TRun b = Measure(options.Repeat, queries, theirs);
    phase.Ours = a.Best;
    phase.Fts5 = b.Best;
    phase.OursSum = a.Sum;
    phase.Fts5Sum = b.Sum;
    phase.Hits = a.Hits;
    if (a.Sum != b.Sum) {
      // Name the first query whose hit sets differ.
      for (const TQuery& q : queries)
        if (ours(q) != theirs(q)) {
          std::fprintf(stderr, "%s: hit sets differ for %s (FTS5: %s)\n", name.c_str(), q.Ours.c_str(),
                       q.Fts5.c_str());
          break;
        }
    }
    phases.push_back(phase);
  }
  tables.Detach(search);

  std::printf("\n%d records (seed %u, vocabulary %zu words, %d queries a class, best of %d, %s)\n", count,
              options.Seed, options.Vocabulary, options.Queries, options.Repeat, options.Sync ? "sync" : "no sync");
  std::printf("records stored: ours %.3f s, SQLite %.3f s (not compared)\n", oursLoad, fts5Load);
  std::printf("index build: ours %.0f records/s, %.1f MB; FTS5 %.0f records/s, %.1f MB\n", count / build.Ours,
              static_cast<double>(oursSize) / 1048576.0, count / build.Fts5, static_cast<double>(fts5Size) / 1048576.0);
  std::printf("%-16s %10s %10s %7s %7s  %-7s %10s %s\n", "phase", "ours s", "FTS5 s", "ratio", "target", "", "hits",
              "checksum");
  bool agree = true;
  for (const TPhase& p : phases) {
    const double ratio = p.Fts5 > 0 ? p.Ours / p.Fts5 : 0;
    const bool same = p.OursSum == p.Fts5Sum;
    agree = agree && same;
    std::printf("%-16s %10.4f %10.4f %7.2f %7.2f  %-7s %10lld %s\n", p.Name.c_str(), p.Ours, p.Fts5, ratio, p.Target,
                ratio <= p.Target ? "met" : "missed", p.Hits, same ? "same" : "DIFFERS");
  }
  std::fflush(stdout);
  return agree;
}

[[noreturn]] void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--records N[,N...]] [--seed S] [--vocab N] [--queries N] [--repeat N] [--sync] [--dir DIR]\n"
               "  --records   corpus sizes, one run each (default 50000,100000)\n"
               "  --vocab     words in the generated vocabulary (default 20000)\n"
               "  --queries   queries of each class (default 20)\n"
               "  --repeat    runs of each query list; the best counts (default 5)\n"
               "  --sync      sync both indexes to disk at the end of the build\n"
               "  --dir       folder for the tables (default the temporary folder)\n",
               program);
  std::exit(2);
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(argv[0]);
      return argv[++i];
    };
    auto number = [&](const std::string& text) {
      char* end = nullptr;
      const long v = std::strtol(text.c_str(), &end, 10);
      if (end == text.c_str() || *end != '\0' || v < 1 || v > 100000000) Usage(argv[0]);
      return static_cast<int>(v);
    };
    if (a == "--records") {
      o.Records.clear();
      std::istringstream in(value());
      for (std::string part; std::getline(in, part, ',');) o.Records.push_back(number(part));
    } else if (a == "--seed") {
      o.Seed = static_cast<unsigned>(number(value()));
    } else if (a == "--vocab") {
      o.Vocabulary = static_cast<std::size_t>(number(value()));
    } else if (a == "--queries") {
      o.Queries = number(value());
    } else if (a == "--repeat") {
      o.Repeat = number(value());
    } else if (a == "--sync") {
      o.Sync = true;
    } else if (a == "--dir") {
      o.Dir = value();
    } else {
      Usage(argv[0]);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  bool agree = true;
  try {
    for (int count : options.Records) agree = RunSize(count, options) && agree;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  if (!agree) {
    std::fprintf(stderr, "the engines disagree: a checksum differs\n");
    return 1;
  }
  return 0;
}
