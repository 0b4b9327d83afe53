// The joined rows of a query, by nested loops over the join tree
// (join_planning.cpp): the driving table reads its records; for each, every
// join of the table is stepped in list order, and a join's target reads
// only the records its join filter lets through.
//
// A table's rows, reached by a join of kind k from a table F:
//   1. F on a real row: the target's records that pass its cursor filters
//      (the WHERE parts, the join filter) and its row condition, each
//      combined with a row of every join of the target;
//   2. a left outer join whose target has no such record at all gives one
//      null row instead (every column NULL, its AUTOINC column too), still
//      combined with the rows of the target's own joins;
//   3. F on a null row: an inner join gives no row (its condition reads
//      NULL), a left outer join gives the null row, a default join every
//      record of the target.
// A record of an outer join's target that matches but whose own joins give
// no row removes the combination, as the joins are written left to right.
//
// A join filter is the join condition with the outer tables' columns
// replaced by their current values (as constants of the target column's
// type). When an index serves an equality of it, the target's records are
// looked up in that index at each outer row and tested against the whole
// condition, in physical order as a filter gives them; otherwise the
// condition becomes a filter on the target's cursor.

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/join_helpers.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/filter.h"
#include "engine/support/data_types.h"
#include "engine/support/expression_clone.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_values.h"
#include "engine/support/pooled_node.h"

namespace molvex::sql {

namespace {

TCloneOptions JoinRowCloneOptions() {
  TCloneOptions options;
  options.NoPartialCompare = true;
  return options;
}

// Clears a table's buffer so that its columns read NULL.
void SetNullRow(TSourceTable& table) {
  if (std::uint8_t* buffer = table.RecordBuffer()) std::memset(buffer, 0, table.RecordSize());
  table.NullRow = true;
}

}  // namespace

bool TDataQuery::NextOwnRow(TSourceTable* table) {
  TDataCursor& cursor = *table->DataCursor();
  for (;;) {
    const bool read = table->SeekJoin != nullptr ? NextSeekRecord(*table)
                                                 : cursor.GetNextRecord(table->RecordBuffer()) == 0;
    if (!read) {
      SetNullRow(*table);
      return false;
    }
    ++RowsRead;
    table->NullRow = false;
    if (table->RowCondition == nullptr) return true;
    TPooledNode value(
        EvaluateExpression(table->RowCondition, nullptr, this, &TDataQuery::SourceColumnValue, LanguageId, SortId));
    if (value && !value->IsNull && value->DataType == dtBoolean && NodeBoolean(*value)) return true;
  }
}

bool TDataQuery::FirstRow(TSourceTable* table, std::uint8_t kind, bool fromPadded, bool fromCurrent) {
  table->Padded = false;
  if (fromPadded && kind == jkInner) {
    SetNullRow(*table);
    return false;
  }
  if (!(fromPadded && kind == jkLeftOuter)) {
    if (table->SeekJoin != nullptr) {
      table->SeekNext = 0;
    } else if (!fromCurrent) {
      table->DataCursor()->SetToBegin();
    }
    bool ownRow = false;
    while (NextOwnRow(table)) {
      ownRow = true;
      if (StepJoins(table, 0)) return true;
    }
    if (kind != jkLeftOuter || ownRow) return false;
  }
  SetNullRow(*table);
  table->Padded = true;
  return StepJoins(table, 0);
}

bool TDataQuery::StepJoins(TSourceTable* table, std::size_t from) {
  auto& joins = table->Joins();
  for (std::size_t j = from; j < joins.size(); ++j) {
    TJoin& join = *joins[j];
    if (join.Condition != nullptr && !table->NullRow) SetJoinFilter(join);
    if (!FirstRow(join.TargetTable, join.Kind, table->NullRow)) return false;
  }
  return true;
}

bool TDataQuery::NextRow(TSourceTable* table) {
  auto& joins = table->Joins();
  // The last join advances first; when one advances, the joins after it
  // start again from their first rows.
  for (std::size_t j = joins.size(); j-- > 0;) {
    while (NextRow(joins[j]->TargetTable)) {
      if (StepJoins(table, j + 1)) return true;
    }
  }
  if (table->Padded) return false;
  while (NextOwnRow(table)) {
    if (StepJoins(table, 0)) return true;
  }
  return false;
}

bool TDataQuery::FirstJoinedRow() {
  TSourceTable* driving = DrivingTable();
  return driving != nullptr && FirstRow(driving, jkDefault, false);
}

bool TDataQuery::NextJoinedRow() {
  TSourceTable* driving = DrivingTable();
  return driving != nullptr && NextRow(driving);
}

bool TDataQuery::NextJoinedRowAfterDelete() {
  TSourceTable* driving = DrivingTable();
  return driving != nullptr && FirstRow(driving, jkDefault, false, true);
}

bool TDataQuery::NextJoinedRowOfNextRecord() {
  TSourceTable* driving = DrivingTable();
  if (driving == nullptr) return false;
  while (NextOwnRow(driving)) {
    if (StepJoins(driving, 0)) return true;
  }
  return false;
}

// ---- join filters ----

TExpToken* TDataQuery::BuildJoinFilter(const TExpToken* node, TSourceTable* target) {
  std::vector<TSourceTable*> tables;
  CollectTables(node, tables, nullptr);
  const bool readsTarget = std::find(tables.begin(), tables.end(), target) != tables.end();
  if (readsTarget && tables.size() == 1) {
    // The target alone: copied with its bindings.
    return CloneExpression(node, target->DataCursor(), &TDataCursor::FetchColumnValue, JoinRowCloneOptions(),
                           LanguageId, SortId);
  }
  if (!readsTarget) {
    // Outer tables alone: their current values decide it once.
    return EvaluateExpression(node, nullptr, this, &TDataQuery::SourceColumnValue, LanguageId, SortId);
  }
  if (IsAndNodeOnly(node)) {
    TExpTreeGuard copy(NewExpressionNode());
    copy->Assign(*node);
    copy->Left = nullptr;
    copy->Right = nullptr;
    copy->Arguments.clear();
    copy->Parent = nullptr;
    copy->Left = BuildJoinFilter(node->Left, target);
    copy->Left->Parent = copy.get();
    copy->Right = BuildJoinFilter(node->Right, target);
    copy->Right->Parent = copy.get();
    return copy.Release();
  }
  if (IsColumnComparison(node)) {
    bool several = false;
    const bool targetLeft = SingleTableOf(node->Left, several) == target;
    const TExpToken* column = targetLeft ? node->Left : node->Right;
    const TExpToken* other = targetLeft ? node->Right : node->Left;
    TExpTreeGuard copy(NewExpressionNode());
    copy->Assign(*node);
    copy->Left = nullptr;
    copy->Right = nullptr;
    copy->Arguments.clear();
    copy->Parent = nullptr;
    copy->Kind = nkBinary;
    copy->PartialLength = 0;
    TExpToken* left = NewExpressionNode();
    left->Assign(*column);
    left->Left = nullptr;
    left->Right = nullptr;
    left->Arguments.clear();
    left->Parent = copy.get();
    copy->Left = left;
    TExpToken* right = BindExpressionValue(column, other, this, &TDataQuery::SourceColumnValue, LanguageId, SortId);
    right->Parent = copy.get();
    copy->Right = right;
    if (!targetLeft) ReverseComparison(copy.get());
    return copy.Release();
  }
  // The split leaves nothing else in a join that reads two tables.
  RaiseJoinError(*this, "Internal join error attempting to combine join expressions");
}

bool TDataQuery::NextSeekRecord(TSourceTable& table) {
  TDataCursor& cursor = *table.DataCursor();
  const TJoin& join = *table.SeekJoin;
  while (table.SeekNext < table.SeekRecords.size()) {
    const std::int32_t n = table.SeekRecords[table.SeekNext++];
    bool refreshed = false;
    const std::uint16_t status = cursor.ReadViewRecord(n, table.RecordBuffer(), refreshed);
    if (refreshed) {
      // Another session changed the table: the look-up again, going on
      // after this record as a cursor returns to its place.
      cursor.CollectSeekRecords(join.SeekCondition, table.SeekRecords);
      table.SeekNext = static_cast<std::size_t>(
          std::upper_bound(table.SeekRecords.begin(), table.SeekRecords.end(), n) - table.SeekRecords.begin());
    }
    if (status == 0 && cursor.RecordMatches(table.RecordBuffer(), n, join.SeekCondition)) return true;
  }
  return false;
}

void TDataQuery::SetJoinFilter(TJoin& join) {
  TSourceTable& target = *join.TargetTable;
  TDataCursor& cursor = *target.DataCursor();
  TExpTreeGuard tree(BuildJoinFilter(join.Condition, &target));
  // An index serving the condition: the matching records are looked up
  // instead of a filter over the whole table at every outer row.
  if (cursor.CollectSeekRecords(tree.get(), target.SeekRecords)) {
    if (join.Filter != nullptr) {
      TFilter* filter = join.Filter;
      join.Filter = nullptr;
      FreeExpressionTree(join.FilterSource);
      cursor.DropFilter(filter);
    }
    FreeExpressionTree(join.SeekCondition);
    join.SeekCondition = tree.Release();
    target.SeekJoin = &join;
    target.SeekNext = 0;
    return;
  }
  target.SeekJoin = nullptr;
  target.SeekRecords.clear();
  if (join.Filter != nullptr && join.FilterSource != nullptr && SameExpression(tree.get(), join.FilterSource)) return;
  TExpTreeGuard source(CopyExpressionTree(tree.get()));
  if (join.Filter == nullptr) {
    join.Filter = cursor.AddFilter(nullptr, std::nullopt, tree.Release(), true, false, false, false, false, true);
    cursor.ActivateFilter(join.Filter);
  } else {
    cursor.SetFilterExpression(tree.Release(), join.Filter);
  }
  FreeExpressionTree(join.FilterSource);
  join.FilterSource = source.Release();
}

}  // namespace molvex::sql
