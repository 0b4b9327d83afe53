/*
 * Loads a named fixture file and builds each in-memory store from it. A test can find and edit a
 * style row by its Journal_abbr. MakeEngine first rebuilds the style store from those rows, so the
 * engine it builds sees the edits.
 */
#include "app/citation/tests/fixture_stores_helpers.h"

#include <stdexcept>

namespace lumora::citation::testing {

// Members are initialised in declaration order with fixture first, so each Make call reads the
// loaded fixture.
FixtureStores::FixtureStores(const std::string& name)
    : fixture(LoadFixture(std::string(LUMORA_CITATION_FIXTURES) + "/" + name)),
      styles(fixture.MakeStyleStore()),
      refs(fixture.MakeReferenceStore()),
      journals(fixture.MakeJournalNameStore()),
      settings(fixture.MakeSettingsStore()),
      caseWords(fixture.MakeCaseWords()) {}

FormatRow& FixtureStores::Row(const std::string& style) {
  for (FormatRow& row : fixture.styleRows) {
    if (row.Journal_abbr() == style) return row;
  }
  throw std::runtime_error("the fixture has no style " + style);
}

std::unique_ptr<FormattingEngine> FixtureStores::MakeEngine(const std::string& style, EngineProgram program) {
  ResetStyles();
  auto engine = std::make_unique<FormattingEngine>(Stores(), prompter, EngineOptions::FromSettings(settings, program));
  engine->createStringLists();
  engine->styleName = style;
  return engine;
}

}  // namespace lumora::citation::testing
