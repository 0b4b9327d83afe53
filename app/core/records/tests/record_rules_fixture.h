#pragma once
// A data module on a user database in a temporary folder, made by the
// shipped creation script, the record rules and lookup tables bound to its
// datasets, a fixed clock and the en_US forms.

#include <memory>
#include <string>
#include <vector>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "platform/sys/clock.h"

namespace lumora::core::testing {

struct RecordRulesTest : DataModuleTest {
  void SetUp() override;
  void TearDown() override;

  // Runs a statement on the user database.
  void Exec(const std::string& sql);
  // The first field of the first row of a select, "" when there is none.
  std::string One(const std::string& sql);
  int Count(const std::string& sql);
  // Opens a run-time query of the data module on a statement.
  void OpenQuery(molvex::TMolvexQuery* query, const std::string& sql);
  // Today and now of the fixed clock.
  TDateTime Today() const;

  std::string DatabaseDir;
  std::string DatabasePath;
  // The ID of "Document" in bib_type.
  int DocumentTypeID = 0;
  // The notes rescanned for temporary citations: text|Note_ID|Title.
  std::vector<std::string> Scans;
  std::unique_ptr<sys::SteppingClock> Clock;
  std::unique_ptr<LookupTables> Lookups;
  std::unique_ptr<RecordRules> Rules;
};

}  // namespace lumora::core::testing
