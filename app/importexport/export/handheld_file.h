#pragma once
// The handheld exchange file "Lumopad.txt": references between the desktop
// program and the handheld companion, as comma-separated text.
//
//   line 1   the 34 column names joined by "," (kHandheldColumns), no quotes
//   line 2-  one record per reference: 34 values in header order, each in
//            double quotes ("" when empty), joined by ","
//   lines    end with CR LF; a value keeps its line breaks (Abstract,
//            Notes), so a record may run over several lines, only the first
//            of which starts with a double quote
//   values   a double quote inside a value is written as a single quote, so
//            the text between '"' and '",' is always the whole value
//
// Reading: the header names the fields, in order (any field of bib; every
// name is checked first, an unknown one stops the import before anything is
// stored). A line that does not start with a double quote continues the
// record before it: the lines of one record are joined with CR LF, so a
// multi-line value comes back with its line breaks. Date_pub passes through
// returnRightDate (Smart Parsing, the year flag on). A record whose Authors,
// Title and Year_pub equal a stored reference's (a Year_pub that is not a
// whole number left out; records in the recycle bin count too) is a
// duplicate: logged, counted, and dropped, or with the overwrite option its
// non-empty values written into the stored reference. Limits: a line over
// kMaxImportLineBytes or a record over kMaxImportRecordBytes stops the run
// naming the file and the line; records stored before stay.

#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/export/export_run.h"

namespace lumora::importexport {

class ImportState;
class ProgressObserver;
class RecordAccessor;
class RecordSink;

inline constexpr std::string_view kHandheldFileName = "Lumopad.txt";

// The 34 columns in file order.
const std::vector<std::string>& HandheldColumns();
std::string HandheldHeaderLine();
// One record's line (with the line breaks of its values).
std::string HandheldRecordLine(const RecordAccessor& record);

// The export's file: the path itself when its file name is "Lumopad.txt",
// else "Lumopad.txt" in the same folder (renamed set).
std::string HandheldExportPath(const std::string& path, bool& renamed);

// expHandheldFile: the header and one line per record of the walk (no stop
// test), saved in one write at the end.
ExportReport expHandheldFile(const std::string& path, Selection& selection, RecordSource& records,
                             RunObserver& observer, ExportEncoding encoding = ExportEncoding::kUtf8);

struct HandheldImportOptions {
  // "import Lumopad overwrites": a duplicate's non-empty values overwrite
  // the stored reference's fields.
  bool overwrite = false;
  // The columns of bib, which header names must be among (without regard
  // to case).
  std::vector<std::string> bibColumns;
};

struct HandheldImportReport {
  long long imported = 0;
  int errors = 0;
  int duplicates = 0;
  std::vector<std::string> log;
  // Empty when the run went through; else the message that ended it.
  std::string error;
};

// impHandheldFile: the file at path into the sink.
HandheldImportReport impHandheldFile(const std::string& path, RecordSink& sink, ImportState& state,
                                     const HandheldImportOptions& options, ProgressObserver* progress = nullptr);
// The same over the file's bytes; fileName names it in messages.
HandheldImportReport ImportHandheldBytes(std::string_view bytes, const std::string& fileName, RecordSink& sink,
                                         ImportState& state, const HandheldImportOptions& options,
                                         ProgressObserver* progress = nullptr);

}  // namespace lumora::importexport
