// LookupList over an in-memory source: pairs, prefix search, the source's
// record kept, changes of the source told and read again.
#include <gtest/gtest.h>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/inspector/field_binding.h"
#include "platform/ui/model/inspector/lookup_list.h"

namespace lumora::ui {
namespace {

void AddStyle(TMemDataSet& styles, int id, const std::string& name) {
  styles.Append();
  styles.FieldByName("ID")->SetAsInteger(id);
  styles.FieldByName("Name")->SetAsString(name);
  styles.Post();
}

struct Styles {
  Styles() {
    data.FieldDefs().Add("ID", TFieldType::ftInteger);
    data.FieldDefs().Add("Name", TFieldType::ftString, 30);
    data.Open();
    source.SetDataSet(&data);
  }
  TMemDataSet data;
  TDataSource source;
};

TEST(LookupList, ShowsTheListFieldFindsByPrefixAndFollowsTheSource) {
  Styles styles;
  int id = 0;
  for (const char* name : {"Harvard", "Élan Press", "APA"}) AddStyle(styles.data, ++id, name);
  styles.data.First();
  styles.data.Next();
  LookupList list(&styles.source, "ID", "Name");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(styles.data.FieldByName("ID")->AsInteger(), 2) << "the source keeps its record";
  EXPECT_EQ(list.DisplayOf("3"), "APA");
  EXPECT_EQ(list.Find("ha"), 0);
  EXPECT_EQ(list.Find("élan"), 1) << "case folded beyond ASCII";
  EXPECT_EQ(list.Find(""), 0);
  EXPECT_EQ(list.Find("zz"), -1);
  EXPECT_EQ(list.IndexOfKey("9"), -1);
  EXPECT_EQ(list.DisplayOf("9"), "");

  // The combo writes the key of the chosen item into the target field.
  TMemDataSet refs;
  refs.FieldDefs().Add("StyleID", TFieldType::ftInteger);
  refs.Open();
  refs.Append();
  refs.Post();
  TDataSource refSource;
  refSource.SetDataSet(&refs);
  FieldBinding style(&refSource, "StyleID");
  style.Write(list.Key(list.Find("apa")));
  style.Post();
  EXPECT_EQ(refs.FieldByName("StyleID")->AsInteger(), 3);

  // A post on the source is told (inside the source's own notification,
  // where nothing is read) and read at the next question.
  int told = 0;
  list.OnItemsChanged = [&] { ++told; };
  AddStyle(styles.data, 4, "Chicago");
  EXPECT_GT(told, 0);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.DisplayOf("4"), "Chicago");
  styles.data.Close();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Find(""), -1);
}

TEST(LookupList, ReadsASourceLongerThanOnePage) {
  Styles styles;
  const int n = DatasetRows::kPageRows * 2 + 17;
  for (int i = 1; i <= n; ++i) AddStyle(styles.data, i, "style " + std::to_string(i));
  styles.data.First();
  LookupList list(&styles.source, "ID", "Name");
  EXPECT_EQ(list.Count(), n);
  EXPECT_EQ(list.Find("STYLE 2" + std::to_string(17)), 216);
  EXPECT_EQ(list.DisplayOf(std::to_string(n)), "style " + std::to_string(n));
  EXPECT_EQ(styles.data.FieldByName("ID")->AsInteger(), 1);
}

}  // namespace
}  // namespace lumora::ui
