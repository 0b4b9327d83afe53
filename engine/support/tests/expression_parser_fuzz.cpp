/*
 * Fuzz tests for the expression parser: byte mutations of seed statements, random sequences of
 * real tokens, and deep nesting. Each input goes through ParseAnything, which parses a series of
 * expressions and accepts only trees or the SQL parse error with a detail text. The first input
 * byte selects the parse options (low five bits) and whether a data type is parsed before each
 * expression (bit value 32). Sub-selects are read by SubSelectStatement queries through the same
 * parser, so they are fuzzed as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/engine_error.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_parser.h"
#include "engine/support/tests/expression_parser_helpers.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

using lumora::testing::Tree;

// Parses text the way a SQL statement does (expressions one after another,
// stepping over what no expression takes) under the options in the low bits
// of selector. Every outcome must be a tree or engine error 11949; the
// sanitizers check that nothing crashes, reads out of bounds or leaks.
void ParseAnything(std::uint8_t selector, std::string_view text) {
  lumora::testing::SubSelectStatement statement;
  TExpressionParser parser(&statement);
  // The statement is built first because the parser takes it. The statement then needs the parser
  // so its sub-select queries read through it.
  statement.parser = &parser;
  parser.ErrorCode = MOLVEX_SQLPARSE;
  parser.ContextName = "SQL statement";
  // A fixed clock reading keeps the parse the same from run to run, whatever the current time.
  parser.Clock = [] { return TExpressionClockReading{738'000, 1'000}; };
  // Only the low five bits are options. Selector 63, for example, gives options 31 and also sets
  // bit 32.
  const int options = selector & 31;
  try {
    parser.SetText(text);
    parser.NextToken();
    // At most eight expressions per input keeps each run bounded.
    for (int round = 0; round < 8 && !parser.TokenIs(tkEnd); ++round) {
      if (selector & 32) {
        Tree node(NewExpressionNode());
        parser.ParseDataType(node.get(), options, true);
      }
      Tree tree(parser.ParseOr(options));
      ASSERT_NE(tree, nullptr);
      // Steps over the token that no expression took, so the next round starts past it instead of
      // stopping at the same spot.
      if (!parser.TokenIs(tkEnd)) parser.NextToken();
    }
  } catch (const EMolvexEngineError& e) {
    // Any other error code fails the test, as does any exception type other than
    // EMolvexEngineError.
    ASSERT_EQ(e.ErrorCode(), MOLVEX_SQLPARSE) << e.what();
    ASSERT_FALSE(e.Detail().empty());
  }
}

// The layout matches what the fuzz callback expects: one selector byte, then the text.
std::vector<std::uint8_t> Seed(std::uint8_t selector, std::string_view text) {
  std::vector<std::uint8_t> seed{selector};
  seed.insert(seed.end(), text.begin(), text.end());
  return seed;
}

TEST(ExpressionParserFuzz, RandomTextsEndInATreeOrAnError) {
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Seed(31, "a = ? AND b IN (SELECT c FROM t WHERE d = ?) OR NOT e LIKE 'x%'"),
      Seed(4, "UPPER(Name) = 'SMITH' /* comment */ AND [Year] BETWEEN 1990 AND #50"),
      Seed(63, "CAST(x AS DECIMAL(10, 2)) + ROUND(1.5e3 TO 2) * -y || \"q\"\"s\""),
      Seed(7, "SUBSTRING(a FROM 1 FOR 2), TRIM(LEADING 'x' FROM b) COUNT(*) t.*"),
      Seed(36, "BLOB(1, 2) IF(a IS NOT NULL THEN 1 ELSE 2) IFNULL(a, 'b', c)"),
      Seed(15, "EXTRACT(DAYOFYEAR FROM CURRENT_TIMESTAMP()) COALESCE(a, b, NULL)"),
      Seed(20, "x NOT IN (1, 2.5, 'z') OR TEXTSEARCH('w' IN Notes) = TRUE"),
      Seed(1, "SUM(a) / AVG(b) - REPLACE('a' WITH 'b' IN c) + POS('a' IN b)"),
      Seed(2, "'dir/refs.DAT'.[col] = [a''b] OR 1.2.3 # 12abc"),
      Seed(4, "((((((((((a))))))))))"),
  };
  lumora::testing::FuzzOptions options;
  options.maxSize = 512;
  lumora::testing::RunMutationFuzz(
      seeds,
      [](const std::uint8_t* data, std::size_t size) {
        // An empty input has no selector byte.
        if (size == 0) return;
        ParseAnything(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
      },
      options);
}

// Texts made of real tokens in random order reach deeper into the grammar
// than mutated bytes do.
TEST(ExpressionParserFuzz, TokenSoupEndsInATreeOrAnError) {
  static const char* const kTokens[] = {
      "a", "b", "t", ".", "*", "?", "(", ")", ",", "=", "<", ">", "+", "-", "/", "|",
      "AND", "OR", "NOT", "IS", "NULL", "LIKE", "BETWEEN", "IN", "SELECT", "FROM", "FOR",
      "WITH", "AS", "TO", "THEN", "ELSE", "LEADING", "BOTH", "YEAR", "SUM", "COUNT", "UPPER",
      "SUBSTRING", "REPLACE", "POS", "CAST", "TRIM", "EXTRACT", "ROUND", "IF", "IFNULL",
      "COALESCE", "TEXTSEARCH", "LASTAUTOINC", "TRUE", "CURRENT_DATE", "DECIMAL", "CHAR",
      "BLOB", "INTEGER", "1", "2147483648", "1e5", ".5", "1.2.3", "#65", "#300", "'s'",
      "''", "\"d\"", "[b r]", "/* c */", "'open", "[open", "/* open",
  };
  // A fixed seed makes every token soup reproducible.
  std::mt19937_64 random(0x7E57AB1Eu);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kTokens) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  std::uniform_int_distribution<int> selector(0, 63);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      std::string_view token = kTokens[pick(random)];
      // Unclosed tokens only at the end, where they belong.
      if ((token == "'open" || token == "[open" || token == "/* open") && n > 1) continue;
      text += token;
      text += ' ';
    }
    ParseAnything(static_cast<std::uint8_t>(selector(random)), text);
  }
}

TEST(ExpressionParserFuzz, DeepNestingIsAnErrorNotAStackOverflow) {
  // Each opener is repeated 5000 times with nothing closing it. A depth limit must turn this into
  // a parse error before recursion exhausts the stack.
  for (std::string_view open : {"(", "-(", "UPPER(", "NOT (", "CAST(a AS CHAR(", "IF("}) {
    SCOPED_TRACE(open);
    std::string text;
    for (int i = 0; i < 5000; ++i) text += open;
    lumora::testing::SubSelectStatement statement;
    TExpressionParser parser(&statement);
    statement.parser = &parser;
    parser.ErrorCode = MOLVEX_SQLPARSE;
    parser.ContextName = "SQL statement";
    parser.SetText(text);
    parser.NextToken();
    try {
      Tree tree(parser.ParseOr(31));
      ADD_FAILURE() << "parsed";
    } catch (const EMolvexEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), MOLVEX_SQLPARSE);
      EXPECT_EQ(e.Detail(), "Expression nested too deeply in SQL statement");
    }
  }
}

}  // namespace
}  // namespace molvex
