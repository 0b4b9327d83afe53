/*
 * Maps statement kinds to their message names and host notification codes, and gives TDataQuery
 * its lifecycle outside preparation and execution: construction, teardown in a fixed order, the
 * reset that precedes each parse, and the parse entry point. It also holds the source table list's
 * helpers: adding and numbering tables, finding the first one, and refusing duplicate correlation
 * names. The progress step comes from the owning statement's database session.
 */
#include "engine/sql/data_query.h"

#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/statement_parser.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_tree.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

// Used in messages such as "No table for INSERT statement", so an unexpected kind reads "UNKNOWN"
// rather than failing.
std::string_view StatementName(std::uint8_t kind) {
  switch (kind) {
    case skSelect:
      return "SELECT";
    case skInsert:
      return "INSERT";
    case skUpdate:
      return "UPDATE";
    case skDelete:
      return "DELETE";
    case skCreateTable:
      return "CREATE TABLE";
    case skAlterTable:
      return "ALTER TABLE";
    case skDropTable:
      return "DROP TABLE";
    case skCreateIndex:
      return "CREATE INDEX";
    case skDropIndex:
      return "DROP INDEX";
    case skStartTransaction:
      return "START TRANSACTION";
    case skRollback:
      return "ROLLBACK";
    case skCommit:
      return "COMMIT";
    default:
      return "UNKNOWN";
  }
}

// PrepareChange passes the result to the session's host notification hook, so INSERT, UPDATE and
// DELETE report 1, 2 and 3.
int HostNotificationCode(std::uint8_t kind) {
  switch (kind) {
    case skSelect:
      return 0;
    case skInsert:
      return 1;
    case skUpdate:
      return 2;
    case skDelete:
      return 3;
    case skCreateTable:
    case skCreateIndex:
      return 4;
    case skAlterTable:
      return 5;
    case skDropTable:
    case skDropIndex:
      return 6;
    default:
      return -1;
  }
}

TDataQuery::TDataQuery(TQueryStatement* statement) : molvex::TDataQuery(statement) {}

TDataQuery::~TDataQuery() {
  StopWords.clear();
  // Every table's join list is emptied before the first table goes, so no table is destroyed while
  // another table's joins are still held.
  for (auto& source : sources_) {
    auto& joins = source->Joins();
    while (!joins.empty()) joins.pop_back();
  }
  while (!sources_.empty()) sources_.pop_back();
  FreeFunctionTables();
  JoinExpressions.clear();
  // A live result is the source table's own cursor, already gone with it;
  // a temporary result table goes with its cursor.
  CloseResultTable();
  // The result database is closed through its session and the pointer cleared, so a second close
  // cannot reach it.
  if (ResultDatabase != nullptr) {
    ResultDatabase->Session().CloseDirectory(ResultDatabase, false);
    ResultDatabase = nullptr;
  }
  ResultFields.clear();
  UpdateFields.clear();
  UpdateValues.clear();
  ColumnDefinitions.clear();
  IndexDefinitions.clear();
  TextIndexDefinition.reset();
  OrderByList.clear();
  GroupByList.clear();
  FreeExpressionTree(WhereTree);
  FreeExpressionTree(HavingTree);
  FreeExpressionTree(ResidualJoinTree);
  FreeExpressionTree(ResidualTableTree);
}

TQueryStatement* TDataQuery::OwnerStatement() const {
  return static_cast<TQueryStatement*>(Statement());
}

bool TDataQuery::IsMaster() const { return OwnerStatement()->MasterQuery() == this; }

// OpenForUpdate, MaximumRows and Executed are left alone: they keep their values across a reparse.
void TDataQuery::Reset() {
  SubSelect = false;
  Kind = 0;
  Parenthesised = false;
  Elapsed = 0;
  AffectedRows = 0;
  Distinct = false;
  HasAvg = false;
  ExpressionColumns = false;
  JoinConditionsInWhere = false;
  SeveralTables = false;
  NoJoinOptimize = false;
  HasWhere = false;
  HasHaving = false;
  HasHavingForGroupBy = false;
  HasOrderBy = false;
  // 255 marks no index chosen for the ORDER BY.
  OrderByIndex = 255;
  OrderByNoCase = false;
  HasGroupBy = false;
  LiveResultA = false;
  LiveResultB = false;
  MemoryTarget = false;
  InsertFromSelect = false;
  SourceQuery = nullptr;
  UnionMember = false;
  HasUnion = false;
  // UnionAll starts true; the parser is what changes it.
  UnionAll = true;
  NextUnionMember = nullptr;
  PreviousUnionMember = nullptr;
  TargetName.clear();
  IndexName.clear();
  WithLocks = false;
  Encrypted = false;
  Password.clear();
  LanguageId = 0;
  SortId = 0;
  BlobBlockSize = 512;
  Description.clear();
  UserMajorVersion = 1;
  UserMinorVersion = 0;
  LastAutoInc = -1;
  NoAutoInc = false;
  NoBackup = false;
  CommitInterval = 0;
  CommitFlush = false;
  OptionGiven.fill(false);
  Top = -1;
  ExecutionCounterA = -1;
  ExecutionCounterB = -1;
  IfExists = false;
  IfNotExists = false;
  FirstRowOfGroup = false;
  StopWords.clear();
  StopWordsGiven = false;
  SpaceChars = TCharSet{};
  IncludeChars = TCharSet{};
  SelectStar = false;
}

void TDataQuery::ParseStatement(bool subSelect, int flags, void* reserved) {
  // An executed query is not parsed again, which also keeps its Reset from wiping execution state.
  if (Executed) return;
  Reset();
  SubSelect = subSelect;
  UnionMember = (flags & kParseUnionMember) != 0;
  // reserved is read as the previous member only when the union flag is set; otherwise the link
  // stays nil.
  PreviousUnionMember = UnionMember ? static_cast<TDataQuery*>(reserved) : nullptr;
  TStatementParser(*this).ParseStatement();
}

int TDataQuery::ResultColumnCount() { return static_cast<int>(ResultFields.size()); }

std::unique_ptr<molvex::TSourceTable> TDataQuery::NewSourceTable() {
  return std::make_unique<TSourceTable>(this);
}

TSourceTable* TDataQuery::AddSource() {
  sources_.push_back(std::make_unique<TSourceTable>(this));
  // The number is the table's 1-based position at the time it is added: the third table added gets
  // 3.
  sources_.back()->Number = static_cast<std::uint16_t>(sources_.size());
  return sources_.back().get();
}

TSourceTable* TDataQuery::FirstSourceTable() const {
  return sources_.empty() ? nullptr : sources_.front().get();
}

std::uint16_t TDataQuery::ProgressStep() const {
  const TDataDirectory* database = OwnerStatement()->Database();
  // Without a database, 100 means a single step: only the finishing 100 percent is reported.
  return database != nullptr ? database->Session().GetProgressInterval() : 100;
}

void TDataQuery::CheckCorrelationName(std::string_view name, const TSourceTable* table) const {
  for (const auto& source : sources_) {
    // The table being named is skipped, so checking a table's own name against the list never
    // raises; a nil table is compared with every source.
    if (source.get() != table && SameNameText(source->CorrelationName, name)) {
      OwnerStatement()->Parser().RaiseSyntaxError("Duplicate table correlation name '" +
                                                  std::string(name) +
                                                  "' found in source tables");
    }
  }
}

}  // namespace molvex::sql
