#pragma once
// TStatementParser: the recursive descent that reads one statement of the
// SQL dialect into a TDataQuery, over the token stream of the statement's
// TExpressionParser (one token of look-ahead, no backtracking). Conditions,
// values and columns are read by the expression parser under the context
// of their clause.
//
// No word is reserved as such: at each point the parser compares the
// current token with the few keywords that may follow there, so a keyword
// counts only where the grammar looks for it and only as a plain name;
// [Order], "Order" and 'Order' are always names.
//
// Every syntax error raises 11949 with its message at the first offending
// token. A message ending in "instead found '" is completed by the current
// token's text (empty at the end of the text) and a closing quote. Integers
// after TOP and INTERVAL and the column numbers of GROUP BY and ORDER BY are
// 32-bit: a longer digit string is refused with the message of its
// position, like any other wrong token there.
//
// Statement forms (keywords in capitals, [ ] optional, { } repeated):
//   SELECT [ALL] [DISTINCT] column {, column} [INTO target] FROM source
//     {, source} [WHERE c] [GROUP BY g {, g}] [HAVING c]
//     [ORDER BY o {, o} [NOCASE]] [TOP n] [WITH LOCKS]
//     [LANGUAGE l [SORT s]] [ENCRYPTED WITH p] [NOJOINOPTIMIZE] [)]
//     [UNION [ALL] select]
//   source: {(} [MEMORY] name [\ name] [[AS] correlation] {join}
//   join: (JOIN | INNER JOIN | LEFT [OUTER] JOIN | RIGHT [OUTER] JOIN)
//     [MEMORY] name [\ name] [[AS] correlation] ON c {)}
//   INSERT INTO [MEMORY] name [\ name] [correlation] [( column {, column} )]
//     (VALUES ( value {, value} ) | select) [NOAUTOINC] [commit]
//   UPDATE [MEMORY] name [\ name] [[AS] correlation] SET column = value
//     {, column = value} [FROM source {, source}] [WHERE c] [NOAUTOINC]
//     [commit] [NOJOINOPTIMIZE]
//   DELETE FROM source {, source} [WHERE c] [commit] [NOJOINOPTIMIZE]
//   commit: COMMIT INTERVAL n [FLUSH] | COMMIT FLUSH
//   and the data definition and transaction statements of
//   definition_parser.cpp.
// A statement ends at the end of the text or at ";" (consumed); a
// sub-select and the source query of INSERT ... SELECT end where their
// caller goes on.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace molvex {

class TExpToken;
class TExpressionParser;

namespace sql {

class TCreateField;
class TCreateIndex;
class TDataQuery;
class TSourceTable;

// Swaps the parser's context name for a clause while it is read.
class TContextScope {
 public:
  TContextScope(TExpressionParser& parser, std::string_view context);
  ~TContextScope();
  TContextScope(const TContextScope&) = delete;
  TContextScope& operator=(const TContextScope&) = delete;

 private:
  TExpressionParser& parser_;
  std::string saved_;
};

class TStatementParser {
 public:
  explicit TStatementParser(TDataQuery& query);

  // Statement dispatch: reads the statement at the current token into the
  // query (ParseStatement's work after the reset).
  void ParseStatement();
  // The rest of a statement of kinds 5 to 12 after the words that told its
  // kind (definition_parser.cpp).
  void ParseDefinition();

 private:
  using TWords = std::initializer_list<std::string_view>;

  // Statements.
  void ParseSelect();
  void ParseUnion();
  void ParseInsert();
  void ParseUpdate();
  void ParseDelete();
  void ParseEndOfStatement();

  // SELECT clauses.
  void ParseResultColumn();
  void ParseInto();
  void ParseSources(TWords stopWords, bool updateTarget);
  void ParseUpdateFromTarget(TWords stopWords);
  bool ParseJoins(int& openParentheses);
  void ParseWhere();
  void ParseGroupBy();
  void ParseHaving();
  void ParseOrderBy();
  void ParseTop();
  void ParseTrailingOptions();
  void ParsePassword();
  void ParseLanguage();
  void ParseCommitClause();

  // Data definition (definition_parser.cpp).
  void ParseCreateTable();
  void ParseCreateIndex();
  void ParseAlterTable();
  void ParseDropTable();
  void ParseDropIndex();
  void ParseIfNotExists();
  void ParseIfExists();
  // [MEMORY] name [\ name] into the target name; missing when none.
  void ParseTarget(std::string_view missing);
  // CONSTRAINT, PRIMARY, UNIQUE, ASC, ASCENDING, DESC, DESCENDING, NOCASE.
  bool IsKeyStart() const;
  void ParseColumnDefinition(bool alter, bool redefine);
  void ParseColumnOptions(TCreateField& field, bool alter);
  // A DEFAULT, MIN or MAX constant as text; message when there is none.
  std::string ParseValueConstant(std::string_view message);
  void ParseIndexOptions(TCreateIndex& index);
  void ParseKeyDefinition(bool add, bool redefine);
  void ParseIndexColumns(TCreateIndex& index, bool checkCorrelation);
  void ParseCompression(TCreateIndex& index);
  std::string ParseConstantText(std::string_view context, std::string_view emptyMessage);
  void ParseTableOptions(bool alter);

  // Pieces.
  // [MEMORY] name [\ name] at the current token: the text for
  // SetTableName, and whether MEMORY was written. missing is the message
  // when no name stands where one must; afterMemory (when not empty) the
  // message after MEMORY and after "\".
  std::string ParseTableName(bool& memory, std::string_view missing, std::string_view afterMemory);
  // A correlation name after a table: AS name, or a bare name that is none
  // of stopWords. Empty when none was written.
  std::string ParseCorrelationName(TWords stopWords);
  // A new source table of the query with its name and correlation name,
  // checked against the query's other correlation names.
  TSourceTable* AddNamedSource(const std::string& name, bool memory, const std::string& correlation);
  // An expression of a clause: the context name is swapped for the clause
  // while it is read; at the end of the text the clause's empty message is
  // raised. primary reads a single operand only.
  TExpToken* ParseClauseExpression(std::string_view context, int options, std::string_view emptyMessage,
                                   bool primary = false);
  // A column of an INSERT list or an UPDATE SET: a string constant that is
  // no parameter names the column.
  TExpToken* ParseTableColumn(bool primary);
  // A name, name.name or a select column number for GROUP BY and ORDER BY.
  void ParseColumnReference(std::string& qualifier, std::string& name, std::int32_t& number,
                            std::string_view message);
  // A 32-bit integer token, consumed; otherwise message.
  std::int32_t ParseInteger(std::string_view message);
  // Creates, registers and links a query that reads a SELECT as a
  // sub-select (the source query of INSERT ... SELECT).
  TDataQuery* NewSubQuery();

  bool IsKeyword(std::string_view word) const;
  bool IsAnyKeyword(TWords words) const;
  void Next();
  // Consumes the keyword word; otherwise raises message.
  void ExpectKeyword(std::string_view word, std::string_view message);
  void ExpectToken(std::uint8_t kind, std::string_view message);
  // message + current token text + "'".
  [[noreturn]] void RaiseFound(std::string_view message) const;
  [[noreturn]] void Raise(const std::string& message) const;

  TDataQuery& query_;
  TExpressionParser& parser_;
};

}  // namespace sql
}  // namespace molvex
