// The data-aware controls and the inspector over the grid's test datasets: the in-memory
// dataset in pl_ui_tests, the engine's table component (directory and
// "Memory") in pl_ui_engine_tests. Rows: ID 1..n, Name "name<i>", Mark "T"
// or "False", Kind 'A' + i % 3, Added 2020-01-01 + i - 1.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/ui/dbcontrols/db_check_box.h"
#include "platform/ui/dbcontrols/db_date_edit.h"
#include "platform/ui/dbcontrols/db_edit.h"
#include "platform/ui/dbcontrols/db_image_combo.h"
#include "platform/ui/dbcontrols/db_label.h"
#include "platform/ui/dbcontrols/db_lookup_combo.h"
#include "platform/ui/dbcontrols/db_memo.h"
#include "platform/ui/dbcontrols/pick_edit.h"
#include "platform/ui/inspector/db_inspector.h"
#include "platform/ui/inspector/inspector_model.h"
#include "platform/ui/model/inspector/inspector_rows.h"
#include "platform/ui/tests/grid_test_data.h"

namespace lumora::ui {
namespace {

using testing::GridBackends;
using testing::MakeGridData;

// Bundles one test dataset of n rows with a data source bound to it. The destructor unbinds the
// source before either member is destroyed, so the source never outlives its link to the dataset.
struct Data {
  Data(const std::string& backend, int n) : data(MakeGridData(backend, n, false)) { source.SetDataSet(&ds()); }
  ~Data() { source.SetDataSet(nullptr); }
  TDataSet& ds() { return data->DataSet(); }
  // Reads the field on whatever record the dataset currently sits on, so results depend on earlier
  // Next, First and Post calls.
  std::string Text(const std::string& field) { return ds().FieldByName(field)->AsString(); }
  std::unique_ptr<testing::GridTestData> data;
  TDataSource source;
};

// Types text character by character, beyond ASCII too.
void Type(QWidget* widget, const QString& text) {
  // Each QChar is sent as one press and release pair with Key_unknown, so the widget handles the
  // character only through the event's text. A character outside the basic plane would arrive as
  // two surrogate events.
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// Parameterised on a backend name; the instantiation at the end runs every test once for each name
// GridBackends() returns.
struct DbControlsTest : ::testing::TestWithParam<std::string> {};

TEST_P(DbControlsTest, EditFollowsTheRecordEditsOnTypingAndWritesOnPost) {
  Data d(GetParam(), 3);
  DbEdit edit;
  edit.SetDataField("Name");
  edit.SetDataSource(&d.source);
  DbLabel label;
  label.SetDataField("Name");
  label.SetDataSource(&d.source);
  EXPECT_EQ(edit.text(), "name1");
  EXPECT_EQ(edit.maxLength(), 40) << "the field's size in characters";
  // Moving to row 2 must refresh both the edit and the label, because both are bound to Name
  // through the same source.
  d.ds().Next();
  EXPECT_EQ(edit.text(), "name2");
  EXPECT_EQ(label.text(), "name2");

  edit.show();
  edit.setFocus();
  // Position 5 is the end of "name2", so the typed "x" is appended rather than inserted.
  edit.setCursorPosition(5);
  QTest::keyClicks(&edit, "x");
  EXPECT_EQ(d.ds().State(), TDataSetState::dsEdit);
  EXPECT_EQ(d.Text("Name"), "name2") << "written on UpdateData, not per key";
  d.ds().Post();
  EXPECT_EQ(d.Text("Name"), "name2x");
  EXPECT_EQ(label.text(), "name2x");

  // The field's size counts bytes: "é" takes two, so typing stops at the
  // last whole character that fits.
  edit.setText(QString(38, 'a'));
  edit.setCursorPosition(38);
  // 38 one-byte letters leave room for 2 bytes, which is exactly one "é". The second "é" would
  // bring the total to 42 bytes, so it is refused.
  Type(&edit, QString::fromUtf8("éé"));
  EXPECT_EQ(edit.text().toUtf8().size(), 40);
  QTest::keyClicks(&edit, "b");
  EXPECT_EQ(edit.text().toUtf8().size(), 40) << "typing stops at the size";
  d.ds().Post();
  EXPECT_EQ(d.Text("Name"), std::string(38, 'a') + "é");

  // A non-null character switches to password echo; a null QChar switches back to normal echo.
  edit.SetPasswordChar('#');
  EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
  edit.SetPasswordChar(QChar());
  EXPECT_EQ(edit.echoMode(), QLineEdit::Normal);

  // The flag is set before Next, and the edit picks it up when the record changes, as the
  // read-only check after Next shows.
  d.ds().FieldByName("Name")->ReadOnly = true;
  d.ds().Next();
  EXPECT_TRUE(edit.isReadOnly());
  d.ds().FieldByName("Name")->ReadOnly = false;
}

TEST_P(DbControlsTest, CheckBoxWritesTheMappedTextsAndLeavesOthersAlone) {
  Data d(GetParam(), 3);
  DbCheckBox box;
  // The map pairs the checked text with the unchecked text: "A" means checked and "B" means
  // unchecked. Rows hold 'A' + i % 3, so row 1 is B, row 2 is C and row 3 is A.
  box.SetValueMap({"A", "B"});
  box.SetDataField("Kind");
  box.SetDataSource(&d.source);
  EXPECT_FALSE(box.isChecked()) << "row 1 holds B";
  d.ds().Next();  // "C": neither
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(d.Text("Kind"), "C");
  // Clicking on a value that is in neither list ("C") checks the box and writes the checked text
  // "A".
  box.click();
  d.ds().Post();
  EXPECT_EQ(d.Text("Kind"), "A");
  EXPECT_TRUE(box.isChecked());
  box.click();
  d.ds().Post();
  EXPECT_EQ(d.Text("Kind"), "B");

  QString refused;
  QObject::connect(&box, &DbCheckBox::writeRefused, [&](const QString& m) { refused = m; });
  d.ds().FieldByName("Kind")->ReadOnly = true;
  // With the field read-only, the click is refused: writeRefused carries the message, and both the
  // box and the field keep their old state.
  box.click();
  EXPECT_EQ(refused, "Field Kind cannot be modified.");
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(d.Text("Kind"), "B");
  d.ds().FieldByName("Kind")->ReadOnly = false;
}

TEST_P(DbControlsTest, LookupComboShowsTheListFieldWritesTheKeyAndFindsByTyping) {
  // Mark on row 1 is set to "2", which is the ID of the second styles row. The combo shows that
  // row's Name while it stores the ID in Mark.
  Data d(GetParam(), 3), styles(GetParam(), 12);
  // Mark holds the ID of a row of styles.
  d.ds().Edit();
  d.ds().FieldByName("Mark")->SetAsString("2");
  d.ds().Post();
  DbLookupCombo combo;
  combo.SetLookup(&styles.source, "ID", "Name");
  combo.SetDataField("Mark");
  combo.SetDataSource(&d.source);
  ASSERT_EQ(combo.count(), 12);
  EXPECT_EQ(combo.currentText(), "name2");
  EXPECT_EQ(styles.Text("ID"), "1") << "the source keeps its record";

  // Emitting activated stands in for a user picking the item, and it writes that row's ID (7) into
  // Mark.
  emit combo.activated(combo.findText("name7"));
  d.ds().Post();
  EXPECT_EQ(d.Text("Mark"), "7");
  EXPECT_EQ(combo.currentText(), "name7");

  combo.show();
  // The search ignores case, so "NAME1" lands on "name1". The extra "1" typed next extends the
  // same search to "name11" instead of starting a new one.
  QTest::keyClicks(&combo, "NAME1");
  EXPECT_EQ(combo.currentText(), "name1");
  QTest::keyClicks(&combo, "1");
  EXPECT_EQ(combo.currentText(), "name11");
  d.ds().Post();
  EXPECT_EQ(d.Text("Mark"), "11");

  // A change of the source is read after its notification.
  styles.ds().Edit();
  styles.ds().FieldByName("Name")->SetAsString("renamed");
  styles.ds().Post();
  QApplication::processEvents();
  // styles still sits on ID 1, so the rename affects its first item.
  EXPECT_EQ(combo.itemText(0), "renamed");
}

TEST_P(DbControlsTest, DateMemoImageAndPickEditsWriteThroughTheDataset) {
  Data d(GetParam(), 3);
  DbDateEdit date;
  date.SetDataField("Added");
  date.SetDataSource(&d.source);
  EXPECT_EQ(date.IsoText(), "2020-01-01");
  std::int32_t day = 0;
  // Encodes 2021-06-30 as a day number. The success flag is not checked here.
  TryEncodeDayNumber(2021, 6, 30, day);
  date.SetDay(day);
  d.ds().Post();
  EXPECT_EQ(date.IsoText(), "2021-06-30");
  // An empty optional clears the date, and Post stores it as a null field.
  date.SetDay(std::nullopt);
  d.ds().Post();
  EXPECT_TRUE(d.ds().FieldByName("Added")->IsNull());

  DbMemo memo;
  memo.SetDataField("Name");
  memo.SetDataSource(&d.source);
  memo.show();
  memo.setFocus();
  // The memo edits the same record that the date edit has just posted, so the text is appended to
  // "name1".
  memo.moveCursor(QTextCursor::End);
  QTest::keyClicks(&memo, " more");
  d.ds().Post();
  EXPECT_EQ(d.Text("Name"), "name1 more");

  DbImageCombo image;
  // Each item pairs the stored key, the shown caption and an image index. Row 1's Kind "B"
  // therefore shows "Blue".
  image.SetItems({{"A", "Red", 0}, {"B", "Blue", 1}});
  image.SetDataField("Kind");
  image.SetDataSource(&d.source);
  EXPECT_EQ(image.currentText(), "Blue");
  d.ds().Next();  // "C": no item
  EXPECT_EQ(image.currentIndex(), -1);
  emit image.activated(0);
  d.ds().Post();
  EXPECT_EQ(d.Text("Kind"), "A");

  PickEdit pick;
  // Items carry their ID after " : ". SetId selects the item holding that ID and returns false
  // when no item does, as with 3.
  pick.SetItems({"Book : 1", "Thesis : 57"});
  EXPECT_TRUE(pick.SetId(57));
  EXPECT_EQ(pick.currentText(), "Thesis : 57");
  EXPECT_EQ(pick.Id(), 57);
  // Text that matches no item gives an Id of -1.
  pick.setEditText("Unknown");
  EXPECT_EQ(pick.Id(), -1);
  EXPECT_FALSE(pick.SetId(3));
}

// The inspector over the backend: a check row with the "T"/"False" map, a
// date row, a combined row and a text row with completion, posting when
// the dataset leaves the record.
TEST_P(DbControlsTest, InspectorWritesChecksDatesCombinedRowsAndCompletes) {
  Data d(GetParam(), 3);
  InspectorRows rows;
  // Builds a row bound to one field of the test source, with the field name also used as its name
  // and caption.
  auto bound = [&](const std::string& field, EditorKind kind) {
    InspectorRow row;
    row.name = row.caption = row.fieldName = field;
    row.source = &d.source;
    row.kind = kind;
    return row;
  };
  InspectorRow mark = bound("Mark", EditorKind::Check);
  // The pair gives the checked text and then the unchecked text. Row 1 holds "T", so it starts
  // checked, and unchecking writes "False".
  mark.checkValues = {"T", "False"};
  const int markRow = rows.Add(mark);
  const int addedRow = rows.Add(bound("Added", EditorKind::Date));
  InspectorRow both = bound("Name", EditorKind::Text);
  // A distinct row name is needed because the "Name" field is also bound by the plain text row
  // added below.
  both.name = "NameKind";
  both.combinedFields = {"Kind"};
  const int bothRow = rows.Add(both);
  InspectorRow name = bound("Name", EditorKind::Text);
  name.complete = [](const std::string& text, std::size_t caret, Completion& out) {
    // A proposal is offered only when the caret is at the end and the typed text is a non-empty
    // prefix of "Smithson". For "Smi" the output is {"Smithson", 3, 5}: the word, the caret at 3,
    // and the 5 proposed letters (8 − 3), which become the selection.
    if (caret != text.size() || text.empty() || std::string("Smithson").rfind(text, 0) != 0) return false;
    out = {"Smithson", text.size(), 8 - text.size()};
    return true;
  };
  const int nameRow = rows.Add(name);
  DbInspector view(rows);
  view.resize(400, 300);
  view.show();
  QApplication::processEvents();
  InspectorModel* model = view.Model();
  // Maps an inspector row id to the model index of its value cell.
  auto value = [&](int id) { return model->IndexOfRow(id, InspectorModel::kValueColumn); };

  EXPECT_EQ(model->data(value(markRow), Qt::CheckStateRole).toInt(), Qt::Checked);
  ASSERT_TRUE(model->setData(value(markRow), Qt::Unchecked, Qt::CheckStateRole));
  std::int32_t day = 0;
  TryEncodeDayNumber(2022, 2, 28, day);
  ASSERT_TRUE(model->WriteDay(addedRow, day));
  d.ds().Next();  // leaving the record posts it
  // Returns to row 1 so that the text posted by leaving it can be read back.
  d.ds().First();
  EXPECT_EQ(d.Text("Mark"), "False");
  EXPECT_EQ(rows.Day(addedRow), std::optional<std::int32_t>(day));

  // The combined row joins Name and its extra field Kind with a space.
  EXPECT_EQ(model->data(value(bothRow), Qt::DisplayRole).toString(), "name1 B");
  view.setCurrentIndex(value(bothRow));
  view.edit(value(bothRow));
  QWidget* box = view.findChild<QWidget*>("combinedEditor");
  ASSERT_NE(box, nullptr);
  // "part1" is the Kind part, so only Kind changes and Name keeps "name1".
  box->findChild<QLineEdit*>("part1")->setText("C");
  view.PostAll();
  EXPECT_EQ(d.Text("Kind"), "C");
  EXPECT_EQ(d.Text("Name"), "name1");

  view.setCurrentIndex(value(nameRow));
  view.edit(value(nameRow));
  auto* edit = view.findChild<QLineEdit*>("textEditor");
  ASSERT_NE(edit, nullptr);
  edit->clear();
  QTest::keyClicks(edit, "Smi");
  EXPECT_EQ(edit->text(), "Smithson");
  EXPECT_EQ(edit->selectedText(), "thson");
  EXPECT_EQ(edit->cursorPosition(), 3) << "the caret stays at the start of the proposal";
  // Backspace removes the selected "thson". A deletion gets no new proposal, so the text stays
  // "Smi".
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "Smi") << "a deletion proposes nothing";
  QTest::keyClick(edit, Qt::Key_Return);
  view.PostAll();
  EXPECT_EQ(d.Text("Name"), "Smi");
}

// The backend string itself becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Backends, DbControlsTest, ::testing::ValuesIn(GridBackends()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace lumora::ui
