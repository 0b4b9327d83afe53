#pragma once
// A recording in-memory list and table for the batch tools, with feedback,
// prompter and settings fakes.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/references/batch/batch_rows.h"

namespace lumora::references::testing {

struct TFakeRecord {
  long long Id = 0;
  std::vector<TFieldText> Fields;
};

class TFakeRows : public BatchRows {
 public:
  // Every record is in the list, in the given order, and in the table.
  explicit TFakeRows(std::vector<TFakeRecord> records);

  std::vector<long long> ListIds() const override { return list; }
  std::vector<long long> SelectedIds() const override { return selected; }
  long long TableRecordCount() const override { return tableCount; }
  int CurrentRow() const override { return current; }
  void GoToRow(int row) override;
  bool Locate(long long refId) override;
  std::vector<TFieldText> Fields() const override;
  void Edit() override;
  void SetField(const std::string& name, const std::string& text) override;
  void Post() override;
  void SoftDelete() override;

  // The value of a field of a record still in the table.
  std::string Value(long long id, const std::string& field) const;
  bool Exists(long long id) const;

  std::vector<long long> list;
  std::vector<long long> selected;
  long long tableCount = 0;
  int current = 0;
  // Every call that changes something: "edit 3", "set 3 Title=x", "post 3",
  // "softdelete 3".
  std::vector<std::string> log;
  // Posts fail (throw) from this many successful ones on.
  std::optional<int> failPostAfter;

 private:
  TFakeRecord* Located();
  std::vector<TFakeRecord> records_;
  std::optional<long long> located_;
  int posts_ = 0;
};

class TFakeFeedback : public BatchFeedback {
 public:
  void Inform(const std::string& text) override { messages.push_back(text); }
  void Progress(long long position, long long maximum) override {
    lastPosition = position;
    lastMaximum = maximum;
  }
  std::vector<std::string> messages;
  long long lastPosition = -1;
  long long lastMaximum = -1;
};

class TFakePrompter : public citation::Prompter {
 public:
  explicit TFakePrompter(bool yes) : yes_(yes) {}
  citation::PromptAnswer AskYesNoYesToAll(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  std::vector<std::string> questions;

 private:
  bool yes_;
};

class TFakeSettings : public EditableSettings {
 public:
  std::optional<std::string> Read(std::string_view key) const override;
  void Write(std::string_view key, const std::string& value) override;
  void Insert(std::string_view key, const std::string& value) override;
  std::map<std::string, std::string, std::less<>> values;
};

}  // namespace lumora::references::testing
