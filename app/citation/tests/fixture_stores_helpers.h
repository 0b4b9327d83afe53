#pragma once
// A fixture file with the in-memory stores made from it, for tests that
// run the engine on a fixture.

#include <memory>
#include <string>

#include "app/citation/fixture.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/tests/scripted_prompter_helpers.h"

namespace lumora::citation::testing {

struct FixtureStores {
  // name: a file of the fixtures folder.
  explicit FixtureStores(const std::string& name);

  // The style rows of the fixture (changed by a test) put into the store.
  void ResetStyles() { styles = MemoryStyleStore(fixture.styleRows); }
  // The first row of style; throws when the fixture has none.
  FormatRow& Row(const std::string& style);
  EngineStores Stores() {
    EngineStores stores{&styles, &refs, &journals, &settings, &fixture.labels};
    stores.caseWords = &caseWords;
    return stores;
  }
  // An engine over the stores with its lists created and styleName set.
  std::unique_ptr<FormattingEngine> MakeEngine(const std::string& style,
                                               EngineProgram program = EngineProgram::Desktop);

  Fixture fixture;
  MemoryStyleStore styles;
  MemoryReferenceStore refs;
  MemoryJournalNameStore journals;
  MemorySettingsStore settings;
  MemoryCaseWords caseWords;
  ScriptedPrompter prompter;
};

}  // namespace lumora::citation::testing
