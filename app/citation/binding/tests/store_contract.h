#pragma once
// The engine's stores made two ways from one fixture file, for test bodies
// that run over both: the fixture's in-memory stores, and the binding's
// stores over real tables holding the same rows. A difference between the
// two is a fault of the binding (or of a component under it).

#include <memory>
#include <string>
#include <vector>

#include "app/citation/binding/program_services.h"
#include "app/citation/binding/table_stores.h"
#include "app/citation/binding/tests/fixture_databases.h"
#include "app/citation/fixture.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/tests/scripted_prompter_helpers.h"
#include "app/core/settings.h"
#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::citation::binding::testing {

// The fixture's in-memory stores; questions answered by a scripted prompter.
class MemoryContract {
 public:
  explicit MemoryContract(const std::string& fixtureFile);
  StyleStore& Styles() { return styles_; }
  ReferenceStore& References() { return refs_; }
  JournalNameStore& JournalNames() { return journals_; }
  const SettingsStore& Settings() const { return settings_; }
  const LabelMap& Labels() const { return fixture_.labels; }
  Prompter& Ask() { return prompter_; }

  void PutSetting(const std::string& key, const std::string& value) { settings_.Put(key, value); }
  void RemoveSetting(const std::string& key) { settings_.Remove(key); }
  void AppendReference(const ReferenceRecord& record) { refs_.Put(record); }
  void AppendStyleRow(const FormatRow& row) { styles_.Put(row); }
  void PutJournalName(const std::string& original, const JournalName& names) { journals_.Put(original, names); }
  // The answer to the next sub-style question.
  void Answer(PromptAnswer answer) { prompter_.QueueYesNoYesToAll(answer); }
  std::vector<std::string> Questions() const { return prompter_.Questions(); }

 private:
  Fixture fixture_;
  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  citation::testing::ScriptedPrompter prompter_;
};

// The binding's stores over the fixture's rows in a global and a user
// database; questions answered by the scripted dialog service.
class TableContract {
 public:
  explicit TableContract(const std::string& fixtureFile);
  StyleStore& Styles() { return *styles_; }
  ReferenceStore& References() { return *refs_; }
  JournalNameStore& JournalNames() { return *journals_; }
  const SettingsStore& Settings() const { return *settings_; }
  const LabelMap& Labels() const { return fixture_.labels; }
  Prompter& Ask() { return *prompter_; }

  void PutSetting(const std::string& key, const std::string& value) { db_->PutSetting(key, value); }
  void RemoveSetting(const std::string& key) { db_->RemoveSetting(key); }
  void AppendReference(const ReferenceRecord& record);
  void AppendStyleRow(const FormatRow& row) { db_->AppendStyleRow(row); }
  void PutJournalName(const std::string& original, const JournalName& names);
  void Answer(PromptAnswer answer);
  std::vector<std::string> Questions() const;
  FixtureDatabases& Databases() { return *db_; }

 private:
  Fixture fixture_;
  std::unique_ptr<FixtureDatabases> db_;
  std::unique_ptr<core::Settings> ini_;
  std::unique_ptr<TableStyleStore> styles_;
  std::unique_ptr<TableReferenceStore> refs_;
  std::unique_ptr<TableJournalNameStore> journals_;
  std::unique_ptr<IniSettingsStore> settings_;
  ui::ScriptedDialogs dialogs_;
  std::unique_ptr<DialogPrompter> prompter_;
};

}  // namespace lumora::citation::binding::testing
