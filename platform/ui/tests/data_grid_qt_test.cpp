// The data-aware grid over every backend of this binary (grid_test_data.h):
// the model flat and grouped, keys and dataset moves in step, selection
// order, header sorts, check and date columns, layouts, the column
// chooser, the footer under its columns, preview lines and large lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/sys/ini_file.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/dataset_table_model.h"
#include "platform/ui/grid/grid_footer.h"
#include "platform/ui/testing/ui_test.h"
#include "platform/ui/tests/grid_test_data.h"

namespace lumora::ui {
namespace {

using testing::GridBackends;
using testing::MakeGridData;

// A grid named as the Parts name it, over n rows, with Mark a check
// column storing "T"/"False" and ID the key field.
struct Grid {
  // If MakeGridData returns nothing for this backend or mode, the constructor stops early and
  // leaves grid null, so callers check grid before use.
  Grid(const std::string& backend, int n, bool unknownCount = false) {
    data = MakeGridData(backend, n, unknownCount);
    if (!data) return;
    source.SetDataSet(&data->DataSet());
    grid = std::make_unique<DataGrid>();
    grid->setObjectName("dxDBGrid1");
    grid->resize(500, 400);
    grid->SetDataSource(&source);
    grid->CreateDefaultColumns();
    // Columns are looked up by field name because the default column order comes from the dataset.
    GridColumn& mark = grid->Columns().At(grid->Columns().IndexOfField("Mark"));
    mark.kind = ColumnClass::Check;
    // The first value of the pair is written when the box is checked and the second when it is
    // unchecked, as the check-column test shows with "T" and "False".
    mark.check = {"T", "False"};
    grid->Columns().keyField = "ID";
    // The column set is marked as the defaults before ApplyColumns. A failed LoadLayout later
    // returns to this set, with Column_ID first, no grouping and no preview.
    grid->Columns().MarkDefaults();
    grid->ApplyColumns();
    grid->show();
    QApplication::processEvents();
  }
  // The grid is destroyed first, while its source still points at the dataset. The source is then
  // detached before the members that remain are destroyed.
  ~Grid() {
    grid.reset();
    source.SetDataSet(nullptr);
  }
  TDataSet& ds() { return data->DataSet(); }
  DatasetTableModel* model() { return grid->Model(); }
  QTreeView* view() { return grid->View(); }
  int Focused() { return grid->FocusedRow(); }
  // A field name maps to a column-set index, which then maps to a model column. The two numbers
  // can differ once columns are hidden, as Name is in the footer test.
  int Column(const std::string& field) { return model()->ModelColumnOf(grid->Columns().IndexOfField(field)); }

  // data is declared first, so it is destroyed last, after source and grid.
  std::unique_ptr<testing::GridTestData> data;
  TDataSource source;
  std::unique_ptr<DataGrid> grid;
};

struct DataGridTest : ::testing::TestWithParam<std::string> {};

TEST_P(DataGridTest, ModelPassesTheTesterFlatGroupedAndWithPreview) {
  // Each backend runs twice, once with a record count the dataset reports and once with an unknown
  // count, since the model must page either way.
  for (bool unknownCount : {false, true}) {
    Grid f(GetParam(), 250, unknownCount);
    // A backend that cannot supply this mode yields no grid, and that mode is skipped.
    if (!f.grid) continue;
    SCOPED_TRACE(unknownCount ? "uncounted" : "counted");
    // CheckItemModel is run on four shapes in turn: flat, grouped, grouped with preview, and back
    // to flat.
    testing::CheckItemModel(f.model());
    f.grid->GroupBy("Column_Kind");
    ASSERT_TRUE(f.model()->Grouped());
    // Grouping by Column_Kind gives one top-level row per distinct Kind value, three here.
    EXPECT_EQ(f.model()->rowCount(), 3);
    testing::CheckItemModel(f.model());
    QModelIndex group = f.model()->index(1, 0);
    // The group row's text gives the column caption, the group's value and, in brackets, how many
    // rows fall in the group.
    EXPECT_EQ(f.model()->data(group).toString(), "Kind: B (84)");
    QModelIndex child = f.model()->index(0, 0, group);
    EXPECT_EQ(f.model()->data(child).toString(), "1");
    f.grid->Columns().options.previewField = "Name";
    f.grid->SetPreviewVisible(true);
    testing::CheckItemModel(f.model());
    // kPreviewRole returns the previewField value of the row, Name here, including for child rows
    // inside a group.
    EXPECT_EQ(f.model()->data(f.model()->index(0, 0, group), DatasetTableModel::kPreviewRole).toString(), "name1");
    f.grid->Ungroup();
    EXPECT_FALSE(f.model()->Grouped());
    testing::CheckItemModel(f.model());
  }
}

TEST_P(DataGridTest, KeysAndDatasetMovesKeepTheFocusedRowOnTheRecord) {
  // The key walk runs with and without preview lines, because preview lines change row heights and
  // so what PageDown moves over.
  for (bool preview : {false, true}) {
    Grid f(GetParam(), 300);
    SCOPED_TRACE(preview ? "preview" : "plain");
    f.grid->Columns().options.previewField = "Name";
    f.grid->SetPreviewVisible(preview);
    f.view()->setFocus();
    f.grid->SetFocusedRow(0);
    // After each key the focused row, counted from 0, must equal the dataset's RecNo, counted from
    // 1, minus one. The walk ends with Home then Down, so on row 1.
    for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_Down}) {
      QTest::keyClick(f.view(), static_cast<Qt::Key>(key));
      EXPECT_EQ(f.Focused(), f.ds().RecNo() - 1) << key;
    }
    EXPECT_EQ(f.Focused(), 1);
    // The spy is created after the key walk, so it counts only the signal from the dataset move.
    QSignalSpy rowChanged(f.grid.get(), &DataGrid::RowChanged);
    // The move goes from record 2 by 5 to record 7, which is focused row 6, and RowChanged must
    // fire once.
    f.ds().MoveBy(5);
    EXPECT_EQ(f.Focused(), 6);
    EXPECT_EQ(rowChanged.count(), 1);
  }
}

TEST_P(DataGridTest, CtrlClicksSelectInClickOrderAndSurviveARefresh) {
  Grid f(GetParam(), 20);
  EXPECT_EQ(f.grid->SelectedCount(), 0);
  // Rows 7, 3 and 5 (from 0) hold IDs 8, 4 and 6. The selection keeps the click order, not the row
  // order.
  for (int row : {7, 3, 5}) {
    QRect rect = f.view()->visualRect(f.model()->IndexOfRow(row, 1));
    QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
  }
  // The selected bookmarks are visited in order, reading ID at each. This moves the dataset cursor
  // as a side effect.
  auto ids = [&] {
    std::vector<int> out;
    std::vector<TBookmark> selection = f.grid->Rows().Selection();
    for (const auto& b : selection) {
      f.ds().GotoBookmark(b);
      out.push_back(f.ds().FieldByName("ID")->AsInteger());
    }
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<int>{8, 4, 6}));
  // The selection is held as bookmarks, so after Refresh the same three records are selected and
  // the view's selection model shows three rows again.
  f.ds().Refresh();
  QApplication::processEvents();
  EXPECT_EQ(ids(), (std::vector<int>{8, 4, 6}));
  EXPECT_EQ(f.view()->selectionModel()->selectedRows().size(), 3);
  f.grid->SelectAll();
  EXPECT_EQ(f.grid->SelectedCount(), 20);
  f.grid->ClearSelection();
  EXPECT_EQ(f.grid->SelectedCount(), 0);
}

TEST_P(DataGridTest, HeaderClicksAskTheHandlerAndShowTheState) {
  Grid f(GetParam(), 10);
  std::vector<SortState> asked;
  bool accept = true;
  // The handler receives the requested state and returns whether to accept it. Recording each
  // request shows the order in which states are asked for.
  f.grid->Columns().OnSortRequest = [&](int, SortState s) {
    asked.push_back(s);
    return accept;
  };
  QHeaderView* header = f.view()->header();
  auto click = [&](int section, Qt::KeyboardModifiers mods = {}) {
    // The click point is the section's centre in header viewport coordinates, so it still hits the
    // section if the header is scrolled.
    QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, at);
  };
  click(1);
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  click(1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  accept = false;
  // A refused request leaves the header indicator on its previous section and order.
  click(1);
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  accept = true;
  // A Control-click asks for None; once it is accepted, no column stays sorted, so SortedColumn
  // gives -1.
  click(1, Qt::ControlModifier);
  EXPECT_EQ(asked, (std::vector<SortState>{SortState::Up, SortState::Down, SortState::None, SortState::None}));
  EXPECT_EQ(f.grid->Columns().SortedColumn(), -1);
}

TEST_P(DataGridTest, CheckColumnWritesTheMappedValuesAndLayoutsRoundTrip) {
  Grid f(GetParam(), 10);
  QModelIndex cell = f.model()->IndexOfRow(0, f.Column("Mark"));
  // The first row stores the checked value, so the cell reports Qt::Checked.
  EXPECT_EQ(f.model()->data(cell, Qt::CheckStateRole).toInt(), Qt::Checked);
  ASSERT_TRUE(f.model()->setData(cell, Qt::Unchecked, Qt::CheckStateRole));
  // First puts the cursor back on row 0 so the field read shows what setData wrote.
  f.ds().First();
  EXPECT_EQ(f.ds().FieldByName("Mark")->AsString(), "False");
  ASSERT_TRUE(f.model()->setData(cell, Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(f.ds().FieldByName("Mark")->AsString(), "T");

  // Layout into view_ref_test.ini and into a new grid.
  std::string file = testing::RunFolder() + "/view_ref_test_" + GetParam() + ".ini";
  ColumnSet& saved = f.grid->Columns();
  // Moving index 3 to the front puts Column_Kind first, which is checked after the reload.
  saved.Move(3, 0);
  saved.At(1).visible = false;
  saved.groupBy = {"Column_Kind"};
  saved.At(2).sort = SortState::Up;
  saved.options.previewField = "Name";
  saved.options.showPreview = true;
  f.grid->ApplyColumns();
  // The width is set on the live header after ApplyColumns, so SaveLayout must read the header's
  // width, not just the column set.
  f.view()->header()->resizeSection(0, 180);
  {
    // The ini object is scoped so UpdateFile writes the file and the object is gone before a new
    // one reads the same path.
    sys::IniFile ini(file);
    f.grid->SaveLayout(ini, "Form_main_dxDBGrid1");
    ini.UpdateFile();
  }
  // A second grid on the same backend starts from the default columns, so every setting checked
  // below must come from the saved layout.
  Grid g(GetParam(), 10);
  sys::IniFile ini(file);
  ASSERT_TRUE(g.grid->LoadLayout(ini, "Form_main_dxDBGrid1"));
  ColumnSet& c = g.grid->Columns();
  EXPECT_EQ(c.At(0).name, "Column_Kind");
  EXPECT_EQ(c.At(0).width, 180);
  EXPECT_FALSE(c.At(1).visible);
  EXPECT_EQ(c.At(2).sort, SortState::Up);
  EXPECT_TRUE(g.grid->PreviewVisible());
  EXPECT_TRUE(g.model()->Grouped());
  EXPECT_EQ(g.view()->header()->sectionSize(0), 180);
  // A garbled layout gives the defaults.
  EXPECT_FALSE(g.grid->LoadLayout(sys::IniFile::FromText("[Form_main_dxDBGrid1]\nFormat=x\n"), "Form_main_dxDBGrid1"));
  // After the failed load, the column set is back to the defaults marked in the fixture, with
  // Column_ID first and neither grouping nor preview.
  EXPECT_EQ(c.At(0).name, "Column_ID");
  EXPECT_FALSE(g.model()->Grouped());
  EXPECT_FALSE(g.grid->PreviewVisible());
}

TEST_P(DataGridTest, DateColumnsEditInADateBoxThroughTheDataset) {
  Grid f(GetParam(), 3);
  // The Date class is not set in the fixture; it is derived when the default columns are created.
  ASSERT_EQ(f.grid->Columns().At(f.grid->Columns().IndexOfField("Added")).kind, ColumnClass::Date);
  // Row 1 is the second record, whose stored date the editor shows as 2020-01-02.
  QModelIndex cell = f.model()->IndexOfRow(1, f.Column("Added"));
  f.view()->setCurrentIndex(cell);
  f.view()->edit(cell);
  auto* editor = f.view()->findChild<QDateTimeEdit*>("dateEditor");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->date(), QDate(2020, 1, 2));
  EXPECT_EQ(editor->displayFormat(), "yyyy-MM-dd");

  // The other steps move the cursor, so this helper goes back to the second record on each call
  // before returning its field.
  auto stored = [&] {
    f.ds().First();
    f.ds().MoveBy(1);
    return f.ds().FieldByName("Added");
  };
  editor->setDate(QDate(2021, 2, 28));
  f.view()->itemDelegate()->setModelData(editor, f.model(), cell);
  std::int32_t day = 0, ms = 0;
  // DateTimeToParts splits the stored value into a day number and milliseconds, and the day number
  // is turned back into ISO text for the check.
  ASSERT_TRUE(DateTimeToParts(stored()->AsDateTime(), day, ms));
  EXPECT_EQ(DateToText(day), "2021-02-28");
  EXPECT_EQ(f.model()->data(cell).toString(), "2021-02-28");

  // The empty first day clears the date; a cleared date opens empty.
  editor->setDate(editor->minimumDate());
  // The minimum date shows as blank text in the editor.
  EXPECT_EQ(editor->text().trimmed(), "");
  f.view()->itemDelegate()->setModelData(editor, f.model(), cell);
  // Storing the blank minimum date clears the field to null, rather than writing that date.
  EXPECT_TRUE(stored()->IsNull());
  f.view()->itemDelegate()->setEditorData(editor, cell);
  // Loading a null field back puts the editor on its minimum date, so a cleared date opens blank.
  EXPECT_EQ(editor->date(), editor->minimumDate());
  // The date editor is closed explicitly, so it is not left open when the fixture is torn down.
  emit f.view()->itemDelegate()->closeEditor(editor);
  QApplication::processEvents();
}

TEST_P(DataGridTest, FooterCellsStayUnderTheirColumns) {
  Grid f(GetParam(), 12);
  ColumnSet& c = f.grid->Columns();
  // Hiding Name leaves four model columns; the chooser later brings the count back to five.
  c.At(c.IndexOfField("Name")).visible = false;
  c.At(c.IndexOfField("ID")).footerCount = true;
  c.At(c.IndexOfField("Kind")).footerCount = true;
  c.At(c.IndexOfField("Kind")).alignment = CellAlignment::Center;
  c.options.showFooter = true;
  f.grid->ApplyColumns();
  QApplication::processEvents();
  // The ID footer counts the rows, 12. Mark has no footerCount set, so its footer is empty.
  EXPECT_EQ(f.grid->FooterText("Column_ID"), "12");
  EXPECT_EQ(f.grid->FooterText("Column_Mark"), "");
  QHeaderView* header = f.view()->header();
  // The helper checks that the footer cell's left edge in grid coordinates and its width match the
  // header section. It is used after a section resize and after a horizontal scroll, since both
  // shift the Kind column.
  auto under = [&](int section) {
    QRect cell = f.grid->Footer()->CellRect(section);
    int left = header->mapTo(f.grid.get(), QPoint(header->sectionViewportPosition(section), 0)).x();
    int footerLeft = f.grid->Footer()->mapTo(f.grid.get(), cell.topLeft()).x();
    return footerLeft == left && cell.width() == header->sectionSize(section);
  };
  int kind = f.Column("Kind");
  EXPECT_TRUE(under(kind));
  header->resizeSection(0, 230);
  QApplication::processEvents();
  EXPECT_TRUE(under(kind));
  f.view()->horizontalScrollBar()->setValue(60);
  QApplication::processEvents();
  EXPECT_TRUE(under(kind));

  // The chooser shows the hidden column back.
  f.grid->ShowColumnChooser();
  QListWidget* list = f.grid->ColumnChooserList();
  // The chooser lists only hidden columns, so it holds just Name.
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "Name");
  // Double-clicking an entry makes that column visible, removes it from the list and adds it back
  // to the model.
  emit list->itemDoubleClicked(list->item(0));
  EXPECT_TRUE(c.At(c.IndexOfField("Name")).visible);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(f.model()->columnCount(), 5);
}

TEST_P(DataGridTest, ColumnsDraggedInTheHeaderKeepTheirPlace) {
  Grid f(GetParam(), 5);
  QHeaderView* header = f.view()->header();
  // After the drag, the column set is expected in the new order. The header's visual index then
  // equals its logical index, so model column 2 is ID.
  header->moveSection(0, 2);  // ID after Name and Mark
  QApplication::processEvents();
  ColumnSet& c = f.grid->Columns();
  EXPECT_EQ(c.At(0).name, "Column_Name");
  EXPECT_EQ(c.At(2).name, "Column_ID");
  EXPECT_EQ(f.model()->headerData(2, Qt::Horizontal).toString(), "ID");
  EXPECT_EQ(header->visualIndex(2), 2);
}

TEST_P(DataGridTest, PreviewLinesShowUnderEachRow) {
  Grid f(GetParam(), 8);
  // The row height without preview is recorded so the height can be compared after preview is
  // turned on and off.
  int plain = f.view()->visualRect(f.model()->IndexOfRow(0, 0)).height();
  f.grid->Columns().options.previewField = "Name";
  f.grid->SetPreviewVisible(true);
  QApplication::processEvents();
  QRect row = f.view()->visualRect(f.model()->IndexOfRow(2, 0));
  // With preview on, the row must be taller by more than half a font line, since the preview text
  // sits under the cells.
  EXPECT_GT(row.height(), plain + f.view()->fontMetrics().height() / 2);
  // Row 2 holds ID 3, so its preview shows that row's Name, name3.
  EXPECT_EQ(f.model()->data(f.model()->IndexOfRow(2, 0), DatasetTableModel::kPreviewRole).toString(), "name3");
  // A selected row's preview line is painted in the selection colour
  // across the columns, the last one included.
  f.view()->setFocus();
  f.grid->SetFocusedRow(2);
  f.view()->selectionModel()->select(f.model()->IndexOfRow(2, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QApplication::processEvents();
  QRect last = f.view()->visualRect(f.model()->IndexOfRow(2, f.model()->columnCount() - 1));
  // The point is 3 px inside the last column's right edge and 2 px above the row's bottom, which
  // is inside the preview strip and not inside a cell.
  QPoint inPreview(last.right() - 3, row.bottom() - 2);
  QColor highlight = f.view()->palette().color(QPalette::Active, QPalette::Highlight);
  EXPECT_TRUE(testing::ColourNear(testing::ColourAt(*f.view()->viewport(), inPreview), highlight));
  f.grid->SetPreviewVisible(false);
  QApplication::processEvents();
  // Turning preview off must restore the recorded plain height.
  EXPECT_EQ(f.view()->visualRect(f.model()->IndexOfRow(0, 0)).height(), plain);
}

TEST_P(DataGridTest, LargeListOpensAndScrollsReadingOnlyWhatShows) {
  // The row count depends on the backend, since each backend is allowed a different large size.
  const int rows = testing::GridLargeRows(GetParam());
  Grid f(GetParam(), rows);
  // ValuesRead counts the field values fetched so far. The bounds are in units of kPageRows, so
  // opening and jumping to the end and back must stay near a few pages rather than reading the
  // whole list.
  std::int64_t afterOpen = f.grid->Rows().ValuesRead();
  EXPECT_LE(afterOpen, 4 * 2 * DatasetRows::kPageRows);
  f.view()->setFocus();
  f.grid->SetFocusedRow(0);
  QTest::keyClick(f.view(), Qt::Key_End);
  QApplication::processEvents();
  // End must reach the last record, where RecNo equals the row count, even though only nearby
  // pages have been read.
  EXPECT_EQ(f.ds().RecNo(), rows);
  QTest::keyClick(f.view(), Qt::Key_Home);
  QApplication::processEvents();
  EXPECT_EQ(f.ds().RecNo(), 1);
  EXPECT_LE(f.grid->Rows().ValuesRead(), 5 * 6 * DatasetRows::kPageRows);
}

// Each instantiation is named after its backend string, so results show which backend failed.
INSTANTIATE_TEST_SUITE_P(Backends, DataGridTest, ::testing::ValuesIn(GridBackends()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace lumora::ui
