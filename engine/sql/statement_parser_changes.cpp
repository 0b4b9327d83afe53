// INSERT, UPDATE and DELETE, and the clauses they share.
#include <memory>
#include <utility>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/statement_parser.h"
#include "engine/support/data_types.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

// Parses one expression where a column is expected and passes `primary` on unchanged. It passes no
// flags, unlike the value lists below, which pass AllowParameters. A string constant that is not a
// parameter becomes a column reference named by its text, so `'Year'` and `Year` both name the
// column Year. Any other expression kind is returned as parsed.
TExpToken* TStatementParser::ParseTableColumn(bool primary) {
  TExpToken* column = ParseClauseExpression("table column", 0, "Table column name is empty", primary);
  // A parameter placeholder of string type is not renamed: it stays a parameter even where a
  // column is expected.
  if (column->Kind == nkConstant && column->DataType == dtString && !column->IsParameter) {
    // 'Name' where a column is expected is the column's name.
    column->Kind = nkColumn;
    // The constant's type, null flag and value size are cleared, so the token carries only the
    // column name for later binding.
    column->ColumnName = ShortString(column->Text);
    column->DataType = dtUnknown;
    column->IsNull = false;
    column->ValueSize = 0;
  }
  return column;
}

// Makes the query that feeds this one. It is created by the owner statement and linked as
// `SourceQuery` before its text is parsed, and its SELECT is read from the current token.
TDataQuery* TStatementParser::NewSubQuery() {
  TDataQuery* source = query_.OwnerStatement()->CreateQuery();
  query_.SourceQuery = source;
  source->ParseStatement(true, 0, nullptr);
  // A SELECT that reads the INSERT's own table is copied before the first
  // append (a canned result): read live, it would meet the rows the INSERT
  // adds and never end.
  if (const TSourceTable* target = query_.FirstSourceTable()) {
    for (const auto& table : source->SourceTables()) {
      if (table->Memory == target->Memory && SameNameText(table->TableName, target->TableName) &&
          SameNameText(table->DatabaseName, target->DatabaseName)) {
        source->OpenForUpdate = false;
      }
    }
  }
  return source;
}

// COMMIT is optional and nothing is consumed without it. The accepted forms are `COMMIT INTERVAL
// n`, `COMMIT INTERVAL n FLUSH` and `COMMIT FLUSH`. For example, `COMMIT INTERVAL 100 FLUSH` sets
// CommitInterval to 100, marks the option as given and sets CommitFlush. `COMMIT FLUSH` alone
// leaves the interval and its option flag untouched.
void TStatementParser::ParseCommitClause() {
  if (!IsKeyword("COMMIT")) return;
  Next();
  if (IsKeyword("INTERVAL")) {
    Next();
    query_.CommitInterval =
        ParseInteger("Integer value expected after INTERVAL keyword, instead found '");
    query_.OptionGiven[ogCommitInterval] = true;
    if (IsKeyword("FLUSH")) {
      query_.CommitFlush = true;
      Next();
    }
  } else if (IsKeyword("FLUSH")) {
    query_.CommitFlush = true;
    Next();
  } else {
    RaiseFound("INTERVAL and/or FLUSH keywords expected after COMMIT keyword, instead found '");
  }
}

// ---- INSERT ----

void TStatementParser::ParseInsert() {
  // Steps past the statement's first keyword; INTO must follow.
  Next();
  ExpectKeyword("INTO", "INTO keyword expected, instead found '");
  bool memory = false;
  const std::string name = ParseTableName(memory, "Table name expected after INTO clause, instead found '",
                                          "Table name expected after INTO keyword, instead found '");
  std::string correlation;
  // Any name token after the table name is its correlation name, except the two keywords that
  // start the data. In `INSERT INTO refs r VALUES (...)` the correlation name is `r`. A `(` is not
  // a name token, so a column list is never taken for one.
  if (parser_.IsNameToken() && !IsAnyKeyword({"VALUES", "SELECT"})) {
    correlation = parser_.TokenText();
    Next();
  }
  AddNamedSource(name, memory, correlation);
  query_.MemoryTarget = memory;

  // INSERT INTO t (SELECT ...) takes all columns and reads the SELECT as
  // its source query, closed by its own parenthesis.
  bool parenthesisedSelect = false;
  // After `(` comes either a parenthesised SELECT, with the parenthesis left open until the SELECT
  // is parsed below, or a comma-separated column list.
  if (parser_.TokenIs('(')) {
    Next();
    if (IsKeyword("SELECT")) {
      parenthesisedSelect = true;
    } else {
      for (;;) {
        parser_.MarkStart();
        // The guard owns the parsed tree until `Release` hands it to the field. The source text
        // between `MarkStart` and the current token becomes `ColumnText`.
        TExpTreeGuard column(ParseTableColumn(false));
        auto field = std::make_unique<TUpdateField>(&query_);
        field->ColumnText = ShortString(parser_.MarkedText());
        // Only a plain column gets a `ColumnName`. Other expression kinds keep an empty name, but
        // their tree is still stored in `Column`.
        if (column->Kind == nkColumn) field->ColumnName = column->ColumnName;
        field->TableQualifier = column->TableName;
        field->Column = column.Release();
        query_.UpdateFields.push_back(std::move(field));
        if (!parser_.TokenIs(',')) break;
        Next();
      }
      ExpectToken(')', "Right parentheses expected after list of table columns, instead found '");
    }
  }
  // With no column list, for VALUES, a bare SELECT or a parenthesised SELECT, one field named `*`
  // stands for all columns.
  if (query_.UpdateFields.empty()) {
    auto all = std::make_unique<TUpdateField>(&query_);
    all->ColumnName = "*";
    query_.UpdateFields.push_back(std::move(all));
  }

  if (parenthesisedSelect) {
    query_.InsertFromSelect = true;
    NewSubQuery();
    ExpectToken(')', "Right parentheses expected after SELECT statement, instead found '");
  } else if (IsKeyword("VALUES")) {
    Next();
    ExpectToken('(', "Left parentheses expected after VALUES keyword, instead found '");
    // Each value keeps its parsed tree and its source text. Their count is not compared with the
    // column list here.
    for (;;) {
      parser_.MarkStart();
      TExpTreeGuard value(
          ParseClauseExpression("value expression", AllowParameters, "Value expression is empty"));
      auto item = std::make_unique<TUpdateValue>(&query_);
      item->ValueText = ShortString(parser_.MarkedText());
      item->Value = value.Release();
      query_.UpdateValues.push_back(std::move(item));
      if (!parser_.TokenIs(',')) break;
      Next();
    }
    ExpectToken(')', "Right parentheses expected after list of values, instead found '");
  } else if (IsKeyword("SELECT")) {
    query_.InsertFromSelect = true;
    NewSubQuery();
  } else {
    RaiseFound("VALUES or SELECT  keyword expected, instead found '");
  }
  // The trailing options are only accepted in this order: NOAUTOINC, then COMMIT, then the end of
  // the statement.
  if (IsKeyword("NOAUTOINC")) {
    query_.NoAutoInc = true;
    Next();
  }
  ParseCommitClause();
  ParseEndOfStatement();
}

// ---- UPDATE ----

void TStatementParser::ParseUpdate() {
  Next();
  constexpr std::string_view kMissing = "Table name expected, instead found '";
  bool memory = false;
  const std::string name = ParseTableName(memory, kMissing, kMissing);
  // The correlation name, if any, ends at SET.
  const std::string correlation = ParseCorrelationName({"SET"});
  AddNamedSource(name, memory, correlation);
  query_.MemoryTarget = memory;

  ExpectKeyword("SET", "SET keyword expected, instead found '");
  // Each assignment appends one field and one value. `UpdateFields[i]` is therefore always
  // assigned `UpdateValues[i]`: `SET Year = 1, Name = 'x'` gives fields Year, Name and values 1,
  // 'x'.
  for (;;) {
    parser_.MarkStart();
    TExpTreeGuard column(ParseTableColumn(true));
    auto field = std::make_unique<TUpdateField>(&query_);
    field->ColumnText = ShortString(parser_.MarkedText());
    if (column->Kind == nkColumn) field->ColumnName = column->ColumnName;
    field->TableQualifier = column->TableName;
    field->Column = column.Release();
    query_.UpdateFields.push_back(std::move(field));

    ExpectToken('=', "Assignment (=) operator expected after column name, instead found '");
    parser_.MarkStart();
    TExpTreeGuard value(
        ParseClauseExpression("value expression", AllowParameters, "Value expression is empty"));
    auto item = std::make_unique<TUpdateValue>(&query_);
    item->ValueText = ShortString(parser_.MarkedText());
    item->Value = value.Release();
    query_.UpdateValues.push_back(std::move(item));
    if (!parser_.TokenIs(',')) break;
    Next();
  }
  // The optional clauses are read only in this order: FROM, WHERE, NOAUTOINC, COMMIT,
  // NOJOINOPTIMIZE.
  if (IsKeyword("FROM")) {
    Next();
    ParseSources({"LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "NOAUTOINC", "COMMIT", "NOJOINOPTIMIZE"}, true);
  }
  if (IsKeyword("WHERE")) ParseWhere();
  if (IsKeyword("NOAUTOINC")) {
    query_.NoAutoInc = true;
    Next();
  }
  ParseCommitClause();
  if (IsKeyword("NOJOINOPTIMIZE")) {
    query_.NoJoinOptimize = true;
    Next();
  }
  ParseEndOfStatement();
}

// The first source after UPDATE ... FROM is the updated table itself,
// written again: MEMORY only when it is a MEMORY table, the same table name
// (path and ".DAT" dropped, case ignored) and, when one is written, the
// same correlation name.
void TStatementParser::ParseUpdateFromTarget(TWords stopWords) {
  // With no target table, `same` is false and the check always raises.
  const TSourceTable* target = query_.FirstSourceTable();
  bool memory = false;
  const std::string name =
      ParseTableName(memory, "Table name expected after FROM keyword, instead found '", {});
  const std::string correlation = ParseCorrelationName(stopWords);
  // A table written without MEMORY passes whatever the target's kind. The database name is not
  // compared here. `UPDATE refs ... FROM REFS.DAT x` matches only when the target's correlation
  // name is `x` in any case.
  const bool same = target != nullptr && (!memory || target->Memory) &&
                    SameNameText(TableNameFromFileName(name, ".DAT"), target->TableName) &&
                    (correlation.empty() || SameNameText(correlation, target->CorrelationName));
  if (!same) {
    Raise(
        "The first source table specified in FROM clause must match the table being updated in the "
        "UPDATE statement");
  }
}

// ---- DELETE ----

void TStatementParser::ParseDelete() {
  // DELETE requires FROM. Its optional clauses follow only in the order WHERE, COMMIT,
  // NOJOINOPTIMIZE.
  Next();
  ExpectKeyword("FROM", "FROM keyword expected, instead found '");
  ParseSources({"LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT", "NOJOINOPTIMIZE"}, false);
  // The memory flag comes from the first parsed source. With none, MemoryTarget is left as it was.
  if (const TSourceTable* target = query_.FirstSourceTable()) query_.MemoryTarget = target->Memory;
  if (IsKeyword("WHERE")) ParseWhere();
  ParseCommitClause();
  if (IsKeyword("NOJOINOPTIMIZE")) {
    query_.NoJoinOptimize = true;
    Next();
  }
  ParseEndOfStatement();
}

}  // namespace molvex::sql
