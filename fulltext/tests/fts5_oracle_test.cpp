// The differential oracle: a generated corpus indexed by our engine and by
// SQLite's FTS5 (with a tokenizer that cuts words exactly as ours does),
// and generated queries whose hit sets must be the same on both.
//
// LUMORA_FT_ORACLE="seed,queries,records" sets a longer run; the default
// is small enough for the sanitizer build.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fulltext/oracle/corpus.h"
#include "fulltext/oracle/fts5_corpus.h"
#include "fulltext/oracle/kx_index_tables.h"
#include "fulltext/links/text_links.h"
#include "fulltext/search/rank_search.h"
#include "fulltext/word_text.h"
#include "platform/data/strings.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace fts5_oracle_test {

using oracle::Fts5Quoted;
using oracle::TCorpusRecord;
using oracle::TVocabulary;

struct OracleRun {
  unsigned seed = 20261214;
  int queries = 300;
  int records = 400;
};

OracleRun RunSettings() {
  OracleRun run;
  if (const char* env = std::getenv("LUMORA_FT_ORACLE")) {
    std::istringstream in(env);
    char comma = 0;
    in >> run.seed >> comma >> run.queries >> comma >> run.records;
  }
  return run;
}

// The corpus in our engine (bib over Title, Abstract and Keywords, no stop
// words) and in FTS5.
struct OracleFixture : ::testing::Test {
  void Build(const std::vector<TCorpusRecord>& records) {
    tables = std::make_unique<TkxIndexTables>(
        dir.path().string(), std::vector<TkxTextField>{{"Title", TFieldType::ftString, 160},
                                                       {"Abstract", TFieldType::ftMemo, 0},
                                                       {"Keywords", TFieldType::ftString, 160}});
    int id = 0;
    for (const TCorpusRecord& r : records) tables->Append(++id, {r.Title, r.Abstract, r.Keywords});
    tables->Build({});
    tables->Attach(search);
    search.SetSearchLogic(slExpression);
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    oracle::CreateFts5Table(db);
    oracle::InsertFts5(db, records);
  }
  void TearDown() override {
    tables.reset();
    if (db) sqlite3_close(db);
  }
  std::set<int> Ours(const std::string& query, const std::string& field, int nearWord) {
    search.SetNearWord(nearWord);
    TStrings& sub = tables->TextLinkOf(search).SubFieldNames();
    sub.Clear();
    if (!field.empty()) sub.Add(field);
    search.SetSearchFor(query);
    search.Execute();
    std::set<int> hits;
    const TgnBits& bits = search.Result();
    for (std::int32_t b = bits.FirstSet(); b >= 0; b = bits.NextSet(b)) hits.insert(search.MinIndex() + b);
    return hits;
  }
  std::set<int> Theirs(const std::string& match) {
    try {
      return oracle::Fts5Hits(db, match);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      return {};
    }
  }

  testing::TempDir dir;
  TkxSearch search;
  std::unique_ptr<TkxIndexTables> tables;
  sqlite3* db = nullptr;
};

// --- Queries -------------------------------------------------------------------------

// A query in our language and the same in FTS5's, with the field it is
// limited to (empty: all).
struct QueryPair {
  std::string ours, theirs, field;
  int nearWord = 8;
};

// The leading code points of a word (at least one, at most three).
std::string Prefix(const std::string& word, std::mt19937& rng) {
  const int want = std::uniform_int_distribution<int>(1, 3)(rng);
  std::size_t end = 0;
  for (int n = 0; n < want && end < word.size(); ++n) {
    ++end;
    while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) ++end;
  }
  return word.substr(0, end);
}

QueryPair MakeQuery(TVocabulary& vocab, const std::vector<TCorpusRecord>& records, std::mt19937& rng) {
  auto w = [&] { return vocab.Draw(rng); };
  QueryPair q;
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0: {
      const std::string a = w();
      q = {a, Fts5Quoted(a), ""};
      break;
    }
    case 1: {
      const std::string a = w(), b = w();
      q = {a + " AND " + b, Fts5Quoted(a) + " AND " + Fts5Quoted(b), ""};
      break;
    }
    case 2: {
      const std::string a = w(), b = w();
      q = {a + " OR " + b, Fts5Quoted(a) + " OR " + Fts5Quoted(b), ""};
      break;
    }
    case 3: {
      const std::string a = w(), b = w();
      q = {a + " AND NOT " + b, Fts5Quoted(a) + " NOT " + Fts5Quoted(b), ""};
      break;
    }
    case 4: {
      // Every record holds kEveryRecordWord in its keywords.
      const std::string a = w();
      q = {"NOT " + a, Fts5Quoted(oracle::kEveryRecordWord) + " NOT " + Fts5Quoted(a), ""};
      break;
    }
    case 5: {
      // Two or three adjacent words of a record's abstract.
      const TCorpusRecord& r = records[std::uniform_int_distribution<std::size_t>(0, records.size() - 1)(rng)];
      std::vector<std::string> ws;
      std::istringstream in(r.Abstract);
      for (std::string x; in >> x;) ws.push_back(x);
      const std::size_t n = std::min<std::size_t>(ws.size(), std::uniform_int_distribution<std::size_t>(2, 3)(rng));
      const std::size_t from = std::uniform_int_distribution<std::size_t>(0, ws.size() - n)(rng);
      std::string phrase;
      for (std::size_t i = from; i < from + n; ++i) phrase += (i > from ? " " : "") + ws[i];
      q = {"\"" + phrase + "\"", "\"" + NormalizedText(phrase) + "\"", ""};
      break;
    }
    case 6: {
      const std::string p = Prefix(w(), rng);
      q = {p + "*", Fts5Quoted(p) + " *", ""};
      break;
    }
    case 7: {
      // NearWord n: FTS5's NEAR with at most n - 2 words between the two.
      const std::string a = w(), b = w();
      const int n = std::uniform_int_distribution<int>(2, 12)(rng);
      q = {a + " NEAR " + b, "NEAR(" + Fts5Quoted(a) + " " + Fts5Quoted(b) + ", " + std::to_string(n - 2) + ")", "",
           n};
      break;
    }
    case 8: {
      const std::string a = w(), b = w(), c = w();
      q = {"(" + a + " OR " + b + ") AND " + c, "(" + Fts5Quoted(a) + " OR " + Fts5Quoted(b) + ") AND " + Fts5Quoted(c), ""};
      break;
    }
    default: {
      const std::string a = w(), b = w();
      q = {a + " AND " + b, Fts5Quoted(a) + " AND " + Fts5Quoted(b), ""};
      break;
    }
  }
  // A column limit on a share of the queries (not on a leading NOT, whose
  // universe is every record).
  if (q.ours.rfind("NOT ", 0) != 0 && std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
    static const char* const fields[] = {"Title", "Abstract", "Keywords"};
    q.field = fields[std::uniform_int_distribution<int>(0, 2)(rng)];
    std::string column = q.field;
    std::transform(column.begin(), column.end(), column.begin(), [](unsigned char c) { return std::tolower(c); });
    q.theirs = "{" + column + "} : (" + q.theirs + ")";
  }
  return q;
}

std::string SetText(const std::set<int>& s) {
  std::ostringstream out;
  int n = 0;
  for (int v : s) {
    if (++n > 20) {
      out << "... (" << s.size() << ")";
      break;
    }
    out << v << ' ';
  }
  return out.str();
}

TEST_F(OracleFixture, GeneratedQueriesGiveFts5sHitSets) {
  const OracleRun run = RunSettings();
  std::mt19937 rng(run.seed);
  TVocabulary vocab(rng, 300);
  const std::vector<TCorpusRecord> records = oracle::MakeCorpus(vocab, rng, run.records);
  Build(records);
  int nonEmpty = 0;
  for (int i = 0; i < run.queries; ++i) {
    const QueryPair q = MakeQuery(vocab, records, rng);
    const std::set<int> ours = Ours(q.ours, q.field, q.nearWord);
    const std::set<int> theirs = Theirs(q.theirs);
    if (!theirs.empty()) ++nonEmpty;
    if (ours == theirs) continue;
    std::set<int> onlyOurs, onlyTheirs;
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::inserter(onlyOurs, onlyOurs.end()));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                        std::inserter(onlyTheirs, onlyTheirs.end()));
    ADD_FAILURE() << "seed " << run.seed << " query " << i << "\n  ours:  " << q.ours
                  << (q.field.empty() ? "" : "  [in " + q.field + "]") << "  NearWord " << q.nearWord
                  << "\n  FTS5:  " << q.theirs
                  << "\n  only ours:  " << SetText(onlyOurs) << "\n  only FTS5:  " << SetText(onlyTheirs);
  }
  // The generator must give queries that find something.
  EXPECT_GT(nonEmpty, run.queries / 2);
}

}  // namespace fts5_oracle_test
}  // namespace lumora::fulltext
