// Conditions per execution: the reset of the source tables, the Boolean
// checks, the split of the join conditions, the WHERE handed to the source
// tables in two passes, the join optimiser between them, and the residual
// conditions checked on each joined row.
//
// Where each condition ends up (none is ever dropped):
//   - a comparison of two tables' columns that an inner join carries: the
//     join, applied as a filter on the target built from the outer values;
//   - a single-table part of the WHERE: a filter on its table's cursor, or
//     a residual table condition when the table may stand on the null row
//     of an outer join (or, with a single table, when no index serves it);
//   - a part of an outer join's ON condition over both of its tables: the
//     target's row condition, checked on each record the target reads;
//   - anything else over several tables (OR, NOT, expressions, functions,
//     comparisons with a third table): a residual join condition, checked
//     on each complete joined row.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/join_helpers.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/filter.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_clone.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_values.h"
#include "engine/support/pooled_node.h"

namespace molvex::sql {

namespace {

// Copies of conditions for SQL compare what is written: a trailing "*" is
// no wildcard.
TCloneOptions SqlCloneOptions() {
  TCloneOptions options;
  options.NoPartialCompare = true;
  return options;
}

// The join that leads to table (non-default first); nil for the root.
const TJoin* JoinTo(const std::vector<TSourceTable*>& order, const TSourceTable* table) {
  const TJoin* fallback = nullptr;
  for (TSourceTable* source : order) {
    for (const auto& join : source->Joins()) {
      if (join->TargetTable != table) continue;
      if (join->Kind != jkDefault) return join.get();
      if (fallback == nullptr) fallback = join.get();
    }
  }
  return fallback;
}

// The table may stand on the null row of an outer join: it is the target
// of one, or reached through one.
bool OnOuterSide(const std::vector<TSourceTable*>& order, const TSourceTable* table) {
  for (std::size_t step = 0; step <= order.size() && table != nullptr; ++step) {
    const TJoin* join = JoinTo(order, table);
    if (join == nullptr) return false;
    if (join->Kind == jkLeftOuter || join->Kind == jkRightOuter) return true;
    table = join->FromTable;
  }
  return false;
}

// Takes an AND chain apart into its operands (the AND nodes are freed).
void TakeConjuncts(TExpToken* tree, std::vector<TExpToken*>& parts) {
  std::vector<TExpToken*> pending;
  if (tree != nullptr) pending.push_back(tree);
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (IsAndNodeOnly(node)) {
      // Right first onto the stack so that the left operand comes first.
      if (node->Right != nullptr) pending.push_back(node->Right);
      if (node->Left != nullptr) pending.push_back(node->Left);
      node->Left = nullptr;
      node->Right = nullptr;
      FreeExpressionTree(node);
      continue;
    }
    node->Parent = nullptr;
    parts.push_back(node);
  }
}

// A bound of a range over one column: column >= constant or column <=
// constant, the column written first, the constant a value (not NULL).
// Text columns are left out: the index serves a comparison with a text
// that collates like the empty one differently from a BETWEEN's bound, so
// only other types are sure to be served alike.
bool IsRangeBound(const TExpToken* node, std::uint8_t op) {
  if (node == nullptr || node->Kind != nkBinary || OperatorCode(node) != op || node->NoCase ||
      node->PartialLength != 0) {
    return false;
  }
  const TExpToken* column = node->Left;
  const TExpToken* value = node->Right;
  const std::uint8_t type = column != nullptr ? column->DataType : std::uint8_t{dtUnknown};
  return IsColumnNode(column) && column->FieldNumber > 0 && type != dtUnknown && type != dtString &&
         type != dtBlob && type != dtBytes && type != dtVarBytes && value != nullptr && value->Kind == nkConstant && !value->IsNull;
}

bool SameColumn(const TExpToken* a, const TExpToken* b) {
  return a->FieldNumber == b->FieldNumber && a->Cursor == b->Cursor && a->DataType == b->DataType;
}

}  // namespace

void MergeRangeBounds(TExpToken*& tree) {
  if (!IsAndNodeOnly(tree)) return;
  // The conjuncts, left to right, seen in place first: a tree without a
  // pair stays as it is.
  std::vector<TExpToken*> seen;
  std::vector<TExpToken*> pending{tree};
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (IsAndNodeOnly(node)) {
      pending.push_back(node->Right);
      pending.push_back(node->Left);
    } else if (node != nullptr) {
      seen.push_back(node);
    }
  }
  auto pairOf = [&](std::size_t i) -> std::size_t {
    if (!IsRangeBound(seen[i], ocGreaterOrEqual)) return seen.size();
    for (std::size_t j = 0; j < seen.size(); ++j) {
      if (seen[j] != nullptr && IsRangeBound(seen[j], ocLessOrEqual) && SameColumn(seen[i]->Left, seen[j]->Left)) {
        return j;
      }
    }
    return seen.size();
  };
  bool any = false;
  for (std::size_t i = 0; i < seen.size() && !any; ++i) any = pairOf(i) < seen.size();
  if (!any) return;

  std::vector<TExpToken*> parts;
  TakeConjuncts(tree, parts);
  tree = nullptr;
  seen = parts;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] == nullptr) continue;
    const std::size_t j = pairOf(i);
    if (j == seen.size()) continue;
    TExpToken* low = seen[i];
    TExpToken* high = seen[j];
    // column BETWEEN low AND high, made of the two comparisons' operands,
    // in the place of the first of them; the comparisons and the second
    // column reference go.
    TExpToken* between = NewExpressionNode();
    between->Kind = nkPredicate;
    between->Code = pcBetween;
    between->Text = "BETWEEN";
    between->DataType = low->DataType;
    between->SubType = low->SubType;
    between->SetValueSize(low->ValueSize);
    between->SetArgument(kTestedValue, low->Left);
    between->SetArgument(kBetweenLow, low->Right);
    between->SetArgument(kBetweenHigh, high->Right);
    for (TExpToken* argument : between->Arguments) argument->Parent = between;
    low->Left = low->Right = nullptr;
    high->Right = nullptr;
    FreeExpressionTree(low);
    FreeExpressionTree(high);
    seen[std::min(i, j)] = between;
    seen[std::max(i, j)] = nullptr;
  }
  // AndInto puts each condition before the tree: the last part first.
  for (auto it = seen.rbegin(); it != seen.rend(); ++it) AndInto(tree, *it);
}

// A canned SELECT over one local table keeps the filters of its WHERE
// parts from one execution to the next: each gets its new tree in place
// (SetFilterExpression) instead of being dropped here and made again.
// Dropping a filter recomputes the cursor's visible records, and so does
// making one: one rebuild of the cursor's bitmaps fewer per execution.
// The cursor ends with the same filters on the same trees either way; a
// kept filter that its part no longer makes (a part not served this time)
// is dropped after the first pass. Nothing else may be on the cursor: when
// its filters are not exactly the kept ones, every filter goes as before.
bool TDataQuery::KeepsWhereFilters() const {
  if (Kind != skSelect || LiveResultA || FastCount || sources_.size() != 1) return false;
  const TSourceTable& source = *sources_.front();
  if (!source.IsOpen() || source.DataCursor()->IsRemote()) return false;
  std::size_t kept = 0;
  for (const TWherePart& part : whereParts_) {
    if (part.Filter == nullptr) continue;
    ++kept;
    const auto& filters = source.DataCursor()->Filters;
    if (std::none_of(filters.begin(), filters.end(), [&](const auto& f) { return f.get() == part.Filter; })) {
      return false;
    }
  }
  return kept > 0 && kept == source.DataCursor()->Filters.size();
}

void TDataQuery::DropKeptWhereFilters() {
  for (TFilter* filter : keptWhereFilters_) {
    if (filter != nullptr) sources_.front()->DataCursor()->DropFilter(filter);
  }
  keptWhereFilters_.clear();
}

void TDataQuery::ResetSourceTables() {
  keptWhereFilters_.clear();
  if (KeepsWhereFilters()) {
    for (const TWherePart& part : whereParts_) keptWhereFilters_.push_back(part.Filter);
  }
  for (auto& source : sources_) {
    for (auto& join : source->Joins()) {
      join->Filter = nullptr;
      FreeExpressionTree(join->FilterSource);
      FreeExpressionTree(join->SeekCondition);
    }
    if (source->IsOpen() && keptWhereFilters_.empty()) source->DataCursor()->DropFilter(nullptr);
    source->NullRow = false;
    source->Padded = false;
    source->SeekJoin = nullptr;
    source->SeekRecords.clear();
    source->SeekNext = 0;
  }
  FreeExpressionTree(ResidualTableTree);
  whereParts_.clear();
  wherePartsMade_ = false;
}

void TDataQuery::CheckJoinConditions() {
  if (!whereChecked_) {
    const TDataDirectory* database = OwnerStatement()->Database();
    const TSourceTable* first = FirstSourceTable();
    // A quoted name that names a column of the one source table is that
    // column ("A" = 'A' compares column A; compared with a column, the
    // string goes back to a string), as in a cursor filter; otherwise two
    // strings would be compared and every row kept. Over several tables
    // the joins were classified before this check, so a name bound now
    // would move a condition to another table: there a quoted name is
    // qualified ("t"."A").
    const bool namesColumns = sources_.size() == 1;
    auto check = [&](TExpToken* tree) {
      if (tree == nullptr) return;
      CheckExpressionTypes(MOLVEX_SQLPARSE, database != nullptr ? database->GetDatabaseName() : std::string_view{},
                           first != nullptr ? std::string_view(first->TableName) : std::string_view{},
                           "WHERE or JOIN clause", tree, nullptr, this,
                           [this](TExpToken* node) { return BindSourceColumn(node); }, true, namesColumns);
      if (tree->DataType != dtBoolean) RaiseJoinError(*this, "WHERE or JOIN clause must be a boolean expression");
    };
    std::vector<TSourceTable*> tables;
    std::string unknown;
    CollectTables(WhereTree, tables, &unknown);
    if (!unknown.empty()) {
      RaiseJoinError(*this, "Table correlation name '" + unknown +
                                "' referenced in WHERE clause is not defined in the FROM clause");
    }
    check(WhereTree);
    check(ResidualJoinTree);
    for (TSourceTable* table : joinOrder_) {
      for (auto& join : table->Joins()) check(join->Condition);
    }
    whereChecked_ = true;
  }
  if (!joinsSplit_) {
    SplitJoinConditions();
    joinsSplit_ = true;
  }
}

void TDataQuery::SplitJoinConditions() {
  for (TSourceTable* table : joinOrder_) {
    for (auto& join : table->Joins()) {
      if (join->Condition == nullptr || join->Kind == jkDefault) continue;
      const bool inner = join->Kind == jkInner;
      TSourceTable* from = join->FromTable;
      TSourceTable* target = join->TargetTable;
      std::vector<TExpToken*> parts;
      TakeConjuncts(join->Condition, parts);
      join->Condition = nullptr;
      std::vector<TExpToken*> keep;
      for (TExpToken* part : parts) {
        std::vector<TSourceTable*> tables;
        CollectTables(part, tables, nullptr);
        const bool onlyJoined = std::all_of(tables.begin(), tables.end(),
                                            [&](const TSourceTable* t) { return t == from || t == target; });
        if (IsColumnComparison(part) && onlyJoined) {
          keep.push_back(part);  // the join proper
        } else if (tables.size() <= 1) {
          // One table: an inner join's part holds for the whole row, an
          // outer join's decides which records of the target match.
          if (inner) {
            AndInto(WhereTree, part);
          } else {
            keep.push_back(part);
          }
        } else if (!inner) {
          // Over several tables in an outer join: checked on each record
          // the target reads, so that no match still gives the null row.
          AndInto(target->RowCondition, part);
        } else if (onlyJoined && !IsNotNode(part)) {
          AndInto(target->RowCondition, part);
        } else {
          // A NOT over two tables, or a part that reads a third table.
          AndInto(ResidualJoinTree, part);
        }
      }
      for (TExpToken* part : keep) AndInto(join->Condition, part);
    }
  }
}

// ---- the WHERE on the source tables ----

void TDataQuery::CollectWhereParts(TExpToken* node) {
  std::vector<TSourceTable*> tables;
  std::string unknown;
  CollectTables(node, tables, &unknown);
  if (!unknown.empty()) {
    RaiseJoinError(*this, "Table correlation name '" + unknown +
                              "' referenced in WHERE clause is not defined in the FROM clause");
  }
  auto add = [&](TSourceTable* table) { whereParts_.push_back({node, table != nullptr ? table : DrivingTable(), false}); };
  auto twoTableColumns = [this](const TExpToken* n) {
    if (!IsColumnComparison(n)) return false;
    bool several = false;
    return SingleTableOf(n, several) == nullptr && several;
  };
  if (IsAndNodeOnly(node) || IsOrNodeOnly(node)) {
    bool severalLeft = false;
    bool severalRight = false;
    TSourceTable* left = SingleTableOf(node->Left, severalLeft);
    TSourceTable* right = SingleTableOf(node->Right, severalRight);
    const bool oneTable = !severalLeft && !severalRight && (left == right || left == nullptr || right == nullptr);
    if (oneTable && !twoTableColumns(node->Left) && !twoTableColumns(node->Right)) {
      add(left != nullptr ? left : right);
    } else if (IsOrNodeOnly(node)) {
      // An OR over two tables cannot be split: each joined row checks it.
      whereParts_.push_back({node, nullptr, false});
    } else {
      CollectWhereParts(node->Left);
      CollectWhereParts(node->Right);
    }
    return;
  }
  if (IsComparisonNode(node) || node->Kind == nkPredicate) {
    if (tables.size() > 1) RaiseJoinError(*this, "Internal table filter error");
    add(tables.empty() ? nullptr : tables.front());
    return;
  }
  // NOT, a function such as TEXTSEARCH, a Boolean value standing alone:
  // the table it reads, or each joined row when it reads several.
  if (tables.size() > 1) {
    whereParts_.push_back({node, nullptr, false});
    return;
  }
  add(tables.empty() ? nullptr : tables.front());
}

void TDataQuery::DistributeWhere(bool firstPass) {
  if (WhereTree == nullptr) return;
  if (!wherePartsMade_) {
    CollectWhereParts(WhereTree);
    wherePartsMade_ = true;
  }
  for (std::size_t index = 0; index < whereParts_.size(); ++index) {
    TWherePart& part = whereParts_[index];
    if (part.Table == nullptr) {
      // Over several tables: checked on each joined row, this execution.
      if (!firstPass) {
        AndInto(ResidualTableTree, CloneExpression(part.Node, this, &TDataQuery::SourceColumnValue,
                                                   SqlCloneOptions(), LanguageId, SortId));
      }
      continue;
    }
    InstallTableCondition(part, index, firstPass);
  }
  // Kept filters whose parts went elsewhere this time.
  if (firstPass) DropKeptWhereFilters();
}

void TDataQuery::InstallTableCondition(TWherePart& where, std::size_t index, bool firstPass) {
  if (where.Handled) return;
  const TExpToken* part = where.Node;
  TSourceTable* table = where.Table;
  bool& handled = where.Handled;
  TDataCursor& cursor = *table->DataCursor();
  auto installFilter = [&](TExpToken* copy) {
    TFilter* kept = index < keptWhereFilters_.size() ? keptWhereFilters_[index] : nullptr;
    if (kept != nullptr) {
      // As AddFilter and ActivateFilter leave a tree: marked, then its AND
      // chains ordered; SetFilterExpression marks it again.
      keptWhereFilters_[index] = nullptr;
      TExpTreeGuard tree(copy);
      cursor.OptimizeCondition(tree.get(), false, false);
      TDataCursor::OrderConjunctions(tree.get());
      cursor.SetFilterExpression(tree.Release(), kept);
      where.Filter = kept;
      return;
    }
    TFilter* filter = cursor.AddFilter(nullptr, std::nullopt, copy, true, false, false, false, false, true);
    where.Filter = filter;
    cursor.ActivateFilter(filter);
  };
  auto residual = [&] {
    AndInto(ResidualTableTree,
            CloneExpression(part, this, &TDataQuery::SourceColumnValue, SqlCloneOptions(), LanguageId, SortId));
  };
  auto filterCopy = [&] {
    TExpToken* copy =
        CloneExpression(part, &cursor, &TDataCursor::FetchColumnValue, SqlCloneOptions(), LanguageId, SortId);
    MarkParametersBound(copy);
    MergeRangeBounds(copy);
    return copy;
  };
  if (LiveResultA || FastCount) {
    if (firstPass) return;
    installFilter(filterCopy());
    handled = true;
    return;
  }
  const bool outer = OnOuterSide(joinOrder_, table);
  if (firstPass) {
    TExpTreeGuard copy(filterCopy());
    if (cursor.OptimizeCondition(copy.get(), false, false) == 0) return;
    if (outer) {
      residual();
    } else {
      installFilter(copy.Release());
    }
    handled = true;
    return;
  }
  if (sources_.size() == 1 || outer) {
    residual();
  } else {
    installFilter(filterCopy());
  }
  handled = true;
}

bool TDataQuery::ResidualConditionsHold() {
  for (TExpToken* tree : {ResidualJoinTree, ResidualTableTree}) {
    if (tree == nullptr) continue;
    TPooledNode value(EvaluateExpression(tree, nullptr, this, &TDataQuery::SourceColumnValue, LanguageId, SortId));
    if (!value || value->IsNull || value->DataType != dtBoolean || !NodeBoolean(*value)) return false;
  }
  return true;
}

// ---- the join optimiser ----

bool TDataQuery::CanReorderJoins() const {
  if (joinOrder_.size() < 2 || NoJoinOptimize) return false;
  return std::none_of(joinOrder_.begin(), joinOrder_.end(),
                      [](const TSourceTable* t) { return t->RowCondition != nullptr; });
}

void TDataQuery::ReorderJoins() {
  TSourceTable* first = DrivingTable();
  const bool change = Kind == skUpdate || Kind == skDelete;
  TSourceTable* winner = nullptr;
  std::int32_t fewest = 0;
  for (TSourceTable* table : joinOrder_) {
    const TJoin* join = JoinTo(joinOrder_, table);
    if (join == nullptr || join->Kind != jkInner) continue;
    // Only a path of inner and default joins can be turned round: a table
    // on an outer join's side keeps its place under it.
    if (OnOuterSide(joinOrder_, table)) continue;
    if (change) {
      // The statement's target stays the driving table. Turning a path
      // round climbs inner joins and then default ones (ReverseJoinPath),
      // so a table whose climb reaches the target cannot drive.
      const TSourceTable* root = table;
      for (const TJoin* up = join; up != nullptr && (up->Kind == jkInner || up->Kind == jkDefault);
           up = JoinTo(joinOrder_, root)) {
        root = up->FromTable;
      }
      if (root == FirstSourceTable()) continue;
    }
    const std::int32_t count = table->DataCursor()->GetRecordCount();
    if (winner == nullptr || count < fewest) {
      winner = table;
      fewest = count;
    }
  }
  if (winner == nullptr || fewest >= first->DataCursor()->GetRecordCount()) return;
  ReverseJoinPath(jkInner, winner);
  RenumberPositions();
  ConnectJoinTree();
}

}  // namespace molvex::sql
