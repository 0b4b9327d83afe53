// Grid columns from a query, and the replace-all of the import filters.
#include "app/core/toolbars/grid_columns.h"

#include <gtest/gtest.h>

#include "app/core/toolbars/hyper_string.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field_types.h"

namespace lumora::core {
namespace {

using ui::ColumnClass;

// The tests index fields by position, so they rely on the fields appearing in the order of these
// calls.
template <class F>
F* AddField(TMemDataSet& ds, const std::string& name) {
  auto* f = new F(&ds);
  f->SetFieldName(name);
  f->SetDataSet(&ds);
  return f;
}

// One field of each kind the mapping tells apart, in this order.
struct FixtureQuery {
  // Kind is a string field, but its lookup kind makes it a Lookup column; the other ten fields
  // cover the Check, Date, Blob and Mask classes.
  FixtureQuery() {
    auto* kind = AddField<TStringField>(q, "Kind");
    kind->SetFieldKind(TFieldKind::fkLookup);
    kind->SetLookupDataSet(&kinds);
    kind->KeyFields = "Kind_ID";
    kind->LookupKeyFields = "ID";
    kind->LookupResultField = "Name";
    AddField<TBooleanField>(q, "Read");
    AddField<TDateField>(q, "Due");
    AddField<TDateTimeField>(q, "Stamp");
    AddField<TMemoField>(q, "Notes");
    AddField<TBlobField>(q, "Picture");
    AddField<TBytesField>(q, "Hash");
    AddField<TStringField>(q, "Title");
    AddField<TIntegerField>(q, "Year");
    AddField<TAutoIncField>(q, "Ref_ID");
    AddField<TTimeField>(q, "Start");
  }
  // Declared before q, so it is destroyed after q, which still names it as its lookup dataset.
  TMemDataSet kinds;
  TMemDataSet q;
};

class FakeGrid : public IColumnGrid {
 public:
  explicit FakeGrid(std::string name) : name_(std::move(name)) {}
  std::string GridName() const override { return name_; }
  int GridWidth() const override { return 300; }
  ui::ColumnSet& Columns() override { return columns; }
  // Logging whether columns were still present shows that the clear happens inside the bracket,
  // not before it.
  void BeginUpdate() override { log += columns.Count() > 0 ? "begin(old) " : "begin "; }
  void EndUpdate() override { log += "end"; }
  ui::ColumnSet columns;
  std::string log;

 private:
  std::string name_;
};

TEST(GridColumns, ColumnClassByFieldKindAndType) {
  FixtureQuery f;
  // Memo, BLOB and bytes fields map to Blob; string, integer, auto-increment and time fields all
  // fall through to Mask.
  const ColumnClass expected[] = {ColumnClass::Lookup, ColumnClass::Check, ColumnClass::Date, ColumnClass::Date,
                                  ColumnClass::Blob,   ColumnClass::Blob,  ColumnClass::Blob, ColumnClass::Mask,
                                  ColumnClass::Mask,   ColumnClass::Mask,  ColumnClass::Mask};
  ASSERT_EQ(f.q.FieldCount(), 11);
  for (int i = 0; i < f.q.FieldCount(); ++i)
    EXPECT_EQ(GetdxDBGridColumnClass(*f.q.Fields()[i]), expected[i]) << f.q.Fields()[i]->FieldName();
}

TEST(GridColumns, RebuiltForTheVisibleFieldsInOneUpdate) {
  FixtureQuery f;
  // Hiding one of the 11 fields leaves 10 columns: Kind, Read, Due, Stamp, Notes, Picture, Title,
  // Year, Ref_ID, Start.
  f.q.FieldByName("Hash")->Visible = false;
  FakeGrid grid("dxDBGrid_note");
  ui::GridColumn old;
  old.fieldName = "Gone";
  grid.columns.Add(old);
  CreatedxDBGridColumns(grid, f.q);
  EXPECT_EQ(grid.log, "begin(old) end");
  ASSERT_EQ(grid.columns.Count(), 10);
  EXPECT_EQ(grid.columns.IndexOfField("Gone"), -1);
  EXPECT_EQ(grid.columns.IndexOfField("Hash"), -1);
  EXPECT_EQ(grid.columns.At(0).fieldName, "Kind");
  EXPECT_EQ(grid.columns.At(9).fieldName, "Start");
  // Index 4 is Notes, a memo field, because Hash was skipped after it.
  EXPECT_EQ(grid.columns.At(4).kind, ColumnClass::Blob);
  // The key is the first field even though it is a lookup field.
  EXPECT_EQ(grid.columns.keyField, "Kind");
  EXPECT_EQ(grid.columns.At(1).caption, "Read") << "not a lookup grid";
}

TEST(GridColumns, ALookupGridGetsAWideFirstColumnAndNoSecondCaption) {
  FixtureQuery f;
  FakeGrid grid("dxDBGrid_lookup");
  CreatedxDBGridColumns(grid, f.q);
  // FakeGrid's 300 pixels less kLookupColumnMargin of 12.
  EXPECT_EQ(grid.columns.At(0).width, 288);
  EXPECT_EQ(grid.columns.At(1).caption, "");
  EXPECT_EQ(grid.columns.At(2).caption, "Due");

  TMemDataSet one;
  AddField<TStringField>(one, "Name");
  FakeGrid single("dxDBGrid_lookup_one");
  // With one column, the Count() > 1 guard skips emptying a second caption.
  CreatedxDBGridColumns(single, one);  // no second column to empty
  EXPECT_EQ(single.columns.Count(), 1);
}

TEST(HyperStrReplace, ReplaceAllCases) {
  struct Row {
    const char* Source;
    const char* Search;
    const char* Replacement;
    bool IgnoreCase;
    const char* Expected;
  };
  // "aXb" with "?" gives "---" because each code point matches the wildcard; "xAy" gives "xaay"
  // because the replacement is not searched again; "é?" gives "!!" because é counts as one code
  // point, not two bytes.
  const Row rows[] = {
      {"aXb", "?", "-", true, "---"},
      {"aXb", "?", "-", false, "aXb"},
      {"a?b", "?", "-", false, "a-b"},
      {"Abcabc", "ABC", "x", true, "xx"},
      {"Abcabc", "ABC", "x", false, "Abcabc"},
      {"aaa", "aa", "b", false, "ba"},
      {"aaa", "aa", "b", true, "ba"},
      {"abc", "", "x", true, "abc"},
      {"abc", "", "x", false, "abc"},
      {"xAy", "a", "aa", true, "xaay"},
      {"Über über", "ÜBER", "o", true, "o o"},
      {"é?", "?", "!", true, "!!"},
      {"", "a", "b", true, ""},
      {"ab", "abc", "x", true, "ab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Source) + " / " + r.Search + (r.IgnoreCase ? " (ignore case)" : ""));
    EXPECT_EQ(hyperStrReplaceSC(r.Source, r.Search, r.Replacement, r.IgnoreCase), r.Expected);
  }
}

}  // namespace
}  // namespace lumora::core
