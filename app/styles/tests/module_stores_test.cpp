// The stores of filters and sub-styles bound to the data module's shared
// global tables, as the desktop program binds them.

#include <gtest/gtest.h>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/importexport/table_row_store.h"
#include "app/styles/format_store.h"
#include "app/styles/sub_style.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"

namespace lumora::styles {
namespace {

struct ModuleStores : core::testing::DataModuleTest {};

TEST_F(ModuleStores, FiltersAndSubStylesGoThroughTheModulesTables) {
  core::TDataModule1& module = Module();
  auto filters = importexport::MakeModuleFilterStore(module);
  importexport::Row filter(filters->HeadFields().size());
  filter[0] = "RIS";
  filters->InsertHead(filter);
  filters->InsertSub({"RIS", "Book", "mf()mf", ""});
  EXPECT_EQ(filters->Read("RIS")->subs.size(), 1u);
  EXPECT_TRUE(module.Table_imp_type->FindKey({Variant(std::string("RIS"))}));

  auto styleRows = importexport::MakeModuleStyleRowStore(module);
  importexport::Row style(styleRows->HeadFields().size());
  style[0] = "APA";
  styleRows->InsertHead(style);
  TableFormatStore subStyles(module);
  addRefType(subStyles, "APA", "Book");
  // The shared format table stands on the new sub-style.
  EXPECT_EQ(module.Table_format->FieldByName("Ref_type")->AsString(), "Book");
  EXPECT_EQ(subStyles.Rows("APA"), std::vector<FormatRow>{defaultFirstSubStyle("APA", "Book")});
}

}  // namespace
}  // namespace lumora::styles
