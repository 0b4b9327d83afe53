// The data-aware grid over the in-memory dataset: the model flat and
// grouped, keys and dataset moves in step, selection order, header sorts,
// check columns, layouts and the column chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_types.h"
#include "platform/sys/ini_file.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/model/grid/grid_layout.h"
#include "platform/ui/testing/ui_test.h"

namespace lumora::ui {
namespace {

// ID 1..n, Name, Mark "T"/"False", Kind one of three.
struct Fixture {
  explicit Fixture(int n, bool unknownCount = false) {
    ds.FieldDefs().Add("ID", TFieldType::ftInteger);
    ds.FieldDefs().Add("Name", TFieldType::ftString, 40);
    ds.FieldDefs().Add("Mark", TFieldType::ftString, 5);
    ds.FieldDefs().Add("Kind", TFieldType::ftString, 10);
    ds.Open();
    ds.DisableControls();
    for (int i = 1; i <= n; ++i) {
      ds.Append();
      ds.FieldByName("ID")->SetAsInteger(i);
      ds.FieldByName("Name")->SetAsString("name" + std::to_string(i));
      ds.FieldByName("Mark")->SetAsString(i % 2 ? "T" : "False");
      ds.FieldByName("Kind")->SetAsString(std::string(1, static_cast<char>('A' + i % 3)));
      ds.Post();
    }
    ds.First();
    ds.EnableControls();
    ds.UnknownRecordCount = unknownCount;
    source.SetDataSet(&ds);
    grid = std::make_unique<DataGrid>();
    grid->setObjectName("dxDBGrid1");
    grid->resize(500, 400);
    grid->SetDataSource(&source);
    grid->CreateDefaultColumns();
    GridColumn& mark = grid->Columns().At(grid->Columns().IndexOfField("Mark"));
    mark.kind = ColumnClass::Check;
    mark.check = {"T", "False"};
    grid->Columns().keyField = "ID";
    grid->Columns().MarkDefaults();
    grid->ApplyColumns();
    grid->show();
    QApplication::processEvents();
  }
  ~Fixture() { grid.reset(); }
  int Focused() { return grid->FocusedRow(); }

  TMemDataSet ds;
  TDataSource source;
  std::unique_ptr<DataGrid> grid;
};

TEST(DataGrid, ModelPassesTheTesterFlatAndGrouped) {
  for (bool unknownCount : {false, true}) {
    Fixture f(250, unknownCount);
    testing::CheckItemModel(f.grid->Model());
    f.grid->GroupBy("Column_Kind");
    ASSERT_TRUE(f.grid->Model()->Grouped());
    EXPECT_EQ(f.grid->Model()->rowCount(), 3);
    testing::CheckItemModel(f.grid->Model());
    QModelIndex group = f.grid->Model()->index(1, 0);
    EXPECT_EQ(f.grid->Model()->data(group).toString(), "Kind: B (84)");
    QModelIndex child = f.grid->Model()->index(0, 0, group);
    EXPECT_EQ(f.grid->Model()->data(child).toString(), "1");
    f.grid->Ungroup();
    EXPECT_FALSE(f.grid->Model()->Grouped());
  }
}

TEST(DataGrid, KeysAndDatasetMovesKeepTheFocusedRowOnTheRecord) {
  Fixture f(300);
  f.grid->View()->setFocus();
  f.grid->SetFocusedRow(0);
  for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_Down}) {
    QTest::keyClick(f.grid->View(), static_cast<Qt::Key>(key));
    EXPECT_EQ(f.Focused(), f.ds.RecNo() - 1) << key;
  }
  EXPECT_EQ(f.Focused(), 1);
  QSignalSpy rowChanged(f.grid.get(), &DataGrid::RowChanged);
  f.ds.MoveBy(5);
  EXPECT_EQ(f.Focused(), 6);
  EXPECT_EQ(rowChanged.count(), 1);
}

TEST(DataGrid, CtrlClicksSelectInClickOrderAndSurviveARefresh) {
  Fixture f(20);
  QTreeView* view = f.grid->View();
  EXPECT_EQ(f.grid->SelectedCount(), 0);
  for (int row : {7, 3, 5}) {
    QRect rect = view->visualRect(f.grid->Model()->IndexOfRow(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
  }
  auto ids = [&] {
    std::vector<int> out;
    std::vector<TBookmark> selection = f.grid->Rows().Selection();
    for (const auto& b : selection) {
      f.ds.GotoBookmark(b);
      out.push_back(f.ds.FieldByName("ID")->AsInteger());
    }
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<int>{8, 4, 6}));
  f.ds.Refresh();
  QApplication::processEvents();
  EXPECT_EQ(ids(), (std::vector<int>{8, 4, 6}));
  EXPECT_EQ(view->selectionModel()->selectedRows().size(), 3);
  f.grid->SelectAll();
  EXPECT_EQ(f.grid->SelectedCount(), 20);
  f.grid->ClearSelection();
  EXPECT_EQ(f.grid->SelectedCount(), 0);
}

TEST(DataGrid, HeaderClicksAskTheHandlerAndShowTheState) {
  Fixture f(10);
  std::vector<SortState> asked;
  bool accept = true;
  f.grid->Columns().OnSortRequest = [&](int, SortState s) {
    asked.push_back(s);
    return accept;
  };
  QHeaderView* header = f.grid->View()->header();
  auto click = [&](int section, Qt::KeyboardModifiers mods = {}) {
    QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, at);
  };
  click(1);
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  click(1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  accept = false;
  click(1);
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  accept = true;
  click(1);
  EXPECT_EQ(asked, (std::vector<SortState>{SortState::Up, SortState::Down, SortState::None, SortState::None}));
  EXPECT_EQ(f.grid->Columns().SortedColumn(), -1);
}

TEST(DataGrid, CheckColumnWritesTheMappedValuesAndLayoutsRoundTrip) {
  Fixture f(10);
  DatasetTableModel* model = f.grid->Model();
  int column = model->ModelColumnOf(f.grid->Columns().IndexOfField("Mark"));
  QModelIndex cell = model->IndexOfRow(0, column);
  EXPECT_EQ(model->data(cell, Qt::CheckStateRole).toInt(), Qt::Checked);
  ASSERT_TRUE(model->setData(cell, Qt::Unchecked, Qt::CheckStateRole));
  f.ds.First();
  EXPECT_EQ(f.ds.FieldByName("Mark")->AsString(), "False");
  ASSERT_TRUE(model->setData(cell, Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(f.ds.FieldByName("Mark")->AsString(), "T");

  // Layout into view_ref_test.ini and into a new grid.
  std::string file = testing::RunFolder() + "/view_ref_test.ini";
  f.grid->Columns().Move(3, 0);
  f.grid->Columns().At(1).visible = false;
  f.grid->Columns().groupBy = {"Column_Kind"};
  f.grid->Columns().At(2).sort = SortState::Up;
  f.grid->ApplyColumns();
  f.grid->View()->header()->resizeSection(0, 180);
  {
    sys::IniFile ini(file);
    f.grid->SaveLayout(ini, "Form_main_dxDBGrid1");
    ini.UpdateFile();
  }
  Fixture g(10);
  sys::IniFile ini(file);
  ASSERT_TRUE(g.grid->LoadLayout(ini, "Form_main_dxDBGrid1"));
  ColumnSet& c = g.grid->Columns();
  EXPECT_EQ(c.At(0).name, "Column_Kind");
  EXPECT_EQ(c.At(0).width, 180);
  EXPECT_FALSE(c.At(1).visible);
  EXPECT_EQ(c.At(2).sort, SortState::Up);
  EXPECT_TRUE(g.grid->Model()->Grouped());
  EXPECT_EQ(g.grid->View()->header()->sectionSize(0), 180);
  // A garbled layout gives the defaults.
  EXPECT_FALSE(g.grid->LoadLayout(sys::IniFile::FromText("[Form_main_dxDBGrid1]\nFormat=x\n"), "Form_main_dxDBGrid1"));
  EXPECT_EQ(c.At(0).name, "Column_ID");
  EXPECT_FALSE(g.grid->Model()->Grouped());
}

TEST(DataGrid, ChooserShowsHiddenColumnsAndFooterCounts) {
  Fixture f(12);
  f.grid->Columns().At(1).visible = false;
  f.grid->Columns().At(0).footerCount = true;
  f.grid->Columns().options.showFooter = true;
  f.grid->ApplyColumns();
  EXPECT_EQ(f.grid->FooterText(), "ID: 12");
  f.grid->ShowColumnChooser();
  QListWidget* list = f.grid->ColumnChooserList();
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "Name");
  emit list->itemDoubleClicked(list->item(0));
  EXPECT_TRUE(f.grid->Columns().At(1).visible);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(f.grid->Model()->columnCount(), 4);
}

TEST(DataGrid, LargeListOpensAndScrollsReadingOnlyWhatShows) {
  Fixture f(100000);
  std::int64_t afterOpen = f.grid->Rows().ValuesRead();
  EXPECT_LE(afterOpen, 4 * 2 * DatasetRows::kPageRows);
  f.grid->View()->setFocus();
  f.grid->SetFocusedRow(0);
  QTest::keyClick(f.grid->View(), Qt::Key_End);
  QApplication::processEvents();
  EXPECT_EQ(f.ds.RecNo(), 100000);
  QTest::keyClick(f.grid->View(), Qt::Key_Home);
  QApplication::processEvents();
  EXPECT_EQ(f.ds.RecNo(), 1);
  EXPECT_LE(f.grid->Rows().ValuesRead(), 4 * 6 * DatasetRows::kPageRows);
}

}  // namespace
}  // namespace lumora::ui

namespace lumora::ui {
namespace {

TEST(DataGrid, EditorsFollowTheColumnClass) {
  // Kinds: a lookup dataset, and a list whose Kind_ID looks up a name.
  TMemDataSet kinds;
  kinds.FieldDefs().Add("ID", TFieldType::ftInteger);
  kinds.FieldDefs().Add("Name", TFieldType::ftString, 20);
  kinds.Open();
  for (auto [id, name] : {std::pair{1, "Book"}, std::pair{2, "Thesis"}}) {
    kinds.Append();
    kinds.FieldByName("ID")->SetAsInteger(id);
    kinds.FieldByName("Name")->SetAsString(name);
    kinds.Post();
  }
  TMemDataSet ds;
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
  kind->SetFieldKind(TFieldKind::fkLookup);
  kind->SetLookupDataSet(&kinds);
  kind->KeyFields = "Kind_ID";
  kind->LookupKeyFields = "ID";
  kind->LookupResultField = "Name";
  kind->SetDataSet(&ds);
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
  c.At(c.IndexOfField("Notes")).kind = ColumnClass::Blob;
  std::vector<TBookmark> clicked;
  GridColumn button;
  button.name = "Column_Open";
  button.kind = ColumnClass::Button;
  button.caption = "Open";
  button.onButtonClick = [&](const TBookmark& b) { clicked.push_back(b); };
  c.Add(button);
  grid.ApplyColumns();
  grid.resize(600, 300);
  grid.show();
  QApplication::processEvents();
  DatasetTableModel* model = grid.Model();
  ASSERT_EQ(c.At(c.IndexOfField("Kind")).kind, ColumnClass::Lookup);
  EXPECT_EQ(model->data(model->IndexOfRow(0, model->ModelColumnOf(c.IndexOfField("Kind")))).toString(), "Book");
  EXPECT_EQ(model->data(model->IndexOfRow(0, model->ModelColumnOf(c.IndexOfField("Notes")))).toString(),
            "first line");

  QTreeView* view = grid.View();
  QModelIndex kindCell = model->IndexOfRow(0, model->ModelColumnOf(c.IndexOfField("Kind")));
  view->edit(kindCell);
  auto* combo = view->findChild<QComboBox*>("lookupCombo");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), "Book");
  combo->setCurrentIndex(1);
  view->itemDelegate()->setModelData(combo, model, kindCell);
  ds.First();
  EXPECT_EQ(ds.FieldByName("Kind_ID")->AsInteger(), 2);
  EXPECT_EQ(ds.FieldByName("Kind")->AsString(), "Thesis");
  emit view->itemDelegate()->closeEditor(combo);
  QApplication::processEvents();

  QModelIndex notesCell = model->IndexOfRow(0, model->ModelColumnOf(c.IndexOfField("Notes")));
  view->setCurrentIndex(notesCell);
  view->edit(notesCell);
  auto* memo = view->findChild<QPlainTextEdit*>("memoPopup");
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->toPlainText(), "first line\nsecond line");
  memo->setPlainText("changed\ntext");
  view->itemDelegate()->setModelData(memo, model, notesCell);
  EXPECT_EQ(ds.FieldByName("Notes")->AsString(), "changed\ntext");

  QModelIndex buttonCell = model->IndexOfRow(0, model->ModelColumnOf(c.IndexOf("Column_Open")));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(buttonCell).center());
  EXPECT_EQ(clicked.size(), 1u);
}

}  // namespace
}  // namespace lumora::ui
