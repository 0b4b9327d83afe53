#pragma once
// The compositions fixture (tests/data/compositions/fixture.sql) on a user
// database made by the shipped creation script, with the note and link
// stores, the statement runner and row reader over the data module, and
// scripted dialogs. Rows are found by name, not by their numbers.

#include <memory>
#include <string>
#include <vector>

#include "app/core/links/tests/links_fixture.h"
#include "app/notes/composition/composition_outline.h"
#include "app/notes/composition/outline_operations.h"
#include "app/notes/data_module_stores.h"
#include "app/notes/memory_stores.h"

namespace lumora::notes::testing {

struct CompositionTest : core::testing::LinksTest {
  void SetUp() override;
  void TearDown() override;

  // "Field Guide" and "Old Draft".
  Composition Guide() const { return guide_; }
  Composition OldDraft() const { return old_; }
  // The Link_ID of Field Guide's outline row of the note with that title.
  int Row(const std::string& title);
  int NoteId(const std::string& title);
  int RefId(const std::string& title);
  int CategoryId(const std::string& name);
  CompositionOutline Outline() { return ReadOutline(*Reader, guide_.id); }
  // The outline as "title(level)" in display order.
  std::vector<std::string> Shown();
  OutlineOperations Ops();

  std::unique_ptr<DataModuleNoteStore> NoteRows;
  std::unique_ptr<DataModuleLinkStore> LinkRows;
  std::unique_ptr<DataModuleStatementRunner> Runner;
  std::unique_ptr<DataModuleRowReader> Reader;

 private:
  Composition guide_;
  Composition old_;
};

}  // namespace lumora::notes::testing
