#pragma once
// The formatted exports' fixture: a data module on a user database made by
// the shipped creation script, the shipped output styles of
// data/global-db/seed and small styles of the tests' own in the global
// database, the label files the build generates, and the desktop
// program's citation engine over the module (DesktopCitation), whose
// questions fail the test.

#include <memory>
#include <string>
#include <vector>

#include "app/citation/binding/citation_binding.h"
#include "app/citation/fixture.h"
#include "app/core/links/tests/links_fixture.h"
#include "app/core/settings.h"
#include "app/importexport/export/formatted_export.h"
#include "app/importexport/tests/export_fixture.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/event_pump.h"
#include "testing/temp_dir.h"

namespace lumora::importexport::testing {

struct FormattedExportFixture : core::testing::LinksTest {
  void SetUp() override {
    LinksTest::SetUp();
    if (HasFatalFailure()) return;
    Module().RefTypesDir = std::string(LUMORA_VOCAB_OUT) + "/refTypes/";
    for (const citation::FormatRow& row : citation::ReadFormatSeed(LUMORA_GLOBAL_DB_DIR "/seed/format.tsv"))
      AddStyleRow(row);
  }
  void TearDown() override {
    Citation.reset();
    LinksTest::TearDown();
  }

  citation::binding::DesktopCitation& Binding() {
    if (!Citation) {
      citation::binding::DesktopServices services;
      services.dialogs = &Dialogs;
      services.busy = &Busy;
      services.pump = &Pump;
      Citation = std::make_unique<citation::binding::DesktopCitation>(Module(), services);
    }
    return *Citation;
  }
  ExportFormatter Formatter() {
    citation::binding::DesktopCitation& binding = Binding();
    return {binding.Engine(), [&binding](std::string_view style) { return binding.Styles().StyleExists(style); }};
  }

  // A row of table "format" (and the style's row of "journal" when it is
  // missing), written through the module's tables.
  void AddStyleRow(const citation::FormatRow& row) {
    core::TDataModule1& m = Module();
    if (!m.Table_journal->Active()) m.Table_journal->Open();
    if (!m.Table_journal->FindKey({Variant(row.Journal_abbr())})) {
      m.Table_journal->Append();
      m.Table_journal->FieldByName("Journal_abbr")->SetAsString(row.Journal_abbr());
      m.Table_journal->Post();
    }
    molvex::TMolvexTable& f = *m.Table_format;
    if (!f.Active()) f.Open();
    f.Append();
    for (int i = 0; i < citation::kFormatFieldCount; ++i)
      f.FieldByName(std::string(citation::kFormatFieldNames[static_cast<std::size_t>(i)]))->SetAsString(row.Field(i));
    f.Post();
  }
  // A sub-style whose entry is a marker and the title: "<marker>Title".
  void AddMarkerRow(const std::string& style, const std::string& type, const std::string& marker) {
    citation::FormatRow row;
    row.Field(citation::FormatField::Journal_abbr) = style;
    row.Field(citation::FormatField::Ref_type) = type;
    row.Field(citation::FormatField::Cit_number) = "no";
    row.Field(citation::FormatField::Bib_sort) = "ao";
    row.Field(citation::FormatField::Bib_sequence) = "Static Text, Title, ";
    row.Field(citation::FormatField::Bib_detail) = "Static Text{ st(" + marker + ")st }Static Text; Title{  }Title; ";
    AddStyleRow(row);
  }
  void PutSetting(const std::string& key, const std::string& value) {
    if (!Module().Table_ini->Active()) Module().Table_ini->Open();
    core::Settings(*Module().Table_ini).updateOrInsert(key, value);
  }

  // The five references of the fixture: two journal articles, a book with
  // "&" and "ü", a book section with "É", a journal article with a quote.
  std::vector<long long> AddFixtureReferences() {
    const std::string columns =
        "Ref_type, Authors, Title, Sec_title, Year_pub, Volume, Number, Page_start, Page_end, Publisher, Place_pub, "
        "Sec_authors";
    return {
        Insert("bib", columns,
               "'Journal Article', 'Smith, John; Doe, Jane', 'Growth of cells', 'Journal of Cell Biology', 1998, "
               "'12', '3', '1356', '1378', '', '', ''"),
        Insert("bib", columns,
               "'Book', 'M\xC3\xBCller, J\xC3\xB6rg', 'Cells & tissues', '', 2005, '', '', '', '', 'Springer', "
               "'Berlin', ''"),
        Insert("bib", columns,
               "'Journal Article', 'Roe, Ann', 'The \"quiet\" cell', 'Cell', 2005, '7', '', '10', '19', '', '', ''"),
        Insert("bib", columns,
               "'Book Section', 'Lee, Anna; Brown, Carl', '\xC3\x89lan in membranes', 'Handbook of tissue', 2001, "
               "'', '', '125', '140', 'Wiley', 'New York', 'Wu, Li'"),
        Insert("bib", columns,
               "'Journal Article', 'O''Hara, Kim', 'Bats at night', 'Nature', 2010, '4', '2', '5', '9', '', '', ''"),
    };
  }

  lumora::testing::TempDir Out;
  ui::BusyState Busy;
  ui::CountingPump Pump;
  std::unique_ptr<citation::binding::DesktopCitation> Citation;
};

}  // namespace lumora::importexport::testing
