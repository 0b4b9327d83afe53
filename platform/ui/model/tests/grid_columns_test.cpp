/*
 * Tests grid columns. ColumnSet takes columns from dataset fields and cycles header sort through
 * OnSortRequest. Layouts are saved to and loaded from ini files named by ViewFileName, and a
 * rejected layout falls back to the MarkDefaults state. Rows from DatasetRows are exported to CSV,
 * HTML and spreadsheet XML, which python3 and xmllint check when present.
 */
#include "platform/ui/model/grid/column_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/sys/ini_file.h"
#include "platform/ui/model/grid/dataset_rows.h"
#include "platform/ui/model/grid/grid_export.h"
#include "platform/ui/model/grid/grid_layout.h"
#include "platform/ui/model/tests/grid_fixture.h"

namespace lumora::ui {
namespace {

// The 'Column_' name is the key layouts store, and the caption falls back to the field name.
GridColumn Col(const std::string& name, ColumnClass kind = ColumnClass::Mask, const std::string& caption = {}) {
  GridColumn c;
  c.name = "Column_" + name;
  c.fieldName = name;
  c.kind = kind;
  c.caption = caption.empty() ? name : caption;
  return c;
}

// String and byte fields need a size, hence 10. A field's display label becomes the caption, and a
// second column for the same field throws.
TEST(ColumnSet, DefaultClassFollowsTheFieldType) {
  TMemDataSet ds;
  const std::vector<std::pair<TFieldType, ColumnClass>> cases = {
      {TFieldType::ftString, ColumnClass::Mask},   {TFieldType::ftInteger, ColumnClass::Mask},
      {TFieldType::ftBoolean, ColumnClass::Check}, {TFieldType::ftDate, ColumnClass::Date},
      {TFieldType::ftDateTime, ColumnClass::Date}, {TFieldType::ftTime, ColumnClass::Mask},
      {TFieldType::ftBytes, ColumnClass::Blob},    {TFieldType::ftVarBytes, ColumnClass::Blob},
      {TFieldType::ftBlob, ColumnClass::Blob},     {TFieldType::ftMemo, ColumnClass::Blob},
      {TFieldType::ftGraphic, ColumnClass::Blob},  {TFieldType::ftTypedBinary, ColumnClass::Button},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    ds.FieldDefs().Add("F" + std::to_string(i), cases[i].first,
                       cases[i].first == TFieldType::ftString || cases[i].first == TFieldType::ftBytes ||
                               cases[i].first == TFieldType::ftVarBytes
                           ? 10
                           : 0);
  ds.Open();
  ds.FieldByName("F0")->SetDisplayLabel("First");
  ColumnSet columns;
  columns.AddAllFields(ds);
  ASSERT_EQ(columns.Count(), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(columns.At(i).kind, cases[i].second) << i;
  EXPECT_EQ(columns.At(0).caption, "First");
  EXPECT_EQ(columns.At(0).name, "Column_F0");
  EXPECT_THROW(columns.AddForField(*ds.FieldByName("F0")), std::invalid_argument);
}

// Clicks on one column cycle Up, Down, None. The handler is asked with the proposed state before
// it applies, and a refusal keeps every state. Clicking another column resets the first.
// Ctrl-click asks None and leaves no sorted column.
TEST(ColumnSet, HeaderClicksCycleThroughTheHandler) {
  ColumnSet columns;
  columns.Add(Col("A"));
  columns.Add(Col("B"));
  std::vector<std::pair<int, SortState>> asked;
  bool accept = true;
  columns.OnSortRequest = [&](int column, SortState state) {
    asked.emplace_back(column, state);
    return accept;
  };
  std::vector<SortState> seen;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(columns.HeaderClick(0, false));
    seen.push_back(columns.At(0).sort);
  }
  EXPECT_EQ(seen, (std::vector<SortState>{SortState::Up, SortState::Down, SortState::None}));
  EXPECT_EQ(asked.size(), 3u);
  columns.HeaderClick(0, false);
  EXPECT_TRUE(columns.HeaderClick(1, false));  // another column: the first goes to none
  EXPECT_EQ(columns.At(0).sort, SortState::None);
  EXPECT_EQ(columns.SortedColumn(), 1);
  accept = false;  // a refusing handler keeps every state
  EXPECT_FALSE(columns.HeaderClick(1, false));
  EXPECT_EQ(columns.At(1).sort, SortState::Up);
  EXPECT_EQ(asked.back(), std::make_pair(1, SortState::Down));
  accept = true;
  EXPECT_TRUE(columns.HeaderClick(1, true));  // Ctrl-click clears
  EXPECT_EQ(asked.back(), std::make_pair(1, SortState::None));
  EXPECT_EQ(columns.SortedColumn(), -1);
}

// MarkDefaults records this state as the one a rejected load restores: the garbled test finds
// Column_ID first at width 100 again.
ColumnSet ThreeColumns() {
  ColumnSet columns;
  columns.Add(Col("ID", ColumnClass::Mask, "Reference ID"));
  columns.Add(Col("Name"));
  columns.Add(Col("Mark", ColumnClass::Check)).check = {"T", "False"};
  columns.MarkDefaults();
  return columns;
}

TEST(GridLayout, SavedViewRestoresIntoANewGrid) {
  // The process id keeps parallel runs in separate directories.
  auto dir = std::filesystem::temp_directory_path() / ("grid_layout_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Global");
  std::string file = ViewFileName(dir.string(), "ref", "test");
  EXPECT_EQ(file, (dir / "Global" / "view_ref_test.ini").string());
  {
    ColumnSet columns = ThreeColumns();
    columns.Move(2, 0);
    columns.At(1).width = 240;
    columns.At(2).visible = false;
    columns.At(2).sort = SortState::Down;
    columns.groupBy = {"Column_Mark"};
    columns.options.showGroupPanel = true;
    columns.options.showFooter = true;
    sys::IniFile ini(file);
    SaveLayout(columns, ini, "Form_main_dxDBGrid1");
    ini.UpdateFile();
  }
  ColumnSet fresh = ThreeColumns();
  sys::IniFile ini(file);
  ASSERT_EQ(LoadLayout(fresh, ini, "Form_main_dxDBGrid1"), LayoutLoad::Loaded);
  EXPECT_EQ(fresh.At(0).name, "Column_Mark");
  EXPECT_EQ(fresh.At(1).name, "Column_ID");
  EXPECT_EQ(fresh.At(1).width, 240);
  EXPECT_FALSE(fresh.At(2).visible);
  EXPECT_EQ(fresh.At(2).sort, SortState::Down);
  EXPECT_EQ(fresh.groupBy, std::vector<std::string>{"Column_Mark"});
  EXPECT_TRUE(fresh.options.showGroupPanel && fresh.options.showFooter);
  // Check values are not saved, so the load keeps those of the fresh set.
  EXPECT_EQ(fresh.At(0).check.unchecked, "False");  // what a layout does not hold stays
  EXPECT_EQ(LoadLayout(fresh, ini, "Other"), LayoutLoad::Missing);
  EXPECT_EQ(fresh.At(0).name, "Column_Mark");
  std::filesystem::remove_all(dir);

  // Names with path separators, '..', control characters or nothing at all give an empty file
  // name.
  for (const char* bad : {"..", "a/b", "a\\b", "", "a\tb", "a\nb", "a\x7f", "../x"})
    EXPECT_EQ(ViewFileName("/p", "ref", bad), "") << bad;
  EXPECT_EQ(ViewFileName("", "ref", "Wide columns"), "Global/view_ref_Wide columns.ini");
}

TEST(GridLayout, GarbledOrForeignLayoutsGiveTheDefaults) {
  // Each text fails on one point: the format, the version, an unknown or duplicate column, a
  // non-numeric width, a bad sort value, or binary noise.
  const std::vector<std::string> garbled = {
      "[g]\nFormat=SomethingElse\nVersion=1\n",
      "[g]\nFormat=LumoraGridLayout\nVersion=2\nColumns=Column_ID\n",
      "[g]\nFormat=LumoraGridLayout\nVersion=1\nColumns=Column_ID,Nope\n",
      "[g]\nFormat=LumoraGridLayout\nVersion=1\nColumns=Column_ID,Column_ID\nColumn_ID.Width=5\n",
      "[g]\nFormat=LumoraGridLayout\nVersion=1\nColumns=Column_Name\nColumn_Name.Width=abc\n",
      "[g]\nFormat=LumoraGridLayout\nVersion=1\nColumns=Column_Name\nColumn_Name.Width=50\n"
      "Column_Name.Visible=1\nColumn_Name.Sort=sideways\n",
      "[g]\n\x01\xff garbage\n",
  };
  for (const auto& text : garbled) {
    ColumnSet columns = ThreeColumns();
    columns.Move(0, 2);
    columns.At(0).width = 7;
    EXPECT_EQ(LoadLayout(columns, sys::IniFile::FromText(text), "g"), LayoutLoad::Rejected) << text;
    EXPECT_EQ(columns.At(0).name, "Column_ID") << text;
    EXPECT_EQ(columns.At(0).width, 100) << text;
  }
}

// Runs a command on a file; skips when the tool is missing.
int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(GridExport, ValuesSurviveEveryFormUnharmed) {
  TMemDataSet ds;
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Name", TFieldType::ftString, 80);
  ds.Open();
  const std::vector<std::string> names = {"say \"hi\", then", "<script>alert(1)</script>", "two\nlines",
                                          "Zürich – 東京", "=1+1", "-12.5"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(static_cast<int>(i) + 1);
    ds.FieldByName("Name")->SetAsString(names[i]);
    ds.Post();
  }
  TDataSource source;
  source.SetDataSet(&ds);
  DatasetRows rows;
  rows.SetDataSource(&source);
  ColumnSet columns;
  columns.AddAllFields(ds);
  columns.At(1).caption = "Title & Name";

  // IDs are index + 1, so toggling 4 then 1 selects IDs 5 and 2, exported in toggle order.
  ExportTable all = GridTable(columns, rows, false);
  ASSERT_EQ(all.rows.size(), names.size());
  rows.ToggleSelected(4);
  rows.ToggleSelected(1);
  ExportTable selected = GridTable(columns, rows, true);
  ASSERT_EQ(selected.rows.size(), 2u);
  EXPECT_EQ(selected.rows[0][0], "5");
  EXPECT_EQ(selected.rows[1][0], "2");

  std::string csv = ExportCsv(all);
  // A leading '=' gets an apostrophe in the CSV, while '-12.5' stays as written. HTML escapes the
  // tag, and the workbook types no cell as Number.
  EXPECT_NE(csv.find("'=1+1"), std::string::npos);
  EXPECT_NE(csv.find(",-12.5"), std::string::npos);
  std::string html = ExportHtml(all, "Refs");
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
  std::string xls = ExportSpreadsheetXml(all);
  EXPECT_EQ(xls.find("ss:Type=\"Number\""), std::string::npos);

  auto dir = std::filesystem::temp_directory_path() / ("grid_export_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const std::string& text) {
    // Binary mode writes the newline inside 'two\nlines' as it is.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  std::string csvFile = write("t.csv", csv), htmlFile = write("t.html", html), xlsFile = write("t.xls", xls);
  // Seven rows are the header plus six values, checked only when python3 exists.
  if (Shell("command -v python3 >/dev/null") == 0) {
    // Python's csv reads back every value (a formula-like one with its ');
    // the workbook parses as XML with every row.
    std::string script = write("check.py",
                               "import csv, sys, xml.etree.ElementTree as E\n"
                               "r = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                               "assert len(r) == 7, r\n"
                               "assert r[1][1] == 'say \"hi\", then', r[1]\n"
                               "assert r[2][1] == '<script>alert(1)</script>', r[2]\n"
                               "assert r[3][1] == 'two\\nlines', r[3]\n"
                               "assert r[4][1] == 'Z\\u00fcrich \\u2013 \\u6771\\u4eac', r[4]\n"
                               "assert r[5][1] == \"'=1+1\", r[5]\n"
                               "ns = '{urn:schemas-microsoft-com:office:spreadsheet}'\n"
                               "rows = list(E.parse(sys.argv[2]).getroot().iter(ns + 'Row'))\n"
                               "assert len(rows) == 7\n"
                               "assert rows[3][1][0].text == 'two\\nlines'\n");
    EXPECT_EQ(Shell("python3 " + script + " " + csvFile + " " + xlsFile), 0);
  }
  if (Shell("command -v xmllint >/dev/null") == 0) {
    EXPECT_EQ(Shell("xmllint --html --noout " + htmlFile), 0);
  }
  std::filesystem::remove_all(dir);
  rows.SetDataSource(nullptr);
}

}  // namespace
}  // namespace lumora::ui
