#pragma once
// A fixture's rows in real databases: a global database made from the
// shipped schema (Global/: journal, format, journal_name, ini) and a user
// database made by the shipped creation script (data/: bib), in a
// temporary folder, with the five tables open. References keep the
// fixture's Ref_IDs: the counter of bib is walked up to each one with rows
// that are deleted again.

#include <memory>
#include <string>

#include "app/citation/fixture.h"
#include "engine/components/molvex_table.h"
#include "testing/temp_dir.h"

namespace lumora::citation::binding::testing {

class FixtureDatabases {
 public:
  explicit FixtureDatabases(const Fixture& fixture);
  ~FixtureDatabases();
  FixtureDatabases(const FixtureDatabases&) = delete;
  FixtureDatabases& operator=(const FixtureDatabases&) = delete;

  std::string Root() const { return dir_.path().string(); }
  std::string GlobalFolder() const { return Root() + "/Global"; }
  std::string UserFolder() const { return Root() + "/data"; }

  // Adds or replaces a setting; removes one.
  void PutSetting(const std::string& key, const std::string& value);
  void RemoveSetting(const std::string& key);
  // Appends a reference with the next Ref_ID at or above record.refId
  // (returned); its fields by name.
  long long AppendReference(const ReferenceRecord& record);
  // Appends a style row (and the style's journal row when it is missing).
  void AppendStyleRow(const FormatRow& row);

  molvex::TMolvexTable format, journal, journalName, ini, bib;

 private:
  lumora::testing::TempDir dir_;
};

}  // namespace lumora::citation::binding::testing
