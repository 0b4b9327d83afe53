// Binding the select list: "*" expanded, types and sizes from the type
// check, result names, look-ups of source and result columns, and one
// result row built from the current source row.

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/sql_errors.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"
#include "engine/support/pooled_node.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

namespace {

// Largest string result (value bytes and the NUL) and largest bytes result.
constexpr std::int32_t kMaxStringResultSize = 251;
constexpr std::int32_t kMaxBytesResultSize = 250;
constexpr std::uint16_t kMemoResultSize = 8;  // a memo column's value size
constexpr std::string_view kSourceColumnsContext = "source columns";

// The last maxBytes bytes of text, starting at a sequence start.
std::string LastBytes(std::string_view text, std::size_t maxBytes) {
  // Text that already fits is returned whole; otherwise the cut starts exactly maxBytes from the
  // end.
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t from = text.size() - maxBytes;
  while (from < text.size() && (static_cast<std::uint8_t>(text[from]) & 0xC0) == 0x80) ++from;
  return std::string(text.substr(from));
}

// The tables are indexed by aggregate kind. With a column, the entry is a prefix that the caller
// follows with the column name; without one, it is a complete name ending in "Expr" or
// "Expression".
std::string_view GeneratedBase(std::uint8_t kind, bool withColumn) {
  static constexpr std::string_view kWithColumn[] = {"",        "Sum Of ",     "Running Sum Of ", "Min Of ",
                                                     "Max Of ", "Average Of ", "Count Of "};
  static constexpr std::string_view kWithout[] = {"Expression",  "Sum Of Expr",     "Running Sum Of Expr",
                                                  "Min Of Expr", "Max Of Expr",     "Average Of Expr",
                                                  "Count Of Expr"};
  // Any kind past agCount falls back to agNone's entry, so the array index stays in range.
  if (kind > agCount) kind = agNone;
  return withColumn ? kWithColumn[kind] : kWithout[kind];
}

// Null for a column without an expression or without an aggregate; otherwise the aggregate node's
// operand, which is what SUM, AVG and the others actually read.
const TExpToken* AggregateArgument(const TResultField& field) {
  if (field.Expression == nullptr || field.Aggregate == agNone) return nullptr;
  return field.Expression->GetArgument(kOperandArgument);
}

// Only a NULL literal counts; a null pointer or any other node kind gives false.
bool IsNullConstant(const TExpToken* node) { return node != nullptr && node->Kind == nkConstant && node->IsNull; }

}  // namespace

// ---- look-ups ----

TSourceTable* TDataQuery::FindSourceTable(std::string_view correlationName, std::string_view columnName,
                                          std::uint16_t& fieldNumber) const {
  // fieldNumber is reset first, so every path that finds no column leaves it 0.
  fieldNumber = 0;
  // An empty name or "*" asks for a table only; the match then returns with fieldNumber still 0.
  const bool anyColumn = columnName.empty() || columnName == "*";
  // With a correlation name, only the first source carrying that name is looked at. If it lacks
  // the column, the result is null even when a later source has it.
  if (!correlationName.empty()) {
    for (const auto& source : sources_) {
      if (!SameNameText(source->CorrelationName, correlationName)) continue;
      if (anyColumn) return source.get();
      fieldNumber = source->FieldNumber(columnName);
      return fieldNumber != 0 ? source.get() : nullptr;
    }
    return nullptr;
  }
  // An unqualified "*" or empty column name means the first source table, which may be null when
  // there are none.
  if (anyColumn) return FirstSourceTable();
  // An unqualified column goes to the first source in sources_ order that has it; later sources
  // with the same column are not checked, so no ambiguity is reported.
  for (const auto& source : sources_) {
    fieldNumber = source->FieldNumber(columnName);
    if (fieldNumber != 0) return source.get();
  }
  return nullptr;
}

TResultField* TDataQuery::FindResultColumn(bool includeAggregates, std::string_view columnName,
                                           std::string_view correlationName, std::uint16_t& number) const {
  // number is the 1-based position of the match in ResultFields, or 0 when nothing matches.
  number = 0;
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    const TResultField& field = *ResultFields[i];
    bool found = false;
    if (!correlationName.empty()) {
      // A bound column is matched on its source's correlation name; an unbound one is matched on
      // the qualifier as written.
      const std::string_view table =
          field.SourceTable != nullptr ? std::string_view(field.SourceTable->CorrelationName) : field.TableQualifier;
      // A qualified look-up needs both the table and the column name to match, and it skips
      // aggregates unless includeAggregates is set.
      found = SameNameText(table, correlationName) && SameNameText(field.ColumnName(), columnName) &&
              (includeAggregates || field.Aggregate == agNone);
    } else {
      // An unqualified look-up matches a column name, with aggregates filtered the same way, or
      // else the result name. A result name matches even for an aggregate column.
      found = (SameNameText(field.ColumnName(), columnName) && (includeAggregates || field.Aggregate == agNone)) ||
              SameNameText(field.ResultName, columnName);
    }
    if (found) {
      number = static_cast<std::uint16_t>(i + 1);
      return ResultFields[i].get();
    }
  }
  return nullptr;
}

// Callback used by the type checker to resolve a column node. It copies the physical field's type,
// subtype, size and decimals into the node and records the cursor. It returns false when no source
// has the column.
bool TDataQuery::BindSourceColumn(TExpToken* node) const {
  std::uint16_t number = 0;
  TSourceTable* table = FindSourceTable(node->TableName, node->ColumnName, number);
  // number is 0 when the node names "*" or nothing, so a table match alone does not bind.
  if (table == nullptr || number == 0) return false;
  TFieldDesc field;
  table->DataCursor()->GetPhysicalFieldDescriptor(number, field);
  node->FieldNumber = number;
  // The node takes the correlation name of the table it was found in, even when it was written
  // unqualified.
  node->TableName = table->CorrelationName;
  node->DataType = field.DataType();
  node->SubType = field.SubType();
  node->SetValueSize(field.PhysicalSize());
  node->Decimals = field.PhysicalDecimals();
  // The recorded cursor is what SourceColumnValue later reads the value from during evaluation.
  SetColumnCursor(*node, table);
  return true;
}

// ---- names ----

std::string TDataQuery::MakeColumnName(std::uint8_t kind, std::string_view columnName, std::string_view alias,
                                       const TResultField* column) const {
  // The base name is the alias if given. Otherwise, a plain copied column without an aggregate
  // keeps its column name. Expressions and aggregates fall through to a generated name.
  std::string base;
  if (!alias.empty()) {
    base = alias;
  } else if (column != nullptr && !column->IsExpression && kind == agNone) {
    base = std::string(columnName);
  }
  // Names are capped at kFieldNameMax bytes by keeping the end of the text, cut on a UTF-8
  // boundary.
  base = LastBytes(base, kFieldNameMax);
  if (base.empty()) {
    // A generated name joins the kind's prefix and the column name when there is one. Without a
    // column, the full "Expr" form is used.
    base = std::string(GeneratedBase(kind, !columnName.empty()));
    if (!columnName.empty()) base += columnName;
    base = LastBytes(base, kFieldNameMax);
  }
  std::string name = base;
  int n = 0;
  // The scan restarts after every rename because the new candidate may clash with another column.
  // The counter keeps growing: base "Price" clashing with "Price" gives "Price_1"; if "Price_1" is
  // also taken, it gives "Price_2".
  for (bool clash = true; clash;) {
    clash = false;
    for (const auto& other : ResultFields) {
      // The column itself and columns with no name yet are ignored. Since BindResultColumns clears
      // every name before naming in order, only earlier columns can clash.
      if (other.get() == column || other->ResultName.empty()) continue;
      if (!SameNameText(other->ResultName, name)) continue;
      ++n;
      const std::string suffix = "_" + std::to_string(n);
      // The base is trimmed from the front so that base plus suffix still fits in kFieldNameMax.
      name = LastBytes(base, kFieldNameMax - suffix.size()) + suffix;
      clash = true;
      break;
    }
  }
  return name;
}

// ---- binding ----

std::size_t TDataQuery::ExpandAllColumns(TSourceTable* table, std::size_t position) {
  // Inserts one result column per visible field of the table, starting at position, and returns
  // how many were inserted so the caller can step past them.
  TDataCursor* cursor = table->DataCursor();
  const std::uint16_t count = cursor->GetFieldCount();
  std::size_t inserted = 0;
  for (std::uint16_t n = 1; n <= count; ++n) {
    TFieldDesc desc;
    cursor->GetPhysicalFieldDescriptor(n, desc);
    // Hidden fields are not part of a "*" expansion.
    if (desc.Hidden()) continue;
    auto column = std::make_unique<TResultField>(this);
    column->SourceTable = table;
    column->TableQualifier = table->CorrelationName;
    column->SetColumnName(desc.FieldName());
    // The name is left empty so MakeColumnName later derives it from the field name.
    column->ResultName.clear();
    column->ExpressionText = std::string(desc.FieldName());
    column->SourceFieldNumber = n;
    column->SourceType = desc.DataType();
    column->SourceSubType = desc.SubType();
    // The size is capped at 251 so it fits the 8-bit SourceSize.
    column->SourceSize = static_cast<std::uint8_t>(std::min<std::uint32_t>(desc.PhysicalSize(), 251));
    column->SourceScale = desc.PhysicalDecimals();
    // A column node is built so that the type check binds the expanded field exactly like a column
    // written in the select list.
    TExpToken* node = NewExpressionNode();
    node->Kind = nkColumn;
    node->Text = std::string(desc.FieldName());
    node->ColumnName = std::string(desc.FieldName());
    node->TableName = table->CorrelationName;
    column->Expression = node;
    // Inserting at position plus the count so far keeps the table's field order.
    ResultFields.insert(ResultFields.begin() + static_cast<std::ptrdiff_t>(position + inserted), std::move(column));
    ++inserted;
  }
  return inserted;
}

// Raises for string or byte widths above their limits, and fills in the maximum width when the
// type check gave none.
void TDataQuery::CheckColumnSize(TResultField& field) const {
  switch (field.ResultType) {
    case dtString:
      if (field.ResultSize > kMaxStringResultSize) {
        RaiseSql(*this, "Column expression '" + field.ExpressionText + "' exceeds the maximum allowable field size");
      }
      // A string width of 0 or 1 (room for the NUL only) means no width is known, so the column
      // takes the full 251.
      if (field.ResultSize <= 1) field.ResultSize = kMaxStringResultSize;
      break;
    case dtBytes:
    case dtVarBytes:
      if (field.ResultSize > kMaxBytesResultSize) {
        RaiseSql(*this, "Column expression '" + field.ExpressionText + "' exceeds the maximum allowable field size");
      }
      // A byte column with width 0 likewise takes the 250-byte maximum.
      if (field.ResultSize == 0) field.ResultSize = kMaxBytesResultSize;
      break;
    default:
      // A column of unknown type, or a bare NULL literal outside an aggregate, has no type a
      // result field could store.
      if (field.ResultType == dtUnknown || (field.Aggregate == agNone && IsNullConstant(field.Expression))) {
        RaiseSql(*this, "Column expression cannot be a NULL constant, use the CAST() function to specify a data type");
      }
      break;
  }
}

// Steps run in a fixed order: "*" expansion, the column limit, types, memo and blob flags, sizes,
// names, the GROUP BY rule and the UNION match. Names need the final column list, and the checks
// need bound types.
void TDataQuery::BindResultColumns() {
  // 1. "*" expanded in place.
  for (std::size_t i = 0; i < ResultFields.size();) {
    TResultField& field = *ResultFields[i];
    // COUNT(*) also has "*" as its column name but carries an aggregate, so it is left for the
    // naming step.
    if (field.ColumnName() != "*" || field.Aggregate != agNone) {
      ++i;
      continue;
    }
    // A "*" that was given its own alias is rejected.
    if (!field.GeneratedName) {
      RaiseSql(*this, "Invalid use of column correlation name '" + field.ResultName + "' for '*' specified in source columns");
    }
    std::vector<TSourceTable*> tables;
    if (!field.TableQualifier.empty()) {
      std::uint16_t unused = 0;
      TSourceTable* table = FindSourceTable(field.TableQualifier, "*", unused);
      if (table == nullptr) {
        RaiseSql(*this, "Invalid column name '*' or table correlation name '" + field.TableQualifier +
                            "' specified in source columns");
      }
      tables.push_back(table);
    } else {
      // An unqualified "*" expands every source in Position order. The stable sort keeps sources_
      // order among equal positions.
      for (const auto& source : sources_) tables.push_back(source.get());
      std::stable_sort(tables.begin(), tables.end(),
                       [](const TSourceTable* a, const TSourceTable* b) { return a->Position < b->Position; });
    }
    // The "*" entry is removed and each table's fields are inserted at i, with i advancing past
    // them. If a table has no visible fields, nothing is inserted and i already points at the next
    // column.
    ResultFields.erase(ResultFields.begin() + static_cast<std::ptrdiff_t>(i));
    for (TSourceTable* table : tables) i += ExpandAllColumns(table, i);
  }
  // 3. The limit.
  if (ResultFields.size() > kMaxResultColumns) RaiseSql(*this, "Maximum number of columns (1024) in result set exceeded");

  // Names are made in column order below, each unique among the columns
  // before it; the aliases are kept aside until then.
  std::vector<std::string> aliases;
  for (auto& field : ResultFields) {
    // Only aliases the user wrote are kept; generated names are dropped and made again below.
    aliases.push_back(field->GeneratedName ? std::string() : field->ResultName);
    // Clearing every name means MakeColumnName only sees the names assigned so far in column
    // order.
    field->ResultName.clear();
  }

  // The database and first table names go to the type checker and are empty when absent.
  const TDataDirectory* database = OwnerStatement()->Database();
  const std::string databaseName = database != nullptr ? database->GetDatabaseName() : std::string();
  const TSourceTable* first = FirstSourceTable();
  const std::string tableName = first != nullptr ? first->TableName : std::string();
  // Column references inside each expression are resolved through BindSourceColumn.
  auto binder = [this](TExpToken* node) { return BindSourceColumn(node); };

  for (auto& owned : ResultFields) {
    TResultField& field = *owned;
    // 4. Types.
    if (field.Expression != nullptr) {
      // The check fills DataType, SubType, ValueSize and Decimals on the expression nodes that the
      // following lines read.
      CheckExpressionTypes(MOLVEX_SQLPARSE, databaseName, tableName, kSourceColumnsContext, field.Expression, nullptr,
                           this, binder, false, false);
    }
    const TExpToken* node = field.Expression;
    const TExpToken* argument = AggregateArgument(field);
    if (field.IsExpression) {
      // An expression whose checked tree is just one column reference, or an aggregate of one, is
      // treated as a copied column and takes that column's qualifier and name.
      const TExpToken* single = field.Aggregate != agNone ? argument : node;
      if (single != nullptr && single->Kind == nkColumn && single->ColumnName != "*") {
        field.IsExpression = false;
        field.TableQualifier = single->TableName;
        field.SetColumnName(single->ColumnName);
        field.ResultName.clear();
      }
    }
    if (node != nullptr) {
      // Source attributes come from the aggregate's argument and result attributes from the whole
      // node. So AVG over an integer column records an integer source and whatever result type the
      // checker gave the AVG node.
      const TExpToken* source = field.Aggregate != agNone && argument != nullptr ? argument : node;
      field.SourceType = source->DataType;
      field.SourceSubType = source->SubType;
      // Negative sizes become 0 and anything above 251 is capped to fit the 8-bit SourceSize.
      field.SourceSize = static_cast<std::uint8_t>(std::clamp<std::int32_t>(source->ValueSize, 0, 251));
      field.SourceScale = source->Decimals;
      field.ResultType = node->DataType;
      field.ResultSubType = node->SubType;
      // The result size keeps widths up to 65535, so a string wider than 251 is still visible to
      // the memo test below.
      field.ResultSize = static_cast<std::uint16_t>(std::clamp<std::int32_t>(node->ValueSize, 0, 65535));
      field.ResultScale = node->Decimals;
    }
    // The result column is a plain integer; it keeps no auto-increment subtype.
    if (field.ResultType == dtInteger && field.ResultSubType == stAutoInc) field.ResultSubType = 0;
    // A text wider than a string column holds (a long literal, a
    // concatenation with a long field) is a memo column: every value keeps
    // all its bytes, whatever the width its parts declare.
    if (field.ResultType == dtString && field.ResultSize > kMaxStringResultSize) {
      field.ResultType = dtBlob;
      field.ResultSubType = stMemo;
      // A memo result column stores a fixed-size blob value of kMemoResultSize bytes instead of
      // the text itself.
      field.ResultSize = kMemoResultSize;
    }
    // 5. BLOB columns.
    if (field.ResultType == dtBlob) {
      // BlobExpressionColumn marks blob columns that are computed rather than copied.
      HasBlobColumns = true;
      if (field.IsExpression) BlobExpressionColumn = true;
    }
    // 6. Sizes.
    CheckColumnSize(field);
  }

  // 7. Each column bound and named, in order.
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    TResultField& field = *ResultFields[i];
    const std::string& alias = aliases[i];
    // The result field number is the 1-based position in the final, expanded list.
    field.ResultFieldNumber = static_cast<std::uint16_t>(i + 1);
    std::uint16_t number = 0;
    // COUNT(*) is bound to the named table, or to the first source when unqualified, and to that
    // table's first field.
    const bool countAll = field.Aggregate == agCount && field.ColumnName() == "*";
    if (countAll) {
      field.CountAll = true;
      TSourceTable* table = FindSourceTable(field.TableQualifier, "*", number);
      if (table == nullptr) {
        RaiseSql(*this, "Invalid column name '*' or table correlation name '" + field.TableQualifier +
                            "' specified in source columns");
      }
      field.SourceTable = table;
      field.SourceFieldNumber = table->FirstFieldNumber();
      // The name is made with "*" as the column name, before ColumnName is replaced by the first
      // field's name on the next line.
      field.ResultName = MakeColumnName(agCount, "*", alias, &field);
      field.SetColumnName(table->FirstFieldName());
      continue;
    }
    // An expression passes no qualifier and no column, so FindSourceTable returns the first source
    // with number 0. An expression column therefore raises here when the query has no source
    // tables.
    const std::string column = field.IsExpression ? std::string() : field.ColumnName();
    TSourceTable* table = FindSourceTable(field.IsExpression ? std::string() : field.TableQualifier, column, number);
    if (table == nullptr) {
      RaiseSql(*this, "Invalid column name '" + field.ColumnName() + "' or table correlation name '" +
                          field.TableQualifier + "' specified in source columns");
    }
    field.SourceTable = table;
    field.SourceFieldNumber = number;
    // Naming happens only after binding, and each name is checked only against the columns before
    // it.
    field.ResultName = MakeColumnName(field.Aggregate, column, alias, &field);
  }

  // 8. Aggregates need GROUP BY beside columns that read a column.
  bool aggregates = false;
  bool columns = false;
  for (const auto& field : ResultFields) {
    if (field->Aggregate != agNone) {
      aggregates = true;
    } else if (!field->IsExpression || ReferencesColumn(field->Expression)) {
      columns = true;
    }
  }
  if (aggregates && columns && !HasGroupBy) {
    const TDataQuery* master = OwnerStatement()->MasterQuery();
    // The error is raised for the master query, or for a query that is not a sub-select when no
    // master query exists or the master lacks GROUP BY. Sub-selects are not checked here.
    if (IsMaster() || (!SubSelect && (master == nullptr || !master->HasGroupBy))) {
      RaiseSql(*this, "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
    }
  }

  // 9. A UNION part matches this query column by column.
  if (HasUnion && NextUnionMember != nullptr) {
    // Only the next union member is compared: the same column count, and the same result type
    // position by position. Sizes are not compared.
    const TDataQuery& part = *NextUnionMember;
    const std::string kind = UnionAll ? "UNION ALL" : "UNION";
    if (part.ResultFields.size() != ResultFields.size()) {
      RaiseSql(*this, "The number of columns  in the " + kind + " query must match the  number of columns in the master query");
    }
    for (std::size_t i = 0; i < ResultFields.size(); ++i) {
      if (part.ResultFields[i]->ResultType != ResultFields[i]->ResultType) {
        RaiseSql(*this, "Type mismatch between column expression '" + part.ResultFields[i]->ExpressionText + "' in the " +
                            kind + " query and column expression '" + ResultFields[i]->ExpressionText +
                            "' in the master query");
      }
    }
  }
}

// ---- one result row ----

namespace {

// The value in the stored form of the result column's type: SUM and RUNSUM
// widen, AVG turns integers into floats, COUNT counts 1.
void ConvertAggregateInput(std::uint8_t kind, std::uint8_t sourceType, const std::uint8_t* value,
                           std::vector<std::uint8_t>& out) {
  // Reads the source value little-endian: SmallInt sign-extended, Word zero-extended, Integer as
  // signed 32 bits, and every other type as 64 bits.
  auto integer = [&]() -> std::int64_t {
    switch (sourceType) {
      case dtSmallInt:
        return static_cast<std::int16_t>(GetLE16(value));
      case dtWord:
        return GetLE16(value);
      case dtInteger:
        return static_cast<std::int32_t>(GetLE32(value));
      default:
        return static_cast<std::int64_t>(GetLE64(value));
    }
  };
  const bool isInteger = sourceType == dtSmallInt || sourceType == dtWord || sourceType == dtInteger ||
                         sourceType == dtLargeInt;
  switch (kind) {
    case agSum:
    case agRunSum:
      // SUM and RUNSUM widen 16-bit values to 4 bytes and 32-bit values to 8 bytes. A SmallInt -5
      // (FB FF) is stored as FB FF FF FF.
      if (sourceType == dtSmallInt || sourceType == dtWord) {
        out.assign(4, 0);
        PutLEInt32(out.data(), static_cast<std::int32_t>(integer()));
        return;
      }
      if (sourceType == dtInteger) {
        out.assign(8, 0);
        PutLE64(out.data(), static_cast<std::uint64_t>(integer()));
        return;
      }
      // Other source types, such as LargeInt or floats, are stored as they are.
      break;
    case agAvg:
      // AVG of any integer type is stored as an 8-byte double, so 7 becomes 7.0.
      if (isInteger) {
        const double d = static_cast<double>(integer());
        out.assign(8, 0);
        std::memcpy(out.data(), &d, 8);
        return;
      }
      break;
    case agCount:
      // COUNT stores 1 for each row whatever the value; both callers skip NULL values before
      // calling.
      out.assign(4, 0);
      PutLEInt32(out.data(), 1);
      return;
    default:
      break;
  }
  // An empty out tells the caller to store the original value unchanged.
  out.clear();
}

}  // namespace

// Writes the copied (non-expression) columns of one result record from the current rows of their
// source tables. ComputeExpressionColumns fills the computed columns.
void TDataQuery::CopySourceColumns(std::uint8_t* record) {
  TDataCursor& result = *ResultDataCursor;
  // Kept from row to row: no allocation per row.
  std::vector<std::uint8_t>& value = copyValue_;
  std::vector<std::uint8_t>& converted = copyConverted_;
  converted.clear();
  for (const auto& owned : ResultFields) {
    const TResultField& field = *owned;
    // Columns not bound to a source table are skipped here as well.
    if (field.IsExpression || field.SourceTable == nullptr) continue;
    TSourceTable& table = *field.SourceTable;
    TDataCursor& source = *table.DataCursor();
    // COUNT(*) stores 1 even when the table's current row is a null row, since this test runs
    // before the null-row test.
    if (field.CountAll) {
      converted.assign(4, 0);
      PutLEInt32(converted.data(), 1);
      result.SetFieldValue(field.ResultFieldNumber, record, converted.data());
      continue;
    }
    const TFieldDesc& desc = source.PhysicalFieldDesc(field.SourceFieldNumber);
    // A table marked NullRow, or one without a record buffer, gives NULL for each of its copied
    // columns.
    if (table.NullRow || table.RecordBuffer() == nullptr) {
      result.SetFieldValue(field.ResultFieldNumber, record, nullptr);
      continue;
    }
    if (desc.DataType() == dtBlob) {
      bool isNull = true;
      std::uint8_t reference[8] = {};
      // The field value is read only to test for NULL. A NULL blob writes nothing into the result
      // record.
      source.GetPhysicalFieldValue(field.SourceFieldNumber, table.RecordBuffer(), reference, isNull);
      if (isNull) continue;
      std::int32_t size = 0;
      source.CheckBlobResult(
          source.OpenBlob(field.SourceFieldNumber, table.RecordBuffer(), TDataCursor::bmRead, true, true, size),
          desc.FieldName());
      // The whole blob is read into memory; a size of 0 skips the read and leaves code 0.
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
      std::int32_t read = 0;
      const std::uint16_t code =
          size > 0 ? source.GetBlob(field.SourceFieldNumber, table.RecordBuffer(), 0, bytes.data(), size, read, true) : 0;
      // The source blob is freed before the read's code is checked, so it is released even when
      // that check raises.
      source.FreeBlob(field.SourceFieldNumber, table.RecordBuffer(), true, true);
      source.CheckBlobResult(code, desc.FieldName());
      // Opened as the engine's own, so that the append frees it: a client's
      // open value would stay open, and the cursor holds at most 128.
      std::int32_t unused = 0;
      result.CheckBlobResult(result.OpenBlob(field.ResultFieldNumber, record, TDataCursor::bmReadWrite, false, true, unused),
                             field.ResultName);
      // An empty source blob leaves an open, empty result blob.
      if (read > 0) {
        result.CheckBlobResult(result.PutBlob(field.ResultFieldNumber, record, 0, bytes.data(), read, false),
                               field.ResultName);
      }
      continue;
    }
    // The buffer holds at least 8 bytes plus one, so the 64-bit read in ConvertAggregateInput and
    // a trailing NUL both stay inside it.
    value.assign(std::max<std::size_t>(desc.PhysicalSize(), 8) + 1, 0);
    bool isNull = true;
    if (desc.IsAutoInc()) {
      std::memcpy(value.data(), table.RecordBuffer() + 5, 4);
      isNull = false;
    } else {
      source.GetPhysicalFieldValue(field.SourceFieldNumber, table.RecordBuffer(), value.data(), isNull);
    }
    if (isNull) {
      result.SetFieldValue(field.ResultFieldNumber, record, nullptr);
      continue;
    }
    ConvertAggregateInput(field.Aggregate, field.SourceType, value.data(), converted);
    // The converted form is used when the aggregate needs one; otherwise the value goes in as
    // read.
    result.SetFieldValue(field.ResultFieldNumber, record, converted.empty() ? value.data() : converted.data());
  }
}

// Evaluates each computed column, or the argument of a computed aggregate, against the current
// source rows. Column values are read through SourceColumnValue.
void TDataQuery::ComputeExpressionColumns(std::uint8_t* record) {
  TDataCursor& result = *ResultDataCursor;
  std::vector<std::uint8_t> converted;
  for (const auto& owned : ResultFields) {
    const TResultField& field = *owned;
    if (!field.IsExpression || field.Expression == nullptr) continue;
    const TExpToken* tree = field.Aggregate != agNone ? AggregateArgument(field) : field.Expression;
    // The evaluator reads source columns through SourceColumnValue with the query's language and
    // sort ids.
    TPooledNode value(EvaluateExpression(tree, nullptr, this, &TDataQuery::SourceColumnValue, LanguageId, SortId));
    if (!value || value->IsNull) {
      result.SetFieldValue(field.ResultFieldNumber, record, nullptr);
      continue;
    }
    if (field.ResultType == dtBlob) {
      std::int32_t size = value->ValueSize;
      // A string or memo value written to a blob column is stored up to its first NUL within
      // ValueSize. A 10-byte value holding "abc" then a NUL stores 3 bytes.
      if ((value->DataType == dtString || value->SubType == stMemo) && size > 0) {
        size = static_cast<std::int32_t>(strnlen(reinterpret_cast<const char*>(value->Value), size));
      }
      std::int32_t unused = 0;
      result.CheckBlobResult(result.OpenBlob(field.ResultFieldNumber, record, TDataCursor::bmReadWrite, false, true, unused),
                             field.ResultName);
      if (size > 0) {
        result.CheckBlobResult(result.PutBlob(field.ResultFieldNumber, record, 0, value->Value, size, false),
                               field.ResultName);
      }
      continue;
    }
    // At most 250 value bytes; a string cut at a sequence start.
    std::vector<std::uint8_t> bytes(std::max<std::int32_t>(value->ValueSize, 0) + 8, 0);
    std::memcpy(bytes.data(), value->Value, static_cast<std::size_t>(std::max<std::int32_t>(value->ValueSize, 0)));
    if (value->DataType == dtString) {
      // The string is taken up to its first NUL, cut to 250 bytes on a UTF-8 boundary, and
      // terminated again.
      std::string text(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      Utf8Truncate(text, 250);
      bytes.assign(text.begin(), text.end());
      bytes.push_back(0);
    }
    ConvertAggregateInput(field.Aggregate, value->DataType, bytes.data(), converted);
    result.SetFieldValue(field.ResultFieldNumber, record, converted.empty() ? bytes.data() : converted.data());
  }
}

// ---- column values for the evaluator ----

void TDataQuery::SourceColumnValue(void* /*context*/, const std::uint8_t* /*record*/, TExpToken* node) {
  // The cursor recorded when the column was bound must be an open source table; anything else
  // raises.
  auto* table = dynamic_cast<TSourceTable*>(ColumnCursor(*node));
  if (table == nullptr || !table->IsOpen()) {
    RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, {}, {}, {}, {},
                     "Internal error: Column '" + node->ColumnName + "' specified illegally");
  }
  // With no current row, the column reads as NULL.
  if (table->NullRow || table->RecordBuffer() == nullptr) {
    node->IsNull = true;
    return;
  }
  TDataCursor::ReadColumnValue(table->DataCursor(), table->RecordBuffer(), node);
  SetColumnCursor(*node, table);
}

// Reads a column from a given result record, with context as the owning query. With no result
// cursor or no record, the value is NULL.
void TDataQuery::ResultColumnValue(void* context, const std::uint8_t* record, TExpToken* node) {
  auto* query = static_cast<TDataQuery*>(context);
  if (query->ResultDataCursor == nullptr || record == nullptr) {
    node->IsNull = true;
    return;
  }
  TDataCursor::ReadColumnValue(query->ResultDataCursor, record, node);
}

}  // namespace molvex::sql
