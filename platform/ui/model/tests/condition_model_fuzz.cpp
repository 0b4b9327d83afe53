// Mutated condition texts (stored folder filters, saved dynamic searches,
// "View SQL" input) through ConditionModel::parse: nothing crashes, and
// whatever is read writes back as the very text it came from, inside a
// statement that can be taken apart again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/model/controls/condition_model.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

int ConditionText(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::ui;
  static const std::vector<TConditionField> fields = {
      {"Type", "Fld_type", TFieldKind::fkString},
      {"Year", "Year_pub", TFieldKind::fkInteger},
      {"Number", "Custom_Number", TFieldKind::fkFloat},
      {"Date created", "Date_created", TFieldKind::fkDate},
      {"Hidden", "Web_post_hide", TFieldKind::fkBoolean, "'T'", "''"},
  };
  const std::string text(reinterpret_cast<const char*>(data), size);
  ConditionModel model(fields);
  model.SetHead("select bib.* from bib where Deleted=''");
  model.SetTail("order by Ref_ID");
  model.parse(text);
  std::string trimmed = text;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.erase(0, 1);
  try {
    const std::string expression = model.expression();
    EXPECT_EQ(expression, trimmed);
    std::string condition;
    EXPECT_TRUE(ExtractCondition(model.statement(), model.Head(), model.Tail(), condition));
    EXPECT_EQ(condition, expression);
  } catch (const EConditionError&) {
    // Only a raw text that could break out of its brackets is refused.
    EXPECT_FALSE(IsSelfContainedCondition(trimmed));
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::ui {
namespace condition_model_fuzz {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(ConditionModelFuzz, ParseSurvivesMutatedConditions) {
  const std::vector<Bytes> seeds = {
      Of("(Fld_type = 'Notes') AND (Year_pub BETWEEN 1990 AND 2000)"),
      Of("(Date_created >= '2024-01-03') OR (Web_post_hide = 'T') AND (Custom_Number < -2.5)"),
      Of("(POS('50%' IN Fld_type) = 1) AND (SUBSTRING(Fld_type FROM LENGTH(Fld_type) - 2 + 1) = 'a_')"),
      Of("(Fld_type LIKE '%O''Brien%') AND (Year_pub IS NOT NULL)"),
      Of("Year_pub + 1 > 2000"),
  };
  const std::size_t fed = lumora::testing::RunCorpusFuzz("condition_text", seeds, lumora::fuzz::ConditionText);
  EXPECT_GT(fed, seeds.size());
}

}  // namespace condition_model_fuzz
}  // namespace lumora::ui
