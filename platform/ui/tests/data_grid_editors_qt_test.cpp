// The data-aware grid's editors that need datasets of their own: a lookup
// column over a second dataset, a memo pop-up and a button column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_types.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/dataset_table_model.h"

namespace lumora::ui {
namespace {

// The test drives each editor by opening it on a cell, changing the widget, and calling the
// delegate's setModelData by hand. Each change is then checked in the dataset itself, not just in
// the view.
TEST(DataGrid, EditorsFollowTheColumnClass) {
  // Kinds: a lookup dataset, and a list whose Kind_ID looks up a name.
  TMemDataSet kinds;
  kinds.FieldDefs().Add("ID", TFieldType::ftInteger);
  kinds.FieldDefs().Add("Name", TFieldType::ftString, 20);
  kinds.Open();
  // Two lookup rows go in, with ID 1 named Book and ID 2 named Thesis. Each row needs its own
  // Append, field writes and Post.
  for (auto [id, name] : {std::pair{1, "Book"}, std::pair{2, "Thesis"}}) {
    kinds.Append();
    kinds.FieldByName("ID")->SetAsInteger(id);
    kinds.FieldByName("Name")->SetAsString(name);
    kinds.Post();
  }
  TMemDataSet ds;
  // Fields are created by hand and attached before Open, so the dataset opens with exactly these
  // three fields and no defaults.
  auto* id = new TIntegerField(&ds);
  id->SetFieldName("Kind_ID");
  id->SetDataSet(&ds);
  auto* notes = new TStringField(&ds);
  notes->SetFieldName("Notes");
  notes->SetSize(200);
  notes->SetDataSet(&ds);
  auto* kind = new TStringField(&ds);
  kind->SetFieldName("Kind");
  kind->SetSize(20);
  // Kind holds no stored value of its own. It takes this row's Kind_ID, finds the kinds row whose
  // ID matches, and shows that row's Name.
  kind->SetFieldKind(TFieldKind::fkLookup);
  kind->SetLookupDataSet(&kinds);
  kind->KeyFields = "Kind_ID";
  kind->LookupKeyFields = "ID";
  kind->LookupResultField = "Name";
  kind->SetDataSet(&ds);
  // Open comes only after all three fields are attached, including the lookup field that depends
  // on the kinds dataset already being open.
  ds.Open();
  ds.Append();
  ds.FieldByName("Kind_ID")->SetAsInteger(1);
  ds.FieldByName("Notes")->SetAsString("first line\nsecond line");
  ds.Post();
  TDataSource source;
  source.SetDataSet(&ds);
  DataGrid grid;
  grid.SetDataSource(&source);
  grid.CreateDefaultColumns();
  ColumnSet& c = grid.Columns();
  // Switching Notes to the Blob class makes the cell show only the first line of the two-line
  // text, as the check on the Notes cell expects.
  c.At(c.IndexOfField("Notes")).kind = ColumnClass::Blob;
  std::vector<TBookmark> clicked;
  GridColumn button;
  button.name = "Column_Open";
  button.kind = ColumnClass::Button;
  button.caption = "Open";
  // Each click appends the clicked row's bookmark, so the vector's size counts the clicks.
  button.onButtonClick = [&](const TBookmark& b) { clicked.push_back(b); };
  c.Add(button);
  // ApplyColumns must follow every column edit, so that the Blob class and the added button column
  // reach the model before the grid is shown.
  grid.ApplyColumns();
  grid.resize(600, 300);
  grid.show();
  // Pending events are processed so the view has laid out its rows, which visualRect needs for the
  // click at the end.
  QApplication::processEvents();
  DatasetTableModel* model = grid.Model();
  // The column class is not set here; it is derived from the field's fkLookup kind when the
  // default columns are created.
  ASSERT_EQ(c.At(c.IndexOfField("Kind")).kind, ColumnClass::Lookup);
  // Kind_ID 1 matches the kinds row with ID 1, so the cell reads Book.
  EXPECT_EQ(model->data(model->IndexOfRow(0, model->ModelColumnOf(c.IndexOfField("Kind")))).toString(), "Book");
  EXPECT_EQ(model->data(model->IndexOfRow(0, model->ModelColumnOf(c.IndexOfField("Notes")))).toString(),
            "first line");

  QTreeView* view = grid.View();
  QModelIndex kindCell = model->IndexOfRow(0, model->ModelColumnOf(c.IndexOfField("Kind")));
  view->edit(kindCell);
  // The editor is found by its object name, so the delegate must create it with the name
  // lookupCombo.
  auto* combo = view->findChild<QComboBox*>("lookupCombo");
  ASSERT_NE(combo, nullptr);
  // The combo lists every row of the lookup dataset, which is two here, and starts on the current
  // match.
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), "Book");
  combo->setCurrentIndex(1);
  // Choosing index 1 (Thesis) must write that row's ID, 2, into the key field Kind_ID. The lookup
  // field then follows with the new name.
  view->itemDelegate()->setModelData(combo, model, kindCell);
  // The dataset holds one row, so First puts the cursor back on it before the fields are read.
  ds.First();
  EXPECT_EQ(ds.FieldByName("Kind_ID")->AsInteger(), 2);
  EXPECT_EQ(ds.FieldByName("Kind")->AsString(), "Thesis");
  // The combo is closed before the memo editor opens on the next cell, so only one editor is open
  // at a time.
  emit view->itemDelegate()->closeEditor(combo);
  QApplication::processEvents();

  QModelIndex notesCell = model->IndexOfRow(0, model->ModelColumnOf(c.IndexOfField("Notes")));
  view->setCurrentIndex(notesCell);
  view->edit(notesCell);
  auto* memo = view->findChild<QPlainTextEdit*>("memoPopup");
  ASSERT_NE(memo, nullptr);
  // The pop-up shows the whole stored text, both lines, even though the cell showed only the
  // first.
  EXPECT_EQ(memo->toPlainText(), "first line\nsecond line");
  memo->setPlainText("changed\ntext");
  view->itemDelegate()->setModelData(memo, model, notesCell);
  EXPECT_EQ(ds.FieldByName("Notes")->AsString(), "changed\ntext");

  QModelIndex buttonCell = model->IndexOfRow(0, model->ModelColumnOf(c.IndexOf("Column_Open")));
  // A single left click at the centre of the button cell should call onButtonClick exactly once.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(buttonCell).center());
  EXPECT_EQ(clicked.size(), 1u);
}

}  // namespace
}  // namespace lumora::ui
