#pragma once
// Fixtures: styles, references, journal names, labels, settings and case
// words in one JSON file, for the engine's tests, the command-line tools and
// the binding to the data module.
//
//   {
//     "styles": [ { "name": "Author Date",
//                   "rows": [ { "Ref_type": "Generic", "Cit_number": "no",
//                               "Cit_misc": "bp(()bp ap())ap",
//                               "Cit_items": [ ["Authors", "nf(1)nf"], ["Year", ""] ],
//                               "Bib_sort": "ao", "Bib_sequence": "...", "Bib_detail": "..." } ] } ],
//     "references": [ { "Ref_ID": 12, "Ref_type": "Book", "Authors": "Smith, J." } ],
//     "journal_names": [ { "Journal_original": "J Chem", "Journal_full": "...", "Journal_abbr": "..." } ],
//     "labels": { "generic": ["Authors", ...], "fields": ["Authors", ...] },
//     "label_files": { "generic": "generic.txt", "fields": "genFldName.txt" },
//     "settings": { "do not prompt for sub-style": "yes" },
//     "case_words": ["DNA", "of"],
//     "short_date_format": "d/m/yyyy", "date_separator": "/"
//   }
//
// Every key is optional. A row gives the nine format fields raw (its style's
// name is the row's Journal_abbr unless given) or, in place of a sequence
// and its detail, "Cit_items" / "Bib_items": (label, code string) pairs that
// become "Label, " per item and "Label{ codes }Label; " per item, exactly as
// the style editor writes them. Field values of references are texts or
// whole numbers. "label_files" names the two label lists relative to the
// fixture's folder; "labels" and "label_files" exclude each other. Dates
// are read and named as under en_US, with the fixture's short date format
// when it gives one.
//
// "case_word_file" names a case word list (relative to the fixture's
// folder, read as the installation's Global/CaseWord.txt is); it and
// "case_words" exclude each other.
//
// "style_seed" names a seed file of the "format" table (relative to the
// fixture's folder), whose rows join the styles; see ReadFormatSeed.
//
// A fixture that does not fit (unknown key, wrong type, row without
// Ref_type, duplicate style row or Ref_ID, a Ref_ID below 1, a sequence given
// both raw and as items) is refused with EFixtureError naming the file and
// the JSON path ("/styles/0/rows/1/Ref_tipe").

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/citation/fields/case_words.h"
#include "app/citation/format_row.h"
#include "app/citation/label_map.h"
#include "app/citation/memory_stores.h"
#include "platform/sys/format_settings.h"

namespace lumora::citation {

class EFixtureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~EFixtureError() override;
};

struct JournalNameRow {
  std::string original;
  JournalName names;
};

struct Fixture {
  std::vector<FormatRow> styleRows;
  std::vector<ReferenceRecord> references;
  std::vector<JournalNameRow> journalNames;
  LabelMap labels;
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<std::string> caseWords;
  std::string shortDateFormat;  // empty: en_US's
  char dateSeparator = '/';

  MemoryStyleStore MakeStyleStore() const;
  MemoryReferenceStore MakeReferenceStore() const;
  MemoryJournalNameStore MakeJournalNameStore() const;
  MemorySettingsStore MakeSettingsStore() const;
  sys::FormatSettings MakeFormatSettings() const;
  MemoryCaseWords MakeCaseWords() const;
};

// Reads a fixture file; raises EFixtureError (see above).
Fixture LoadFixture(const std::string& path);
// Reads a fixture from text; name stands for the file in messages and
// baseDir resolves "label_files".
Fixture ParseFixture(const std::string& text, const std::string& name, const std::string& baseDir);

// The rows of a seed file of the "format" table: a header line of field
// names, then one row per line, fields separated by tabs, "\t", "\n",
// "\r" and "\\" standing for those characters (the form the
// administration tool loads into the database). Raises EFixtureError for an
// unreadable file, an unknown field, a missing Journal_abbr or Ref_type, a
// line with another number of fields than the header, or a second row of
// one style and type.
std::vector<FormatRow> ReadFormatSeed(const std::string& path);

// The sequence and detail strings of a template given as items, as the
// style editor writes them.
std::string SequenceOfItems(const std::vector<std::pair<std::string, std::string>>& items);
std::string DetailOfItems(const std::vector<std::pair<std::string, std::string>>& items);

}  // namespace lumora::citation
