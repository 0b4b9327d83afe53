// The evaluator and CloneExpression on trees they were never meant to see:
// random trees with random types, sizes and value bytes, read through a
// column reader that hands out random values; and trees parsed and checked
// from mutated texts. Either may raise an engine error; neither may crash,
// read out of bounds or leak.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_clone.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/tests/expression_tree_helpers.h"
#include "engine/support/utf8_text.h"
#include "testing/fake_query_services.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

// Gives each column random bytes of a random length, sometimes NULL,
// whatever its type says.
void RandomColumnValue(void* context, const std::uint8_t*, TExpToken* node) {
  // The context is the test's own generator, so column values come from the same stream as the
  // tree shapes, and seed 99 fixes the whole run.
  auto& rng = *static_cast<std::mt19937_64*>(context);
  // Sizes run from 0 to 47 whatever the declared type, so a 4-byte integer column can get 0 or 40
  // bytes.
  const auto size = static_cast<std::int32_t>(rng() % 48);
  node->SetValueSize(size);
  for (std::int32_t i = 0; i < size; ++i) node->Value[i] = static_cast<std::uint8_t>(rng());
  // About one read in four is NULL, and its random bytes are still written.
  node->IsNull = rng() % 4 == 0;
}

// Evaluates tree, then its clone; engine errors are fine.
void EvaluateAndClone(const TExpToken* tree, void* context, TColumnValueCallback reader, TCloneOptions options) {
  try {
    // The result node belongs to the caller and is released here; when an engine error is thrown
    // there is no result to release.
    TExpToken* result = EvaluateExpression(tree, nullptr, context, reader, 0x0409, 0);
    ReleaseExpressionNode(result);
  } catch (const EMolvexEngineError&) {
  }
  // A separate try block lets the clone path run even when the first evaluation throws.
  try {
    // The guard frees the clone even if evaluating it throws. CloneExpression gets the same
    // context and reader as evaluation.
    TExpTreeGuard clone(CloneExpression(tree, context, reader, options, 0, 0));
    TExpToken* result = EvaluateExpression(clone.get(), nullptr, context, reader, 0, 0);
    ReleaseExpressionNode(result);
  } catch (const EMolvexEngineError&) {
  }
}

TEST(ExpressionEvaluatorFuzz, RandomTrees) {
  std::mt19937_64 rng(99);
  // There are 3000 trees, and the size argument cycles through 1 to 6 (i % 6 is 0 to 5, plus 1).
  for (int i = 0; i < 3000; ++i) {
    TExpTreeGuard tree(lumora::testing::RandomExpressionTree(rng, 1 + i % 6));
    // The first flag is set on every third tree and the second on every other tree, so all four
    // combinations appear within any six iterations.
    EvaluateAndClone(tree.get(), &rng, &RandomColumnValue, TCloneOptions{i % 3 == 0, i % 2 == 0});
  }
}

// Columns of every type for the parsed texts, each with a fixed value.
struct TTypedColumn {
  const char* Name;
  std::uint8_t Type, SubType;
  std::int32_t Size;
  std::uint8_t Decimals;
};
// Each column's position plus one becomes its FieldNumber, so Name is 1 and Price is 12.
constexpr TTypedColumn kColumns[] = {
    {"Name", dtString, 0, 21, 0},     {"Notes", dtBlob, stMemo, 8, 0}, {"Day", dtDate, 0, 4, 0},
    {"At", dtTime, 0, 4, 0},          {"Stamp", dtTimestamp, 0, 8, 0}, {"Active", dtBoolean, 0, 2, 0},
    {"Small", dtSmallInt, 0, 2, 0},   {"Age", dtInteger, 0, 4, 0},     {"Count", dtWord, 0, 2, 0},
    {"Big", dtLargeInt, 0, 8, 0},     {"Rate", dtFloat, 0, 8, 0},      {"Price", dtBCD, 0, 34, 2},
};

// This is the binder for CheckExpressionTypes. A name not found here returns false and leaves the
// node unbound.
bool BindSubSelectColumn(TExpToken* node) {
  for (std::size_t i = 0; i < std::size(kColumns); ++i) {
    if (!SameNameText(kColumns[i].Name, node->ColumnName)) continue;
    node->DataType = kColumns[i].Type;
    node->SubType = kColumns[i].SubType;
    node->SetValueSize(kColumns[i].Size);
    node->Decimals = kColumns[i].Decimals;
    // FieldNumber is 1-based, and ReadColumn uses it to decide which columns read as NULL.
    node->FieldNumber = static_cast<std::uint16_t>(i + 1);
    return true;
  }
  return false;
}

void ReadColumn(void*, const std::uint8_t*, TExpToken* node) {
  // Every type shares one fixed byte pattern; the elements not listed are zero.
  static const std::uint8_t kBytes[34] = {4, 2, 0x12, 0x34, 'a', 'b', 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Strings get 3 bytes and blobs 7; every other column keeps the size the binder gave it, such as
  // 34 for Price or 8 for Big.
  const std::int32_t size = node->DataType == dtString ? 3 : node->DataType == dtBlob ? 7 : node->ValueSize;
  node->SetValueSize(size);
  // The copy is capped at the array's 34 bytes, which is also the size of Price, the largest
  // column.
  std::memcpy(node->Value, kBytes, static_cast<std::size_t>(std::min<std::int32_t>(size, sizeof kBytes)));
  // Stamp (5) and Big (10) always read as NULL, so the NULL paths get exercised.
  node->IsNull = node->FieldNumber % 5 == 0;
}

TEST(ExpressionEvaluatorFuzz, TreesParsedFromMutatedTexts) {
  const char* const texts[] = {
      "Name = 'Smi*' AND NOT Active OR Day > '2000-01-01' AND Price > 10 + 5",
      "IF(Active, 'x', NULL) || UPPER(Name) LIKE 'a%' OR Notes || Name = 'b'",
      "CAST(Price AS DECIMAL(10,2)) * 3 BETWEEN -1 AND ROUND(Price TO 2) / Small",
      "TRIM(LEADING #233 FROM SUBSTRING(Name FROM 2 FOR 3)) IN ('a', 'b', REPLACE('a' WITH 'bb' IN Name))",
      "EXTRACT(WEEK FROM Stamp) + COALESCE(Age, 1) / SUM(Age) - Big * Count + ABS(Rate)",
      "TEXTSEARCH('w' IN Notes) AND Stamp - Day > 1 AND At + 5 < At AND POS('a' IN Name) = OCCURS('a' IN Notes)",
  };
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const char* text : texts) seeds.emplace_back(text, text + std::strlen(text));
  lumora::testing::FakeQueryStatement statement;
  // One parser is reused for every mutated input, and each input is set through SetText.
  TExpressionParser parser(static_cast<TQueryStatement*>(&statement));
  parser.ErrorCode = MOLVEX_SQLPARSE;
  parser.ContextName = "fuzz";
  int evaluated = 0;
  // The lambda receives each input's bytes and size.
  lumora::testing::RunMutationFuzz(seeds, [&](const std::uint8_t* data, std::size_t size) {
    TExpTreeGuard tree;
    try {
      parser.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
      parser.NextToken();
      // Aggregates and predicates are both allowed. Unlike ParseExpression in the helpers, text
      // left after the expression is not rejected here.
      tree.Ref() = parser.ParseOr(AllowAggregates | AllowPredicates);
      CheckExpressionTypes(MOLVEX_SQLPARSE, "", "", "fuzz", tree.get(), nullptr, nullptr, BindSubSelectColumn, true, true);
    } catch (const EMolvexEngineError&) {
      // A parse or type error ends this input, so only trees that pass both steps get evaluated
      // and counted.
      return;
    }
    ++evaluated;
    // The clone options come from the input size: the first flag is set for even sizes and the
    // second for multiples of three.
    EvaluateAndClone(tree.get(), nullptr, &ReadColumn, TCloneOptions{size % 2 == 0, size % 3 == 0});
  });
  // At least one input must have survived parsing and checking, or the evaluator was never
  // reached.
  EXPECT_GT(evaluated, 0);
}

}  // namespace
}  // namespace molvex
