/*
 * In-memory fakes of the batch tools' rows, prompter and settings. TFakeRows keeps its records,
 * the id found by the last Locate, and a log of every changing call; Fields, Edit, SetField, Post
 * and SoftDelete all work on the located record and throw logic_error when no Locate has
 * succeeded. Post can be made to fail from a set count of successful posts, and the settings fake
 * only writes keys that were inserted.
 */
#include "app/references/tests/batch_fake_helpers.h"

#include <stdexcept>

namespace lumora::references::testing {

// List order is record order and tableCount is the record count; selected stays empty and current
// 0 until a test sets them.
TFakeRows::TFakeRows(std::vector<TFakeRecord> records) : records_(std::move(records)) {
  for (const TFakeRecord& record : records_) list.push_back(record.Id);
  tableCount = static_cast<long long>(records_.size());
}

void TFakeRows::GoToRow(int row) { current = row; }

// Resetting first means a failed Locate leaves no record located.
bool TFakeRows::Locate(long long refId) {
  located_.reset();
  for (const TFakeRecord& record : records_) {
    if (record.Id == refId) located_ = refId;
  }
  return located_.has_value();
}

TFakeRecord* TFakeRows::Located() {
  for (TFakeRecord& record : records_) {
    if (located_ && record.Id == *located_) return &record;
  }
  throw std::logic_error("no record located");
}

// Located is non-const, hence the const_cast; the fields are returned by value.
std::vector<TFieldText> TFakeRows::Fields() const { return const_cast<TFakeRows*>(this)->Located()->Fields; }

void TFakeRows::Edit() { log.push_back("edit " + std::to_string(Located()->Id)); }

void TFakeRows::SetField(const std::string& name, const std::string& text) {
  TFakeRecord* record = Located();
  log.push_back("set " + std::to_string(record->Id) + " " + name + "=" + text);
  for (auto& [field, value] : record->Fields) {
    if (field == name) {
      value = text;
      return;
    }
  }
  throw std::runtime_error("no field " + name);
}

void TFakeRows::Post() {
  // E.g. failPostAfter 2: the first two posts succeed, and the third throws before being counted
  // or logged.
  if (failPostAfter && posts_ >= *failPostAfter) throw std::runtime_error("post refused");
  ++posts_;
  log.push_back("post " + std::to_string(Located()->Id));
}

void TFakeRows::SoftDelete() {
  const long long id = Located()->Id;
  log.push_back("softdelete " + std::to_string(id));
  // Only records_ loses the record; list and tableCount keep it, and nothing stays located.
  std::erase_if(records_, [id](const TFakeRecord& record) { return record.Id == id; });
  located_.reset();
}

// Markers instead of throwing, so tests can compare a deleted or missing field as a plain string.
std::string TFakeRows::Value(long long id, const std::string& field) const {
  for (const TFakeRecord& record : records_) {
    if (record.Id == id) return FieldValue(record.Fields, field).value_or("<no field>");
  }
  return "<no record>";
}

bool TFakeRows::Exists(long long id) const {
  for (const TFakeRecord& record : records_) {
    if (record.Id == id) return true;
  }
  return false;
}

citation::PromptAnswer TFakePrompter::AskYesNoYesToAll(const std::string& text) {
  questions.push_back(text);
  return yes_ ? citation::PromptAnswer::Yes : citation::PromptAnswer::No;
}

bool TFakePrompter::AskYesNo(const std::string& text) {
  questions.push_back(text);
  return yes_;
}

std::optional<std::string> TFakeSettings::Read(std::string_view key) const {
  const auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

// A key never inserted is left absent, unlike Insert.
void TFakeSettings::Write(std::string_view key, const std::string& value) {
  const auto it = values.find(key);
  if (it != values.end()) it->second = value;
}

void TFakeSettings::Insert(std::string_view key, const std::string& value) { values[std::string(key)] = value; }

}  // namespace lumora::references::testing
