// Grouping, aggregates, DISTINCT and UNION over a canned result: the checks
// of the GROUP BY and DISTINCT lists, HAVING bound to the aggregate result
// columns, the grouping and DISTINCT sorts of the result table (one pass of
// the storage core's record sort each, aggregates folded while sorting),
// the totals of an aggregates-only query, and the merge of UNION parts.
//
// Aggregate columns of a row, as the row builder leaves them (Part of the
// result columns): COUNT holds 1 for a non-NULL input and NULL otherwise;
// SUM and RUNSUM hold the input widened to their result type; AVG holds the
// input as its running-sum type and counts its non-NULL inputs in a hidden
// INTEGER column; an AVG of a DATE or TIME keeps its running sum in a
// hidden LARGEINT column too, since its own 32-bit storage overflows (day
// numbers pass 2^31 / 2,900 or so). Folding a group into its first row:
//   1. the first row of a group keeps its own values, COUNT's NULL becoming
//      0 and AVG's count 1 or 0; RUNSUM adds the previous group's final
//      value (not in the very first group);
//   2. every further row adds each non-NULL value into the group row
//      (AccumulateValue) and counts it for AVG;
//   3. the finished row divides the AVG sums by their counts (0 without a
//      count) and then faces HAVING.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/join_helpers.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/record_sort.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_values.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"
#include "engine/support/pooled_node.h"
#include "engine/support/utf8_text.h"
#include "platform/data/bcd.h"

namespace molvex::sql {

namespace {

// Room for any non-BLOB field value (a BCD is 34 bytes, a string 251).
constexpr std::size_t kValueRoom = 260;

std::int64_t SteadyClockMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

template <typename T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

std::int64_t Currency(const std::uint8_t* p) { return lumora::BCDToCurrency(Load<lumora::TBcd>(p)); }

void StoreCurrency(std::uint8_t* p, std::uint8_t scale, std::int64_t currency) {
  lumora::TBcd bcd;
  lumora::CurrencyToBCD(scale, bcd, currency);
  Store(p, bcd);
}

// Negative, 0 or positive as a is below, equal to or above b, by type.
int CompareValues(std::uint8_t type, const std::uint8_t* a, const std::uint8_t* b) {
  auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (type) {
    case dtDate:
    case dtTime:
    case dtInteger:
      return order(Load<std::int32_t>(a), Load<std::int32_t>(b));
    case dtSmallInt:
      return order(Load<std::int16_t>(a), Load<std::int16_t>(b));
    case dtWord:
    case dtBoolean:
      return order(Load<std::uint16_t>(a), Load<std::uint16_t>(b));
    case dtFloat:
    case dtTimestamp:
      return order(Load<double>(a), Load<double>(b));
    case dtLargeInt:
      return order(Load<std::int64_t>(a), Load<std::int64_t>(b));
    case dtBCD:
      return order(Currency(a), Currency(b));
    default: {
      const int c = std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
}

// Adds value into target (a NULL target counts as empty) by the kind and
// the column's result type; targetNull is cleared.
void AccumulateValue(std::uint8_t kind, std::uint8_t type, std::uint8_t scale, std::uint8_t* target,
                     bool& targetNull, const std::uint8_t* value) {
  if (kind == agMin || kind == agMax) {
    const int c = targetNull ? 0 : CompareValues(type, value, target);
    if (targetNull || (kind == agMin ? c < 0 : c > 0)) std::memcpy(target, value, kValueRoom);
    targetNull = false;
    return;
  }
  if (kind == agCount) {
    Store<std::int32_t>(target, (targetNull ? 0 : Load<std::int32_t>(target)) + 1);
    targetNull = false;
    return;
  }
  // SUM, RUNSUM and the running sum of AVG.
  switch (type) {
    case dtInteger:
    case dtDate:
    case dtTime:
      Store<std::int32_t>(target, static_cast<std::int32_t>(static_cast<std::uint32_t>(targetNull ? 0 : Load<std::int32_t>(target)) +
                                                            static_cast<std::uint32_t>(Load<std::int32_t>(value))));
      break;
    case dtLargeInt:
      Store<std::int64_t>(target, static_cast<std::int64_t>(static_cast<std::uint64_t>(targetNull ? 0 : Load<std::int64_t>(target)) +
                                                            static_cast<std::uint64_t>(Load<std::int64_t>(value))));
      break;
    case dtFloat:
    case dtTimestamp:
      Store<double>(target, (targetNull ? 0.0 : Load<double>(target)) + Load<double>(value));
      break;
    case dtBCD:
      StoreCurrency(target, scale, (targetNull ? 0 : Currency(target)) + Currency(value));
      break;
    default:
      return;
  }
  targetNull = false;
}

// total / count rounded half away from zero; count > 0.
std::int64_t RoundedQuotient(std::int64_t total, std::int64_t count) {
  std::int64_t quotient = total / count;
  const std::int64_t rest = total % count;
  if (2 * (rest < 0 ? -rest : rest) >= count) quotient += total < 0 ? -1 : 1;
  return quotient;
}

// Zero of a result type, for AVG over no value.
void StoreZero(std::uint8_t type, std::uint8_t scale, std::uint8_t* value) {
  std::memset(value, 0, kValueRoom);
  if (type == dtBCD) StoreCurrency(value, scale, 0);
}

}  // namespace

// ---- checks at Prepare ----

void TDataQuery::CheckGroupBy() {
  if (GroupByList.size() > kMaxResultColumns) RaiseJoinError(*this, "Maximum number of columns (1024) in GROUP BY clause exceeded");
  for (const auto& item : GroupByList) {
    const TResultField* column = nullptr;
    if (item->ColumnNumber != 0) {
      const std::int32_t n = item->ColumnNumber;
      if (n < 1 || n > static_cast<std::int32_t>(ResultFields.size())) {
        RaiseJoinError(*this, "Invalid column number '" + std::to_string(n) + "' specified in GROUP BY clause");
      }
      column = ResultFields[static_cast<std::size_t>(n - 1)].get();
    } else {
      std::uint16_t number = 0;
      column = FindResultColumn(false, item->ColumnName, item->TableQualifier, number);
      if (column == nullptr) {
        RaiseJoinError(*this, "Invalid column name '" + item->ColumnName + "' or table correlation name '" +
                                  item->TableQualifier + "' specified in GROUP BY clause");
      }
      item->ColumnNumber = number;
    }
    if (column->ResultType == dtBlob) {
      RaiseJoinError(*this, "Invalid BLOB column '" + (item->ColumnName.empty() ? column->ResultName : item->ColumnName) +
                                "' specified in GROUP BY clause");
    }
  }
}

void TDataQuery::CheckDistinct() {
  if (ResultFields.size() > kMaxResultColumns) RaiseJoinError(*this, "Maximum number of columns (1024) in DISTINCT clause exceeded");
  for (const auto& column : ResultFields) {
    if (column->ResultType == dtBlob) {
      RaiseJoinError(*this, "Invalid BLOB column '" + column->ResultName + "' specified in DISTINCT clause");
    }
  }
}

bool TDataQuery::OrderMatchesGrouping() const {
  if (!HasOrderBy || OrderByList.empty() || OrderByNoCase) return false;
  for (const auto& item : OrderByList) {
    if (item->Descending) return false;
  }
  if (Grouped && HasGroupBy && !AggregatesOnly) {
    if (OrderByList.size() != GroupByList.size()) return false;
    for (std::size_t i = 0; i < OrderByList.size(); ++i) {
      if (OrderByList[i]->ColumnNumber != GroupByList[i]->ColumnNumber) return false;
    }
    return true;
  }
  if (Distinct && !Grouped) {
    if (OrderByList.size() != ResultFields.size()) return false;
    for (std::size_t i = 0; i < OrderByList.size(); ++i) {
      if (OrderByList[i]->ColumnNumber != static_cast<std::int32_t>(i + 1)) return false;
    }
    return true;
  }
  return false;
}

// ---- HAVING ----

namespace {

// Two aggregate calls say the same: their shapes, operators, functions,
// column names and constants agree. The types of columns are not compared:
// a column inside a HAVING aggregate is typed as the result column of its
// name, the select list's as the source column.
bool SameAggregateCall(const TExpToken* a, const TExpToken* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->Kind != b->Kind || a->Code != b->Code || a->Arguments.size() != b->Arguments.size()) return false;
  if (a->Kind == nkColumn) {
    return SameNameText(a->ColumnName, b->ColumnName) &&
           (a->TableName.empty() || b->TableName.empty() || SameNameText(a->TableName, b->TableName));
  }
  if (a->Kind == nkConstant) {
    return a->IsNull == b->IsNull && a->IsParameter == b->IsParameter && SameNameText(a->Text, b->Text);
  }
  if (!SameAggregateCall(a->Left, b->Left) || !SameAggregateCall(a->Right, b->Right)) return false;
  for (std::size_t i = 0; i < a->Arguments.size(); ++i) {
    if (!SameAggregateCall(a->Arguments[i], b->Arguments[i])) return false;
  }
  return true;
}

// The column is read by an aggregate call: its parents, up to the root,
// hold one.
bool InsideAggregate(const TExpToken* node) {
  for (const TExpToken* parent = node->Parent; parent != nullptr; parent = parent->Parent) {
    if (parent->Kind == nkFunction && IsAggregateCode(parent->Code)) return true;
  }
  return false;
}

}  // namespace

void TDataQuery::BindHavingClause() {
  if (HavingTree == nullptr) return;
  const TDataDirectory* database = OwnerStatement()->Database();
  const TSourceTable* first = FirstSourceTable();
  auto binder = [this](TExpToken* node) {
    // Inside an aggregate a name is a source column, as in the select list,
    // so that the call is typed like its twin there (which replaces it
    // below). Outside one it is a result column by the rule of ORDER BY: a
    // grouped field by its name, any column by its result name; never an
    // aggregate column by the column it reads (COUNT(*) carries the first
    // field's name).
    if (InsideAggregate(node)) return BindSourceColumn(node);
    std::uint16_t number = 0;
    const TResultField* column = FindResultColumn(false, node->ColumnName, node->TableName, number);
    if (column == nullptr) return false;
    node->FieldNumber = number;
    node->TableName = column->SourceTable != nullptr ? column->SourceTable->CorrelationName : column->TableQualifier;
    node->DataType = column->ResultType;
    node->SubType = column->ResultSubType;
    node->SetValueSize(column->ResultSize);
    node->Decimals = column->ResultScale;
    node->Cursor = nullptr;
    return true;
  };
  CheckExpressionTypes(MOLVEX_SQLPARSE, database != nullptr ? database->GetDatabaseName() : std::string_view{},
                       first != nullptr ? std::string_view(first->TableName) : std::string_view{}, "HAVING clause",
                       HavingTree, nullptr, this, binder, true, false);
  if (HavingTree->DataType != dtBoolean) RaiseJoinError(*this, "HAVING clause must be a boolean expression");
  BindHaving();
}

void TDataQuery::BindHaving() {
  // Every aggregate call becomes a reference to the first aggregate result
  // column that computes the same; HAVING then reads finished group rows.
  std::vector<TExpToken*> pending{HavingTree};
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (node->Kind == nkFunction && IsAggregateCode(node->Code)) {
      const TResultField* found = nullptr;
      for (const auto& column : ResultFields) {
        if (column->Aggregate != agNone && found == nullptr && SameAggregateCall(node, column->Expression)) {
          found = column.get();
        }
      }
      if (found == nullptr) RaiseJoinError(*this, "Expression in HAVING clause not found in source columns");
      for (TExpToken*& argument : node->Arguments) FreeExpressionTree(argument);
      node->Arguments.clear();
      node->Kind = nkColumn;
      node->Code = 0;
      node->ColumnName = found->ResultName;
      node->TableName.clear();
      node->FieldNumber = found->ResultFieldNumber;
      node->DataType = found->ResultType;
      node->SubType = found->ResultSubType;
      node->SetValueSize(found->ResultSize);
      node->Decimals = found->ResultScale;
      node->Cursor = nullptr;
      continue;
    }
    pending.push_back(node->Left);
    pending.push_back(node->Right);
    for (TExpToken* argument : node->Arguments) pending.push_back(argument);
  }
}

// ---- folding ----

void TDataQuery::AccumulateGroupRow(bool first, std::uint8_t* data, std::uint8_t* target) {
  TDataCursor& result = *ResultDataCursor;
  std::uint8_t value[kValueRoom];
  std::uint8_t sum[kValueRoom];
  for (const auto& owned : ResultFields) {
    const TResultField& field = *owned;
    if (field.Aggregate == agNone) continue;
    const std::uint16_t n = field.ResultFieldNumber;
    bool valueNull = true;
    std::memset(value, 0, sizeof value);
    std::memset(sum, 0, sizeof sum);
    if (first) {
      bool ownNull = true;
      result.GetFieldValue(n, target, sum, ownNull);
      if (field.Aggregate == agCount && ownNull) {
        Store<std::int32_t>(sum, 0);
        result.SetFieldValue(n, target, sum);
      } else if (field.Aggregate == agRunSum && !FirstRowOfGroup && data != target) {
        result.GetFieldValue(n, data, value, valueNull);
        if (!valueNull) {
          AccumulateValue(agSum, field.ResultType, field.ResultScale, sum, ownNull, value);
          result.SetFieldValue(n, target, sum);
        }
      }
      if (field.Aggregate == agAvg && field.HiddenCountField != 0) {
        std::uint8_t count[4];
        PutLEInt32(count, ownNull ? 0 : 1);
        result.SetFieldValue(field.HiddenCountField, target, count);
      }
      if (field.HiddenSumField != 0) {
        std::uint8_t wide[8];
        PutLE64(wide, static_cast<std::uint64_t>(static_cast<std::int64_t>(ownNull ? 0 : Load<std::int32_t>(sum))));
        result.SetFieldValue(field.HiddenSumField, target, wide);
      }
      continue;
    }
    result.GetFieldValue(n, data, value, valueNull);
    if (valueNull) continue;
    if (field.HiddenSumField != 0) {
      // The wide running sum; the column keeps a value only to be non-NULL.
      std::uint8_t wide[kValueRoom] = {};
      bool wideNull = true;
      result.GetFieldValue(field.HiddenSumField, target, wide, wideNull);
      const std::int64_t total = (wideNull ? 0 : static_cast<std::int64_t>(GetLE64(wide))) + Load<std::int32_t>(value);
      PutLE64(wide, static_cast<std::uint64_t>(total));
      result.SetFieldValue(field.HiddenSumField, target, wide);
      result.SetFieldValue(n, target, value);
      std::uint8_t count[kValueRoom] = {};
      bool countNull = true;
      result.GetFieldValue(field.HiddenCountField, target, count, countNull);
      PutLEInt32(count, (countNull ? 0 : GetLEInt32(count)) + 1);
      result.SetFieldValue(field.HiddenCountField, target, count);
      continue;
    }
    bool targetNull = true;
    result.GetFieldValue(n, target, sum, targetNull);
    const std::uint8_t kind = field.Aggregate;
    AccumulateValue(kind == agRunSum || kind == agAvg ? static_cast<std::uint8_t>(agSum) : kind,
                    field.ResultType, field.ResultScale, sum, targetNull, value);
    result.SetFieldValue(n, target, sum);
    if (field.Aggregate == agAvg && field.HiddenCountField != 0) {
      std::uint8_t count[kValueRoom] = {};
      bool countNull = true;
      result.GetFieldValue(field.HiddenCountField, target, count, countNull);
      PutLEInt32(count, (countNull ? 0 : GetLEInt32(count)) + 1);
      result.SetFieldValue(field.HiddenCountField, target, count);
    }
  }
  FirstRowOfGroup = false;
}

void TDataQuery::FinishAverages(std::uint8_t* record) {
  TDataCursor& result = *ResultDataCursor;
  for (const auto& owned : ResultFields) {
    const TResultField& field = *owned;
    if (field.Aggregate != agAvg) continue;
    std::uint8_t count[kValueRoom] = {};
    bool countNull = true;
    if (field.HiddenCountField != 0) result.GetFieldValue(field.HiddenCountField, record, count, countNull);
    const std::int32_t c = countNull ? 0 : GetLEInt32(count);
    std::uint8_t value[kValueRoom] = {};
    bool valueNull = true;
    result.GetFieldValue(field.ResultFieldNumber, record, value, valueNull);
    if (c <= 0 || valueNull) {
      StoreZero(field.ResultType, field.ResultScale, value);
    } else {
      switch (field.ResultType) {
        case dtDate:
        case dtTime: {
          std::uint8_t wide[kValueRoom] = {};
          bool wideNull = true;
          if (field.HiddenSumField != 0) result.GetFieldValue(field.HiddenSumField, record, wide, wideNull);
          const std::int64_t total =
              wideNull ? Load<std::int32_t>(value) : static_cast<std::int64_t>(GetLE64(wide));
          Store<std::int32_t>(value, static_cast<std::int32_t>(RoundedQuotient(total, c)));
          break;
        }
        case dtBCD:
          // Fixed point: the sum in ten-thousandths divided by the count.
          StoreCurrency(value, field.ResultScale, RoundedQuotient(Currency(value), c));
          break;
        default:
          Store<double>(value, Load<double>(value) / c);
          break;
      }
    }
    result.SetFieldValue(field.ResultFieldNumber, record, value);
  }
}

bool TDataQuery::HavingCallback(std::uint8_t* record) {
  if (HavingTree == nullptr) return true;
  TPooledNode value(EvaluateExpression(HavingTree, record, this, &TDataQuery::ResultColumnValue, LanguageId, SortId));
  return value && !value->IsNull && value->DataType == dtBoolean && NodeBoolean(*value);
}

// ---- the sorts of the result table ----

void TDataQuery::GroupRows() {
  const TSortParams params = GroupSortParams();
  FirstRowOfGroup = true;
  ++SortCount;
  ResultDataCursor->SortRecords(params);
}

TSortParams TDataQuery::GroupSortParams() {
  TSortParams params;
  for (const auto& item : GroupByList) {
    if (item->ColumnNumber < 1 || item->ColumnNumber > static_cast<std::int32_t>(ResultFields.size())) continue;
    TFieldDesc key = ResultDataCursor->FieldDesc(static_cast<std::uint16_t>(item->ColumnNumber));
    key.SetDescending(false);
    params.KeyFields.push_back(key);
  }
  params.Grouped = true;
  // The sort's Group(start, A, B): A is the data, B the row it folds into.
  params.GroupCallback = [this](bool start, std::uint8_t* a, std::uint8_t* b) { AccumulateGroupRow(start, a, b); };
  params.Computed = HasAvg;
  params.ComputeCallback = [this](std::uint8_t* record) { FinishAverages(record); };
  params.Filtered = HasHaving && HavingTree != nullptr;
  params.FilterCallback = [this](std::uint8_t* record) { return HavingCallback(record); };
  params.Limit = Top >= 0 && (!HasOrderBy || OrderSortUnnecessary) ? Top : -1;
  return params;
}

void TDataQuery::DistinctRows(bool applyTop) {
  const TSortParams params = DistinctSortParams(applyTop);
  ++SortCount;
  ResultDataCursor->SortRecords(params);
}

TSortParams TDataQuery::DistinctSortParams(bool applyTop) const {
  TSortParams params;
  for (std::size_t n = 1; n <= ResultFields.size(); ++n) {
    TFieldDesc key = ResultDataCursor->FieldDesc(static_cast<std::uint16_t>(n));
    key.SetDescending(false);
    params.KeyFields.push_back(key);
  }
  params.Distinct = true;
  params.Limit = applyTop && Top >= 0 && (!HasOrderBy || OrderSortUnnecessary) ? Top : -1;
  return params;
}

// ---- aggregates-only queries ----

void TDataQuery::ComputeTotals() {
  TDataCursor& result = *ResultDataCursor;
  std::vector<std::uint8_t> row(result.GetRecordSize(), 0);
  std::vector<std::uint8_t> totals(result.GetRecordSize(), 0);
  bool cancel = false;
  RowsRead = 0;
  if (FastCount && sources_.size() == 1) {
    // The records visible through the filters of the WHERE, counted
    // without reading one.
    result.InitRecord(totals.data());
    std::uint8_t count[4];
    PutLEInt32(count, FirstSourceTable()->DataCursor()->GetRecordCount());
    result.SetFieldValue(ResultFields.front()->ResultFieldNumber, totals.data(), count);
    result.AppendRecord(totals.data(), false);
    ReportProgress(100, cancel);
    return;
  }
  TSourceTable& driving = *DrivingTable();
  TDataCursor& cursor = *driving.DataCursor();
  const std::int32_t total = cursor.GetRecordCount();
  const int interval = cursor.GetProgressInterval();
  std::int32_t i = 1;
  int lastReported = 0;
  std::int32_t lastRecord = -1;
  bool any = false;
  FirstRowOfGroup = true;
  for (bool current = FirstJoinedRow(); current && !cancel; current = NextJoinedRow()) {
    const std::int32_t record = cursor.GetCurrentRecordNumber();
    if (record != lastRecord) {
      lastRecord = record;
      const int pct = total > 0 ? static_cast<int>(std::lround(static_cast<double>(i) * 100.0 / total)) : 100;
      if (pct >= lastReported + interval) {
        ReportProgress(pct, cancel);
        lastReported = pct;
      }
      ++i;
    }
    if (!ResidualConditionsHold()) continue;
    result.InitRecord(row.data());
    CopySourceColumns(row.data());
    ComputeExpressionColumns(row.data());
    if (!any) {
      AccumulateGroupRow(true, row.data(), row.data());
      totals = row;
      any = true;
    } else {
      AccumulateGroupRow(false, row.data(), totals.data());
    }
  }
  driving.NullRow = true;
  if (any) {
    if (HasAvg) FinishAverages(totals.data());
  } else {
    // No row: NULL everywhere but in the AVG columns, which hold 0, and
    // the COUNT columns, which count nothing: 0 as the fast count and a
    // group of NULL values give, never NULL.
    result.InitRecord(totals.data());
    for (const auto& field : ResultFields) result.SetFieldValue(field->ResultFieldNumber, totals.data(), nullptr);
    for (const auto& field : ResultFields) {
      if (field->Aggregate != agAvg && field->Aggregate != agCount) continue;
      std::uint8_t zero[kValueRoom];
      StoreZero(field->ResultType, field->ResultScale, zero);
      result.SetFieldValue(field->ResultFieldNumber, totals.data(), zero);
      if (field->HiddenCountField != 0) result.SetFieldValue(field->HiddenCountField, totals.data(), zero);
    }
  }
  result.AppendRecord(totals.data(), false);
  if (lastReported != 100) ReportProgress(100, cancel);
}

// ---- UNION ----

namespace {

// The duplicate rows of a result with BLOB columns removed. A key of BLOB
// fields would hold their references, which differ for equal contents, so
// the records are sorted by the other columns, and among the records whose
// other columns are equal (neighbours after the sort) a record whose BLOB
// contents repeat a kept one's is dropped. Only the contents of one such
// run are held at a time.
void RemoveDuplicatesWithBlobs(TDataCursor& table, std::uint16_t columns) {
  TSortParams params;
  std::vector<std::uint16_t> blobs;
  std::vector<std::uint16_t> others;
  for (std::uint16_t n = 1; n <= columns; ++n) {
    const TFieldDesc& field = table.FieldDesc(n);
    if (field.DataType() == dtBlob) {
      blobs.push_back(n);
      continue;
    }
    others.push_back(n);
    TFieldDesc key = field;
    key.SetDescending(false);
    params.KeyFields.push_back(key);
  }
  std::vector<std::uint8_t> previous;
  bool any = false;
  std::unordered_set<std::string> kept;
  std::uint8_t value[kValueRoom];
  params.Filtered = true;
  params.FilterCallback = [&](std::uint8_t* record) {
    // The other columns as null flags and values: a change starts a run.
    std::vector<std::uint8_t> plain;
    for (std::uint16_t n : others) {
      bool isNull = true;
      std::memset(value, 0, sizeof value);
      table.GetFieldValue(n, record, value, isNull);
      plain.push_back(isNull ? 0 : 1);
      if (!isNull) plain.insert(plain.end(), value, value + table.FieldDesc(n).PhysicalSize());
    }
    if (!any || plain != previous) kept.clear();
    any = true;
    previous = std::move(plain);
    // The BLOB contents, each with a null flag and its length.
    std::string contents;
    for (std::uint16_t n : blobs) {
      bool isNull = true;
      std::memset(value, 0, sizeof value);
      table.GetFieldValue(n, record, value, isNull);
      if (isNull) {
        contents += '\0';
        continue;
      }
      std::int32_t size = 0;
      const std::string_view name = table.FieldDesc(n).FieldName();
      table.CheckBlobResult(table.OpenBlob(n, record, TDataCursor::bmRead, false, true, size), name);
      std::string bytes(static_cast<std::size_t>(std::max<std::int32_t>(size, 0)), '\0');
      std::int32_t read = 0;
      const std::uint16_t code = size > 0 ? table.GetBlob(n, record, 0, bytes.data(), size, read, false) : 0;
      table.FreeBlob(n, record, false, true);
      table.CheckBlobResult(code, name);
      bytes.resize(static_cast<std::size_t>(std::max<std::int32_t>(read, 0)));
      contents += '\1';
      contents += std::to_string(bytes.size());
      contents += ':';
      contents += bytes;
    }
    return kept.insert(std::move(contents)).second;
  };
  table.SortRecords(params);
}

}  // namespace

void TDataQuery::MergeUnion() {
  TDataQuery* part = NextUnionMember;
  if (part == nullptr || ResultDataCursor == nullptr || part->ResultDataCursor == nullptr) return;
  const std::int64_t start = SteadyClockMilliseconds();
  // The chain is merged from its end.
  part->MergeUnion();
  TDataCursor& source = *part->ResultDataCursor;
  TDataCursor& target = *ResultDataCursor;
  std::vector<std::uint8_t> input(std::max<std::size_t>(source.RecordSize, source.GetRecordSize()), 0);
  std::vector<std::uint8_t> output(target.GetRecordSize(), 0);
  std::uint8_t value[kValueRoom];
  const auto columns = static_cast<std::uint16_t>(ResultFields.size());
  source.SetToBegin();
  while (source.GetNextRecord(input.data()) == 0) {
    target.InitRecord(output.data());
    for (std::uint16_t n = 1; n <= columns; ++n) {
      const TFieldDesc& field = target.FieldDesc(n);
      if (field.DataType() == dtBlob) {
        std::int32_t size = 0;
        target.CheckBlobResult(source.OpenBlob(n, input.data(), TDataCursor::bmRead, false, true, size),
                               field.FieldName());
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int32_t>(size, 0)));
        std::int32_t read = 0;
        const std::uint16_t code = size > 0 ? source.GetBlob(n, input.data(), 0, bytes.data(), size, read, false) : 0;
        source.FreeBlob(n, input.data(), false, true);
        target.CheckBlobResult(code, field.FieldName());
        if (read <= 0) continue;
        std::int32_t unused = 0;
        target.CheckBlobResult(target.OpenBlob(n, output.data(), TDataCursor::bmReadWrite, false, true, unused),
                               field.FieldName());
        target.CheckBlobResult(target.PutBlob(n, output.data(), 0, bytes.data(), read, false), field.FieldName());
        continue;
      }
      bool isNull = true;
      std::memset(value, 0, sizeof value);
      source.GetFieldValue(n, input.data(), value, isNull);
      target.SetFieldValue(n, output.data(), isNull ? nullptr : value);
    }
    target.AppendRecord(output.data(), false);
  }
  if (!UnionAll) {
    bool blobs = false;
    for (std::uint16_t n = 1; n <= columns; ++n) blobs = blobs || target.FieldDesc(n).DataType() == dtBlob;
    if (blobs) {
      ++SortCount;
      RemoveDuplicatesWithBlobs(target, columns);
    } else {
      DistinctRows(false);
    }
  }
  target.Refresh();
  target.SetToBegin();
  const std::int64_t end = SteadyClockMilliseconds();
  if (end > start) Elapsed += static_cast<double>(end - start) / 1000.0;
}

}  // namespace molvex::sql
