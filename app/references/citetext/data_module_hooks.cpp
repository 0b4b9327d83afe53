/*
 * Fills the data module's text-search and note-scan hooks with lambdas that call the module
 * callback each time they run, so they can be installed before the data module exists. The
 * text-search hook builds a table-backed query builder over Table_fastSrch. The scan hook builds a
 * NoteCitationScanner from the module's own query, link table, transaction, text search and
 * settings, and runs it for one note. The two adapters in the anonymous namespace turn the
 * module's types into the interfaces the scanner takes.
 */
#include "app/references/citetext/data_module_hooks.h"

#include <string>

#include "app/citation/stores.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/settings.h"
#include "app/references/citetext/note_citation_scan.h"
#include "app/references/citetext/scratch_query.h"
#include "app/references/text_search_query.h"

namespace lumora::references {

namespace {

// The settings table, read without inserting a missing key.
class IniSettingsStore : public citation::SettingsStore {
 public:
  explicit IniSettingsStore(core::Settings& settings) : settings_(settings) {}
  // Forwards to the settings table by reference, so the table must outlive the store; here the
  // store lives only for one scan.
  std::optional<std::string> Read(std::string_view key) const override { return settings_.read(key); }

 private:
  core::Settings& settings_;
};

// The data module's BuildTextSearchQuery, whichever builder is installed.
class DataModuleTextSearch : public ITextSearchQueryBuilder {
 public:
  explicit DataModuleTextSearch(core::TDataModule1& module) : module_(module) {}
  std::string BuildTextSearchQuery(std::string_view phrase, const std::string& tableName,
                                   bool andAcrossFields) override {
    // Maps the bool back to the module's int flag (1 or 0), the same form the installed hook reads
    // back with flag != 0.
    return module_.BuildTextSearchQuery(std::string(phrase), tableName, andAcrossFields ? 1 : 0);
  }

 private:
  core::TDataModule1& module_;
};

}  // namespace

void InstallDataModuleHooks(core::TDataModuleConfig& config, std::function<core::TDataModule1*()> module,
                            TReferencesState& state, sys::Clock& clock, const sys::FormatSettings& formats) {
  // Only an empty hook is filled; a builder installed earlier is left in place.
  if (!config.BuildTextSearchQuery) {
    // The module callback is captured by value but state by reference, which is why state must
    // outlive the config.
    config.BuildTextSearchQuery = [module, &state](const std::string& phrase, const std::string& tableName,
                                                   int flag) {
      core::TDataModule1* dm = module();
      // A missing module or table is an error here, whereas the scan hook below quietly does
      // nothing in the same case.
      if (!dm || !dm->Table_fastSrch) throw std::logic_error("the data module has no text-search table");
      return TTableTextSearchQueryBuilder(*dm->Table_fastSrch, state)
          .BuildTextSearchQuery(phrase, tableName, flag != 0);
    };
  }
  if (!config.scanNoteTempCit) {
    config.scanNoteTempCit = [module, &clock, &formats](const std::string& noteText, int noteID,
                                                        const std::string& title) {
      core::TDataModule1* dm = module();
      // When any component is missing the scan is skipped, so the note's TempCit links are neither
      // cleared nor rebuilt.
      if (!dm || !dm->Query_misc || !dm->Table_link_rec || !dm->Database_data) return;
      TQueryScratch query(*dm->Query_misc);
      TLinkRecTableWriter links(*dm->Table_link_rec);
      TDatabaseTransaction transaction(*dm->Database_data);
      DataModuleTextSearch textSearch(*dm);
      IniSettingsStore settings(dm->IniSettings());
      // Every store is a local that lives only for this call; the scanner is used and dropped
      // within it.
      NoteCitationScanner scanner({query, links, transaction, textSearch, settings}, dm->CurrentUserName, clock,
                                  formats);
      // The id is passed as text because the scanner parses it back with readInteger before
      // splicing it into statements.
      scanner.scanNoteTempCit(noteText, std::to_string(noteID), title);
    };
  }
}

}  // namespace lumora::references
