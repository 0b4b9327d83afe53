// Planning the joins of a query (once per Prepare): the join graph from the
// FROM list, the JOIN ... ON clauses and the join conditions found in the
// WHERE; right outer joins turned into left outer joins; the join order.
//
// The graph is a tree once planned, and the row enumeration relies on it:
//   1. the table at position 1 (the driving table) is the root and the
//      target of no join;
//   2. every other table is the target of exactly one join;
//   3. every table is reached from the root; positions follow the tree,
//      each table after the table whose join reaches it.
// The Part's steps keep 1 and 2 except where a reversed right outer join
// leaves a table without a join to it; ConnectJoinTree gives such a table
// a default join from the root (every combination, as FROM asks) and then
// checks the three rules ("Internal join optimization error" otherwise).

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/join_helpers.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_directory.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_tree.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

// ---- shared helpers (join_helpers.h) ----

void AndInto(TExpToken*& tree, TExpToken* condition) {
  if (condition == nullptr) return;
  // AndCondition borrows the operator of the condition's old parent.
  condition->Parent = nullptr;
  AndCondition(tree, condition);
  if (tree != nullptr) tree->Parent = nullptr;
}

void FlipComparisons(TExpToken* tree) {
  if (tree == nullptr) return;
  std::vector<TExpToken*> pending{tree};
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (IsComparisonNode(node)) {
      FlipComparison(node);
      continue;
    }
    if (IsAndNodeOnly(node) || IsOrNodeOnly(node) || IsNotNode(node)) {
      if (node->Left != nullptr) pending.push_back(node->Left);
      if (node->Right != nullptr) pending.push_back(node->Right);
    }
  }
}

void MarkParametersBound(TExpToken* tree) {
  std::vector<TExpToken*> pending{tree};
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (node->Kind == nkConstant) node->IsParameter = false;
    pending.push_back(node->Left);
    pending.push_back(node->Right);
    for (TExpToken* argument : node->Arguments) pending.push_back(argument);
  }
}

void RaiseJoinError(const TDataQuery& query, std::string_view message) {
  const TDataDirectory* database = query.OwnerStatement()->Database();
  RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, database != nullptr ? database->GetDatabaseName() : std::string_view{},
                   {}, {}, {}, message);
}

std::string QuotedTableMessage(std::string_view prefix, std::string_view name, std::string_view suffix) {
  std::string text(prefix);
  text += '"';
  text += name;
  text += '"';
  text += suffix;
  return text;
}

namespace {

constexpr std::string_view kOptimizationError = "Internal join optimization error";

TJoin* FindJoin(TSourceTable* from, TSourceTable* to, std::uint8_t kind) {
  for (auto& join : from->Joins()) {
    if (join->TargetTable == to && join->Kind == kind) return join.get();
  }
  return nullptr;
}

}  // namespace

// ---- look-ups ----

TSourceTable* TDataQuery::SourceTableOf(std::string_view correlationName) const {
  if (correlationName.empty()) return FirstSourceTable();
  for (const auto& source : sources_) {
    if (SameNameText(source->CorrelationName, correlationName)) return source.get();
  }
  return nullptr;
}

TSourceTable* TDataQuery::DrivingTable() const {
  return joinOrder_.empty() ? FirstSourceTable() : joinOrder_.front();
}

void TDataQuery::CollectTables(const TExpToken* node, std::vector<TSourceTable*>& tables,
                               std::string* unknown) const {
  // Iterative: WHERE trees may chain thousands of operands.
  std::vector<const TExpToken*> pending;
  if (node != nullptr) pending.push_back(node);
  while (!pending.empty()) {
    const TExpToken* n = pending.back();
    pending.pop_back();
    if (n->Kind == nkSubSelect) continue;
    if (n->Kind == nkColumn) {
      TSourceTable* table = nullptr;
      const TExpressionCursor* bound = ColumnCursor(*n);
      for (const auto& source : sources_) {
        if (bound != nullptr && static_cast<const TExpressionCursor*>(source.get()) == bound) table = source.get();
      }
      if (table == nullptr && !n->TableName.empty()) {
        table = SourceTableOf(n->TableName);
        if (table == nullptr && unknown != nullptr && unknown->empty()) *unknown = n->TableName;
      } else if (table == nullptr) {
        std::uint16_t number = 0;
        table = FindSourceTable({}, n->ColumnName, number);
      }
      if (table != nullptr && std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
      continue;
    }
    if (n->Left != nullptr) pending.push_back(n->Left);
    if (n->Right != nullptr) pending.push_back(n->Right);
    for (const TExpToken* argument : n->Arguments) {
      if (argument != nullptr) pending.push_back(argument);
    }
  }
}

TSourceTable* TDataQuery::SingleTableOf(const TExpToken* node, bool& several) const {
  std::vector<TSourceTable*> tables;
  CollectTables(node, tables, nullptr);
  several = tables.size() > 1;
  return tables.size() == 1 ? tables.front() : nullptr;
}

// ---- planning ----

void TDataQuery::PlanJoins() {
  // 1. Record buffers.
  for (auto& source : sources_) source->AllocateRecordBuffer();
  joinOrder_.clear();
  for (auto& source : sources_) joinOrder_.push_back(source.get());
  RenumberPositions();
  const bool several = sources_.size() > 1 || !JoinExpressions.empty();
  // 2. to 5.
  if (several) {
    ChainSourceTables();
    AddJoinClauses();
    ResolveRightJoins();
    ClassifyWhereJoins();
  }
  // 6. HAVING, bound to the result columns.
  if (HasHaving) BindHavingClause();
  if (!several) return;
  // 7. and 8.
  SortSourceTables();
  CheckJoinTargets();
  ConnectJoinTree();
}

void TDataQuery::RenumberPositions() {
  for (std::size_t i = 0; i < joinOrder_.size(); ++i) joinOrder_[i]->Position = static_cast<std::uint16_t>(i + 1);
}

void TDataQuery::AddJoin(TSourceTable* from, std::uint8_t kind, TExpToken* condition, TSourceTable* target) {
  TExpTreeGuard guard(condition);
  if (condition != nullptr) condition->Parent = nullptr;
  for (auto& join : from->Joins()) {
    if (join->TargetTable == target && (join->Kind == kind || join->Kind == jkDefault)) {
      join->Kind = kind;
      AndInto(join->Condition, guard.Release());
      return;
    }
  }
  from->AddJoin(std::make_unique<TJoin>(from, kind, target, condition));
  guard.Release();
}

void TDataQuery::ChainSourceTables() {
  for (std::size_t i = 0; i + 1 < sources_.size(); ++i) {
    AddJoin(sources_[i].get(), jkDefault, nullptr, sources_[i + 1].get());
  }
}

namespace {

// The table an ON condition compares the joined table with (nil: none),
// each comparison of two columns turned so that this table's column stands
// on the left.
TSourceTable* JoinPartner(const TDataQuery& query, TExpToken* node, TSourceTable* joined) {
  if (node == nullptr) return nullptr;
  if (IsColumnComparison(node)) {
    bool several = false;
    TSourceTable* left = query.SingleTableOf(node->Left, several);
    TSourceTable* right = query.SingleTableOf(node->Right, several);
    if (left == joined && right == joined) return nullptr;
    if (left == joined) {
      FlipComparison(node);
      return right;
    }
    return left;
  }
  if (IsAndNodeOnly(node) || IsOrNodeOnly(node)) {
    TSourceTable* left = JoinPartner(query, node->Left, joined);
    TSourceTable* right = JoinPartner(query, node->Right, joined);
    if (left != nullptr && right != nullptr) return left->Position > right->Position ? left : right;
    return left != nullptr ? left : right;
  }
  if (IsNotNode(node)) return JoinPartner(query, node->Left, joined);
  return nullptr;
}

}  // namespace

void TDataQuery::AddJoinClauses() {
  for (auto& clause : JoinExpressions) {
    TSourceTable* joined = clause->Table;
    TExpTreeGuard condition(clause->TakeCondition());
    if (joined == nullptr) continue;
    TSourceTable* partner = JoinPartner(*this, condition.get(), joined);
    if (partner == nullptr) {
      RaiseJoinError(*this, QuotedTableMessage("Internal join error - JOIN clause expression for table ",
                                               joined->CorrelationName, " is invalid"));
    }
    if (partner->Position >= joined->Position) {
      RaiseJoinError(*this, QuotedTableMessage("Internal join error - table correlation name ",
                                               partner->CorrelationName, " in JOIN clause expression is invalid"));
    }
    AddJoin(partner, clause->Type, condition.Release(), joined);
  }
}

void TDataQuery::ResolveRightJoins() {
  for (;;) {
    TJoin* right = nullptr;
    for (TSourceTable* table : joinOrder_) {
      for (auto& join : table->Joins()) {
        if (join->Kind == jkRightOuter && right == nullptr) right = join.get();
      }
    }
    if (right == nullptr) return;
    if ((Kind == skUpdate || Kind == skDelete) && right->FromTable == FirstSourceTable()) {
      RaiseJoinError(*this, QuotedTableMessage("Internal join error - table correlation name ",
                                               right->TargetTable->CorrelationName,
                                               " cannot be the target of a RIGHT OUTER JOIN"));
    }
    ReverseJoinPath(jkRightOuter, right->TargetTable);
    RenumberPositions();
  }
}

void TDataQuery::ReverseJoinPath(std::uint8_t kind, TSourceTable* table, int depth) {
  if (depth > static_cast<int>(sources_.size())) RaiseJoinError(*this, kOptimizationError);
  // 1. The parent: a join of that kind to the table; for an inner join
  // else a default join.
  TJoin* parentJoin = nullptr;
  for (TSourceTable* source : joinOrder_) {
    for (auto& join : source->Joins()) {
      if (join->TargetTable == table && join->Kind == kind && parentJoin == nullptr) parentJoin = join.get();
    }
  }
  if (parentJoin == nullptr && kind == jkInner) {
    for (TSourceTable* source : joinOrder_) {
      for (auto& join : source->Joins()) {
        if (join->TargetTable == table && join->Kind == jkDefault && parentJoin == nullptr) parentJoin = join.get();
      }
    }
  }
  if (parentJoin == nullptr) return;
  TSourceTable* parent = parentJoin->FromTable;
  // 2. The parent's own path first.
  ReverseJoinPath(kind, parent, depth + 1);
  // 3. The join moves into the table's list.
  auto& parentJoins = parent->Joins();
  auto found = std::find_if(parentJoins.begin(), parentJoins.end(),
                            [parentJoin](const std::unique_ptr<TJoin>& j) { return j.get() == parentJoin; });
  if (found == parentJoins.end()) RaiseJoinError(*this, kOptimizationError);
  const bool parentHeldSeveral = parentJoins.size() > 1;
  std::unique_ptr<TJoin> moved = std::move(*found);
  parentJoins.erase(found);
  std::vector<TSourceTable*> referenced;
  CollectTables(moved->Condition, referenced, nullptr);
  auto& joins = table->Joins();
  std::size_t at = 0;
  for (std::size_t i = 0; i < joins.size(); ++i) {
    if (std::find(referenced.begin(), referenced.end(), joins[i]->TargetTable) != referenced.end()) at = i + 1;
  }
  moved->FromTable = table;
  moved->TargetTable = parent;
  FlipComparisons(moved->Condition);
  if (moved->Kind == jkRightOuter) moved->Kind = jkLeftOuter;
  joins.insert(joins.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
  // 4. The table takes the parent's place.
  auto tablePlace = std::find(joinOrder_.begin(), joinOrder_.end(), table);
  auto parentPlace = std::find(joinOrder_.begin(), joinOrder_.end(), parent);
  if (tablePlace == joinOrder_.end() || parentPlace == joinOrder_.end()) RaiseJoinError(*this, kOptimizationError);
  if (parentHeldSeveral) {
    joinOrder_.erase(tablePlace);
    parentPlace = std::find(joinOrder_.begin(), joinOrder_.end(), parent);
    joinOrder_.insert(parentPlace, table);
  } else {
    std::iter_swap(tablePlace, parentPlace);
  }
}

void TDataQuery::ClassifyWhereJoins() {
  if (WhereTree == nullptr || sources_.size() < 2) return;
  WhereTree = ClassifyJoinCondition(WhereTree);
  if (WhereTree != nullptr) WhereTree->Parent = nullptr;
}

TExpToken* TDataQuery::ClassifyJoinCondition(TExpToken* node) {
  std::vector<TSourceTable*> tables;
  CollectTables(node, tables, nullptr);
  auto toResidual = [this](TExpToken* part) -> TExpToken* {
    AndInto(ResidualJoinTree, part);
    return nullptr;
  };
  // A NOT over two tables stays whole: its negation holds for the row, so
  // it is checked on each joined row.
  if (IsNotNode(node)) return tables.size() > 1 ? toResidual(node) : node;
  if (IsAndNodeOnly(node) || IsOrNodeOnly(node)) {
    if (IsOrNodeOnly(node) && tables.size() > 1) return toResidual(node);
    TExpToken* left = node->Left;
    TExpToken* right = node->Right;
    node->Left = nullptr;
    node->Right = nullptr;
    if (left != nullptr) left->Parent = nullptr;
    if (right != nullptr) right->Parent = nullptr;
    TExpToken* keepLeft = left != nullptr ? ClassifyJoinCondition(left) : nullptr;
    TExpToken* keepRight = right != nullptr ? ClassifyJoinCondition(right) : nullptr;
    if (keepLeft != nullptr && keepRight != nullptr) {
      node->Left = keepLeft;
      node->Right = keepRight;
      keepLeft->Parent = node;
      keepRight->Parent = node;
      return node;
    }
    FreeExpressionTree(node);
    return keepLeft != nullptr ? keepLeft : keepRight;
  }
  if (IsColumnComparison(node)) return ClassifyColumnComparison(node);
  if (IsComparisonNode(node) && !IsColumnNode(node->Left) && IsColumnNode(node->Right)) FlipComparison(node);
  // Any other condition over two tables (a comparison with an expression,
  // a function, an extended predicate, a Boolean column) is checked on each
  // joined row; over one table it stays for the distribution.
  return tables.size() > 1 ? toResidual(node) : node;
}

namespace {

// The join that leads to table: a join of a kind other than default when
// there is one, else a default join; nil for a root.
TJoin* ParentJoin(const std::vector<TSourceTable*>& order, const TSourceTable* table) {
  TJoin* fallback = nullptr;
  for (TSourceTable* source : order) {
    for (auto& join : source->Joins()) {
      if (join->TargetTable != table) continue;
      if (join->Kind != jkDefault) return join.get();
      if (fallback == nullptr) fallback = join.get();
    }
  }
  return fallback;
}

bool Reaches(const TSourceTable* from, const TSourceTable* to, std::size_t limit) {
  std::vector<const TSourceTable*> pending{from};
  std::size_t steps = 0;
  while (!pending.empty() && steps++ <= limit * limit + 1) {
    const TSourceTable* table = pending.back();
    pending.pop_back();
    for (const auto& join : table->Joins()) {
      if (join->TargetTable == to) return true;
      pending.push_back(join->TargetTable);
    }
  }
  return false;
}

// The table is the target of a left or right outer join, or reached
// through one: its rows may be the null rows of an outer join.
bool OuterSide(const std::vector<TSourceTable*>& order, const TSourceTable* table) {
  for (std::size_t step = 0; step <= order.size() && table != nullptr; ++step) {
    const TJoin* join = ParentJoin(order, table);
    if (join == nullptr) return false;
    if (join->Kind == jkLeftOuter || join->Kind == jkRightOuter) return true;
    table = join->FromTable;
  }
  return false;
}

}  // namespace

TExpToken* TDataQuery::ClassifyColumnComparison(TExpToken* node) {
  std::string unknown;
  std::vector<TSourceTable*> left;
  std::vector<TSourceTable*> right;
  CollectTables(node->Left, left, &unknown);
  CollectTables(node->Right, right, &unknown);
  // 1. An unknown correlation name; a column no table has is left to the
  // type check's message.
  if (!unknown.empty()) RaiseJoinError(*this, "Internal join error attempting to validate table correlation names involved in join");
  if (left.empty() || right.empty() || left.front() == right.front()) return node;
  // 2. A before B.
  TSourceTable* a = left.front();
  TSourceTable* b = right.front();
  if (b->Position < a->Position) {
    FlipComparison(node);
    std::swap(a, b);
  }
  auto toResidual = [this, node]() -> TExpToken* {
    AndInto(ResidualJoinTree, node);
    return nullptr;
  };
  // 3. An inner join from A to B takes it.
  if (TJoin* join = FindJoin(a, b, jkInner)) {
    AndInto(join->Condition, node);
    return nullptr;
  }
  // 4. Across an outer join (or between tables that may stand on its null
  // row) the comparison is checked on each joined row.
  if (FindJoin(a, b, jkLeftOuter) != nullptr || FindJoin(b, a, jkLeftOuter) != nullptr ||
      OuterSide(joinOrder_, a) || OuterSide(joinOrder_, b)) {
    return toResidual();
  }
  // 5. An inner join from B to A, turned round.
  if (TJoin* join = FindJoin(b, a, jkInner)) {
    FlipComparison(node);
    AndInto(join->Condition, node);
    return nullptr;
  }
  // 6. B is already the target of an inner join from another table.
  TJoin* into = nullptr;
  for (TSourceTable* source : joinOrder_) {
    for (auto& join : source->Joins()) {
      if (join->TargetTable == b && join->Kind == jkInner && source != a && into == nullptr) into = join.get();
    }
  }
  if (into != nullptr) {
    if (Reaches(a, b, sources_.size())) {
      AndInto(into->Condition, node);
      return nullptr;
    }
    bool aIsInnerTarget = false;
    for (TSourceTable* source : joinOrder_) {
      for (auto& join : source->Joins()) aIsInnerTarget = aIsInnerTarget || (join->TargetTable == a && join->Kind == jkInner);
    }
    if (aIsInnerTarget) return toResidual();
    if ((Kind == skUpdate || Kind == skDelete) && a->Position == 1) {
      ReverseJoinPath(jkInner, b);
      RenumberPositions();
    } else {
      FlipComparison(node);
      std::swap(a, b);
      // The new B, with the tables it reaches, one place after the new A.
      if (Reaches(b, a, sources_.size())) return toResidual();
      std::vector<TSourceTable*> moving;
      for (TSourceTable* table : joinOrder_) {
        if (table == b || Reaches(b, table, sources_.size())) moving.push_back(table);
      }
      std::vector<TSourceTable*> order;
      for (TSourceTable* table : joinOrder_) {
        if (std::find(moving.begin(), moving.end(), table) != moving.end()) continue;
        order.push_back(table);
        if (table == a) order.insert(order.end(), moving.begin(), moving.end());
      }
      if (order.size() == joinOrder_.size()) {
        joinOrder_ = std::move(order);
        RenumberPositions();
      }
    }
  }
  // 7. A new inner join from A to B, unless B already leads to A.
  if (Reaches(b, a, sources_.size())) return toResidual();
  AddJoin(a, jkInner, node, b);
  return nullptr;
}

void TDataQuery::SortSourceTables() {
  std::stable_sort(joinOrder_.begin(), joinOrder_.end(),
                   [](const TSourceTable* x, const TSourceTable* y) { return x->Position < y->Position; });
  RenumberPositions();
}

void TDataQuery::CheckJoinTargets() {
  for (TSourceTable* table : joinOrder_) {
    auto& joins = table->Joins();
    for (std::size_t k = joins.size(); k-- > 0;) {
      TJoin* join = joins[k].get();
      bool another = false;
      for (TSourceTable* other : joinOrder_) {
        for (auto& candidate : other->Joins()) {
          another = another ||
                    (candidate.get() != join && candidate->Kind != jkDefault && candidate->TargetTable == join->TargetTable);
        }
      }
      if (another) {
        if (join->Kind != jkDefault) {
          RaiseJoinError(*this, QuotedTableMessage("Internal join error - table correlation name ",
                                                   join->TargetTable->CorrelationName,
                                                   " is target of multiple join conditions in WHERE or JOIN clause"));
        }
        joins.erase(joins.begin() + static_cast<std::ptrdiff_t>(k));
      } else if (join->Kind == jkDefault && join->TargetTable->Position == 1) {
        joins.erase(joins.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
  }
}

void TDataQuery::ConnectJoinTree() {
  if (joinOrder_.empty()) return;
  TSourceTable* root = joinOrder_.front();
  auto incoming = [this](const TSourceTable* table) {
    std::size_t count = 0;
    for (TSourceTable* source : joinOrder_) {
      for (auto& join : source->Joins()) count += join->TargetTable == table ? 1 : 0;
    }
    return count;
  };
  if (incoming(root) != 0) RaiseJoinError(*this, kOptimizationError);
  for (TSourceTable* table : joinOrder_) {
    if (table == root) continue;
    const std::size_t count = incoming(table);
    if (count == 0) {
      AddJoin(root, jkDefault, nullptr, table);
    } else if (count > 1) {
      // Only default joins can remain doubled: the later ones go.
      bool kept = false;
      for (TSourceTable* source : joinOrder_) {
        auto& joins = source->Joins();
        for (std::size_t k = 0; k < joins.size();) {
          if (joins[k]->TargetTable != table) {
            ++k;
          } else if (!kept) {
            kept = true;
            ++k;
          } else if (joins[k]->Kind == jkDefault) {
            joins.erase(joins.begin() + static_cast<std::ptrdiff_t>(k));
          } else {
            RaiseJoinError(*this, kOptimizationError);
          }
        }
      }
    }
  }
  // Positions in tree order: each table after the table that reaches it.
  std::vector<TSourceTable*> order;
  std::vector<TSourceTable*> pending{root};
  while (!pending.empty() && order.size() <= joinOrder_.size()) {
    TSourceTable* table = pending.back();
    pending.pop_back();
    order.push_back(table);
    const auto& joins = table->Joins();
    for (auto it = joins.rbegin(); it != joins.rend(); ++it) pending.push_back((*it)->TargetTable);
  }
  if (order.size() != joinOrder_.size()) RaiseJoinError(*this, kOptimizationError);
  joinOrder_ = std::move(order);
  RenumberPositions();
}

}  // namespace molvex::sql
