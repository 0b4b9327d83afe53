// The type check on trees it was never meant to see: random trees with
// random types, sizes and value bytes, and trees read from mutated
// serialised bytes, and trees parsed from mutated texts. It must refuse them with the caller's error code,
// never crash, read out of bounds or leak.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_tree.h"
#include "engine/support/tests/expression_tree_helpers.h"
#include "testing/fake_query_services.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

// Binds about half of all names, each always to the same type.
bool BindByName(TExpToken* node) {
  struct TType {
    std::uint8_t Type, SubType;
    std::int32_t Size;
  };
  // A name's hash picks one of these fifteen type, sub-type and size rows, so a given name binds
  // the same way each time it is asked within a run, whichever tree it turns up in.
  static constexpr TType kTypes[] = {
      {dtString, 0, 21}, {dtBlob, stMemo, 8}, {dtBlob, stGraphic, 8}, {dtDate, 0, 4},    {dtTime, 0, 4},
      {dtTimestamp, 0, 8}, {dtBoolean, 0, 2}, {dtSmallInt, 0, 2},     {dtInteger, 0, 4}, {dtWord, 0, 2},
      {dtLargeInt, 0, 8}, {dtFloat, stMoney, 8}, {dtBCD, 0, 34},      {dtBytes, 0, 16},  {dtVarBytes, 0, 16},
  };
  const std::size_t hash = std::hash<std::string>{}(node->ColumnName);
  // An even hash refuses the name, so about half of the random column references reach the checker
  // as names the binder cannot bind.
  if (hash % 2 == 0) return false;
  // The low bit has already decided refusal, so dividing by two lets the remaining bits choose the
  // row.
  const TType& t = kTypes[(hash / 2) % std::size(kTypes)];
  node->DataType = t.Type;
  node->SubType = t.SubType;
  node->ValueSize = t.Size;
  // Only the BCD row carries decimals, two. Every other row writes zero, which overwrites any
  // scale the node held before.
  node->Decimals = t.Type == dtBCD ? 2 : 0;
  return true;
}

// Checks a tree as a SQL query would; true when it passed.
bool CheckOnce(TExpToken* tree, TDataQuery* query) {
  try {
    // Both trailing flags are on, so lone booleans expand and strings may name columns. No parent
    // node is passed.
    CheckExpressionTypes(MOLVEX_SQLPARSE, "db", "t", "fuzz", tree, nullptr, query, BindByName, true, true);
  } catch (const EMolvexEngineError& e) {
    // A refusal counts only if it carries the code passed as the first argument. Any other
    // exception escapes the catch and fails the test.
    EXPECT_EQ(e.ErrorCode(), MOLVEX_SQLPARSE);
    return false;
  }
  return true;
}

TEST(ExpressionCheckerFuzz, RandomTrees) {
  lumora::testing::FakeQueryStatement statement;
  lumora::testing::FakeDataQuery query(&statement);
  // A fixed seed makes each run draw the same 3000 trees, so a failure repeats.
  std::mt19937_64 rng(7);
  int passed = 0;
  for (int i = 0; i < 3000; ++i) {
    // The depth runs 1, 2, 3, 4, 5 and then starts again as i rises.
    TExpTreeGuard tree(lumora::testing::RandomExpressionTree(rng, 1 + i % 5));
    if (CheckOnce(tree.get(), &query)) ++passed;
  }
  // At least one random tree must pass, so the loop does not only exercise refusals.
  EXPECT_GT(passed, 0);
}

TEST(ExpressionCheckerFuzz, TreesFromMutatedBytes) {
  std::vector<std::vector<std::uint8_t>> seeds;
  std::mt19937_64 rng(1234);
  while (seeds.size() < 8) {
    TExpTreeGuard tree(lumora::testing::RandomExpressionTree(rng, 4));
    auto bytes = lumora::testing::SerializedTree(tree.get());
    // Only serialisations under 4096 bytes become seeds, and the loop keeps drawing until it has
    // eight.
    if (bytes.size() < 4096) seeds.push_back(std::move(bytes));
  }
  lumora::testing::FakeQueryStatement statement;
  lumora::testing::FakeDataQuery query(&statement);
  lumora::testing::RunMutationFuzz(seeds, [&](const std::uint8_t* data, std::size_t size) {
    TExpTreeGuard tree;
    try {
      // Mutated bytes that don't read back as a tree are refused here and never reach the check.
      ReadExpressionTree(data, size, tree.Ref());
    } catch (const EMolvexEngineError&) {
      return;
    }
    CheckOnce(tree.get(), &query);
  });
}

TEST(ExpressionCheckerFuzz, TreesParsedFromMutatedTexts) {
  const char* const texts[] = {
      "Name = \"Smith\" AND NOT Active OR HireDate > '2000-01-01'",
      "IF(Active, 'x', NULL) || UPPER(\"Title\") LIKE 'a%'",
      "CAST(Price AS DECIMAL(10,2)) * 3 BETWEEN -1 AND ROUND(Price TO 2)",
      "TRIM(LEADING #233 FROM SUBSTRING(Name FROM 2 FOR 3)) IN ('a', \"b\", Name)",
      "EXTRACT(YEAR FROM '2000-01-01 12:30') + COALESCE(Age, 1) / SUM(Age) - LASTAUTOINC('t')",
      "TEXTSEARCH('w' IN Notes) AND CAST(Name AS BLOB(1, 1)) IS NOT NULL",
  };
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const char* text : texts) seeds.emplace_back(text, text + std::strlen(text));
  lumora::testing::FakeQueryStatement statement;
  lumora::testing::FakeDataQuery query(&statement);
  TExpressionParser parser(static_cast<TDataCursor*>(nullptr));
  // Parser errors carry MOLVEX_SQLPARSE as well, so a refused text is caught by the same handler
  // whether parsing or checking refused it.
  parser.ErrorCode = MOLVEX_SQLPARSE;
  parser.ContextName = "fuzz";
  lumora::testing::RunMutationFuzz(seeds, [&](const std::uint8_t* data, std::size_t size) {
    TExpTreeGuard tree;
    try {
      parser.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
      parser.NextToken();
      // Aggregates, the all-columns reference and predicates are allowed here, but sub-selects are
      // not.
      tree.Ref() = parser.ParseOr(AllowAggregates | AllowAllColumns | AllowPredicates);
    } catch (const EMolvexEngineError&) {
      return;
    }
    CheckOnce(tree.get(), &query);
  });
}

}  // namespace
}  // namespace molvex
