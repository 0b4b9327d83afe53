#pragma once
// Small in-memory datasets for the framework's tests.

#include <string>
#include <vector>

#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::testing {

// A dataset whose record-buffer count a test may set and whose hooks and
// events are written to a log.
class TLoggedDataSet : public TMemDataSet {
 public:
  explicit TLoggedDataSet(TComponent* owner = nullptr) : TMemDataSet(owner) {}
  ~TLoggedDataSet() override {
    BeginDestroy();
    Close();
  }
  // A buffer count kept whatever the links ask for (0: theirs).
  int fixedBufferCount = 0;
  std::vector<std::string> log;
  bool logging = false;

  // Every event handler appends its name.
  void LogEvents() {
    auto add = [this](const char* name) {
      return [this, name](TDataSet*) {
        if (logging) log.push_back(name);
      };
    };
    BeforeOpen = add("BeforeOpen");
    AfterOpen = add("AfterOpen");
    BeforeClose = add("BeforeClose");
    AfterClose = add("AfterClose");
    BeforeInsert = add("BeforeInsert");
    AfterInsert = add("AfterInsert");
    BeforeEdit = add("BeforeEdit");
    AfterEdit = add("AfterEdit");
    BeforePost = add("BeforePost");
    AfterPost = add("AfterPost");
    BeforeCancel = add("BeforeCancel");
    AfterCancel = add("AfterCancel");
    BeforeDelete = add("BeforeDelete");
    AfterDelete = add("AfterDelete");
    BeforeScroll = add("BeforeScroll");
    AfterScroll = add("AfterScroll");
    BeforeRefresh = add("BeforeRefresh");
    AfterRefresh = add("AfterRefresh");
    OnNewRecord = add("OnNewRecord");
  }

 protected:
  void UpdateBufferCount() override {
    if (fixedBufferCount > 0)
      SetBufferCount(fixedBufferCount);
    else
      TMemDataSet::UpdateBufferCount();
  }
  void Hook(const char* name) {
    if (logging) log.push_back(name);
  }
  void InternalOpen() override {
    Hook("InternalOpen");
    TMemDataSet::InternalOpen();
  }
  void InternalClose() override {
    Hook("InternalClose");
    TMemDataSet::InternalClose();
  }
  void InternalEdit() override {
    Hook("InternalEdit");
    TMemDataSet::InternalEdit();
  }
  void InternalPost() override {
    Hook("InternalPost");
    TMemDataSet::InternalPost();
  }
  void InternalCancel() override {
    Hook("InternalCancel");
    TMemDataSet::InternalCancel();
  }
  void InternalDelete() override {
    Hook("InternalDelete");
    TMemDataSet::InternalDelete();
  }
  void InternalInitRecord(TRecordBuffer buffer) override {
    Hook("InternalInitRecord");
    TMemDataSet::InternalInitRecord(buffer);
  }
  void InternalRefresh() override {
    Hook("InternalRefresh");
    TMemDataSet::InternalRefresh();
  }
};

// Defines ID (integer) and Name (string of 20) and appends rows with IDs
// 1 .. rows and names "row 1" ...; the dataset is left open on row 1.
inline void FillIdName(TMemDataSet& ds, int rows) {
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds.Open();
  for (int i = 1; i <= rows; ++i) {
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(i);
    ds.FieldByName("Name")->SetAsString("row " + std::to_string(i));
    ds.Post();
  }
  ds.First();
}

}  // namespace lumora::testing
