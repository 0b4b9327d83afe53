#pragma once
// In-memory forms of the engine's stores (stores.h), filled from a fixture
// (fixture.h) or by hand. The style rows keep the table's key order; the
// references are found by Ref_ID.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/citation/format_row.h"
#include "app/citation/stores.h"

namespace lumora::citation {

class MemoryStyleStore : public StyleStore {
 public:
  MemoryStyleStore() = default;
  explicit MemoryStyleStore(const std::vector<FormatRow>& rows);

  // Adds or replaces the row of its (Journal_abbr, Ref_type).
  void Put(const FormatRow& row);

  bool FindStyle(std::string_view style) override;
  bool FindRow(std::string_view style, std::string_view refType) override;
  void ClearCurrent() override { current_.reset(); }
  const FormatRow* Current() const override;
  // Nothing to open or close in memory; whether the last call was Open is
  // kept for tests.
  void Open() override { open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
  using Key = std::pair<std::string, std::string>;
  std::map<Key, FormatRow> rows_;
  std::optional<Key> current_;
};

// One reference: its Ref_ID and its fields by name.
struct ReferenceRecord {
  long long refId = 0;
  std::vector<std::pair<std::string, std::string>> fields;
};

class MemoryReferenceStore : public ReferenceStore {
 public:
  MemoryReferenceStore() = default;
  explicit MemoryReferenceStore(const std::vector<ReferenceRecord>& records);

  // Adds or replaces the record of its Ref_ID.
  void Put(const ReferenceRecord& record);

  bool Locate(long long refId) override;
  long long CurrentRefId() const override { return current_; }
  std::string Field(std::string_view name) const override;

 private:
  // Field names upper-cased with the simple mapping.
  std::map<long long, std::map<std::string, std::string>> records_;
  long long current_ = 0;
};

class MemoryJournalNameStore : public JournalNameStore {
 public:
  void Put(const std::string& original, JournalName names) { names_[original] = std::move(names); }
  std::optional<JournalName> Find(std::string_view original) const override;
  void Open() override { open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
  std::map<std::string, JournalName, std::less<>> names_;
};

class MemorySettingsStore : public SettingsStore {
 public:
  void Put(const std::string& key, const std::string& value);
  void Remove(const std::string& key);
  std::optional<std::string> Read(std::string_view key) const override;

 private:
  // Keys upper-cased with the simple mapping.
  std::map<std::string, std::string, std::less<>> values_;
};

// The registry as a set of names.
class MemoryOpenWindows : public OpenWindows {
 public:
  void Add(const std::string& name) { names_.insert(name); }
  void Remove(const std::string& name) { names_.erase(name); }
  bool Contains(std::string_view name) const override { return names_.find(name) != names_.end(); }

 private:
  std::set<std::string, std::less<>> names_;
};

}  // namespace lumora::citation
