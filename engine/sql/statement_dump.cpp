/*
 * Renders a parsed statement as readable text. DumpStatement writes a header line, then DumpQuery
 * for each query in list order. DumpQuery writes one flag line and then one indented line per
 * clause. AppendTree renders expression trees recursively and brackets unary, binary and predicate
 * nodes in full. A query that refers to another (sub-select, source query, next union member)
 * shows it as "#n", its place in the list, rather than expanding it, so each query is printed
 * once.
 */
#include "engine/sql/statement_dump.h"

#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/support/data_types.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_token.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

namespace {

// The place of a query in its statement's list, from 1; 0 when missing.
std::size_t QueryNumber(const molvex::TDataQuery* query) {
  // Gives 0 both for null and for a query that is not in its statement's list.
  if (query == nullptr) return 0;
  const auto& queries = query->Statement()->Queries();
  for (std::size_t i = 0; i < queries.size(); ++i) {
    if (queries[i].get() == query) return i + 1;
  }
  return 0;
}

// Declared ahead because AppendArguments and AppendTree call each other.
void AppendTree(std::string& out, const TExpToken* node);

// from lets a predicate skip its tested value, which is written separately.
void AppendArguments(std::string& out, const TExpToken& node, int from) {
  for (int i = from; i < node.ArgumentCount(); ++i) {
    if (i > from) out += ", ";
    AppendTree(out, node.GetArgument(i));
  }
}

// Example: a binary node with text ">" over column a and constant 1 gives "(a > 1)"; a missing
// child prints "nil".
void AppendTree(std::string& out, const TExpToken* node) {
  if (node == nullptr) {
    out += "nil";
    return;
  }
  switch (node->Kind) {
    case nkUnary:
      out += '(';
      out += Utf8UpperCase(node->Text);
      out += ' ';
      AppendTree(out, node->Left);
      out += ')';
      return;
    case nkBinary:
    case nkPartialCompare:
      out += '(';
      AppendTree(out, node->Left);
      out += ' ';
      out += Utf8UpperCase(node->Text);
      out += ' ';
      AppendTree(out, node->Right);
      out += ')';
      return;
    case nkColumn:
      if (!node->TableName.empty()) {
        out += node->TableName;
        out += '.';
      }
      out += node->ColumnName;
      return;
    case nkConstant:
      // Tested before the type because a bound marker carries its parameter's data type, and it
      // should still show as "?".
      if (node->IsParameter) {
        out += '?';
      } else if (node->DataType == dtString) {
        out += '\'';
        out += node->Text;
        out += '\'';
      } else if (node->IsNull && node->DataType == dtUnknown) {
        out += "NULL";
      } else {
        out += Utf8UpperCase(node->Text);
      }
      return;
    case nkSubSelect:
      out += "(SELECT #";
      out += std::to_string(QueryNumber(node->Query));
      out += ')';
      return;
    case nkFunction:
      out += Utf8UpperCase(node->Text);
      out += '(';
      AppendArguments(out, *node, 0);
      out += ')';
      return;
    case nkPredicate:
      out += '(';
      // The tested value comes first, then the remaining arguments from index 1, e.g. "(x IN 1,
      // 2)".
      AppendTree(out, node->GetArgument(kTestedValue));
      out += ' ';
      out += Utf8UpperCase(node->Text);
      out += ' ';
      AppendArguments(out, *node, 1);
      out += ')';
      return;
    // Unknown kinds print "?kind" and their number, so they stay visible instead of vanishing.
    default:
      out += "?kind";
      out += std::to_string(node->Kind);
      return;
  }
}

void AppendFlag(std::string& out, bool on, std::string_view name) {
  if (!on) return;
  out += ' ';
  out += name;
}

std::string_view AggregateName(std::uint8_t aggregate) {
  switch (aggregate) {
    case agSum:
      return "sum";
    case agRunSum:
      return "runsum";
    case agMin:
      return "min";
    case agMax:
      return "max";
    case agAvg:
      return "avg";
    case agCount:
      return "count";
    default:
      return {};
  }
}

std::string_view JoinTypeName(std::uint8_t type) {
  switch (type) {
    case jtInner:
      return "inner";
    case jtLeftOuter:
      return "left";
    case jtRightOuter:
      return "right";
    default:
      return "?";
  }
}

// Shared by ORDER BY and GROUP BY. A number is printed when it is set or no name was written:
// ORDER BY 2 DESC gives " #2 desc", while t.name gives " t.name".
template <typename TItem>
void AppendColumnItems(std::string& out, const std::vector<std::unique_ptr<TItem>>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TItem& item = *items[i];
    out += i == 0 ? " " : ", ";
    if (item.ColumnNumber != 0 || item.ColumnName.empty()) {
      out += '#';
      out += std::to_string(item.ColumnNumber);
    } else {
      if (!item.TableQualifier.empty()) {
        out += item.TableQualifier;
        out += '.';
      }
      out += item.ColumnName;
    }
    // Compile-time branch, because TGroupByField has no Descending member.
    if constexpr (std::is_same_v<TItem, TOrderByField>) {
      if (item.Descending) out += " desc";
    }
  }
}

}  // namespace

std::string DumpExpression(const TExpToken* tree) {
  std::string out;
  AppendTree(out, tree);
  return out;
}

std::string DumpQuery(const TDataQuery& q) {
  std::string out = "#";
  out += std::to_string(QueryNumber(&q));
  out += ' ';
  out += StatementName(q.Kind);
  AppendFlag(out, q.IsMaster(), "master");
  AppendFlag(out, q.SubSelect, "sub-select");
  AppendFlag(out, q.UnionMember, "union-member");
  AppendFlag(out, q.Parenthesised, "parenthesised");
  AppendFlag(out, q.Distinct, "distinct");
  AppendFlag(out, q.SelectStar, "select-star");
  AppendFlag(out, q.SeveralTables, "several-tables");
  AppendFlag(out, q.HasAvg, "has-avg");
  AppendFlag(out, q.ExpressionColumns, "expression-columns");
  // One flag covers both union forms, named by UnionAll.
  AppendFlag(out, q.HasUnion, q.UnionAll ? "union-all" : "union");
  AppendFlag(out, q.InsertFromSelect, "insert-from-select");
  AppendFlag(out, q.MemoryTarget, "memory-target");
  AppendFlag(out, q.WithLocks, "with-locks");
  AppendFlag(out, q.NoJoinOptimize, "no-join-optimize");
  AppendFlag(out, q.NoAutoInc, "noautoinc");
  AppendFlag(out, q.OrderByNoCase, "order-nocase");
  AppendFlag(out, q.CommitFlush, "commit-flush");
  // The encryption state is printed only when the option was written.
  AppendFlag(out, q.OptionGiven[ogEncrypted], q.Encrypted ? "encrypted" : "encryption-off");
  out += '\n';

  if (!q.TargetName.empty()) out += "  into " + q.TargetName + "\n";
  for (const auto& field : q.ResultFields) {
    out += "  column ";
    AppendTree(out, field->Expression);
    if (!field->ResultName.empty()) out += " as " + field->ResultName;
    if (field->Aggregate != agNone) {
      out += " (";
      out += AggregateName(field->Aggregate);
      out += ')';
    }
    if (field->IsExpression) out += " [expression]";
    out += '\n';
  }
  for (const auto& source : q.SourceTables()) {
    out += "  source " + std::to_string(source->Number) + " " + source->TableName + " as " +
           source->CorrelationName + " in \"" + source->DatabaseName + "\"";
    if (source->Memory) out += " memory";
    out += '\n';
  }
  for (const auto& join : q.JoinExpressions) {
    out += "  join ";
    out += JoinTypeName(join->Type);
    out += ' ';
    out += join->Table != nullptr ? join->Table->CorrelationName : std::string("nil");
    out += " on ";
    AppendTree(out, join->Condition());
    out += '\n';
  }
  if (q.Kind == skUpdate) {
    // UPDATE pairs field i with value i; a field with no matching value prints "nil".
    for (std::size_t i = 0; i < q.UpdateFields.size(); ++i) {
      out += "  set ";
      AppendTree(out, q.UpdateFields[i]->Column);
      out += " = ";
      AppendTree(out, i < q.UpdateValues.size() ? q.UpdateValues[i]->Value : nullptr);
      out += '\n';
    }
  } else {
    if (!q.UpdateFields.empty()) {
      out += "  columns";
      for (std::size_t i = 0; i < q.UpdateFields.size(); ++i) {
        out += i == 0 ? " " : ", ";
        const TUpdateField& field = *q.UpdateFields[i];
        // The parsed column node is preferred; a field without one, such as "*", prints its name.
        if (field.Column != nullptr) {
          AppendTree(out, field.Column);
        } else {
          out += field.ColumnName;
        }
      }
      out += '\n';
    }
    if (!q.UpdateValues.empty()) {
      out += "  values";
      for (std::size_t i = 0; i < q.UpdateValues.size(); ++i) {
        out += i == 0 ? " " : ", ";
        AppendTree(out, q.UpdateValues[i]->Value);
      }
      out += '\n';
    }
  }
  if (q.SourceQuery != nullptr) out += "  source-query #" + std::to_string(QueryNumber(q.SourceQuery)) + "\n";
  if (q.WhereTree != nullptr) out += "  where " + DumpExpression(q.WhereTree) + "\n";
  if (q.HasGroupBy) {
    out += "  group by";
    AppendColumnItems(out, q.GroupByList);
    out += '\n';
  }
  if (q.HavingTree != nullptr) out += "  having " + DumpExpression(q.HavingTree) + "\n";
  if (q.HasOrderBy) {
    out += "  order by";
    AppendColumnItems(out, q.OrderByList);
    out += '\n';
  }
  // A negative Top means no limit, so only a value of zero or more is printed.
  if (q.Top >= 0) out += "  top " + std::to_string(q.Top) + "\n";
  if (q.OptionGiven[ogLanguage]) {
    out += "  language " + std::to_string(q.LanguageId);
    // The sort id is printed only within a language line.
    if (q.OptionGiven[ogSort]) out += " sort " + std::to_string(q.SortId);
    out += '\n';
  }
  if (q.OptionGiven[ogCommitInterval]) out += "  commit interval " + std::to_string(q.CommitInterval) + "\n";
  if (q.NextUnionMember != nullptr) {
    out += "  union-next #" + std::to_string(QueryNumber(q.NextUnionMember)) + "\n";
  }
  return out;
}

std::string DumpStatement(const TQueryStatement& statement) {
  std::string out = "statement ";
  out += StatementName(statement.Kind);
  out += " parameters " + std::to_string(statement.Parameters().size()) + "\n";
  for (const auto& query : statement.Queries()) {
    out += DumpQuery(*static_cast<const TDataQuery*>(query.get()));
  }
  return out;
}

}  // namespace molvex::sql
