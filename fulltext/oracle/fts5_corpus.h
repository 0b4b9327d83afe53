#pragma once
// SQLite's FTS5 set up to cut text exactly as our word extraction does, and
// an FTS5 table of the generated corpus.
//
// The "aligned" tokenizer takes the whole text through our normaliser and
// the built-in parser with the default delimiter set: the same upper-casing,
// the same 40-byte cut, every word emitted in order, so that FTS5's phrase
// and NEAR positions count the same words as our verification does. The
// table "fts" has one column per field of the corpus (title, abstract,
// keywords) and the record number as its rowid.

#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "fulltext/oracle/corpus.h"

namespace lumora::fulltext::oracle {

// Registers the "aligned" tokenizer on the connection; false when SQLite
// has no FTS5 or refuses it.
bool RegisterAlignedTokenizer(sqlite3* db);

// Creates "fts" (detail=full, the aligned tokenizer). Throws
// std::runtime_error with SQLite's message on failure.
void CreateFts5Table(sqlite3* db);
// Inserts the records with rowids firstId, firstId + 1, ... in one
// transaction.
void InsertFts5(sqlite3* db, const std::vector<TCorpusRecord>& records, int firstId = 1);
// The rowids that match an FTS5 query. Throws std::runtime_error with
// SQLite's message when the query is refused.
std::set<int> Fts5Hits(sqlite3* db, const std::string& match);

// A word quoted for FTS5, normalised as our index stores it.
std::string Fts5Quoted(const std::string& word);
// Runs SQL without results; throws std::runtime_error on failure.
void Fts5Exec(sqlite3* db, const char* sql);

}  // namespace lumora::fulltext::oracle
