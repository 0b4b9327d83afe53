// Values through the inspector's rows: pick, combined, lookup and image
// rows, read-only refusals, leaving the record over two datasets, length
// limits, completion, heights and caption styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/database_error.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/inspector/inspector_rows.h"
#include "platform/ui/model/inspector/lookup_list.h"

namespace lumora::ui {
namespace {

// Name and caption are both the field name; the editor kind defaults to Text.
InspectorRow Bound(TDataSource* source, const std::string& field, EditorKind kind = EditorKind::Text) {
  InspectorRow row;
  row.name = field;
  row.caption = field;
  row.source = source;
  row.fieldName = field;
  row.kind = kind;
  return row;
}

// refs: Title, Pages (8 bytes), Start, End, Type, Mark, Style; one row.
class RefRows : public ::testing::Test {
 protected:
  // One record: Title Old, Start 12, End 19, Type Book, Mark "2", Style 2; Pages is left empty.
  void SetUp() override {
    refs.FieldDefs().Add("Title", TFieldType::ftString, 40);
    refs.FieldDefs().Add("Pages", TFieldType::ftString, 8);
    refs.FieldDefs().Add("Start", TFieldType::ftString, 10);
    refs.FieldDefs().Add("End", TFieldType::ftString, 10);
    refs.FieldDefs().Add("Type", TFieldType::ftString, 20);
    refs.FieldDefs().Add("Mark", TFieldType::ftString, 8);
    refs.FieldDefs().Add("Style", TFieldType::ftInteger);
    refs.Open();
    refs.Append();
    refs.FieldByName("Title")->SetAsString("Old");
    refs.FieldByName("Start")->SetAsString("12");
    refs.FieldByName("End")->SetAsString("19");
    refs.FieldByName("Type")->SetAsString("Book");
    refs.FieldByName("Mark")->SetAsString("2");
    refs.FieldByName("Style")->SetAsInteger(2);
    refs.Post();
    source.SetDataSet(&refs);
  }
  TMemDataSet refs;
  TDataSource source;
  InspectorRows rows;
};

TEST_F(RefRows, PickRowsRefuseTheSeparatorAndCallBackOnEdit) {
  InspectorRow type = Bound(&source, "Type", EditorKind::PickList);
  type.pickItems = {"Book", kPickSeparator, "Thesis", kPickEditItem};
  int editorOpened = -1;
  type.onEditList = [&](int id) { editorOpened = id; };
  int id = rows.Add(type);

  // Choosing the separator is refused before any edit starts.
  EXPECT_EQ(rows.ChooseItem(id, 1), PickAction::Refuse);
  EXPECT_EQ(refs.State(), TDataSetState::dsBrowse) << "the separator does not even start an edit";
  // The edit item calls onEditList with the row's id and leaves the value at "Book".
  EXPECT_EQ(rows.ChooseItem(id, 3), PickAction::OpenEditor);
  EXPECT_EQ(editorOpened, id);
  EXPECT_EQ(rows.Text(id), "Book");
  // Writing the separator or edit-item text directly is refused as well.
  EXPECT_FALSE(rows.Write(id, kPickSeparator));
  EXPECT_FALSE(rows.Write(id, kPickEditItem));
  EXPECT_EQ(rows.ChooseItem(id, 2), PickAction::Write);
  EXPECT_TRUE(rows.PostAll().empty());
  EXPECT_EQ(refs.FieldByName("Type")->AsString(), "Thesis");
}

TEST_F(RefRows, ReadOnlyRowsRefuseWithTheFrameworksMessage) {
  // One row is read-only by its editor kind, the other by its readOnly flag. Both throw the same
  // error, which names the field, Title, not the row name Title2.
  InspectorRow title = Bound(&source, "Title", EditorKind::ReadOnly);
  int a = rows.Add(title);
  title.kind = EditorKind::Text;
  title.name = "Title2";
  title.readOnly = true;
  int b = rows.Add(title);
  for (int id : {a, b}) {
    try {
      rows.Write(id, "New");
      FAIL() << "a read-only row accepted a write";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Field Title cannot be modified.");
    }
  }
  EXPECT_EQ(refs.State(), TDataSetState::dsBrowse);
}

TEST_F(RefRows, CombinedLookupAndImageRowsShowAndWriteTheirFields) {
  InspectorRow pages = Bound(&source, "Start");
  pages.name = "Pages";
  pages.combinedFields = {"End"};
  // Start and End form two parts, shown joined by a space; writing part 1 changes only End.
  int combined = rows.Add(pages);
  EXPECT_EQ(rows.Parts(combined), 2);
  EXPECT_EQ(rows.DisplayText(combined), "12 19");
  rows.Write(combined, "20", 1);
  EXPECT_EQ(rows.Text(combined, 1), "20");
  EXPECT_EQ(rows.Text(combined, 0), "12");

  TMemDataSet styles;
  styles.FieldDefs().Add("ID", TFieldType::ftInteger);
  styles.FieldDefs().Add("Name", TFieldType::ftString, 20);
  styles.Open();
  for (int i = 1; i <= 3; ++i) {
    styles.Append();
    styles.FieldByName("ID")->SetAsInteger(i);
    styles.FieldByName("Name")->SetAsString(std::vector<std::string>{"APA", "Harvard", "Vancouver"}[i - 1]);
    styles.Post();
  }
  TDataSource styleSource;
  styleSource.SetDataSet(&styles);
  InspectorRow style = Bound(&source, "Style", EditorKind::Lookup);
  style.lookupSource = &styleSource;
  style.lookupKeyField = "ID";
  style.lookupListField = "Name";
  int lookup = rows.Add(style);
  // Style 2 shows as Harvard, the Name whose ID is 2.
  EXPECT_EQ(rows.DisplayText(lookup), "Harvard");
  LookupList* list = rows.Lookup(lookup);
  ASSERT_NE(list, nullptr);
  // Find with the lowercase prefix "vanc" locates Vancouver, and its key, 3, is written.
  rows.Write(lookup, list->Key(list->Find("vanc")));
  EXPECT_EQ(rows.DisplayText(lookup), "Vancouver");

  InspectorRow mark = Bound(&source, "Mark", EditorKind::ImageCombo);
  // Each entry pairs a stored value with its caption and image index; Mark "2" shows as Blue.
  mark.images = {{"", "", -1}, {"1", "Red", 0}, {"2", "Blue", 1}};
  int image = rows.Add(mark);
  EXPECT_EQ(rows.DisplayText(image), "Blue");
  rows.Write(image, "7");
  EXPECT_EQ(rows.DisplayText(image), "7") << "an unknown stored value shows as it is";

  // PostAll commits all three rows' edits to the one record.
  EXPECT_TRUE(rows.PostAll().empty());
  EXPECT_EQ(refs.FieldByName("End")->AsString(), "20");
  EXPECT_EQ(refs.FieldByName("Style")->AsInteger(), 3);
}

TEST_F(RefRows, LeavingOneDatasetsRecordPostsTheOtherAndReportsFailures) {
  TMemDataSet notes;
  notes.FieldDefs().Add("Text", TFieldType::ftString, 20);
  notes.Open();
  notes.Append();
  notes.FieldByName("Text")->SetAsString("a");
  notes.Post();
  // A second record gives refs somewhere to move to.
  refs.Append();
  refs.FieldByName("Title")->SetAsString("Second");
  refs.Post();
  refs.First();
  TDataSource noteSource;
  noteSource.SetDataSet(&notes);
  rows.Add(Bound(&source, "Title"));
  int text = rows.Add(Bound(&noteSource, "Text"));
  // BindAll links the rows to their datasets, so leaving refs' record posts pending edits on both.
  rows.BindAll();
  std::vector<std::string> reported;
  rows.OnPostFailed = [&](const std::vector<std::string>& failures) { reported = failures; };

  // Id 0 is the Title row, the first added.
  rows.Write(0, "Edited");
  rows.Write(text, "b");
  // Leaving the record posts notes as well as refs, with nothing reported.
  refs.Next();  // the inspector loses the record
  EXPECT_EQ(notes.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(notes.FieldByName("Text")->AsString(), "b");
  refs.First();
  EXPECT_EQ(refs.FieldByName("Title")->AsString(), "Edited");
  EXPECT_TRUE(reported.empty());

  // Notes' failed post arrives through OnPostFailed as its message; the hook is then cleared and
  // the edit cancelled.
  notes.BeforePost = [](TDataSet*) { throw std::runtime_error("Text is required"); };
  rows.Write(text, "c");
  refs.Next();
  EXPECT_EQ(reported, (std::vector<std::string>{"Text is required"}));
  notes.BeforePost = nullptr;
  notes.Cancel();
}

TEST_F(RefRows, LengthLimitsCompletionHeightsAndCaptions) {
  int title = rows.Add(Bound(&source, "Title"));
  int pages = rows.Add(Bound(&source, "Pages"));
  int style = rows.Add(Bound(&source, "Style"));
  // The byte limit comes from each string field's size; an integer field has none and gives 0.
  EXPECT_EQ(rows.MaxBytes(title), 40);
  EXPECT_EQ(rows.MaxBytes(pages), 8);
  EXPECT_EQ(rows.MaxBytes(style), 0) << "no byte limit on a number";

  rows.Row(title).complete = [](const std::string& text, std::size_t caret, Completion& out) {
    if (text.substr(0, caret) != "Smi") return false;
    out = {"Smith", 3, 2};
    return true;
  };
  Completion c;
  EXPECT_TRUE(rows.Complete(title, "Smi", 3, c));
  EXPECT_EQ(c.text, "Smith");
  // A caret at 9 lies past the three characters of "Smi", so no completion is asked for.
  EXPECT_FALSE(rows.Complete(title, "Smi", 9, c)) << "a caret past the text";
  EXPECT_FALSE(rows.Complete(pages, "Smi", 3, c)) << "no hook";
  rows.Row(pages).complete = [](const std::string&, std::size_t, Completion& out) {
    out = {"ab", 1, 5};
    return true;
  };
  // With "ab" only two characters long, a selection of 1 and 5 runs past it and the completion is
  // refused.
  EXPECT_FALSE(rows.Complete(pages, "a", 1, c)) << "a selection past the proposed text";

  // An auto-height row takes the measured height but never less than 21; other rows, and an
  // auto-height row with an empty value, take 21.
  rows.defaultRowHeight = 21;
  rows.Row(title).autoHeight = true;
  EXPECT_EQ(rows.RowHeight(title, 80), 80);
  EXPECT_EQ(rows.RowHeight(title, 10), 21) << "never below the default";
  EXPECT_EQ(rows.RowHeight(pages, 80), 21) << "not an auto-height row";
  rows.Row(pages).autoHeight = true;
  EXPECT_EQ(rows.RowHeight(pages, 80), 21) << "an empty value takes the default";

  // A grey caption sets foreground 0x808080; other rows set none. OnDrawCaption then adjusts the
  // style, and the text is the row's caption.
  rows.Row(pages).greyCaption = true;
  EXPECT_EQ(rows.CaptionStyle(pages).foreground, 0x808080u);
  EXPECT_FALSE(rows.CaptionStyle(title).hasForeground);
  rows.OnDrawCaption = [&](int id, CellStyle& s) {
    if (id == title) s.bold = true;
  };
  EXPECT_TRUE(rows.CaptionStyle(title).bold);
  EXPECT_EQ(rows.CaptionStyle(title).text, "Title");
}

}  // namespace
}  // namespace lumora::ui
