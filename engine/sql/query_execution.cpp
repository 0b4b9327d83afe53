// Prepare and Execute of one query: SELECT with a live or canned result
// (the joins and the WHERE on the source cursors are join_*.cpp's), the
// fill loop with its limits, progress and cancel, the ORDER BY checks and
// sort, and the services a sub-select gives the evaluator (IN (SELECT ...)).
//
// The fill loop, in order, for each joined row:
//   1. a cancel set by the progress hook ends the loop after the row;
//   2. progress: when the driving record changed, pct = i / total x 100
//      rounded; reported when it grew by the session's interval;
//   3. a row that fails the residual join or table conditions is skipped;
//   4. the row is built (defaults, copied columns, expression columns) and
//      appended;
//   5. the loop ends when the row count reached MaximumRows (>= 0), or TOP
//      when no ORDER BY, grouping or DISTINCT sorts afterwards. Checking
//      after the append reads no record beyond the limit.
// Then the ORDER BY sort, and 100 % when it was not reported yet.
//
// The rows of a result that is sorted afterwards (grouping, DISTINCT, ORDER
// BY; no UNION, no BLOB columns) are gathered in memory, sorted there and
// appended in their final order, so that the result table is written once
// instead of written in fill order and rewritten by each table sort (which
// then also rebuilds its "Sys Deleted" index and reads every record
// again). SortGatheredRows is the table sort's (record_sort.h) in memory:
// the same keys (TSortKeyLayout over the result record), with each row's
// fill number standing in the id slot for the record id that the table
// sort's keys end with (ids rise with each append, and a group's row keeps
// its first record's id), the same output pass with the group, compute and
// HAVING callbacks, and the same limits. Rows past GatheredRowBytes go to
// the table in fill order and the table sorts run as before.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/sql_errors.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/filter.h"
#include "engine/storage/data_header.h"
#include "engine/storage/index_header.h"
#include "engine/storage/record_sort.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_clone.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_values.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"
#include "engine/support/pooled_node.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

[[noreturn]] void RaiseSql(const TDataQuery& query, std::string_view message) {
  const TDataDirectory* database = query.OwnerStatement()->Database();
  RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, database != nullptr ? database->GetDatabaseName() : std::string_view{},
                   {}, {}, {}, message);
}

namespace {

std::int64_t MonotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The read locks of WITH LOCKS, given back also on failure.
class TReadLocks {
 public:
  ~TReadLocks() {
    for (auto it = cursors_.rbegin(); it != cursors_.rend(); ++it) {
      try {
        (*it)->EndRead();
      } catch (...) {
        // The lock goes with the table's files at the latest.
      }
    }
  }
  void Take(TDataCursor* cursor) {
    cursor->BeginRead();
    cursors_.push_back(cursor);
  }

 private:
  std::vector<TDataCursor*> cursors_;
};

}  // namespace

// ---- Prepare ----

void TDataQuery::Prepare() {
  if (Prepared) return;
  switch (Kind) {
    case skSelect:
      PrepareSelect();
      break;
    case skInsert:
    case skUpdate:
    case skDelete:
      PrepareChange();
      break;
    case skCreateTable:
    case skAlterTable:
    case skDropTable:
    case skCreateIndex:
    case skDropIndex:
    case skStartTransaction:
    case skRollback:
    case skCommit:
      PrepareDefinition();
      break;
    default:
      break;
  }
  Prepared = true;
}

void TDataQuery::PrepareSelect() {
  // 1. Groups are distinct already.
  if (HasGroupBy) Distinct = false;
  // INTO writes a table of its own: never a live result.
  if (!TargetName.empty() || MemoryTarget) OpenForUpdate = false;
  // 2. Sources numbered and opened.
  std::uint16_t number = 0;
  for (auto& source : sources_) {
    ++number;
    source->Number = number;
    source->Position = number;
    source->Open(OpenForUpdate);
  }
  if (TSourceTable* first = FirstSourceTable(); first != nullptr) {
    if (!OptionGiven[ogLanguage] && !OptionGiven[ogSort]) {
      LanguageId = first->DataCursor()->GetLanguageId();
      SortId = first->DataCursor()->GetSortId();
    }
  }
  // 3. The select list, then the tables of LASTAUTOINC() and
  // IDENT_CURRENT() its type check added.
  BindResultColumns();
  for (const auto& table : FunctionTables()) {
    auto* function = static_cast<TSourceTable*>(table.get());
    if (!function->IsOpen()) function->Open(OpenForUpdate);
  }
  // 4. Aggregates without GROUP BY: one group.
  if (!HasGroupBy && HasHaving) RaiseSql(*this, "A GROUP BY clause must exist in order to use the HAVING clause");
  bool anyAggregate = false;
  bool onlyConstants = true;
  for (const auto& field : ResultFields) {
    if (field->Aggregate != agNone) {
      anyAggregate = true;
    } else if (!field->IsExpression || ReferencesColumn(field->Expression)) {
      onlyConstants = false;
    }
  }
  AggregatesOnly = !HasGroupBy && anyAggregate && onlyConstants;
  Grouped = HasGroupBy || AggregatesOnly;
  FastCount = sources_.size() == 1 && ResultFields.size() == 1 && ResultFields.front()->CountAll;
  // 5. and 6.
  if (OpenForUpdate) FindOrderByIndex();
  if (CanBeLive()) {
    LiveResultA = true;
    LiveResultB = true;
    TSourceTable& first = *FirstSourceTable();
    TDataCursor& cursor = *first.DataCursor();
    if (!SubSelect && !UnionMember) cursor.SetQueryResult(true);
    ResultDataCursor = &cursor;
    SetLiveFieldView();
    cursor.SetIndexNumber(OrderByIndex != kNoIndex ? OrderByIndex : kNoIndex);
    first.AllocateRecordBuffer();
  } else {
    PlanJoins();
    if (HasOrderBy) CheckOrderBy();
    if (Grouped && !AggregatesOnly) {
      CheckGroupBy();
    } else if (Distinct) {
      CheckDistinct();
    }
    OpenTargetTable();
    CreateResultTable();
    if (!HasUnion && OrderMatchesGrouping()) OrderSortUnnecessary = true;
  }
}

bool TDataQuery::CanBeLive() const {
  if (!OpenForUpdate) return false;
  if (!TargetName.empty() || MemoryTarget || Distinct || sources_.size() != 1 || !JoinExpressions.empty() ||
      HasGroupBy || AggregatesOnly || HasHaving) {
    return false;
  }
  if (HasOrderBy && OrderByIndex == kNoIndex) return false;
  if (BlobExpressionColumn || Top >= 0) return false;
  const bool onlyQuery = OwnerStatement()->Queries().size() == 1;
  if (IsMaster() ? !onlyQuery : HasUnion) return false;
  if (SubSelect && ExpressionColumns) return false;
  return true;
}

void TDataQuery::FindOrderByIndex() {
  OrderByIndex = kNoIndex;
  if (!HasOrderBy || OrderByList.empty()) return;
  // Resolving the items checks them whether or not an index serves them.
  std::vector<std::uint16_t> fields;
  std::vector<bool> descending;
  bool expressionItem = false;
  for (const auto& item : OrderByList) {
    std::uint16_t number = 0;
    const TResultField* column = nullptr;
    if (item->ColumnNumber != 0) {
      if (item->ColumnNumber < 1 || item->ColumnNumber > static_cast<std::int32_t>(ResultFields.size())) {
        RaiseSql(*this, "Invalid column number '" + std::to_string(item->ColumnNumber) +
                            "' specified in ORDER BY clause");
      }
      column = ResultFields[static_cast<std::size_t>(item->ColumnNumber - 1)].get();
    } else {
      column = FindResultColumn(false, item->ColumnName, item->TableQualifier, number);
      if (column == nullptr) {
        RaiseSql(*this, "Invalid column name '" + item->ColumnName + "' or table correlation name '" +
                            item->TableQualifier + "' specified in ORDER BY clause");
      }
    }
    if (column->IsExpression || column->Aggregate != agNone || column->CountAll) {
      expressionItem = true;
      break;
    }
    fields.push_back(column->SourceFieldNumber);
    descending.push_back(item->Descending);
  }
  if (expressionItem || Distinct || sources_.size() != 1 || !JoinExpressions.empty() || HasGroupBy || HasHaving ||
      !TargetName.empty() || MemoryTarget || fields.size() > kMaxKeyFields) {
    return;
  }
  bool allDescending = true;
  for (bool d : descending) allDescending = allDescending && d;
  TDataCursor& cursor = *FirstSourceTable()->DataCursor();
  const std::uint8_t secondaries = cursor.GetIndexCount();
  for (std::uint8_t n = 0; n <= secondaries; ++n) {
    TIndexDesc index;
    cursor.GetIndexDescriptor(n, index);
    if (index.FieldCount() != fields.size() || index.Descending() != allDescending) continue;
    bool same = true;
    for (std::size_t i = 0; i < fields.size() && same; ++i) {
      same = index.FieldNumber(static_cast<int>(i)) == fields[i] &&
             index.FieldDescending(static_cast<int>(i)) == descending[i];
      if (same) {
        TFieldDesc field;
        cursor.GetFieldDescriptor(fields[i], field);
        if (field.DataType() == dtString) same = index.CaseInsensitive() == OrderByNoCase;
      }
    }
    if (same) {
      OrderByIndex = n;
      return;
    }
  }
}

void TDataQuery::CheckOrderBy() {
  if (OrderByList.size() > kMaxResultColumns) RaiseSql(*this, "Maximum number of columns (1024) in ORDER BY clause exceeded");
  for (const auto& item : OrderByList) {
    if (item->ColumnNumber != 0) {
      const std::int32_t n = item->ColumnNumber;
      if (n < 1 || n > static_cast<std::int32_t>(ResultFields.size()) ||
          ResultFields[static_cast<std::size_t>(n - 1)]->ResultType == dtBlob) {
        RaiseSql(*this, "Invalid column number '" + std::to_string(n) + "' specified in ORDER BY clause");
      }
      continue;
    }
    std::uint16_t number = 0;
    if (FindResultColumn(false, item->ColumnName, item->TableQualifier, number) == nullptr) {
      RaiseSql(*this, "Invalid column name '" + item->ColumnName + "' or table correlation name '" +
                          item->TableQualifier + "' specified in ORDER BY clause");
    }
    item->ColumnNumber = number;
  }
}

// ---- Execute ----

TDataCursor* TDataQuery::Execute() {
  const std::int64_t start = MonotonicMilliseconds();
  TDataCursor* result = nullptr;
  switch (Kind) {
    case skSelect:
      ExecuteSelect();
      result = ResultDataCursor;
      break;
    case skInsert:
    case skUpdate:
    case skDelete:
      ExecuteChange();
      break;
    case skCreateTable:
    case skAlterTable:
    case skDropTable:
    case skCreateIndex:
    case skDropIndex:
    case skStartTransaction:
    case skRollback:
    case skCommit:
      ExecuteDefinition();
      break;
    default:
      RaiseSql(*this, std::string(StatementName(Kind)) + " statements are not supported yet");
  }
  const std::int64_t end = MonotonicMilliseconds();
  Elapsed = end > start ? static_cast<double>(end - start) / 1000.0 : 0;
  return result;
}

void TDataQuery::ExecuteSelect() {
  if (!Prepared) Prepare();
  // 1. Reset, the conditions checked and the joins split, refreshed
  // cursors.
  ResetSourceTables();
  CheckJoinConditions();
  for (auto& source : sources_) source->DataCursor()->Refresh();
  for (const auto& table : FunctionTables()) {
    auto* function = static_cast<TSourceTable*>(table.get());
    if (!function->IsOpen()) RaiseSql(*this, "Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    function->DataCursor()->Refresh();
  }
  resultFilter_ = nullptr;

  if (LiveResultA) {
    // 2. Live: the WHERE becomes filters of the source cursor.
    DistributeWhere(false);
    ResultDataCursor->SetToBegin();
  } else {
    // 3. Canned.
    TReadLocks locks;
    if (WithLocks) {
      for (auto& source : sources_) locks.Take(source->DataCursor());
    }
    ResultDataCursor->DropFilter(nullptr);
    ResultDataCursor->EmptyTable();
    DistributeWhere(true);
    if (CanReorderJoins()) ReorderJoins();
    DistributeWhere(false);
    if (AggregatesOnly) {
      ComputeTotals();
    } else {
      FillResult();
    }
    ResultDataCursor->Refresh();
    ResultDataCursor->SetToBegin();
  }
  // 4.
  AffectedRows = ResultDataCursor->GetRecordCount();
  Executed = true;
}

void TDataQuery::ReportProgress(int percent, bool& cancel) {
  const auto& hook = OwnerStatement()->ProgressHook;
  if (hook) hook(percent, cancel);
}

void TDataQuery::FillResult() {
  TDataCursor& result = *ResultDataCursor;
  TSourceTable& driving = *DrivingTable();
  TDataCursor& cursor = *driving.DataCursor();
  std::vector<std::uint8_t> row(result.GetRecordSize(), 0);
  const std::int32_t total = cursor.GetRecordCount();
  const int interval = cursor.GetProgressInterval();
  std::int32_t i = 1;
  int lastReported = 0;
  std::int32_t rows = 0;
  std::int32_t lastRecord = -1;
  bool cancel = false;
  RowsRead = 0;
  const bool topCuts = Top >= 0 && !HasOrderBy && !Grouped && !Distinct;
  auto limitReached = [&] { return (MaximumRows >= 0 && rows >= MaximumRows) || (topCuts && rows >= Top); };
  const std::size_t rowSize = row.size();
  bool gathering = SortsInMemory() && rowSize >= kRecordUniqueIdAt + 4;
  std::vector<std::uint8_t> gathered;
  std::uint32_t fillNumber = 0;
  auto append = [&] {
    if (!gathering) {
      result.AppendRecord(row.data(), false);
      return;
    }
    const std::size_t at = gathered.size();
    gathered.insert(gathered.end(), row.begin(), row.end());
    PutLEInt32(gathered.data() + at + kRecordUniqueIdAt, static_cast<std::int32_t>(++fillNumber));
    if (gathered.size() <= GatheredRowBytes) return;
    // Too many for memory: the rows so far in fill order, the table sorts
    // afterwards.
    gathering = false;
    AppendGatheredRows(gathered, row.data());
    std::vector<std::uint8_t>().swap(gathered);
  };
  // A cancel ends the loop after the row being processed, before the next
  // row is sought.
  for (bool current = !limitReached() && FirstJoinedRow(); current && !cancel; current = NextJoinedRow()) {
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
    if (ResidualConditionsHold()) {
      result.InitRecord(row.data());
      CopySourceColumns(row.data());
      ComputeExpressionColumns(row.data());
      append();
      ++rows;
    }
    if (cancel || limitReached()) break;
  }
  driving.NullRow = true;
  if (gathering) {
    if (Grouped) {
      FirstRowOfGroup = true;
      ++SortCount;
      SortGatheredRows(gathered, GroupSortParams());
    } else if (Distinct) {
      ++SortCount;
      SortGatheredRows(gathered, DistinctSortParams(true));
    }
    if (OrderSortNeeded()) {
      ++SortCount;
      SortGatheredRows(gathered, OrderSortParams());
    }
    AppendGatheredRows(gathered, row.data());
  } else {
    if (Grouped) {
      GroupRows();
    } else if (Distinct) {
      DistinctRows(true);
    }
    if (!HasUnion && !UnionMember) SortOrderBy();
  }
  if (lastReported != 100) ReportProgress(100, cancel);
}

bool TDataQuery::OrderSortNeeded() const {
  return HasOrderBy && !OrderSortUnnecessary && !OrderByList.empty() && ResultDataCursor != nullptr;
}

bool TDataQuery::SortsInMemory() const {
  return (Grouped || Distinct || OrderSortNeeded()) && !HasUnion && !UnionMember && !HasBlobColumns &&
         !BlobExpressionColumn && ResultDataCursor != nullptr;
}

TSortParams TDataQuery::OrderSortParams() const {
  TSortParams params;
  for (const auto& item : OrderByList) {
    if (item->ColumnNumber < 1 || item->ColumnNumber > static_cast<std::int32_t>(ResultFields.size())) continue;
    TFieldDesc key = ResultDataCursor->FieldDesc(static_cast<std::uint16_t>(item->ColumnNumber));
    key.SetDescending(item->Descending);
    params.KeyFields.push_back(key);
  }
  params.CaseInsensitive = OrderByNoCase;
  params.Limit = Top >= 0 ? Top : -1;
  return params;
}

void TDataQuery::SortGatheredRows(std::vector<std::uint8_t>& rows, const TSortParams& params) {
  TDataCursor& result = *ResultDataCursor;
  const std::size_t size = result.GetRecordSize();
  const std::size_t count = rows.size() / size;
  const TDataDirectory* database = result.Directory;
  const TSortKeyLayout layout(params.KeyFields, static_cast<std::uint16_t>(size), result.LanguageId, result.SortId,
                              params.CaseInsensitive,
                              database != nullptr ? database->GetDatabaseName() : std::string_view{},
                              result.TableName);
  const std::size_t keyLength = layout.KeyLength();
  std::vector<std::uint8_t> keys(count * keyLength);
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) {
    layout.BuildKey(rows.data() + i * size, keys.data() + i * keyLength);
    order[i] = static_cast<std::uint32_t>(i);
  }
  auto keyOf = [&](std::size_t i) { return keys.data() + i * keyLength; };
  // The fill numbers make every key unique, so any sort gives the one
  // order. The layout compares byte by byte in byte order, and in any
  // language when no key field is text or descending (the key holds a
  // descending field's bytes inverted only in byte order): then one memcmp
  // over the whole key decides.
  bool bytewise = result.LanguageId == 0;
  if (!bytewise) {
    bytewise = std::none_of(params.KeyFields.begin(), params.KeyFields.end(), [](const TFieldDesc& field) {
      return field.DataType() == dtString || field.Descending();
    });
  }
  if (bytewise) {
    // The first eight key bytes as a big-endian number decide most
    // comparisons without a call; memcmp takes the rest.
    struct TKeyRef {
      std::uint64_t Prefix;
      std::uint32_t Row;
    };
    const std::size_t head = std::min<std::size_t>(keyLength, 8);
    std::vector<TKeyRef> refs(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t prefix = 0;
      for (std::size_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < head ? keyOf(i)[b] : 0);
      refs[i] = {prefix, static_cast<std::uint32_t>(i)};
    }
    std::sort(refs.begin(), refs.end(), [&](const TKeyRef& a, const TKeyRef& b) {
      if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
      return keyLength > head && std::memcmp(keyOf(a.Row) + head, keyOf(b.Row) + head, keyLength - head) < 0;
    });
    for (std::size_t i = 0; i < count; ++i) order[i] = refs[i].Row;
  } else {
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return layout.CompareSortKeys(keyOf(a), keyOf(b), true) < 0;
    });
  }

  // The output pass of the table sort, into memory.
  class TRowSink : public TSortOutputSink {
   public:
    TRowSink(std::size_t size, std::size_t capacity) : size_(size) { out.reserve(capacity); }
    void Append(const std::uint8_t* record) override { out.insert(out.end(), record, record + size_); }
    bool HasLast() const override { return !out.empty(); }
    std::uint8_t* Last() override { return out.data() + out.size() - size_; }
    void DropLast() override { out.resize(out.size() - size_); }
    std::vector<std::uint8_t> out;

   private:
    std::size_t size_;
  } sink(size, rows.size());
  TSortOutputPass pass(params, sink);
  const std::uint8_t* previousKey = nullptr;
  for (std::size_t n = 0; n < count && !pass.Stopped(); ++n) {
    std::uint8_t* record = rows.data() + order[n] * size;
    const std::uint8_t* key = keyOf(order[n]);
    pass.Input(record, previousKey != nullptr && layout.CompareSortKeys(previousKey, key, false) == 0);
    previousKey = key;
  }
  pass.End();
  rows.swap(sink.out);
}

void TDataQuery::AppendGatheredRows(std::vector<std::uint8_t>& rows, const std::uint8_t* initial) {
  TDataCursor& result = *ResultDataCursor;
  const std::size_t size = result.GetRecordSize();
  for (std::size_t at = 0; at + size <= rows.size(); at += size) {
    std::uint8_t* record = rows.data() + at;
    // The id slot as the row was made: the append gives the id.
    std::memcpy(record + kRecordUniqueIdAt, initial + kRecordUniqueIdAt, 4);
    result.AppendRecord(record, false);
  }
}

void TDataQuery::SortOrderBy() {
  if (!HasOrderBy || OrderSortUnnecessary || OrderByList.empty() || ResultDataCursor == nullptr) return;
  const TSortParams params = OrderSortParams();
  ++SortCount;
  ResultDataCursor->SortRecords(params);
}

// ---- sub-select services ----

TExpressionCursor* TDataQuery::ResultCursor() {
  return ResultDataCursor == nullptr ? nullptr : ResultDataCursor->ExpressionServices();
}

bool TDataQuery::BindSubSelectColumn(TExpToken* node) {
  if (ResultFields.empty() || ResultDataCursor == nullptr) return false;
  const TResultField& column = *ResultFields.front();
  if (LiveResultA) {
    if (column.SourceTable == nullptr || column.IsExpression) return false;
    TFieldDesc field;
    column.SourceTable->DataCursor()->GetPhysicalFieldDescriptor(column.SourceFieldNumber, field);
    node->FieldNumber = column.SourceFieldNumber;
    node->TableName = column.SourceTable->CorrelationName;
    node->DataType = field.DataType();
    node->SubType = field.SubType();
    node->SetValueSize(field.PhysicalSize());
    node->Decimals = field.PhysicalDecimals();
  } else {
    const TFieldDesc& field = ResultDataCursor->FieldDesc(1);
    node->FieldNumber = 1;
    node->TableName = ResultDataCursor->TableName;
    node->DataType = field.DataType();
    node->SubType = field.SubType();
    node->SetValueSize(field.PhysicalSize());
    node->Decimals = field.PhysicalDecimals();
  }
  node->ColumnName = column.ResultName;
  return true;
}

void TDataQuery::SetCursorFilter(TExpToken* comparison) {
  if (comparison == nullptr || ResultDataCursor == nullptr) return;
  TDataCursor& cursor = *ResultDataCursor;
  TExpTreeGuard copy(NewExpressionNode());
  TExpToken* node = copy.get();
  node->Assign(*comparison);
  node->Left = nullptr;
  node->Right = nullptr;
  node->Arguments.clear();
  node->Parent = nullptr;
  const TExpToken* column = comparison->Right;
  const TExpToken* other = comparison->Left;
  bool turned = true;
  if (comparison->Left != nullptr && comparison->Left->Kind == nkColumn && comparison->Left->Query == this) {
    column = comparison->Left;
    other = comparison->Right;
    turned = false;
  }
  if (column == nullptr || other == nullptr) return;
  TExpToken* left = NewExpressionNode();
  left->Assign(*column);
  left->Left = left->Right = nullptr;
  left->Arguments.clear();
  left->Kind = nkColumn;
  left->Query = nullptr;
  left->Cursor = nullptr;
  left->Parent = node;
  node->Left = left;
  TExpToken* right =
      BindExpressionValue(left, other, this, &TDataQuery::SourceColumnValue, LanguageId, SortId);
  right->Parent = node;
  node->Right = right;
  if (turned) ReverseComparison(node);
  if (resultFilter_ != nullptr) {
    cursor.SetFilterExpression(copy.Release(), resultFilter_);
  } else {
    resultFilter_ = cursor.AddFilter(nullptr, std::nullopt, copy.Release(), true, true, false, false, false, true);
    cursor.ActivateFilter(resultFilter_);
  }
}

}  // namespace molvex::sql
