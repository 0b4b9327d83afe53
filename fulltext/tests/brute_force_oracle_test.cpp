// The brute-force oracle: a model that cuts every record into words by our
// rules (normaliser, default delimiters, the 20-byte word field) and answers
// by scanning them, for what FTS5 cannot express: OneChar and leading
// AnyChar wildcards, sound-alike (LIKE) searches and the ranking scores. The
// same model follows random inserts, edits and deletes through the
// real-time updater.
//
// LUMORA_FT_BRUTE="seed,queries,records" sets a longer run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/oracle/corpus.h"
#include "fulltext/oracle/kx_index_tables.h"
#include "fulltext/search/rank_search.h"
#include "fulltext/update/kx_molvex_table.h"
#include "fulltext/update/kx_update.h"
#include "fulltext/word_delims.h"
#include "fulltext/word_text.h"
#include "fulltext/words_table.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace brute_force_oracle_test {

using oracle::TCorpusRecord;
using oracle::TVocabulary;

struct BruteRun {
  unsigned seed = 20261215;
  int queries = 200;
  int records = 300;
};

BruteRun BruteSettings() {
  BruteRun run;
  if (const char* env = std::getenv("LUMORA_FT_BRUTE")) {
    std::istringstream in(env);
    char comma = 0;
    in >> run.seed >> comma >> run.queries >> comma >> run.records;
  }
  return run;
}

// The code points of a UTF-8 word, each as its bytes.
std::vector<std::string> CodePoints(const std::string& word) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < word.size();) {
    std::size_t n = 1;
    while (i + n < word.size() && (static_cast<unsigned char>(word[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(word.substr(i, n));
    i += n;
  }
  return out;
}

// Whole-word match: "?" one character, "*" any run of them.
bool Glob(const std::string& pattern, const std::string& word) {
  const std::vector<std::string> p = CodePoints(pattern), w = CodePoints(word);
  // can[i][j]: p[i..] matches w[j..].
  std::vector<std::vector<char>> can(p.size() + 1, std::vector<char>(w.size() + 1, 0));
  can[p.size()][w.size()] = 1;
  for (std::size_t i = p.size(); i-- > 0;)
    for (std::size_t j = w.size() + 1; j-- > 0;) {
      if (p[i] == "*")
        can[i][j] = can[i + 1][j] || (j < w.size() && can[i][j + 1]);
      else
        can[i][j] = j < w.size() && (p[i] == "?" || p[i] == w[j]) && can[i + 1][j + 1];
    }
  return can[0][0];
}

// Every record's words, field by field, as the index cuts them.
class TModel {
 public:
  using TFields = std::array<std::vector<std::string>, 3>;

  static std::vector<std::string> Words(const std::string& text) {
    static const TkxDelimiters delims;
    std::vector<std::string> out;
    const std::string normal = NormalizedText(text);
    std::string word;
    for (std::size_t pos = 0; NextWord(normal, pos, delims, word);)
      out.push_back(CutWord(word, kDefaultWordFieldSize));
    return out;
  }
  void Set(int id, const TCorpusRecord& r) {
    records_[id] = {Words(r.Title), Words(r.Abstract), Words(r.Keywords)};
    postings_.clear();
  }
  void Erase(int id) {
    records_.erase(id);
    postings_.clear();
  }
  const std::map<int, TFields>& Records() const { return records_; }
  std::set<int> All() const {
    std::set<int> ids;
    for (const auto& [id, f] : records_) ids.insert(id);
    return ids;
  }
  // Every word of the index with the records that hold it.
  const std::map<std::string, std::set<int>>& Postings() const {
    if (postings_.empty())
      for (const auto& [id, fields] : records_)
        for (const auto& words : fields)
          for (const std::string& w : words) postings_[w].insert(id);
    return postings_;
  }
  // The words of the index that hold, and the records that hold one of them.
  std::set<std::string> WordsWhere(const std::function<bool(const std::string&)>& holds) const {
    std::set<std::string> found;
    for (const auto& [w, ids] : Postings())
      if (holds(w)) found.insert(w);
    return found;
  }
  std::set<int> RecordsWith(const std::set<std::string>& words) const {
    std::set<int> ids;
    for (const std::string& w : words)
      if (auto at = Postings().find(w); at != Postings().end()) ids.insert(at->second.begin(), at->second.end());
    return ids;
  }
  // Records with the words one after another within one field.
  std::set<int> Phrase(const std::vector<std::string>& phrase) const {
    std::set<int> ids;
    for (const auto& [id, fields] : records_)
      for (const auto& words : fields)
        if (std::search(words.begin(), words.end(), phrase.begin(), phrase.end()) != words.end()) {
          ids.insert(id);
          break;
        }
    return ids;
  }
 private:
  std::map<int, TFields> records_;
  mutable std::map<std::string, std::set<int>> postings_;
};

std::set<int> Intersect(const std::set<int>& a, const std::set<int>& b) {
  std::set<int> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}
std::set<int> Unite(const std::set<int>& a, const std::set<int>& b) {
  std::set<int> out = a;
  out.insert(b.begin(), b.end());
  return out;
}
std::set<int> Minus(const std::set<int>& a, const std::set<int>& b) {
  std::set<int> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

// A query in our language with the model's answer and the words of the
// index it searches (for the scores).
struct TBruteQuery {
  std::string Text;
  std::set<int> Expected;
  std::set<std::string> Searched;
};

// One term: a word, a pattern with OneChar, a leading (and sometimes a
// trailing) AnyChar, a trailing one, or a LIKE.
TBruteQuery MakeTerm(TVocabulary& vocab, const TModel& model, std::mt19937& rng, int kind) {
  const std::string word = vocab.Draw(rng);
  const std::string upper = NormalizedText(word);
  std::vector<std::string> cps = CodePoints(word);
  TBruteQuery q;
  auto answer = [&](const std::function<bool(const std::string&)>& holds) {
    q.Searched = model.WordsWhere(holds);
    q.Expected = model.RecordsWith(q.Searched);
  };
  std::string pattern;
  switch (kind) {
    case 0:  // a word
      q.Text = word;
      answer([&](const std::string& w) { return w == upper; });
      return q;
    case 1: {  // OneChar in one or two places, sometimes a trailing AnyChar
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, cps.size() - 1)(rng);
      cps[at] = "?";
      if (cps.size() > 3 && rng() % 2) cps[(at + 2) % cps.size()] = "?";
      for (const std::string& c : cps) pattern += c;
      if (rng() % 3 == 0) pattern += "*";
      break;
    }
    case 2: {  // a leading AnyChar before the last one to three characters
      const std::size_t keep = std::min<std::size_t>(cps.size(), 1 + rng() % 3);
      pattern = "*";
      for (std::size_t i = cps.size() - keep; i < cps.size(); ++i) pattern += cps[i];
      if (rng() % 4 == 0) pattern = pattern.substr(0, pattern.size() - cps.back().size()) + "*";
      break;
    }
    case 3: {  // a prefix
      const std::size_t keep = std::min<std::size_t>(cps.size(), 1 + rng() % 3);
      for (std::size_t i = 0; i < keep; ++i) pattern += cps[i];
      pattern += "*";
      break;
    }
    default: {  // sound-alike
      const std::string key = LikeKey(CutWord(upper, kDefaultWordFieldSize));
      q.Text = "LIKE " + word;
      answer([&](const std::string& w) { return LikeKey(w) == key; });
      return q;
    }
  }
  q.Text = pattern;
  const std::string normal = NormalizedText(pattern);
  answer([&](const std::string& w) { return Glob(normal, w); });
  return q;
}

std::set<std::string> Both(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A term alone, two combined by AND, OR or AND NOT, a leading NOT, or a
// phrase of two adjacent words of a record.
TBruteQuery MakeBruteQuery(TVocabulary& vocab, const TModel& model, std::mt19937& rng) {
  auto term = [&] { return MakeTerm(vocab, model, rng, static_cast<int>(rng() % 5)); };
  switch (rng() % 7) {
    case 0: {
      const TBruteQuery a = term(), b = term();
      return {a.Text + " AND " + b.Text, Intersect(a.Expected, b.Expected), Both(a.Searched, b.Searched)};
    }
    case 1: {
      const TBruteQuery a = term(), b = term();
      return {a.Text + " OR " + b.Text, Unite(a.Expected, b.Expected), Both(a.Searched, b.Searched)};
    }
    case 2: {
      const TBruteQuery a = term(), b = term();
      return {a.Text + " AND NOT " + b.Text, Minus(a.Expected, b.Expected), Both(a.Searched, b.Searched)};
    }
    case 3: {
      const TBruteQuery a = term();
      return {"NOT " + a.Text, Minus(model.All(), a.Expected), a.Searched};
    }
    case 4: {
      const auto& records = model.Records();
      auto at = records.begin();
      std::advance(at, static_cast<long>(rng() % records.size()));
      const std::vector<std::string>& words = at->second[1];  // the abstract
      if (words.size() < 2) return term();
      const std::size_t from = rng() % (words.size() - 1);
      const std::vector<std::string> phrase(words.begin() + static_cast<long>(from),
                                            words.begin() + static_cast<long>(from) + 2);
      return {"\"" + phrase[0] + " " + phrase[1] + "\"", model.Phrase(phrase), {phrase[0], phrase[1]}};
    }
    default:
      return term();
  }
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

// The generated corpus in bib (Title, Abstract, Keywords; no stop words)
// and in the model, with a searcher (slExpression) over it.
struct BruteFixture : ::testing::Test {
  void Build(const std::vector<TCorpusRecord>& records, bool reverseField) {
    const std::filesystem::path folder = dir.path() / (reverseField ? "reverse" : "plain");
    std::filesystem::create_directories(folder);
    tables = std::make_unique<TkxIndexTables>(
        folder.string(), std::vector<TkxTextField>{{"Title", TFieldType::ftString, 160},
                                                       {"Abstract", TFieldType::ftMemo, 0},
                                                       {"Keywords", TFieldType::ftString, 160}});
    int id = 0;
    for (const TCorpusRecord& r : records) {
      tables->Append(++id, {r.Title, r.Abstract, r.Keywords});
      model.Set(id, r);
    }
    tables->Build({}, [&](TkxMake&, TkxMakeWordsMolvexLink& words) { words.ReverseField = reverseField; });
  }
  void AttachSearch(TkxCache* shared = nullptr) {
    tables->Attach(search, shared);
    search.SetSearchLogic(slExpression);
  }
  void TearDown() override { tables.reset(); }
  std::set<int> Ours(const std::string& query) {
    search.SetSearchFor(query);
    search.Execute();
    std::set<int> hits;
    const TgnBits& bits = search.Result();
    for (std::int32_t b = bits.FirstSet(); b >= 0; b = bits.NextSet(b)) hits.insert(search.MinIndex() + b);
    return hits;
  }
  // Runs the query and reports a difference from the model.
  bool Check(const TBruteQuery& q, const std::string& where) {
    const std::set<int> ours = Ours(q.Text);
    if (ours == q.Expected) return true;
    ADD_FAILURE() << where << "\n  query:  " << q.Text << "\n  only ours:  " << SetText(Minus(ours, q.Expected))
                  << "\n  only the model:  " << SetText(Minus(q.Expected, ours));
    return false;
  }
  int RefId() { return tables->Text().FieldByName("Ref_ID")->AsInteger(); }

  testing::TempDir dir;
  TModel model;
  TkxSearch search;
  TkxUpdate updater;
  std::unique_ptr<TkxIndexTables> tables;  // last: detaches the engines first
};

// Wildcards with OneChar and leading AnyChar, LIKE, and their combinations,
// on a words table without the reverse field (leading wildcards scan every
// word) and with it (they scan the reverse index).
TEST_F(BruteFixture, WildcardsAndLikeGiveTheScansHitSets) {
  const BruteRun run = BruteSettings();
  for (const bool reverseField : {false, true}) {
    SCOPED_TRACE(reverseField ? "reverse field" : "no reverse field");
    std::mt19937 rng(run.seed);
    TVocabulary vocab(rng, 300);
    Build(oracle::MakeCorpus(vocab, rng, run.records), reverseField);
    AttachSearch();
    int nonEmpty = 0;
    for (int i = 0; i < run.queries; ++i) {
      const TBruteQuery q = MakeBruteQuery(vocab, model, rng);
      if (!q.Expected.empty()) ++nonEmpty;
      Check(q, "seed " + std::to_string(run.seed) + " query " + std::to_string(i));
    }
    EXPECT_GT(nonEmpty, run.queries / 2);
    tables.reset();
    model = TModel();
  }
}

// The scores of the hits (searched words counted in every field, by weight)
// and the rank table: the first min(8000, hits, RankLimit) hits in record
// order, sorted by score and then record number, with their percent of the
// best score.
TEST_F(BruteFixture, ScoresAndRankTablesFollowTheCountedWords) {
  const BruteRun run = BruteSettings();
  std::mt19937 rng(run.seed + 1);
  TVocabulary vocab(rng, 300);
  Build(oracle::MakeCorpus(vocab, rng, run.records), false);
  AttachSearch();
  const int queries = std::max(10, run.queries / 5);
  for (int i = 0; i < queries; ++i) {
    TBruteQuery a = MakeTerm(vocab, model, rng, static_cast<int>(rng() % 5));
    const TBruteQuery b = MakeTerm(vocab, model, rng, static_cast<int>(rng() % 5));
    const TBruteQuery q{a.Text + " OR " + b.Text, Unite(a.Expected, b.Expected), Both(a.Searched, b.Searched)};
    const bool weighted = rng() % 2;
    auto weight = [&](const std::string& w) { return weighted ? static_cast<int>(w.size() % 4) + 1 : 1; };
    search.OnRankWord = weighted ? TRankWordEvent([&](TkxEngine*, const std::string& w) { return weight(w); })
                                 : TRankWordEvent();
    const std::string where = "seed " + std::to_string(run.seed + 1) + " query " + std::to_string(i) + ": " + q.Text;
    search.SetRankMode(rmNone);
    if (!Check(q, where)) continue;
    // Score and presence of each hit by the model.
    std::map<int, std::pair<int, int>> expected;
    for (int id : q.Expected) {
      std::map<std::string, int> counters;
      for (const auto& words : model.Records().at(id))
        for (const std::string& w : words)
          if (q.Searched.count(w)) counters[w] += weight(w);
      int score = 0;
      for (const auto& [w, c] : counters) score += c;
      expected[id] = {score, static_cast<int>(counters.size())};
    }
    // Natural order, each hit scored at once.
    std::vector<int> visited;
    for (bool on = search.First(); on; on = search.Next()) {
      visited.push_back(RefId());
      EXPECT_EQ(search.Score(), expected[RefId()].first) << where << " record " << RefId();
    }
    EXPECT_EQ(visited, std::vector<int>(q.Expected.begin(), q.Expected.end())) << where;
    // A rank table by a mode and a limit drawn at random.
    const TRankMode mode = std::array<TRankMode, 3>{rmCount, rmPercent, rmPresense}[rng() % 3];
    const int hits = static_cast<int>(q.Expected.size());
    const std::int32_t limit = rng() % 3 == 0 ? 8000 : static_cast<std::int32_t>(1 + rng() % (hits + 2));
    search.SetRankMode(mode);
    search.SetRankLimit(limit);
    std::vector<TkxRankEntry> want;
    int best = 0;
    for (int id : q.Expected) {
      if (static_cast<int>(want.size()) >= std::min({8000, hits, static_cast<int>(limit)})) break;
      const int score = mode == rmPresense ? expected[id].second : expected[id].first;
      want.push_back({id, static_cast<std::uint16_t>(score), 0});
      best = std::max(best, score);
    }
    for (TkxRankEntry& e : want) e.Percent = static_cast<std::uint16_t>(best > 0 ? e.Score * 100 / best : 0);
    std::stable_sort(want.begin(), want.end(), [](const TkxRankEntry& x, const TkxRankEntry& y) {
      return x.Score != y.Score ? x.Score > y.Score : x.Record < y.Record;
    });
    const std::vector<TkxRankEntry>& table = search.RankTable();
    ASSERT_EQ(table.size(), want.size()) << where;
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(table[k].Record, want[k].Record) << where << " entry " << k;
      EXPECT_EQ(table[k].Score, want[k].Score) << where << " entry " << k;
      EXPECT_EQ(table[k].Percent, want[k].Percent) << where << " entry " << k;
    }
    // Ranked navigation visits the table and stops at its end.
    std::vector<int> ranked;
    for (bool on = search.First(); on; on = search.Next()) ranked.push_back(RefId());
    std::vector<int> order;
    for (const TkxRankEntry& e : want) order.push_back(e.Record);
    EXPECT_EQ(ranked, order) << where;
    search.SetRankLimit(8000);
  }
  search.OnRankWord = nullptr;
}

// Random inserts, edits (posted and cancelled) and deletes through the
// real-time updater; after every batch, generated queries through a
// searcher that shares the updater's cache give the model's hit sets.
TEST_F(BruteFixture, RealTimeUpdatesKeepEveryAnswerEqualToTheScan) {
  const BruteRun run = BruteSettings();
  std::mt19937 rng(run.seed + 2);
  TVocabulary vocab(rng, 300);
  const int initial = std::max(20, run.records / 2);
  Build(oracle::MakeCorpus(vocab, rng, initial), true);
  tables->Attach(updater);
  tables->Text().SetUpdater(&updater);
  AttachSearch(&tables->CacheOf(updater));
  std::vector<int> ids;
  for (int id = 1; id <= initial; ++id) ids.push_back(id);
  int next = initial + 1;
  const int batches = 6, changes = 40, checks = std::max(10, run.queries / 8);
  for (int batch = 0; batch < batches; ++batch) {
    for (int c = 0; c < changes; ++c) {
      const TCorpusRecord r = oracle::MakeCorpus(vocab, rng, 1)[0];
      const unsigned op = rng() % 100;
      if (op < 30) {
        tables->Append(next, {r.Title, r.Abstract, r.Keywords});
        model.Set(next, r);
        ids.push_back(next++);
      } else if (op < 75) {
        const int id = ids[rng() % ids.size()];
        const bool post = rng() % 5 != 0;
        // Sometimes the keywords go.
        std::vector<std::string> values = {r.Title, r.Abstract, rng() % 6 == 0 ? "" : r.Keywords};
        ASSERT_TRUE(tables->Edit(id, values, post));
        if (post) model.Set(id, {values[0], values[1], values[2]});
      } else if (ids.size() > 2) {
        // Record 1 stays: deleting the lowest record invalidates the index.
        const std::size_t at = 1 + rng() % (ids.size() - 1);
        ASSERT_TRUE(tables->Delete(ids[at]));
        model.Erase(ids[at]);
        ids.erase(ids.begin() + static_cast<long>(at));
      }
    }
    for (int i = 0; i < checks; ++i)
      Check(MakeBruteQuery(vocab, model, rng), "seed " + std::to_string(run.seed + 2) + " batch " +
                                                   std::to_string(batch) + " query " + std::to_string(i));
  }
}

}  // namespace brute_force_oracle_test
}  // namespace lumora::fulltext
