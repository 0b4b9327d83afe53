#pragma once
// In-memory datasets for the grid's tests: numbered rows, a dataset that
// counts the field values read from it.

#include <string>

#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::ui::testing {

class CountingDataSet : public TMemDataSet {
 public:
  CountingDataSet() = default;
  ~CountingDataSet() override {
    BeginDestroy();
    Close();
  }
  long reads = 0;
  bool GetFieldData(TField* field, void* buffer) override {
    ++reads;
    return TMemDataSet::GetFieldData(field, buffer);
  }
};

// ID 1..n, Name "name<i>", Mark "T" or "F" by parity.
inline void FillRows(TMemDataSet& ds, int n) {
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Name", TFieldType::ftString, 40);
  ds.FieldDefs().Add("Mark", TFieldType::ftString, 5);
  ds.Open();
  ds.DisableControls();
  for (int i = 1; i <= n; ++i) {
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(i);
    ds.FieldByName("Name")->SetAsString("name" + std::to_string(i));
    ds.FieldByName("Mark")->SetAsString(i % 2 ? "T" : "F");
    ds.Post();
  }
  ds.First();
  ds.EnableControls();
}

}  // namespace lumora::ui::testing
