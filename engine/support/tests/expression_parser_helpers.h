#pragma once
// Test helpers for the expression parser: a statement whose sub-select
// queries read their SELECT through the shared parser, and a compact
// picture of a tree.

#include <memory>
#include <string>
#include <vector>

#include "engine/support/expression_parser.h"
#include "engine/support/expression_tree.h"
#include "testing/fake_query_services.h"

namespace lumora::testing {

using molvex::TDataQuery;
using molvex::TExpressionParser;
using molvex::TExpToken;
using molvex::TQueryStatement;

struct TreeFree {
  void operator()(TExpToken* tree) const { molvex::FreeExpressionTree(tree); }
};
using Tree = std::unique_ptr<TExpToken, TreeFree>;

// A sub-select query that reads its SELECT the way the SQL engine does:
// from the SELECT keyword up to, not including, the closing ")" (or the
// end). Each "?" in it goes through the parser's public ParsePrimary, so its
// parameters join the statement's list in the written order.
class SubSelectQuery : public FakeDataQuery {
 public:
  SubSelectQuery(TQueryStatement* statement, TExpressionParser* parser);
  void ParseStatement(bool subSelect, int flags, void* reserved) override;

  std::string tokenAtStart;  // the token the query was asked to start at
  std::vector<Tree> trees;   // the parameters it parsed

 private:
  TExpressionParser* parser_;
};

// Its queries are SubSelectQuery objects reading through parser.
class SubSelectStatement : public FakeQueryStatement {
 public:
  std::unique_ptr<TDataQuery> NewQuery() override;
  TExpressionParser* parser = nullptr;
};

// Operators as (text left right), functions and predicates as
// text/code[arguments], columns by (table.)name, string constants quoted,
// NULL as NULL, parameters as ?, sub-selects as SELECT.
std::string RenderTree(const TExpToken* node);

}  // namespace lumora::testing
