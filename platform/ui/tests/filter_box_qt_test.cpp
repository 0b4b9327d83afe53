/*
 * Exercises the filter builder. FilterBox turns rows of field, operator, value and join editors
 * into a filter expression, and parses an expression back into rows, or into one raw line when the
 * expression does not fit. FilterDialog wraps the box in a modal dialog that splices the
 * expression into a statement between a fixed head and tail, and ConditionFieldsOf derives
 * condition fields from field definitions. The tests reach the editors by object name through In
 * and Choose, and answer dialogs with ModalRunner scripts and expected scripted messages.
 */
#include "platform/ui/controls/filter_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "platform/data/fields/field_defs.h"
#include "platform/ui/controls/date_picker.h"
#include "platform/ui/controls/filter_dialog.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "platform/ui/testing/ui_test.h"

namespace lumora::ui {
namespace {

// Each field gives a caption, a column name and a kind. The boolean field also carries the
// literals used for true and false, so choosing "False" writes Web_post_hide = ''.
std::vector<TConditionField> TaskFields() {
  return {
      {"Task", "Task", TFieldKind::fkString},
      {"Type", "Fld_type", TFieldKind::fkString},
      {"Folder", "Folder", TFieldKind::fkString},
      {"Percent complete", "Percent_complete", TFieldKind::fkInteger},
      {"Date due", "Date_due", TFieldKind::fkDate},
      {"Web post hide", "Web_post_hide", TFieldKind::fkBoolean, "'T'", "''"},
  };
}

template <class T>
T* In(FilterBox& box, int row, const char* name) {
  // Returns null when the row does not exist or has no child with that name. This lets tests
  // assert that an editor is absent.
  QFrame* line = box.RowWidget(row);
  return line ? line->findChild<T*>(name) : nullptr;
}

void Choose(QComboBox* combo, const QString& text) {
  ASSERT_NE(combo, nullptr);
  // If the text is not found, findText gives -1, which clears the selection rather than failing.
  combo->setCurrentIndex(combo->findText(text));
  QApplication::processEvents();  // the line is rebuilt for new editors
}

TEST(FilterBox, BuildsConditionsFromItsLines) {
  FilterBox box;
  box.SetFields(TaskFields());
  box.resize(560, 200);
  box.show();
  QSignalSpy changed(&box, &FilterBox::changed);
  box.AddRow();
  box.AddRow();
  // Adding a row selects it, so the second AddRow leaves row 1 selected.
  EXPECT_EQ(box.SelectedRow(), 1);
  Choose(In<QComboBox>(box, 0, "ComboBox_field"), "Type");
  QTest::keyClicks(In<QLineEdit>(box, 0, "Edit_value"), "Notes");
  Choose(In<QComboBox>(box, 1, "ComboBox_field"), "Folder");
  Choose(In<QComboBox>(box, 1, "ComboBox_operator"), "begins with");
  QTest::keyClicks(In<QLineEdit>(box, 1, "Edit_value"), "Th");
  EXPECT_EQ(box.expression(), "(Fld_type = 'Notes') AND (Folder LIKE 'Th%')");
  // The first line has no condition before it, so its join combo stays hidden. Each later line's
  // join links it to the line above.
  EXPECT_FALSE(In<QComboBox>(box, 0, "ComboBox_join")->isVisibleTo(&box));
  Choose(In<QComboBox>(box, 1, "ComboBox_join"), "or");
  EXPECT_EQ(box.expression(), "(Fld_type = 'Notes') OR (Folder LIKE 'Th%')");
  EXPECT_GT(changed.count(), 5);
  EXPECT_TRUE(box.Model().Dirty());

  // Editors by kind: a date picker (two for "between"), none for "is empty".
  Choose(In<QComboBox>(box, 1, "ComboBox_field"), "Date due");
  // "between" needs two date pickers, and its values are quoted as ISO dates in BETWEEN ... AND.
  Choose(In<QComboBox>(box, 1, "ComboBox_operator"), "between");
  auto* from = In<DatePicker>(box, 1, "Edit_value");
  auto* to = In<DatePicker>(box, 1, "Edit_value2");
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  from->SetIsoText("2024-01-03");
  to->SetIsoText("2024-01-05");
  EXPECT_EQ(box.expression(), "(Fld_type = 'Notes') OR (Date_due BETWEEN '2024-01-03' AND '2024-01-05')");
  Choose(In<QComboBox>(box, 1, "ComboBox_operator"), "is empty");
  EXPECT_EQ(In<QWidget>(box, 1, "Edit_value"), nullptr);
  Choose(In<QComboBox>(box, 1, "ComboBox_field"), "Web post hide");
  Choose(In<QComboBox>(box, 1, "ComboBox_operator"), "=");
  Choose(In<QComboBox>(box, 1, "Edit_value"), "False");
  EXPECT_EQ(box.expression(), "(Fld_type = 'Notes') OR (Web_post_hide = '')");

  // Selecting by click, then removing.
  QTest::mouseClick(In<QLineEdit>(box, 0, "Edit_value"), Qt::LeftButton);
  // Clicking into a line's editor selects that line. Removing it leaves nothing selected, so a
  // second remove returns false.
  EXPECT_EQ(box.SelectedRow(), 0);
  EXPECT_TRUE(box.RemoveSelectedRow());
  EXPECT_EQ(box.SelectedRow(), -1);
  EXPECT_FALSE(box.RemoveSelectedRow());
  EXPECT_EQ(box.expression(), "(Web_post_hide = '')");
}

TEST(FilterBox, TextOutsideTheBuilderIsOneEditableLine) {
  FilterBox box;
  box.SetFields(TaskFields());
  // An arithmetic expression does not fit the field-operator-value form, so it is kept as one raw
  // line and returned verbatim.
  box.setExpression("Percent_complete + 10 > 50");
  ASSERT_EQ(box.RowCount(), 1);
  auto* raw = In<QLineEdit>(box, 0, "Edit_raw");
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->text().toStdString(), "Percent_complete + 10 > 50");
  EXPECT_EQ(box.expression(), "Percent_complete + 10 > 50");
  box.setExpression("(Percent_complete >= 50) AND (Task LIKE '%call%')");
  ASSERT_EQ(box.RowCount(), 2);
  EXPECT_EQ(In<QLineEdit>(box, 0, "Edit_value")->text().toStdString(), "50");
  // LIKE with '%' on both sides is read back as the "contains" operator.
  EXPECT_EQ(In<QComboBox>(box, 1, "ComboBox_operator")->currentText().toStdString(), "contains");
}

TEST(FilterDialog, RewritesTheWhereClauseItWrote) {
  Services services;
  services.Dialogs = &testing::Dialogs();
  const std::string head = "select task.* from task where Deleted=''";
  const std::string tail = "order by Parent_order";
  FilterDialog dialog(services, TaskFields());
  dialog.SetDefaultField("Task");
  dialog.SetHeadAndTail(head, tail);
  // The statement does not start with the set head, so loading fails and no rows are created.
  EXPECT_FALSE(dialog.LoadStatement("select * from task where Task = 'x' order by Task"));
  EXPECT_EQ(dialog.Box().RowCount(), 0);
  EXPECT_TRUE(dialog.LoadStatement(head + " and ((Percent_complete > 50)) " + tail));
  EXPECT_EQ(dialog.Box().RowCount(), 1);

  testing::Dialogs().Expect(TPromptKind::kMessage, "Please select a search condition first.",
                            TScriptAnswer::Button(mrOk));
  // The two messages are expected in this order: first for removing with nothing selected, then
  // for the bad number.
  testing::Dialogs().Expect(TPromptKind::kMessage, "is not a valid integer", TScriptAnswer::Button(mrOk));
  ModalRunner::PushScript([](QDialog& d) {
    ASSERT_TRUE(ClickButton(d, "Remove condition"));  // nothing selected
    ASSERT_TRUE(ClickButton(d, "Add condition"));     // "Task", contains (match any part)
    auto& box = *d.findChild<FilterBox*>();
    QTest::keyClicks(In<QLineEdit>(box, 1, "Edit_value"), "50%_done");
    // A number that is not one keeps the dialog open.
    QTest::keyClicks(In<QLineEdit>(box, 0, "Edit_value"), "x");
    ASSERT_TRUE(ClickButton(d, "OK"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(box.SelectedRow(), 0);
    In<QLineEdit>(box, 0, "Edit_value")->clear();
    QTest::keyClicks(In<QLineEdit>(box, 0, "Edit_value"), "50");
    ASSERT_TRUE(ClickButton(d, "OK"));
  });
  std::string statement;
  ASSERT_TRUE(dialog.Execute(statement));
  // Without wildcards, "contains" is written as POS(...) > 0, so the '%' and '_' the user typed
  // match literally.
  EXPECT_EQ(statement, head + " and ((Percent_complete > 50) AND (POS('50%_done' IN Task) > 0)) " + tail);

  // With "%" as wildcard the user's pattern stays one.
  dialog.SetWildcards(true);
  ModalRunner::PushScript([](QDialog& d) { ASSERT_TRUE(ClickButton(d, "OK")); });
  ASSERT_TRUE(dialog.Execute(statement));
  EXPECT_EQ(statement, head + " and ((Percent_complete > 50) AND (Task LIKE '%50%_done%')) " + tail);
  ModalRunner::PushScript([](QDialog& d) {
    // Clear removes every condition. The statement then becomes head and tail joined by one space,
    // with no "and".
    ASSERT_TRUE(ClickButton(d, "Clear"));
    ASSERT_TRUE(ClickButton(d, "OK"));
  });
  ASSERT_TRUE(dialog.Execute(statement));
  EXPECT_EQ(statement, head + " " + tail);
  ModalRunner::PushScript([](QDialog& d) { ASSERT_TRUE(ClickButton(d, "Cancel")); });
  EXPECT_FALSE(dialog.Execute(statement));
}

TEST(FilterDialog, FieldsOfADataset) {
  TFieldDefs defs;
  defs.Add("Task", TFieldType::ftString, 80);
  defs.Add("Task_ID", TFieldType::ftAutoInc);
  defs.Add("Cost", TFieldType::ftBCD);
  defs.Add("Date_due", TFieldType::ftDate);
  defs.Add("Notes", TFieldType::ftMemo);
  defs.Add("Done", TFieldType::ftBoolean);
  const std::vector<TConditionField> fields = ConditionFieldsOf(defs);
  // Six definitions give five fields. The indexes show the memo field is the one left out, the
  // auto-increment field maps to integer and BCD maps to float.
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[1].Kind, TFieldKind::fkInteger);
  EXPECT_EQ(fields[2].Kind, TFieldKind::fkFloat);
  EXPECT_EQ(fields[3].Kind, TFieldKind::fkDate);
  EXPECT_EQ(fields[4].Name, "Done");
  EXPECT_EQ(fields[4].Kind, TFieldKind::fkBoolean);
}

}  // namespace
}  // namespace lumora::ui
