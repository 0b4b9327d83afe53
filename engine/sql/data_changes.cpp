// Execution of INSERT, UPDATE and DELETE: the target columns bound and the
// values checked at Prepare; at Execute one record appended (INSERT ...
// VALUES), one record per row of the source SELECT appended (INSERT ...
// SELECT), or the rows of the target that the WHERE keeps rewritten or
// deleted.
//
// The bulk statements (INSERT ... SELECT, UPDATE, DELETE) run in a
// transaction of their own when the target's database has none running:
//   - every interval rows the work so far is committed and the transaction
//     kept (the interval is COMMIT INTERVAL n, else two record caches'
//     worth of the target's records, at most the cache's record limit);
//   - the end commits it, a failure rolls it back: what the intervals
//     committed stays, the rest is undone.
// Inside a transaction the caller started, the statement commits only with
// COMMIT INTERVAL, and an interval commit keeps that transaction running,
// so the caller's own COMMIT or ROLLBACK still finds it. A cancel through
// the progress hook ends the loop; the rows done so far are committed like
// a normal end.
//
// UPDATE evaluates every SET value over the row as read before it stores
// any, so "SET a = b, b = a" swaps the two columns. A target record that
// several joined rows reach is changed once, by the first of them, as SQL
// has it: its later rows were joined on the values the change replaced.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/join_helpers.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/sql_errors.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/session_settings.h"
#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_types.h"
#include "engine/support/field_desc.h"
#include "engine/support/pooled_node.h"
#include "engine/support/utf8_text.h"
#include "engine/support/value_conversion.h"

namespace molvex::sql {

namespace {

// The text a message shows for a value: a constant's own text (a string
// without its quotes), else the value as written.
std::string ValueText(const TUpdateValue& value) {
  if (value.Value != nullptr && value.Value->Kind == nkConstant && !value.Value->IsParameter) return value.Value->Text;
  return value.ValueText;
}

// The stored size of a date, time or timestamp value.
std::int32_t DateTimeSize(std::uint8_t type) { return type == dtTimestamp ? 8 : 4; }

// The statement's own transaction and its commits (see the top of the
// file).
class TChangeTransaction {
 public:
  TChangeTransaction(TDataQuery& query, TSourceTable& target)
      : query_(query), database_(*target.Database()), cursor_(*target.DataCursor()) {
    owned_ = !database_.InTransaction();
    const bool given = query.OptionGiven[ogCommitInterval];
    if (given) {
      interval_ = query.CommitInterval;
    } else if (owned_) {
      const TSessionSettings& settings = cursor_.Settings();
      const std::uint32_t recordSize = std::max<std::uint32_t>(cursor_.GetRecordSize(), 1);
      interval_ = static_cast<std::int32_t>(
          std::min<std::uint32_t>(2 * settings.RecordBufferMemory / recordSize, settings.MaxRecordBuffers));
    }
    commitsIntervals_ = owned_ || given;
    query_.IntervalCommits = 0;
    if (owned_) database_.StartTransaction(false);
  }
  ~TChangeTransaction() {
    if (!owned_ || finished_) return;
    try {
      database_.Rollback(false);
    } catch (...) {
      // The error that ended the statement is the one to report.
    }
  }
  TChangeTransaction(const TChangeTransaction&) = delete;
  TChangeTransaction& operator=(const TChangeTransaction&) = delete;

  // The row counter reached rows.
  void RowDone(std::int32_t rows) {
    if (!commitsIntervals_ || interval_ <= 0 || rows % interval_ != 0) return;
    database_.Commit(false, query_.CommitFlush, false);
    ++query_.IntervalCommits;
    cursor_.UpdateCounts();
  }
  // The normal end (also after a cancel).
  void Finish() {
    if (!owned_) return;
    finished_ = true;
    database_.Commit(true, query_.CommitFlush, false);
  }

 private:
  TDataQuery& query_;
  TDataDirectory& database_;
  TDataCursor& cursor_;
  bool owned_ = false;
  bool finished_ = false;
  bool commitsIntervals_ = false;
  std::int32_t interval_ = 0;
};

// Progress over a loop of total steps: a percentage is reported when it
// grew by the interval since the last one; 100 at the end when it was not
// reported yet.
class TChangeProgress {
 public:
  TChangeProgress(const TQueryStatement& statement, std::int32_t total, int interval)
      : hook_(statement.ProgressHook), total_(total), interval_(interval) {}
  void Step() {
    const int pct = total_ > 0 ? static_cast<int>(std::lround(static_cast<double>(i_) * 100.0 / total_)) : 100;
    if (pct >= last_ + interval_) {
      if (hook_) hook_(pct, cancel_);
      last_ = pct;
    }
    ++i_;
  }
  void End() {
    if (last_ != 100 && hook_) hook_(100, cancel_);
  }
  bool Cancelled() const { return cancel_; }

 private:
  const std::function<void(int, bool&)>& hook_;
  std::int32_t total_;
  int interval_;
  std::int32_t i_ = 1;
  int last_ = 0;
  bool cancel_ = false;
};

// Stores an evaluated value (nil or null: NULL) in the target column of
// record. update: a BLOB is truncated before it is written, and a NULL
// leaves it empty.
void StoreValue(const TDataQuery& query, const TUpdateField& field, const TUpdateValue& item, const TExpToken* value,
                std::uint8_t* record, bool update) {
  TDataCursor& cursor = *field.SourceTable->DataCursor();
  const std::uint16_t n = field.SourceFieldNumber;
  const TFieldDesc& desc = cursor.PhysicalFieldDesc(n);
  const bool isNull = value == nullptr || value->IsNull;
  const bool text = !isNull && IsTextType(value->DataType, value->SubType);
  // The value's bytes: a text without its terminating zero.
  auto valueBytes = [&]() -> std::string_view {
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(value->ValueSize, 0));
    const char* bytes = reinterpret_cast<const char*>(value->Value);
    return text ? std::string_view(bytes, strnlen(bytes, size)) : std::string_view(bytes, size);
  };

  if (desc.DataType() == dtBlob) {
    if (isNull && !update) {
      cursor.SetPhysicalFieldValue(n, record, nullptr);
      return;
    }
    std::int32_t size = 0;
    cursor.CheckBlobResult(cursor.OpenBlob(n, record, TDataCursor::bmReadWrite, true, true, size), desc.FieldName());
    if (update) cursor.CheckBlobResult(cursor.TruncateBlob(n, record, 0, true), desc.FieldName());
    if (isNull) return;
    const std::string_view bytes = valueBytes();
    if (!bytes.empty()) {
      cursor.CheckBlobResult(
          cursor.PutBlob(n, record, 0, bytes.data(), static_cast<std::int32_t>(bytes.size()), true), desc.FieldName());
    }
    return;
  }
  if (isNull) {
    cursor.SetPhysicalFieldValue(n, record, nullptr);
    return;
  }
  // At most 251 bytes: a text keeps 250 of them, cut at a sequence start,
  // and its zero. The buffer is on the stack: this runs once per column of
  // every row a bulk statement writes.
  std::array<std::uint8_t, kValueBufferSize + 8> buffer{};
  std::uint8_t fromType = value->DataType;
  std::uint8_t fromSize = 0;
  bool convertible = true;
  if (text) {
    const std::string_view whole = valueBytes();
    const std::size_t kept = Utf8CutLength(whole, kValueBufferSize - 1);
    std::memcpy(buffer.data(), whole.data(), kept);
    // A memo converts as the string it holds.
    fromType = dtString;
    fromSize = static_cast<std::uint8_t>(kept + 1);
  } else {
    const std::string_view bytes = valueBytes();
    const std::size_t size = std::min(bytes.size(), kValueBufferSize);
    std::memcpy(buffer.data(), bytes.data(), size);
    fromSize = static_cast<std::uint8_t>(size);
    // A binary BLOB has no conversion to a column of another type.
    convertible = fromType != dtBlob;
  }
  if (fromType != desc.DataType()) {
    if (!convertible || !ConvertFieldValue(fromType, fromSize, value->Decimals, desc.DataType(), desc.PhysicalSize(),
                                           desc.PhysicalDecimals(), buffer.data())) {
      RaiseSql(query, "Type mismatch between column " + field.ColumnName + " and constant value " + item.ValueText +
                          (update ? " in UPDATE statement" : " in INSERT statement"));
    }
  }
  cursor.SetPhysicalFieldValue(n, record, buffer.data());
}

// For each value of an INSERT ... SELECT that is a plain column of the
// source, a node made once that the column callback fills row after row
// (nil for any other value, which is evaluated per row). The evaluator
// would copy the column's node for every row, names and all, only to hand
// the copy to the same callback.
std::vector<TPooledNode> ColumnNodes(const std::vector<std::unique_ptr<TUpdateValue>>& values) {
  std::vector<TPooledNode> columns(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TExpToken* node = values[i]->Value;
    if (node == nullptr || node->Kind != nkColumn) continue;
    TPooledNode column(NewExpressionNode());
    column->Assign(*node);
    // Assign shares the children; a column has none of its own to give.
    column->Left = nullptr;
    column->Right = nullptr;
    column->Arguments.clear();
    columns[i] = std::move(column);
  }
  return columns;
}

}  // namespace

// ---- Prepare ----

void TDataQuery::PrepareChange() {
  std::uint16_t number = 0;
  for (auto& source : sources_) {
    ++number;
    source->Number = number;
    source->Position = number;
    // Only the target is written.
    source->Open(number == 1);
  }
  TSourceTable* target = FirstSourceTable();
  if (target == nullptr) RaiseSql(*this, "No table for " + std::string(StatementName(Kind)) + " statement");
  if (!OptionGiven[ogLanguage] && !OptionGiven[ogSort]) {
    LanguageId = target->DataCursor()->GetLanguageId();
    SortId = target->DataCursor()->GetSortId();
  }
  // UPDATE and DELETE read the joined rows of their FROM list, the
  // target driving; an INSERT has only its target.
  if (Kind == skInsert) {
    for (auto& source : sources_) source->AllocateRecordBuffer();
  } else {
    PlanJoins();
  }
  target->Database()->Session().CallHostNotifyHook(this, HostNotificationCode(Kind));
  if (Kind == skInsert && InsertFromSelect) MakeInsertSelectValues();
  if (Kind != skDelete) {
    BindTargetColumns();
    CheckValues();
  }
  for (const auto& table : FunctionTables()) {
    auto* function = static_cast<TSourceTable*>(table.get());
    if (!function->IsOpen()) function->Open(false);
  }
}

void TDataQuery::BindTargetColumns() {
  TSourceTable* target = FirstSourceTable();
  TDataCursor& cursor = *target->DataCursor();
  auto bind = [&](TUpdateField& field, std::uint16_t number) {
    TFieldDesc desc;
    cursor.GetPhysicalFieldDescriptor(number, desc);
    field.SourceTable = target;
    field.SourceFieldNumber = number;
    field.ColumnName = std::string(desc.FieldName());
    field.SourceType = desc.DataType();
    field.SourceSubType = desc.SubType();
    field.SourceSize = desc.PhysicalSize();
    field.SourceScale = desc.PhysicalDecimals();
  };
  for (std::size_t i = 0; i < UpdateFields.size();) {
    TUpdateField& field = *UpdateFields[i];
    if (field.ColumnName == "*" && Kind != skUpdate) {
      std::vector<std::unique_ptr<TUpdateField>> all;
      for (std::uint16_t n = 1; n <= cursor.GetFieldCount(); ++n) {
        TFieldDesc desc;
        cursor.GetPhysicalFieldDescriptor(n, desc);
        if (desc.Hidden()) continue;
        auto column = std::make_unique<TUpdateField>(this);
        column->TableQualifier = target->CorrelationName;
        column->ColumnText = std::string(desc.FieldName());
        bind(*column, n);
        all.push_back(std::move(column));
      }
      UpdateFields.erase(UpdateFields.begin() + static_cast<std::ptrdiff_t>(i));
      const std::size_t count = all.size();
      UpdateFields.insert(UpdateFields.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(all.begin()),
                          std::make_move_iterator(all.end()));
      i += count;
      continue;
    }
    // Only the target's own columns are written: a column of another
    // source table of an UPDATE is no target.
    std::uint16_t number = 0;
    const TSourceTable* table =
        field.ColumnName == "*" ? nullptr : FindSourceTable(field.TableQualifier, field.ColumnName, number);
    if (table != target || number == 0) {
      RaiseSql(*this, "Invalid column name '" + field.ColumnName + "' or table correlation name '" +
                          field.TableQualifier + "' specified in table columns");
    }
    bind(field, number);
    ++i;
  }
  if (UpdateFields.size() != UpdateValues.size()) {
    RaiseSql(*this, "The number of values must match the number of table columns");
  }
  HasBlobColumns = std::any_of(UpdateFields.begin(), UpdateFields.end(),
                               [](const auto& field) { return field->SourceType == dtBlob; });
}

void TDataQuery::CheckValues() {
  if (InsertFromSelect) return;
  const bool update = Kind == skUpdate;
  const std::string_view context = update ? "update values" : "insert values";
  const TDataDirectory* database = OwnerStatement()->Database();
  const std::string databaseName = database != nullptr ? database->GetDatabaseName() : std::string();
  const std::string tableName = FirstSourceTable()->TableName;
  TColumnCallback binder;
  if (update) binder = [this](TExpToken* node) { return BindSourceColumn(node); };
  for (std::size_t i = 0; i < UpdateValues.size(); ++i) {
    const TUpdateField& field = *UpdateFields[i];
    TUpdateValue& item = *UpdateValues[i];
    TExpToken* value = item.Value;
    if (value == nullptr) continue;
    CheckExpressionTypes(MOLVEX_SQLPARSE, databaseName, tableName, context, value, nullptr, this, binder, false,
                         false);
    if (value->Kind != nkConstant || value->IsNull || value->IsParameter || value->DataType == field.SourceType) {
      continue;
    }
    if (IsDateKind(field.SourceType) && value->DataType == dtString) {
      if (!TextToDateTimeValue(value->Value, static_cast<std::size_t>(value->ValueCapacity), field.SourceType)) {
        RaiseSql(*this, "Date, time, or timestamp expression expected, instead found '" + ValueText(item) + "' in " +
                            std::string(context));
      }
      value->DataType = field.SourceType;
      value->SubType = field.SourceSubType;
      value->SetValueSize(DateTimeSize(field.SourceType));
      value->Decimals = field.SourceScale;
      continue;
    }
    // VARBYTES takes what BYTES takes.
    const std::uint8_t columnType = field.SourceType == dtVarBytes ? static_cast<std::uint8_t>(dtBytes) : field.SourceType;
    if (!TypesCompatible(ocEqual, columnType, field.SourceSubType, value->DataType, value->SubType)) {
      RaiseSql(*this, "Type mismatch between column '" + field.ColumnName + "' and constant '" + ValueText(item) +
                          "' in " + std::string(context));
    }
  }
}

void TDataQuery::MakeInsertSelectValues() {
  const TDataQuery& source = *SourceQuery;
  UpdateValues.clear();
  for (const auto& owned : source.ResultFields) {
    const TResultField& column = *owned;
    auto value = std::make_unique<TUpdateValue>(this);
    value->ValueText = column.ExpressionText;
    if (source.LiveResultA) {
      value->Value = CopyExpressionTree(column.Expression);
    } else {
      TExpToken* node = NewExpressionNode();
      node->Kind = nkColumn;
      node->Text = column.ResultName;
      node->ColumnName = column.ResultName;
      node->TableName = column.TableQualifier;
      node->FieldNumber = column.ResultFieldNumber;
      node->DataType = column.ResultType;
      node->SubType = column.ResultSubType;
      node->SetValueSize(column.ResultSize);
      node->Decimals = column.ResultScale;
      value->Value = node;
    }
    UpdateValues.push_back(std::move(value));
  }
}

// ---- Execute ----

void TDataQuery::ExecuteChange() {
  if (!Prepared) Prepare();
  AffectedRows = 0;
  IntervalCommits = 0;
  ResetSourceTables();
  if (Kind == skInsert) {
    if (InsertFromSelect) {
      for (auto& source : sources_) source->DataCursor()->Refresh();
    }
  }
  for (const auto& table : FunctionTables()) {
    auto* function = static_cast<TSourceTable*>(table.get());
    if (!function->IsOpen()) RaiseSql(*this, "Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    function->DataCursor()->Refresh();
  }
  switch (Kind) {
    case skInsert:
      if (InsertFromSelect) {
        InsertSelect();
      } else {
        InsertValues();
      }
      break;
    case skUpdate:
      UpdateRows();
      break;
    default:
      DeleteRows();
      break;
  }
  Executed = true;
}

void TDataQuery::PrepareChangeRows() {
  CheckJoinConditions();
  for (auto& source : sources_) source->DataCursor()->Refresh();
  DistributeWhere(true);
  // The optimiser never moves the target from the front: the writers step
  // from one target record to the next through the driving table.
  if (CanReorderJoins()) ReorderJoins();
  if (DrivingTable() != FirstSourceTable()) RaiseJoinError(*this, "Internal join optimization error");
  DistributeWhere(false);
}

void TDataQuery::InsertValues() {
  TSourceTable& target = *FirstSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  cursor.SetSuppressAutoInc(NoAutoInc);
  std::uint8_t* record = target.RecordBuffer();
  cursor.InitRecord(record);
  try {
    for (std::size_t i = 0; i < UpdateFields.size(); ++i) {
      TPooledNode value(EvaluateExpression(UpdateValues[i]->Value, nullptr, this, nullptr, LanguageId, SortId));
      StoreValue(*this, *UpdateFields[i], *UpdateValues[i], value.get(), record, false);
    }
    cursor.AppendRecord(record, false);
  } catch (...) {
    // BLOB values opened for the record go with it.
    cursor.FreeAllBlobs(false);
    throw;
  }
  AffectedRows = 1;
}

void TDataQuery::InsertSelect() {
  TSourceTable& target = *FirstSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  TDataQuery& source = *SourceQuery;
  TDataCursor& result = *source.ResultDataCursor;
  cursor.SetSuppressAutoInc(NoAutoInc);
  // A live result is read into its source table's buffer, where the
  // copied column expressions read it; a canned one into a buffer of its
  // own, read through the result columns.
  const bool live = source.LiveResultA;
  std::vector<std::uint8_t> own;
  std::uint8_t* row = nullptr;
  if (live) {
    row = source.FirstSourceTable()->RecordBuffer();
  } else {
    own.assign(result.RecordSize, 0);
    row = own.data();
  }
  const TColumnValueCallback callback = live ? &TDataQuery::SourceColumnValue : &TDataQuery::ResultColumnValue;
  const std::uint8_t* callbackRow = live ? nullptr : row;
  std::uint8_t* record = target.RecordBuffer();
  std::vector<TPooledNode> columns = ColumnNodes(UpdateValues);

  TChangeTransaction transaction(*this, target);
  TChangeProgress progress(*OwnerStatement(), result.GetRecordCount(), cursor.GetProgressInterval());
  result.SetToBegin();
  try {
    while (!progress.Cancelled() && result.GetNextRecord(row) == 0) {
      progress.Step();
      cursor.InitRecord(record);
      for (std::size_t i = 0; i < UpdateFields.size(); ++i) {
        if (TExpToken* column = columns[i].get(); column != nullptr) {
          // What the evaluator does with a column: the callback fills the
          // node's value.
          callback(&source, callbackRow, column);
          StoreValue(*this, *UpdateFields[i], *UpdateValues[i], column, record, false);
          continue;
        }
        TPooledNode value(
            EvaluateExpression(UpdateValues[i]->Value, callbackRow, &source, callback, LanguageId, SortId));
        StoreValue(*this, *UpdateFields[i], *UpdateValues[i], value.get(), record, false);
      }
      cursor.AppendRecord(record, false);
      ++AffectedRows;
      transaction.RowDone(AffectedRows);
    }
  } catch (...) {
    cursor.FreeAllBlobs(false);
    throw;
  }
  transaction.Finish();
  progress.End();
}

void TDataQuery::UpdateRows() {
  TSourceTable& target = *FirstSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  cursor.SetSuppressAutoInc(NoAutoInc);
  PrepareChangeRows();
  TChangeTransaction transaction(*this, target);
  TChangeProgress progress(*OwnerStatement(), cursor.GetRecordCount(), cursor.GetProgressInterval());
  std::vector<TPooledNode> values(UpdateValues.size());
  std::int32_t lastSeen = -1;
  bool row = FirstJoinedRow();
  while (row && !progress.Cancelled()) {
    const std::int32_t current = cursor.GetCurrentRecordNumber();
    if (current != lastSeen) {
      lastSeen = current;
      progress.Step();
    }
    if (!ResidualConditionsHold()) {
      row = NextJoinedRow();
      continue;
    }
    std::uint8_t* record = target.RecordBuffer();
    cursor.CheckResult(cursor.GetCurrentRecord(record, true), {});
    try {
      for (std::size_t i = 0; i < UpdateValues.size(); ++i) {
        values[i].reset(
            EvaluateExpression(UpdateValues[i]->Value, nullptr, this, &TDataQuery::SourceColumnValue, LanguageId, SortId));
      }
      for (std::size_t i = 0; i < UpdateFields.size(); ++i) {
        StoreValue(*this, *UpdateFields[i], *UpdateValues[i], values[i].get(), record, true);
      }
      cursor.ModifyRecord(record, true, false);
    } catch (...) {
      cursor.FreeAllBlobs(false);
      cursor.CancelRecord();
      throw;
    }
    cursor.GetCurrentRecord(record, false);
    ++AffectedRows;
    transaction.RowDone(AffectedRows);
    // The record's later joined rows were found with its old values, which
    // the rewrite may have taken out of the WHERE (and out of the cursor's
    // view): each target record is changed once, by its first joined row.
    row = NextJoinedRowOfNextRecord();
  }
  transaction.Finish();
  progress.End();
}

void TDataQuery::DeleteRows() {
  TSourceTable& target = *FirstSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  PrepareChangeRows();
  TChangeTransaction transaction(*this, target);
  TChangeProgress progress(*OwnerStatement(), cursor.GetRecordCount(), cursor.GetProgressInterval());
  std::int32_t lastSeen = -1;
  bool row = FirstJoinedRow();
  while (row && !progress.Cancelled()) {
    const std::int32_t current = cursor.GetCurrentRecordNumber();
    if (current != lastSeen) {
      lastSeen = current;
      progress.Step();
    }
    if (!ResidualConditionsHold()) {
      row = NextJoinedRow();
      continue;
    }
    cursor.DeleteRecord(target.RecordBuffer(), false);
    ++AffectedRows;
    transaction.RowDone(AffectedRows);
    // The enumeration goes on from the cursor's place.
    row = NextJoinedRowAfterDelete();
  }
  transaction.Finish();
  progress.End();
}

}  // namespace molvex::sql
