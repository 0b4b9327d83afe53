#pragma once
// The differential bench: the same tables in our engine (created and loaded
// through SQL) and in SQLite, a translation of our dialect into SQLite's,
// and the comparison of what both engines give for one statement.
//
// Values are compared, never header names: integers exactly, floats within
// a relative tolerance, texts bytewise. Our DATE reads as ISO text
// (YYYY-MM-DD), which is how SQLite holds the same dates; a Boolean reads
// as 0 or 1; a memo as its text. An empty text from SQLite counts as NULL, since our engine
// reads an empty string result as NULL.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_dir.h"

struct sqlite3;

namespace molvex {
class TDataDirectory;
class TDataSession;
}  // namespace molvex

namespace lumora::testing {

struct DiffCell {
  enum TKind : std::uint8_t { Null, Integer, Real, Text };
  TKind Kind = Null;
  std::int64_t Number = 0;
  double Float = 0;
  std::string String;

  std::string Show() const;
  // A text that sorts equal rows together (floats rounded to 9 digits).
  std::string SortKey() const;
};
using DiffRow = std::vector<DiffCell>;

bool SameCell(const DiffCell& a, const DiffCell& b);

// What one engine gave for one statement: an error, or the rows of a
// SELECT and the number of rows a data change affected.
struct DiffResult {
  bool Failed = false;
  std::string Error;
  std::vector<DiffRow> Rows;
  std::vector<std::string> Names;  // ours only: the result column names
  std::int64_t Changes = 0;

  std::string Show(std::size_t maxRows = 40) const;
};

// How the rows of a SELECT are compared: as a multiset, or in order of the
// given result columns (0-based), ties compared as multisets. NoCase
// compares the key texts without regard to case.
struct DiffOrder {
  std::vector<int> Keys;
  bool NoCase = false;
};

// "" when the two results agree, else what differs.
std::string CompareResults(const DiffResult& ours, const DiffResult& theirs, const DiffOrder& order);

// Our dialect into SQLite's: TOP to LIMIT, NOCASE to COLLATE NOCASE_UPPER
// on each ORDER BY item (SQLite's NOCASE folds to lower case, ours to upper
// case; the engines register NOCASE_UPPER), IF and IFNULL to CASE, POS to instr, SUBSTRING to substr,
// REPLACE and TRIM with SQLite's argument order, EXTRACT to strftime, CAST
// types, x = NULL to x IS NULL, / to a float quotient, AVG of no value to
// 0, an UPDATE or DELETE over several tables to SQLite's forms, bracketed
// names quoted, NOJOINOPTIMIZE dropped.
std::string ToSqliteDialect(std::string_view ours);

// The two engines side by side.
class DiffEngines {
 public:
  DiffEngines();
  ~DiffEngines();
  DiffEngines(const DiffEngines&) = delete;
  DiffEngines& operator=(const DiffEngines&) = delete;

  // A statement (or a ;-separated script) on our engine; maxRows >= 0 is
  // the statement's row limit.
  DiffResult Ours(std::string_view text, std::int32_t maxRows = -1);
  // A statement on SQLite, as written.
  DiffResult Theirs(std::string_view text);
  // Runs a script on both (our dialect and SQLite's text); fails the test
  // on any error.
  void Both(std::string_view ours, std::string_view theirs);

 private:
  TempDir dir_;
  TempDir private_;
  std::unique_ptr<molvex::TDataSession> session_;
  molvex::TDataDirectory* database_ = nullptr;
  sqlite3* sqlite_ = nullptr;
};

}  // namespace lumora::testing
