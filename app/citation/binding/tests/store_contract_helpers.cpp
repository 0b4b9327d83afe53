/*
 * Builds the two store sets declared in store_contract.h from one fixture file. MemoryContract
 * takes the fixture's in-memory stores. TableContract loads the fixture into FixtureDatabases and
 * wraps its tables in the binding's table stores, with settings read through a core::Settings over
 * the ini table. Its questions go to scripted dialogs, so an answer must be queued before the
 * engine asks, and whatever reaches OnUnexpected becomes a test failure naming the prompt text.
 */
#include "app/citation/binding/tests/store_contract.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/fields/field.h"

namespace lumora::citation::binding::testing {

namespace {

// Fixture files are named relative to the citation fixtures directory.
Fixture Load(const std::string& file) { return LoadFixture(std::string(LUMORA_CITATION_FIXTURES "/") + file); }

}  // namespace

// fixture_ is declared first, so the Make calls see a loaded fixture.
MemoryContract::MemoryContract(const std::string& fixtureFile)
    : fixture_(Load(fixtureFile)),
      styles_(fixture_.MakeStyleStore()),
      refs_(fixture_.MakeReferenceStore()),
      journals_(fixture_.MakeJournalNameStore()),
      settings_(fixture_.MakeSettingsStore()) {}

// db_ is made from fixture_, which is declared and therefore initialized first.
TableContract::TableContract(const std::string& fixtureFile)
    : fixture_(Load(fixtureFile)), db_(std::make_unique<FixtureDatabases>(fixture_)) {
  ini_ = std::make_unique<core::Settings>(db_->ini);
  styles_ = std::make_unique<TableStyleStore>(db_->format, &db_->journal, TableUse::Given);
  refs_ = std::make_unique<TableReferenceStore>(db_->bib, TableUse::Given);
  journals_ = std::make_unique<TableJournalNameStore>(db_->journalName, TableUse::Given);
  // settings_ is built over *ini_, so ini_ must be made before it.
  settings_ = std::make_unique<IniSettingsStore>(*ini_);
  dialogs_.OnUnexpected = [](const ui::TPrompt& prompt, const std::string& why) {
    ADD_FAILURE() << "unexpected question: " << prompt.Text << " (" << why << ")";
  };
  // The prompter is made only after the hook is in place.
  prompter_ = std::make_unique<DialogPrompter>(dialogs_);
}

void TableContract::AppendReference(const ReferenceRecord& record) {
  // The database numbers the appended row itself. Throwing when that number differs from
  // record.refId stops a test that Locates by the record's id from reading some other row.
  if (db_->AppendReference(record) != record.refId) throw std::runtime_error("the reference took another Ref_ID");
}

void TableContract::PutJournalName(const std::string& original, const JournalName& names) {
  molvex::TMolvexTable& t = db_->journalName;
  t.Append();
  t.FieldByName("Journal_original")->SetAsString(original);
  t.FieldByName("Journal_full")->SetAsString(names.full);
  t.FieldByName("Journal_abbr")->SetAsString(names.abbreviation);
  t.Post();
}

void TableContract::Answer(PromptAnswer answer) {
  // Yes and No map to their buttons; any other answer becomes Yes to all.
  const ui::TModalResult result = answer == PromptAnswer::Yes  ? ui::mrYes
                                  : answer == PromptAnswer::No ? ui::mrNo
                                                               : ui::mrYesToAll;
  dialogs_.Expect(ui::TPromptKind::kMessage, "", ui::TScriptAnswer::Button(result));
}

std::vector<std::string> TableContract::Questions() const {
  std::vector<std::string> texts;
  // Prompt texts in the order the dialog service recorded them.
  for (const ui::TPrompt& prompt : dialogs_.Prompts()) texts.push_back(prompt.Text);
  return texts;
}

}  // namespace lumora::citation::binding::testing
