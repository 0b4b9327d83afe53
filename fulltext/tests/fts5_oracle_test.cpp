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

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_make.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/search/rank_search.h"
#include "fulltext/word_delims.h"
#include "fulltext/word_text.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace {

// --- The aligned FTS5 tokenizer -------------------------------------------------

struct AlignedTokenizer {
  TkxDelimiters delims;  // the default delimiter set
};

int AlignedCreate(void*, const char**, int, Fts5Tokenizer** out) {
  *out = reinterpret_cast<Fts5Tokenizer*>(new AlignedTokenizer);
  return SQLITE_OK;
}

void AlignedDelete(Fts5Tokenizer* t) { delete reinterpret_cast<AlignedTokenizer*>(t); }

// Every word of the text in order, upper-cased and cut as the engine does.
int AlignedTokenize(Fts5Tokenizer* t, void* ctx, int, const char* text, int size,
                    int (*token)(void*, int, const char*, int, int, int)) {
  const auto* self = reinterpret_cast<AlignedTokenizer*>(t);
  std::string normal = NormalizedText(std::string_view(text, static_cast<std::size_t>(size)));
  std::string word;
  for (std::size_t pos = 0; NextWord(normal, pos, self->delims, word);) {
    const int end = static_cast<int>(std::min<std::size_t>(pos, static_cast<std::size_t>(size)));
    const int start = std::max(0, end - static_cast<int>(word.size()));
    const int rc = token(ctx, 0, word.data(), static_cast<int>(word.size()), start, end);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

fts5_api* Fts5Api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(st);
  sqlite3_finalize(st);
  return api;
}

// --- Corpus ----------------------------------------------------------------------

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

struct Record {
  std::string title, abstract, keywords;
};

// A vocabulary within the 20-byte word field: generated ASCII words and a
// few accented Latin, Greek and Cyrillic ones, drawn by a Zipf law.
struct Vocabulary {
  std::vector<std::string> words;
  std::discrete_distribution<std::size_t> zipf;

  explicit Vocabulary(std::mt19937& rng) {
    const std::set<std::string> operators = {"and", "or", "not", "like", "near"};
    std::set<std::string> seen;
    const std::vector<std::string> foreign = {"café", "über", "señal", "élan", "naïve", "façade", "λόγος",
                                              "αρχή", "θάλασσα", "слово", "книга", "мир", "город"};
    for (const std::string& w : foreign) {
      words.push_back(w);
      seen.insert(w);
    }
    std::uniform_int_distribution<int> len(2, 9), letter(0, 25);
    while (words.size() < 300) {
      std::string w;
      const int n = len(rng);
      for (int i = 0; i < n; ++i) w += static_cast<char>('a' + letter(rng));
      if (operators.count(w) || !seen.insert(w).second) continue;
      words.push_back(w);
    }
    std::shuffle(words.begin(), words.end(), rng);
    std::vector<double> weights;
    for (std::size_t i = 0; i < words.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
    zipf = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
  }
  const std::string& Draw(std::mt19937& rng) { return words[zipf(rng)]; }
  std::string Text(std::mt19937& rng, int minWords, int maxWords, const char* separator) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(minWords, maxWords)(rng);
    for (int i = 0; i < n; ++i) {
      if (i > 0) text += separator;
      text += Draw(rng);
    }
    return text;
  }
};

// --- The two engines ---------------------------------------------------------------

struct OracleFixture : ::testing::Test {
  void Build(const std::vector<Record>& records) {
    text = std::make_unique<molvex::TMolvexTable>();
    text->SetDatabaseName(dir.path().string());
    text->SetTableName("bib");
    text->FieldDefs().Add("Ref_ID", TFieldType::ftInteger, 0, true);
    text->FieldDefs().Add("Title", TFieldType::ftString, 160);
    text->FieldDefs().Add("Abstract", TFieldType::ftMemo, 0);
    text->FieldDefs().Add("Keywords", TFieldType::ftString, 160);
    text->IndexDefs().Add("", "Ref_ID", ixPrimary | ixUnique);
    text->CreateTable();
    text->Open();
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    fts5_tokenizer tokenizer{AlignedCreate, AlignedDelete, AlignedTokenize};
    fts5_api* api = Fts5Api(db);
    ASSERT_NE(api, nullptr) << "SQLite without FTS5";
    ASSERT_EQ(api->xCreateTokenizer(api, "aligned", nullptr, &tokenizer, nullptr), SQLITE_OK);
    Exec("CREATE VIRTUAL TABLE fts USING fts5(title, abstract, keywords, tokenize='aligned', detail=full)");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO fts(rowid, title, abstract, keywords) VALUES (?,?,?,?)", -1,
                                 &insert, nullptr),
              SQLITE_OK);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Record& r = records[i];
      const int id = static_cast<int>(i) + 1;
      text->Append();
      text->FieldByName("Ref_ID")->SetAsInteger(id);
      text->FieldByName("Title")->SetAsString(r.title);
      text->FieldByName("Abstract")->SetAsString(r.abstract);
      text->FieldByName("Keywords")->SetAsString(r.keywords);
      text->Post();
      sqlite3_bind_int(insert, 1, id);
      sqlite3_bind_text(insert, 2, r.title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, r.abstract.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, r.keywords.c_str(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    words = std::make_unique<molvex::TMolvexTable>();
    words->SetDatabaseName(dir.path().string());
    words->SetTableName("wb_bib");
    {
      TkxCache buildCache;
      TkxMakeTextMolvexLink makeText;
      TkxMakeWordsMolvexLink makeWords;
      TkxMake make;
      makeText.SetMolvexTable(text.get());
      for (const char* f : {"Title", "Abstract", "Keywords"}) makeText.FieldNames().Add(f);
      makeText.SetIndexFieldName("Ref_ID");
      makeWords.SetMolvexTable(words.get());
      make.SetCache(&buildCache);
      make.SetTextLink(&makeText);
      make.SetWordsLink(&makeWords);
      make.Execute();
      make.SetCache(nullptr);
      make.SetTextLink(nullptr);
      make.SetWordsLink(nullptr);
      makeWords.SetMolvexTable(nullptr);
    }
    textLink.SetMolvexTable(text.get());
    wordsLink.SetMolvexTable(words.get());
    search.SetCache(&cache);
    search.SetTextLink(&textLink);
    search.SetWordsLink(&wordsLink);
    search.SetSearchLogic(slExpression);
  }
  void TearDown() override {
    search.SetCache(nullptr);
    search.SetTextLink(nullptr);
    search.SetWordsLink(nullptr);
    wordsLink.SetMolvexTable(nullptr);
    textLink.SetMolvexTable(nullptr);
    words.reset();
    text.reset();
    molvex::Sessions().DeactivateAll();
    if (db) sqlite3_close(db);
  }
  void Exec(const char* sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }
  std::set<int> Ours(const std::string& query, const std::string& field) {
    textLink.SubFieldNames().Clear();
    if (!field.empty()) textLink.SubFieldNames().Add(field);
    search.SetSearchFor(query);
    search.Execute();
    std::set<int> hits;
    const TgnBits& bits = search.Result();
    for (std::int32_t b = bits.FirstSet(); b >= 0; b = bits.NextSet(b)) hits.insert(search.MinIndex() + b);
    return hits;
  }
  std::set<int> Theirs(const std::string& match) {
    std::set<int> hits;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM fts WHERE fts MATCH ?", -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db);
      return hits;
    }
    sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) hits.insert(sqlite3_column_int(st, 0));
    if (rc != SQLITE_DONE) ADD_FAILURE() << match << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return hits;
  }

  testing::TempDir dir;
  std::unique_ptr<molvex::TMolvexTable> text;
  std::unique_ptr<molvex::TMolvexTable> words;
  TkxCache cache;
  TkxTextMolvexLink textLink;
  TkxWordsMolvexLink wordsLink;
  TkxSearch search;
  sqlite3* db = nullptr;
};

// --- Queries -------------------------------------------------------------------------

// A query in our language and the same in FTS5's, with the field it is
// limited to (empty: all).
struct QueryPair {
  std::string ours, theirs, field;
};

std::string Quoted(const std::string& word) { return "\"" + NormalizedText(word) + "\""; }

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

QueryPair MakeQuery(Vocabulary& vocab, const std::vector<Record>& records, std::mt19937& rng) {
  auto w = [&] { return vocab.Draw(rng); };
  QueryPair q;
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0: {
      const std::string a = w();
      q = {a, Quoted(a), ""};
      break;
    }
    case 1: {
      const std::string a = w(), b = w();
      q = {a + " AND " + b, Quoted(a) + " AND " + Quoted(b), ""};
      break;
    }
    case 2: {
      const std::string a = w(), b = w();
      q = {a + " OR " + b, Quoted(a) + " OR " + Quoted(b), ""};
      break;
    }
    case 3: {
      const std::string a = w(), b = w();
      q = {a + " AND NOT " + b, Quoted(a) + " NOT " + Quoted(b), ""};
      break;
    }
    case 4: {
      // Every record holds "ALLREC" in its keywords.
      const std::string a = w();
      q = {"NOT " + a, "\"ALLREC\" NOT " + Quoted(a), ""};
      break;
    }
    case 5: {
      // Two or three adjacent words of a record's abstract.
      const Record& r = records[std::uniform_int_distribution<std::size_t>(0, records.size() - 1)(rng)];
      std::vector<std::string> ws;
      std::istringstream in(r.abstract);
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
      q = {p + "*", Quoted(p) + " *", ""};
      break;
    }
    case 7: {
      const std::string a = w(), b = w();
      q = {a + " NEAR " + b, "NEAR(" + Quoted(a) + " " + Quoted(b) + ", 6)", ""};
      break;
    }
    case 8: {
      const std::string a = w(), b = w(), c = w();
      q = {"(" + a + " OR " + b + ") AND " + c, "(" + Quoted(a) + " OR " + Quoted(b) + ") AND " + Quoted(c), ""};
      break;
    }
    default: {
      const std::string a = w(), b = w();
      q = {a + " AND " + b, Quoted(a) + " AND " + Quoted(b), ""};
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
  Vocabulary vocab(rng);
  std::vector<Record> records;
  for (int i = 0; i < run.records; ++i)
    records.push_back({vocab.Text(rng, 2, 8, " "), vocab.Text(rng, 5, 30, " "), vocab.Text(rng, 1, 4, "; ") + "; allrec"});
  Build(records);
  int nonEmpty = 0;
  for (int i = 0; i < run.queries; ++i) {
    const QueryPair q = MakeQuery(vocab, records, rng);
    const std::set<int> ours = Ours(q.ours, q.field);
    const std::set<int> theirs = Theirs(q.theirs);
    if (!theirs.empty()) ++nonEmpty;
    if (ours == theirs) continue;
    std::set<int> onlyOurs, onlyTheirs;
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::inserter(onlyOurs, onlyOurs.end()));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                        std::inserter(onlyTheirs, onlyTheirs.end()));
    ADD_FAILURE() << "seed " << run.seed << " query " << i << "\n  ours:  " << q.ours
                  << (q.field.empty() ? "" : "  [in " + q.field + "]") << "\n  FTS5:  " << q.theirs
                  << "\n  only ours:  " << SetText(onlyOurs) << "\n  only FTS5:  " << SetText(onlyTheirs);
  }
  // The generator must give queries that find something.
  EXPECT_GT(nonEmpty, run.queries / 2);
}

}  // namespace
}  // namespace lumora::fulltext
