/*
 * Builds the in-memory dataset for the grid tests. MemoryData fills a TMemDataSet with n rows in
 * the layout the header describes and leaves it open on its first row. MakeGridData serves the
 * single "memory" backend and ignores the backend name.
 */
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/ui/tests/grid_test_data.h"

namespace lumora::ui::testing {

namespace {

class MemoryData : public GridTestData {
 public:
  MemoryData(int n, bool unknownCount) {
    ds_.FieldDefs().Add("ID", TFieldType::ftInteger);
    ds_.FieldDefs().Add("Name", TFieldType::ftString, 40);
    ds_.FieldDefs().Add("Mark", TFieldType::ftString, 5);
    ds_.FieldDefs().Add("Kind", TFieldType::ftString, 10);
    ds_.FieldDefs().Add("Added", TFieldType::ftDate);
    ds_.Open();
    std::int32_t first = 0;
    TryEncodeDayNumber(2020, 1, 1, first);
    // Controls stay disabled while the rows are appended and are enabled again only after First,
    // once the cursor is back on row 1.
    ds_.DisableControls();
    for (int i = 1; i <= n; ++i) {
      ds_.Append();
      ds_.FieldByName("ID")->SetAsInteger(i);
      ds_.FieldByName("Name")->SetAsString("name" + std::to_string(i));
      ds_.FieldByName("Mark")->SetAsString(i % 2 ? "T" : "False");
      // i % 3 picks the letter: row 1 gets 'B', row 2 'C' and row 3 'A'.
      ds_.FieldByName("Kind")->SetAsString(std::string(1, static_cast<char>('A' + i % 3)));
      // The day number counts up from 2020-01-01, so row 3 gets first + 2, which is 2020-01-03,
      // with time 0.
      ds_.FieldByName("Added")->SetAsDateTime(DateTimeFromParts(first + i - 1, 0));
      ds_.Post();
    }
    ds_.First();
    ds_.EnableControls();
    // This is set only after the rows are posted and the cursor is on the first row. When it is
    // true, RecordCount and RecNo answer -1.
    ds_.UnknownRecordCount = unknownCount;
  }
  TDataSet& DataSet() override { return ds_; }

 private:
  TMemDataSet ds_;
};

}  // namespace

std::vector<std::string> GridBackends() { return {"memory"}; }

// This is far more than the 3000 the engine backend uses, because nothing is written to disk.
int GridLargeRows(const std::string&) { return 100000; }

std::unique_ptr<GridTestData> MakeGridData(const std::string&, int n, bool unknownCount) {
  return std::make_unique<MemoryData>(n, unknownCount);
}

}  // namespace lumora::ui::testing
