/*
 * Makes SQLite's FTS5 cut text with the engine's own normaliser and word parser, and loads the
 * generated corpus into an FTS5 table. RegisterAlignedTokenizer fetches the fts5_api pointer and
 * installs a tokenizer whose instances each hold a default delimiter set. CreateFts5Table must
 * register that tokenizer before it creates "fts". InsertFts5 loads the records and Fts5Hits runs
 * a MATCH and collects the rowids. Every failure throws std::runtime_error carrying SQLite's
 * message.
 */
#include "fulltext/oracle/fts5_corpus.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "fulltext/word_delims.h"
#include "fulltext/word_text.h"

namespace lumora::fulltext::oracle {
namespace {

struct AlignedTokenizer {
  TkxDelimiters delims;  // the default delimiter set
};

// The tokenizer's arguments are ignored; each instance is a fresh AlignedTokenizer, which
// AlignedDelete frees.
int AlignedCreate(void*, const char**, int, Fts5Tokenizer** out) {
  *out = reinterpret_cast<Fts5Tokenizer*>(new AlignedTokenizer);
  return SQLITE_OK;
}

void AlignedDelete(Fts5Tokenizer* t) { delete reinterpret_cast<AlignedTokenizer*>(t); }

// Every word of the text in order, upper-cased and cut as the engine does.
// The normaliser keeps byte positions, so the offsets are the word's.
int AlignedTokenize(Fts5Tokenizer* t, void* ctx, int, const char* text, int size,
                    int (*token)(void*, int, const char*, int, int, int)) {
  const auto* self = reinterpret_cast<AlignedTokenizer*>(t);
  const std::string normal = NormalizedText(std::string_view(text, static_cast<std::size_t>(size)));
  std::string word;
  for (std::size_t pos = 0; NextWord(normal, pos, self->delims, word);) {
    // The end offset is pos capped at size, and the start is counted back by the word's length,
    // floored at 0; pos 5 with a 2-byte word gives 3 to 5.
    const int end = static_cast<int>(std::min<std::size_t>(pos, static_cast<std::size_t>(size)));
    const int start = std::max(0, end - static_cast<int>(word.size()));
    const int rc = token(ctx, 0, word.data(), static_cast<int>(word.size()), start, end);
    // A non-OK result from FTS5's callback stops tokenizing and is passed back unchanged.
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

fts5_api* Fts5Api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  // The fts5() SQL function writes the API pointer into a bound pointer of type "fts5_api_ptr";
  // without FTS5 the prepare fails and nullptr is returned.
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  // The step's result is not checked: if nothing was written, api stays nullptr and the caller
  // reports no FTS5.
  sqlite3_step(st);
  sqlite3_finalize(st);
  return api;
}

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

}  // namespace

bool RegisterAlignedTokenizer(sqlite3* db) {
  fts5_api* api = Fts5Api(db);
  if (api == nullptr) return false;
  fts5_tokenizer tokenizer{AlignedCreate, AlignedDelete, AlignedTokenize};
  return api->xCreateTokenizer(api, "aligned", nullptr, &tokenizer, nullptr) == SQLITE_OK;
}

void Fts5Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = std::string(sql) + ": " + (error ? error : "");
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

void CreateFts5Table(sqlite3* db) {
  if (!RegisterAlignedTokenizer(db)) throw std::runtime_error("SQLite without FTS5");
  Fts5Exec(db, "CREATE VIRTUAL TABLE fts USING fts5(title, abstract, keywords, tokenize='aligned', detail=full)");
}

void InsertFts5(sqlite3* db, const std::vector<TCorpusRecord>& records, int firstId) {
  Fts5Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  // One prepared statement serves every record and is reset after each step; SQLITE_STATIC works
  // because the record strings outlive each step.
  if (sqlite3_prepare_v2(db, "INSERT INTO fts(rowid, title, abstract, keywords) VALUES (?,?,?,?)", -1, &insert,
                         nullptr) != SQLITE_OK)
    Fail(db, "insert");
  int id = firstId;
  for (const TCorpusRecord& r : records) {
    sqlite3_bind_int(insert, 1, id++);
    sqlite3_bind_text(insert, 2, r.Title.c_str(), static_cast<int>(r.Title.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, r.Abstract.c_str(), static_cast<int>(r.Abstract.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, r.Keywords.c_str(), static_cast<int>(r.Keywords.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      // The statement is finalized before Fail throws.
      sqlite3_finalize(insert);
      Fail(db, "insert");
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Fts5Exec(db, "COMMIT");
}

std::set<int> Fts5Hits(sqlite3* db, const std::string& match) {
  std::set<int> hits;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT rowid FROM fts WHERE fts MATCH ?", -1, &st, nullptr) != SQLITE_OK)
    Fail(db, match);
  sqlite3_bind_text(st, 1, match.c_str(), static_cast<int>(match.size()), SQLITE_STATIC);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) hits.insert(sqlite3_column_int(st, 0));
  sqlite3_finalize(st);
  // The loop stops at the first result other than a row, and anything but SQLITE_DONE is then
  // reported as a failure.
  if (rc != SQLITE_DONE) Fail(db, match);
  return hits;
}

// The double quotes make FTS5 take the normalised word as a plain string rather than as an
// operator.
std::string Fts5Quoted(const std::string& word) { return "\"" + NormalizedText(word) + "\""; }

}  // namespace lumora::fulltext::oracle
