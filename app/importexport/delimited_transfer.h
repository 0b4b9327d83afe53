#pragma once
// The Import/Export dialog's delimited transfer, without the window: the
// components Ascii2DB1 and DB2Ascii1 with the dialog's settings, the three
// handlers of Ascii2DB1, and the "Delimited" branches of Start on the Import
// and the Export page.
//
// Ascii2DB1 reads into the data module's Table_bib_main (mAppend, the names
// in the first record, columns up to 3000 bytes, no limit on bad records);
// its own work table posts the rows, so the handlers here do what the
// table's handlers would: the creation date and the type's ID. DB2Ascii1
// writes Table_bib_main_scan (the whole bib table in Ref_ID order) with a
// first line of names.

#include <string>
#include <vector>

#include "app/importexport/ascii2db.h"
#include "app/importexport/db2ascii.h"
#include "app/importexport/filter_def.h"

namespace lumora::sys {
class Clock;
}
namespace lumora::core {
class TDataModule1;
}

namespace lumora::importexport {

class ImportState;

// What the import branch reports to the dialog.
struct DelimitedImportReport {
  int code = 0;             // Ascii2DB1's ErrorCode
  std::string message;      // its text
  int errorCount = 0;       // the run's error counter: the bad records, else the normalisers' warnings
  std::vector<std::string> log;  // the "View Errors" lines
};

struct DelimitedExportReport {
  int code = 0;
  std::string file;  // the path written
  int records = 0;
};

class DelimitedTransfer {
 public:
  // state: the dialog's import state (its format settings are the run's
  // date forms); clock: today's date for Date_created (the process's when
  // none).
  DelimitedTransfer(core::TDataModule1& module, ImportState& state, sys::Clock* clock = nullptr);

  TAscii2DB Ascii2DB1;
  TDB2Ascii DB2Ascii1;
  // The current import filter's codes, which returnRightDate reads; a new
  // filter's (Smart Parsing) until the dialog sets them.
  TypeCodes Codes;

  void Ascii2DB1Parse(TObject* Sender, TFieldStreams& ParsedList, const std::string& aRecord, int& NumberOfFields);
  void Ascii2DB1PrePost(TObject* Sender, molvex::TMolvexTable*& ATable, bool& OkToPost);
  void Ascii2DB1NotifyCount(TObject* Sender);

  // Start on the Import page's "Delimited" sub-page: separatorBox "Comma",
  // "Tab" or a typed character, delimiterBox the text delimiter. A key
  // column named "REF_ID" in the first record is skipped (the file is never
  // written).
  DelimitedImportReport ImportDelimited(const std::string& path, const std::string& separatorBox,
                                        const std::string& delimiterBox);
  // Start on the Export page's "Delimited" page: separatorChoice "Comma" or
  // "Tab"; under "Tab" a path ending exactly ".csv" is written ending
  // ".txt".
  DelimitedExportReport ExportDelimited(const std::string& path, const std::string& separatorChoice);

 private:
  // The ID of a reference type by bib_type; -1 for an unknown or empty one.
  int TypeID(const std::string& typeName);

  core::TDataModule1& module_;
  ImportState& state_;
  sys::Clock* clock_;
};

// DB2Ascii1's settings over a source: the whole table in key order, a first
// line of names, CR LF line ends, the progress window.
void SetUpDB2Ascii1(TDB2Ascii& DB2Ascii1, molvex::TMolvexTable* source);
// The Export page's "Delimited" branch on a writer set up as DB2Ascii1.
DelimitedExportReport RunDelimitedExport(TDB2Ascii& DB2Ascii1, const std::string& path,
                                         const std::string& separatorChoice);
// The path the export writes under "Tab": ".csv" at the end becomes ".txt".
std::string DelimitedExportPath(const std::string& path, const std::string& separatorChoice);
// The names record with its first "REF_ID" (without regard to case)
// replaced by "SKIP".
void SkipRefIdName(std::vector<std::string>& names);

}  // namespace lumora::importexport
