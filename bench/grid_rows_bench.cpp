// The grid's row source on a large list: the time to open (first screen),
// to scroll to the end and back and to jump to the middle, and how many
// field values each step read; over the in-memory dataset (counted, and as
// a cursor that cannot count) and over the engine's table component on
// "Memory". Usage: grid_rows_bench [--rows N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/grid/dataset_rows.h"

namespace {

using lumora::TDataSet;
using lumora::TDataSource;
using lumora::TFieldType;
using lumora::TMemDataSet;
using lumora::ui::DatasetRows;
using Clock = std::chrono::steady_clock;

constexpr int kScreen = 40;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

void ReadScreen(DatasetRows& rows, int first) {
  for (int r = first; r < first + kScreen; ++r) rows.Text(r, "Title");
}

int Run(TDataSet& ds, int n, bool cursor, const char* what) {
  TDataSource source;
  source.SetDataSet(&ds);
  DatasetRows rows;
  auto step = [&](const char* name, auto&& body) {
    auto before = rows.ValuesRead();
    auto start = Clock::now();
    body();
    std::printf("  %-22s %9.2f ms %9lld values\n", name, Ms(start), static_cast<long long>(rows.ValuesRead() - before));
  };
  std::printf("%s (%d rows)\n", what, n);
  step("open, first screen", [&] {
    rows.SetDataSource(&source);
    rows.RowCount();
    ReadScreen(rows, 0);
  });
  step("scroll to the end", [&] {
    if (cursor) rows.LoadAll();
    ReadScreen(rows, rows.RowCount() - kScreen);
    rows.SetCurrentRow(rows.RowCount() - 1);
  });
  step("back to the top", [&] {
    ReadScreen(rows, 0);
    rows.SetCurrentRow(0);
  });
  step("jump to the middle", [&] {
    ReadScreen(rows, n / 2);
    rows.SetCurrentRow(n / 2);
  });
  bool ok = rows.RowCount() == n && ds.RecNo() == (cursor ? -1 : n / 2 + 1);
  rows.SetDataSource(nullptr);
  return ok ? 0 : 1;
}

// Ref_ID 1..n, a title and a year; the table is made first when asked.
void Fill(TDataSet& ds, int n, bool create) {
  ds.FieldDefs().Add("Ref_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Title", TFieldType::ftString, 80);
  ds.FieldDefs().Add("Year", TFieldType::ftString, 4);
  if (create) static_cast<molvex::TMolvexTable&>(ds).CreateTable();
  ds.Open();
  auto start = Clock::now();
  ds.DisableControls();
  for (int i = 1; i <= n; ++i) {
    ds.Append();
    ds.FieldByName("Ref_ID")->SetAsInteger(i);
    ds.FieldByName("Title")->SetAsString("Title of reference " + std::to_string(i));
    ds.FieldByName("Year")->SetAsString(std::to_string(1900 + i % 120));
    ds.Post();
  }
  ds.First();
  ds.EnableControls();
  std::printf("filled %d rows in %.0f ms\n", n, Ms(start));
}

}  // namespace

int main(int argc, char** argv) {
  int n = 100000;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) n = std::atoi(argv[++i]);
  if (n < kScreen * 2) n = kScreen * 2;
  TMemDataSet ds;
  Fill(ds, n, false);
  int failures = Run(ds, n, false, "in-memory dataset, counted");
  ds.UnknownRecordCount = true;
  failures += Run(ds, n, true, "in-memory dataset as a cursor without count");
  {
    molvex::TMolvexTable table;
    table.SetDatabaseName("Memory");
    table.SetTableName("grid_bench");
    Fill(table, n, true);
    failures += Run(table, n, false, "engine table on \"Memory\"");
    table.Close();
  }
  molvex::Sessions().DeactivateAll();
  if (failures) std::printf("FAILED: counts or positions differ\n");
  return failures ? 1 : 0;
}
