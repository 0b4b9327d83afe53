#pragma once
// TSourceTable: one table a query reads or changes (FROM, JOIN, the target
// of INSERT, UPDATE and DELETE, or a table named in LASTAUTOINC() or
// IDENT_CURRENT()), and TJoin, one edge of the join graph that starts at it.
//
// A source table is an expression cursor: expressions that read its
// columns reach full-text search, the record count and the last
// auto-increment value through it, and it hands those calls on to the
// cursor it opened.
//
// Names (SetTableName), "/" being the delimiter and "\" accepted as one:
//   1. MEMORY table: the file name part without ".DAT"; database "Memory".
//   2. A text that is empty or holds "/", "\" or ":" is a path: the file
//      name part without ".DAT" is the table, the directory part without
//      trailing delimiters the database ("/" for the root itself).
//   3. Any other text is the table name (without ".DAT") in the
//      statement's own database.
//   4. An empty correlation name becomes the table name.
// ".DAT" is dropped without regard to case, and only after the last
// delimiter. On a session hosted by a database server the database is a
// name: the directory part without leading and trailing delimiters, or the
// name of the statement's own database.
//
// Life: created by the parser (names only), opened by execution (Open makes
// the database reference and the cursor), freed with its query. The
// destructor gives the row condition back to the node pool, frees the
// joins last first, the record buffer, then closes and frees the cursor
// and releases the database.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/query_services.h"

namespace molvex {

class TDataCursor;
class TDataDirectory;
class TExpToken;
class TFilter;

namespace sql {

class TDataQuery;
class TSourceTable;

// Kinds of a join.
enum : std::uint8_t {
  jkDefault = 0,  // no condition: every combination
  jkInner = 1,
  jkLeftOuter = 2,
  jkRightOuter = 3,
};

class TJoin {
 public:
  TJoin(TSourceTable* from, std::uint8_t kind, TSourceTable* target, TExpToken* condition)
      : FromTable(from), Kind(kind), TargetTable(target), Condition(condition) {}
  // Gives the condition back to the pool and drops the filter from the
  // target table's cursor.
  ~TJoin();
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TSourceTable* FromTable;    // the table whose join list holds the join
  std::uint8_t Kind;
  TSourceTable* TargetTable;  // not owned
  TExpToken* Condition;       // owned; nil for jkDefault
  TFilter* Filter = nullptr;  // kept on the target table's cursor
  // The filter's condition as last built, before the cursor's optimiser
  // marked it: a step with the same outer values keeps the filter. Owned.
  TExpToken* FilterSource = nullptr;
  // The condition of the current outer row when an index look-up serves
  // it instead of the filter (the target's SeekJoin is then this join).
  // Owned.
  TExpToken* SeekCondition = nullptr;
};

class TSourceTable final : public molvex::TSourceTable {
 public:
  explicit TSourceTable(TDataQuery* query);
  ~TSourceTable() override;

  TDataQuery* OwnerQuery() const;

  // molvex::TSourceTable
  void SetTableName(std::string_view name) override;
  TExpressionCursor* Cursor() override;

  // Ignored while the cursor is open; otherwise replaces the name.
  void SetCorrelationName(std::string_view name);

  // Opens the database through the session (a MEMORY table "Memory", any
  // other its database name as a directory) and a cursor on the table:
  // read-only unless openForUpdate, shared, in memory as the table is,
  // marked as a query source, asking the statement's password hook while
  // it opens. The record buffer is left empty.
  void Open(bool openForUpdate);
  bool IsOpen() const;
  TDataCursor* DataCursor() const { return cursor_.get(); }
  TDataDirectory* Database() const { return database_; }

  // A zeroed buffer of the cursor's record size, replacing any earlier one.
  void AllocateRecordBuffer();
  void FreeRecordBuffer();
  std::uint8_t* RecordBuffer() { return recordBuffer_.empty() ? nullptr : recordBuffer_.data(); }
  std::uint16_t RecordSize() const { return static_cast<std::uint16_t>(recordBuffer_.size()); }

  // The number of the column named name (any case), 0 when there is none
  // or the table is not open.
  std::uint16_t FieldNumber(std::string_view name) const;
  // The number and name of the table's first field (COUNT(*)); 0 and empty
  // when the table is not open or has no field.
  std::uint16_t FirstFieldNumber() const;
  std::string FirstFieldName() const;

  // Appends a join that starts at this table; the table owns it.
  TJoin* AddJoin(std::unique_ptr<TJoin> join);
  std::vector<std::unique_ptr<TJoin>>& Joins() { return joins_; }
  const std::vector<std::unique_ptr<TJoin>>& Joins() const { return joins_; }

  bool Memory = false;
  std::uint16_t Position = 0;  // place in the join order, 1 = driving table
  std::uint16_t Number = 0;    // order of appearance, from 1
  std::string DatabaseName;
  std::string TableName;
  std::string CorrelationName;
  bool NullRow = false;
  // The null row of a left outer join that found no record (NullRow too).
  bool Padded = false;
  TExpToken* RowCondition = nullptr;  // owned
  // Reached by a join served by index look-ups (join_rows.cpp): that
  // join, the records its look-up found (ascending) and the next to read.
  TJoin* SeekJoin = nullptr;
  std::vector<std::int32_t> SeekRecords;
  std::size_t SeekNext = 0;

 private:
  std::vector<std::unique_ptr<TJoin>> joins_;
  std::vector<std::uint8_t> recordBuffer_;
  std::unique_ptr<TDataCursor> cursor_;
  TDataDirectory* database_ = nullptr;  // a reference counted by the session
};

}  // namespace sql
}  // namespace molvex
