// Statement dispatch, SELECT with its clauses, UNION, sources and joins,
// and the pieces every statement shares. INSERT, UPDATE and DELETE are in
// statement_parser_changes.cpp.
#include "engine/sql/statement_parser.h"

#include <memory>
#include <utility>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/language_names.h"
#include "engine/support/number_values.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

namespace {

// Swaps the parser's context name for one clause and puts it back after.
}  // namespace

TContextScope::TContextScope(TExpressionParser& parser, std::string_view context)
    : parser_(parser), saved_(std::move(parser.ContextName)) {
  parser_.ContextName = context;
}

TContextScope::~TContextScope() { parser_.ContextName = std::move(saved_); }

TStatementParser::TStatementParser(TDataQuery& query)
    : query_(query), parser_(query.OwnerStatement()->Parser()) {}

// ---- tokens and errors ----

bool TStatementParser::IsKeyword(std::string_view word) const { return parser_.IsKeyword(word); }

bool TStatementParser::IsAnyKeyword(TWords words) const {
  for (std::string_view word : words) {
    if (parser_.IsKeyword(word)) return true;
  }
  return false;
}

void TStatementParser::Next() { parser_.NextToken(); }

void TStatementParser::ExpectKeyword(std::string_view word, std::string_view message) {
  if (!IsKeyword(word)) RaiseFound(message);
  Next();
}

void TStatementParser::ExpectToken(std::uint8_t kind, std::string_view message) {
  if (!parser_.TokenIs(kind)) RaiseFound(message);
  Next();
}

void TStatementParser::RaiseFound(std::string_view message) const {
  std::string text(message);
  text += parser_.TokenText();
  text += '\'';
  parser_.RaiseSyntaxError(text);
}

void TStatementParser::Raise(const std::string& message) const { parser_.RaiseSyntaxError(message); }

std::int32_t TStatementParser::ParseInteger(std::string_view message) {
  std::int32_t value = 0;
  // A digit string beyond 32 bits is as wrong here as any other token.
  if (!parser_.TokenIs(tkInteger) || !TryTextToInt32(parser_.TokenText(), value)) RaiseFound(message);
  Next();
  return value;
}

// ---- dispatch ----

void TStatementParser::ParseStatement() {
  TQueryStatement& statement = *query_.OwnerStatement();
  if (statement.ParseDepth >= kMaxQueryNesting) {
    Raise("Queries nested too deeply in " + parser_.ContextName);
  }
  ++statement.ParseDepth;
  struct TDepthExit {
    int& depth;
    ~TDepthExit() { --depth; }
  } exit{statement.ParseDepth};
  if (parser_.TokenIs('(')) {
    Next();
    query_.Parenthesised = true;
    if (!IsKeyword("SELECT")) RaiseFound("SELECT keyword expected, instead found '");
  }
  // Only a SELECT may follow UNION.
  if (query_.UnionMember && !IsKeyword("SELECT")) RaiseFound("SELECT keyword expected, instead found '");
  if (IsKeyword("SELECT")) {
    query_.Kind = skSelect;
    Next();
    ParseSelect();
    return;
  }
  if (IsKeyword("INSERT")) {
    query_.Kind = skInsert;
    ParseInsert();
    return;
  }
  if (IsKeyword("UPDATE")) {
    query_.Kind = skUpdate;
    ParseUpdate();
    return;
  }
  if (IsKeyword("DELETE")) {
    query_.Kind = skDelete;
    ParseDelete();
    return;
  }
  if (IsKeyword("CREATE")) {
    Next();
    if (IsKeyword("TABLE")) {
      query_.Kind = skCreateTable;
      Next();
    } else if (IsAnyKeyword({"INDEX", "UNIQUE", "ASC", "ASCENDING", "DESC", "DESCENDING", "NOCASE"})) {
      query_.Kind = skCreateIndex;
    } else {
      RaiseFound(
          "TABLE, INDEX, UNIQUE, ASC, ASCENDING, DESC, DESCENDING, or NOCASE keyword expected, "
          "instead found '");
    }
  } else if (IsKeyword("ALTER")) {
    Next();
    ExpectKeyword("TABLE", "TABLE keyword expected, instead found '");
    query_.Kind = skAlterTable;
  } else if (IsKeyword("DROP")) {
    Next();
    if (IsKeyword("TABLE")) {
      query_.Kind = skDropTable;
    } else if (IsKeyword("INDEX")) {
      query_.Kind = skDropIndex;
    } else {
      RaiseFound("TABLE or INDEX keyword expected, instead found '");
    }
    Next();
  } else if (IsKeyword("START")) {
    Next();
    ExpectKeyword("TRANSACTION", "TRANSACTION keyword expected, instead found '");
    query_.Kind = skStartTransaction;
  } else if (IsKeyword("ROLLBACK")) {
    query_.Kind = skRollback;
    Next();
  } else if (IsKeyword("COMMIT")) {
    query_.Kind = skCommit;
    Next();
  } else {
    RaiseFound(
        "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected, instead found '");
  }
  query_.ParseDefinitionStatement();
}

void TStatementParser::ParseEndOfStatement() {
  if (parser_.TokenIs(tkEnd)) return;
  if (parser_.TokenIs(';')) {
    Next();
    return;
  }
  std::string message = "End of ";
  message += StatementName(query_.Kind);
  message += " statement expected, instead found '";
  RaiseFound(message);
}

// ---- SELECT ----

void TStatementParser::ParseSelect() {
  if (IsKeyword("ALL")) Next();
  if (IsKeyword("DISTINCT")) {
    query_.Distinct = true;
    Next();
  }
  ParseResultColumn();
  while (parser_.TokenIs(',')) {
    Next();
    ParseResultColumn();
  }
  if (query_.ResultFields.size() == 1) {
    const TResultField& only = *query_.ResultFields.front();
    query_.SelectStar = only.ColumnName() == "*" && only.Aggregate == agNone;
  }
  if (IsKeyword("INTO")) ParseInto();
  ExpectKeyword("FROM", "FROM keyword expected, instead found '");

  // In the source query of INSERT ... SELECT the INSERT's own clauses
  // follow the sources, so their words end a bare correlation name too.
  const TDataQuery* master = query_.OwnerStatement()->MasterQuery();
  const bool insertSource = query_.SubSelect && master != nullptr && master != &query_ &&
                            master->Kind == skInsert && master->InsertFromSelect;
  if (insertSource) {
    ParseSources({"LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER", "GROUP", "HAVING", "TOP", "RANGE",
                  "WITH", "ENCRYPTED", "LANGUAGE", "NOJOINOPTIMIZE", "UNION", "NOAUTOINC", "COMMIT"},
                 false);
  } else {
    ParseSources({"LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER", "GROUP", "HAVING", "TOP", "RANGE",
                  "WITH", "ENCRYPTED", "LANGUAGE", "NOJOINOPTIMIZE", "UNION"},
                 false);
  }
  if (IsKeyword("WHERE")) ParseWhere();
  if (IsKeyword("GROUP")) ParseGroupBy();
  if (IsKeyword("HAVING")) ParseHaving();
  // A UNION member leaves ORDER BY to the first query of its chain.
  if (!query_.UnionMember && IsKeyword("ORDER")) ParseOrderBy();
  ParseTrailingOptions();
  if (query_.Parenthesised) {
    ExpectToken(')', "Right parentheses expected after SELECT statement, instead found '");
  }
  ParseUnion();
}

// A UNION chain is read here, by its first query, member after member:
// each member reads its own SELECT up to its closing parenthesis and
// returns, and the UNION after it marks it as having a UNION. The chain
// thus costs no stack however long it is.
void TStatementParser::ParseUnion() {
  if (query_.UnionMember) return;
  TDataQuery* last = &query_;
  while (IsKeyword("UNION")) {
    if (last->HasOrderBy) Raise("You cannot use an ORDER BY clause within a UNIONed query");
    last->HasUnion = true;
    Next();
    last->UnionAll = IsKeyword("ALL");
    if (last->UnionAll) Next();
    TDataQuery* member = query_.OwnerStatement()->CreateQuery();
    last->NextUnionMember = member;
    member->ParseStatement(false, kParseUnionMember, last);
    last = member;
  }
  if (query_.HasUnion) {
    // ORDER BY and TOP after the chain apply to the whole union.
    if (IsKeyword("ORDER")) ParseOrderBy();
    if (IsKeyword("TOP")) ParseTop();
  }
  if (!query_.SubSelect) ParseEndOfStatement();
}

void TStatementParser::ParseResultColumn() {
  parser_.MarkStart();
  TExpToken* tree = ParseClauseExpression("source column expression",
                                          AllowAggregates | AllowAllColumns | AllowPredicates,
                                          "Source column expression is empty");
  TExpTreeGuard guard(tree);
  auto owned = std::make_unique<TResultField>(&query_);
  TResultField& field = *owned;
  field.Expression = guard.Release();
  query_.ResultFields.push_back(std::move(owned));
  field.ExpressionText = ShortString(parser_.MarkedText());

  if (tree->Kind == nkColumn) {
    field.TableQualifier = tree->TableName;
    field.SetColumnName(tree->ColumnName);
  } else if (tree->Kind == nkFunction && AggregateKindOfCode(tree->Code) != agNone) {
    field.Aggregate = AggregateKindOfCode(tree->Code);
    if (field.Aggregate == agAvg) query_.HasAvg = true;
    const TExpToken* argument = tree->GetArgument(kOperandArgument);
    if (ContainsAggregate(argument)) Raise("Aggregate functions cannot be nested");
    if (argument != nullptr && argument->Kind == nkColumn) {
      field.TableQualifier = argument->TableName;
      field.SetColumnName(argument->ColumnName);
      // Execution makes up a name for an aggregate of a column.
      field.ResultName.clear();
    } else {
      field.IsExpression = true;
      query_.ExpressionColumns = true;
    }
  } else {
    if (ContainsAggregate(tree)) Raise("Aggregate functions cannot be used within expressions");
    field.IsExpression = true;
    query_.ExpressionColumns = true;
  }

  bool named = false;
  if (IsKeyword("AS")) {
    Next();
    if (!parser_.IsNameToken()) RaiseFound("Symbol or string expected after AS keyword, instead found '");
    named = true;
  } else if (parser_.IsNameToken() && !IsKeyword("INTO") && !IsKeyword("FROM")) {
    named = true;
  }
  if (named) {
    std::string name = parser_.TokenText();
    Next();
    if (parser_.TokenIs('.')) {
      Next();
      if (!parser_.IsNameToken()) {
        RaiseFound("Symbol or string expected after table correlation name, instead found '");
      }
      name = parser_.TokenText();
      Next();
    }
    field.ResultName = ShortString(name);
    field.GeneratedName = false;
  }
}

void TStatementParser::ParseInto() {
  if (!query_.IsMaster()) Raise("The INTO clause can only be used with the master query");
  Next();
  if (IsKeyword("MEMORY")) {
    query_.MemoryTarget = true;
    Next();
    if (parser_.IsNameToken() && !IsKeyword("FROM")) {
      query_.TargetName = ShortString(parser_.TokenText());
      Next();
    }
    return;
  }
  constexpr std::string_view kMissing = "Result table name expected in INTO clause, instead found '";
  if (!parser_.IsNameToken()) RaiseFound(kMissing);
  std::string name = parser_.TokenText();
  Next();
  if (parser_.TokenIs('\\')) {
    Next();
    if (!parser_.IsNameToken()) RaiseFound(kMissing);
    name += '\\';
    name += parser_.TokenText();
    Next();
  }
  query_.TargetName = ShortString(name);
}

// ---- sources and joins ----

std::string TStatementParser::ParseTableName(bool& memory, std::string_view missing,
                                             std::string_view afterMemory) {
  const std::string_view second = afterMemory.empty() ? missing : afterMemory;
  memory = false;
  if (IsKeyword("MEMORY")) {
    memory = true;
    Next();
    if (!parser_.IsNameToken()) RaiseFound(second);
  } else if (!parser_.IsNameToken()) {
    RaiseFound(missing);
  }
  std::string name = parser_.TokenText();
  Next();
  if (parser_.TokenIs('\\')) {
    Next();
    if (!parser_.IsNameToken()) RaiseFound(second);
    name += '\\';
    name += parser_.TokenText();
    Next();
  }
  return name;
}

std::string TStatementParser::ParseCorrelationName(TWords stopWords) {
  if (IsKeyword("AS")) {
    Next();
    if (!parser_.IsNameToken()) RaiseFound("Symbol or string expected after AS keyword, instead found '");
  } else if (!parser_.IsNameToken() || IsAnyKeyword(stopWords)) {
    return {};
  }
  std::string name = parser_.TokenText();
  Next();
  return name;
}

TSourceTable* TStatementParser::AddNamedSource(const std::string& name, bool memory,
                                               const std::string& correlation) {
  TSourceTable* table = query_.AddSource();
  table->Memory = memory;
  if (!correlation.empty()) table->SetCorrelationName(correlation);
  table->SetTableName(name);
  query_.CheckCorrelationName(table->CorrelationName, table);
  return table;
}

void TStatementParser::ParseSources(TWords stopWords, bool updateTarget) {
  int openParentheses = 0;
  bool first = true;
  for (;;) {
    while (parser_.TokenIs('(')) {
      ++openParentheses;
      Next();
    }
    if (first && updateTarget) {
      ParseUpdateFromTarget(stopWords);
    } else {
      bool memory = false;
      const std::string name =
          ParseTableName(memory, "Table name expected after FROM keyword, instead found '", {});
      const std::string correlation = ParseCorrelationName(stopWords);
      AddNamedSource(name, memory, correlation);
    }
    first = false;
    ParseJoins(openParentheses);
    if (!parser_.TokenIs(',')) return;
    query_.SeveralTables = true;
    Next();
  }
}

bool TStatementParser::ParseJoins(int& openParentheses) {
  bool any = false;
  while (IsAnyKeyword({"JOIN", "INNER", "LEFT", "RIGHT"})) {
    any = true;
    std::uint8_t type = jtInner;
    if (IsKeyword("JOIN")) {
      Next();
    } else if (IsKeyword("INNER")) {
      Next();
      ExpectKeyword("JOIN", "JOIN keyword expected after INNER keyword, instead found '");
    } else if (IsKeyword("LEFT")) {
      type = jtLeftOuter;
      Next();
      if (IsKeyword("OUTER")) Next();
      ExpectKeyword("JOIN", "JOIN keyword expected after LEFT or OUTER keyword, instead found '");
    } else {
      type = jtRightOuter;
      Next();
      if (IsKeyword("OUTER")) Next();
      ExpectKeyword("JOIN", "JOIN keyword expected after RIGHT or OUTER keyword, instead found '");
    }
    query_.SeveralTables = true;
    bool memory = false;
    const std::string name =
        ParseTableName(memory, "Table name expected after JOIN keyword, instead found '", {});
    const std::string correlation = ParseCorrelationName({"ON"});
    TSourceTable* table = AddNamedSource(name, memory, correlation);
    ExpectKeyword("ON", "ON keyword expected in JOIN clause, instead found '");
    TExpTreeGuard condition(ParseClauseExpression("JOIN clause", AllowPredicates | AllowParameters,
                                                  "JOIN clause is empty"));
    auto clause = std::make_unique<TJoinExpression>(&query_, table, condition.get(), type);
    condition.Release();
    query_.JoinExpressions.push_back(std::move(clause));
    while (openParentheses > 0 && parser_.TokenIs(')')) {
      --openParentheses;
      Next();
    }
  }
  if (any) {
    if (IsKeyword("FULL")) Raise("Full outer joins are currently not supported in SQL SELECT statements");
    if (openParentheses > 0) Raise("Mismatched join parentheses");
  }
  return any;
}

// ---- clauses ----

TExpToken* TStatementParser::ParseClauseExpression(std::string_view context, int options,
                                                   std::string_view emptyMessage, bool primary) {
  TContextScope scope(parser_, context);
  if (parser_.TokenIs(tkEnd)) Raise(std::string(emptyMessage));
  TExpToken* tree = primary ? parser_.ParsePrimary(options) : parser_.ParseOr(options);
  if (tree == nullptr) Raise(std::string(emptyMessage));
  return tree;
}

void TStatementParser::ParseWhere() {
  Next();
  query_.WhereTree = ParseClauseExpression(
      "WHERE clause", AllowPredicates | AllowParameters | AllowSubSelects, "WHERE clause is empty");
  query_.HasWhere = true;
}

void TStatementParser::ParseHaving() {
  Next();
  query_.HavingTree = ParseClauseExpression("HAVING clause", AllowAggregates, "HAVING clause is empty");
  query_.HasHaving = true;
  query_.HasHavingForGroupBy = true;
}

void TStatementParser::ParseColumnReference(std::string& qualifier, std::string& name,
                                            std::int32_t& number, std::string_view message) {
  if (parser_.IsNameToken()) {
    name = ShortString(parser_.TokenText());
    Next();
    if (parser_.TokenIs('.')) {
      Next();
      if (!parser_.IsNameToken()) RaiseFound(message);
      qualifier = std::move(name);
      name = ShortString(parser_.TokenText());
      Next();
    }
    return;
  }
  if (!parser_.TokenIs(tkInteger)) RaiseFound(message);
  number = ParseInteger(message);
}

void TStatementParser::ParseGroupBy() {
  Next();
  ExpectKeyword("BY", "BY keyword expected after GROUP keyword, instead found '");
  for (;;) {
    auto item = std::make_unique<TGroupByField>(&query_);
    ParseColumnReference(item->TableQualifier, item->ColumnName, item->ColumnNumber,
                         "Column name or column number expected in GROUP BY clause, instead found '");
    query_.GroupByList.push_back(std::move(item));
    if (!parser_.TokenIs(',')) break;
    Next();
  }
  query_.HasGroupBy = true;
}

void TStatementParser::ParseOrderBy() {
  Next();
  ExpectKeyword("BY", "BY keyword expected after ORDER keyword, instead found '");
  for (;;) {
    auto item = std::make_unique<TOrderByField>(&query_);
    ParseColumnReference(item->TableQualifier, item->ColumnName, item->ColumnNumber,
                         "Column name or column number expected in ORDER BY clause, instead found '");
    if (IsKeyword("ASC") || IsKeyword("ASCENDING")) {
      Next();
    } else if (IsKeyword("DESC") || IsKeyword("DESCENDING")) {
      item->Descending = true;
      Next();
    }
    query_.OrderByList.push_back(std::move(item));
    if (!parser_.TokenIs(',')) break;
    Next();
  }
  if (IsKeyword("NOCASE")) {
    query_.OrderByNoCase = true;
    Next();
  }
  query_.HasOrderBy = true;
}

void TStatementParser::ParseTop() {
  Next();
  query_.Top = ParseInteger("Integer value expected after TOP keyword, instead found '");
}

void TStatementParser::ParseTrailingOptions() {
  if (IsKeyword("TOP")) ParseTop();
  if (IsKeyword("WITH")) {
    Next();
    ExpectKeyword("LOCKS", "LOCKS keyword expected after WITH keyword, instead found '");
    query_.WithLocks = true;
  }
  if (IsKeyword("LANGUAGE")) ParseLanguage();
  if (IsKeyword("ENCRYPTED")) {
    Next();
    ParsePassword();
  }
  if (IsKeyword("NOJOINOPTIMIZE")) {
    query_.NoJoinOptimize = true;
    Next();
  }
}

void TStatementParser::ParseLanguage() {
  Next();
  const std::string language = parser_.TokenText();
  if (!IsLanguageName(language)) {
    Raise("Invalid language constant '" + language + "' specified after LANGUAGE keyword");
  }
  query_.LanguageId = LanguageIdFromName(language);
  query_.OptionGiven[ogLanguage] = true;
  Next();
  if (IsKeyword("SORT")) {
    Next();
    const std::string sort = parser_.TokenText();
    if (!IsSortName(query_.LanguageId, sort)) {
      Raise("Invalid sort constant '" + sort + "' specified after SORT keyword");
    }
    query_.SortId = SortIdFromName(query_.LanguageId, sort);
    query_.OptionGiven[ogSort] = true;
    Next();
  }
}

// WITH password after ENCRYPTED. The password never appears in a message:
// a scanner error on its token (an unclosed quote would quote the rest of
// the text) is raised again without the text.
void TStatementParser::ParsePassword() {
  if (!IsKeyword("WITH")) RaiseFound("WITH keyword expected after ENCRYPTED keyword, instead found '");
  try {
    Next();
  } catch (const EMolvexEngineError& e) {
    if (e.ErrorCode() != parser_.ErrorCode) throw;
    Raise("Missing closing quote or bracket after the password in " + parser_.ContextName);
  }
  query_.Password = ShortString(parser_.TokenText());
  query_.Encrypted = !query_.Password.empty();
  query_.OptionGiven[ogEncrypted] = true;
  Next();
}

}  // namespace molvex::sql
