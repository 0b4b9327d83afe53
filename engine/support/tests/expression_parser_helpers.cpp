/*
 * Test helpers for the parser tests. SubSelectStatement hands out SubSelectQuery objects bound to
 * its parser field, which must be set before any sub-select is parsed. On ParseStatement a query
 * consumes tokens up to ")" or the end of the text and parses each "?" as a parameter. RenderTree
 * prints a tree recursively as a compact string.
 */
#include "engine/support/tests/expression_parser_helpers.h"

#include "engine/support/data_types.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_token.h"

namespace lumora::testing {

using namespace molvex;

SubSelectQuery::SubSelectQuery(TQueryStatement* statement, TExpressionParser* parser)
    : FakeDataQuery(statement), parser_(parser) {}

void SubSelectQuery::ParseStatement(bool subSelect, int flags, void* reserved) {
  FakeDataQuery::ParseStatement(subSelect, flags, reserved);
  // Records the token the query was asked to start at before anything is consumed.
  tokenAtStart = parser_->TokenText();
  // Stops at the first ")" without consuming it, leaving it for the caller.
  while (!parser_->TokenIs(tkEnd) && !parser_->TokenIs(')')) {
    if (parser_->TokenIs('?')) {
      // ParsePrimary consumes the "?" itself, so no extra NextToken is needed here.
      trees.emplace_back(parser_->ParsePrimary(AllowParameters));
    } else {
      parser_->NextToken();
    }
  }
}

std::unique_ptr<TDataQuery> SubSelectStatement::NewQuery() {
  ++newQueryCalls;
  // Each query shares this statement's parser, so it reads the same token stream the caller is
  // parsing.
  return std::make_unique<SubSelectQuery>(this, parser);
}

// For example, a binary node with Text "=" over column a and a parameter renders as "(= a ?)".
std::string RenderTree(const TExpToken* node) {
  if (node == nullptr) return "nil";
  switch (node->Kind) {
    case nkUnary:
      return "(" + node->Text + " " + RenderTree(node->Left) + ")";
    case nkBinary:
      return "(" + node->Text + " " + RenderTree(node->Left) + " " + RenderTree(node->Right) + ")";
    case nkColumn:
      return node->TableName.empty() ? node->ColumnName : node->TableName + "." + node->ColumnName;
    case nkConstant:
      if (node->IsParameter) return "?";
      // Only an untyped NULL prints as NULL; a typed NULL constant falls through to its Text.
      if (node->IsNull && node->DataType == dtUnknown) return "NULL";
      if (node->DataType == dtString) return "'" + node->Text + "'";
      return node->Text;
    case nkSubSelect:
      return "SELECT";
    case nkFunction:
    case nkPredicate: {
      // The numeric code follows the text so that functions or predicates sharing a text can be
      // told apart.
      std::string text = node->Text + "/" + std::to_string(node->Code) + "[";
      for (int i = 0; i < node->ArgumentCount(); ++i) {
        if (i > 0) text += ",";
        text += RenderTree(node->GetArgument(i));
      }
      return text + "]";
    }
    default:
      // An unknown kind is shown by its number instead of failing.
      return "?kind" + std::to_string(node->Kind);
  }
}

}  // namespace lumora::testing
