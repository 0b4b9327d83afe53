/*
 * Writes and reads the handheld exchange file. The export builds the header from HandheldColumns
 * and one quoted line per walked record, then saves them in one write. The import decodes the
 * bytes, splits them into physical lines with FileLines, and checks the header's names against
 * bibColumns before anything is stored. It then gathers continuation lines into records and hands
 * each to HandheldReader, which splits the values, normalises Date_pub and either posts the record
 * or treats it as a duplicate. A StopError ends the run with its message in the report and keeps
 * records already stored; sink.BeginRun and EndRun bracket the loop on every exit.
 */
#include "app/importexport/export/handheld_file.h"

#include <filesystem>
#include <stdexcept>

#include "app/importexport/export/record_accessor.h"
#include "app/importexport/filter_def.h"
#include "app/importexport/import_record.h"
#include "app/importexport/import_state.h"
#include "app/importexport/normalisers.h"
#include "app/importexport/record_sink.h"
#include "app/importexport/tagged_import.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/text_file.h"

namespace lumora::importexport {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) { return SameLowerCased(a, b); }

// At most nine digits, so the value stays below 10^9: "2021" passes, while "", "-5" and "c. 1900"
// fail.
bool WholeNumber(std::string_view text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The physical lines of the file (CR LF, LF or CR); a line break at the very
// end adds no empty line. A line over the limit is kept empty and its number
// (from 1) noted in tooLong, so the run can stop there after storing the
// records before it.
std::vector<std::string_view> FileLines(std::string_view text, std::size_t& tooLong) {
  std::vector<std::string_view> lines;
  tooLong = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Only the first over-long line is noted; later ones are emptied too but leave tooLong
    // unchanged.
    if (line.size() > kMaxImportLineBytes) {
      if (tooLong == 0) tooLong = lines.size() + 1;
      line = {};
    }
    lines.push_back(line);
    if (end == text.size()) break;
    // CR LF counts as one break and a lone CR or LF as one each. For example, "a\r\nb\n" gives "a"
    // and "b", and "a\r\r\nb" gives "a", "" and "b".
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// Set apart from other exceptions: the run catches it into report.error and ends normally, while
// any other exception is rethrown after EndRun.
class StopError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns one gathered record into field values in header order and stores it. fileName_, sink_,
// state_ and options_ are references, so what the caller passes must outlive the reader.
class HandheldReader {
 public:
  HandheldReader(const std::string& fileName, RecordSink& sink, ImportState& state, const HandheldImportOptions& options,
                 std::vector<std::string> names)
      : fileName_(fileName), sink_(sink), state_(state), options_(options), names_(std::move(names)) {
    codes_.df = "3";  // Smart Parsing: the file carries the companion's own date form
  }

  // One complete record: its text (lines joined by CR LF, "," after the
  // last) and the file line where it began.
  void Record(const std::string& text, std::size_t line) {
    // Each value is taken to start with a double quote at pos. For "A","B", with names {X, Y}, X
    // gets A (pos moves to 4) and Y gets B (pos reaches the end). Any further names get an empty
    // value and are skipped.
    MemoryImportRecord record;
    sink_.StartRecord(record);
    ColumnValues fromFile;
    std::size_t pos = 0;
    for (const std::string& name : names_) {
      std::string value;
      if (pos < text.size()) {
        // From the character after the opening quote to the first '",'.
        const std::size_t start = pos + 1;
        const std::size_t end = text.find("\",", start);
        if (end == std::string::npos) {
          // With no closing '",' left, the rest of the text is the value. The "," the caller
          // appends normally keeps the last value ending in '",'.
          value = start < text.size() ? text.substr(start) : std::string();
          pos = text.size();
        } else {
          value = text.substr(start, end - start);
          pos = end + 2;
        }
      }
      // Ref_ID is the table's own key: a file never chooses it.
      if (SameIgnoringCase(name, "Ref_ID") || value.empty()) continue;
      // A date that returnRightDate cannot turn into a value drops the field rather than storing
      // it empty.
      if (name == "Date_pub") {
        value = returnRightDate(state_, codes_, record, value, true);
        if (value.empty()) continue;
      }
      record.Set(name, value);
      // Only the values actually set are collected; these are what an overwrite writes into a
      // stored duplicate.
      fromFile.emplace_back(name, value);
    }
    try {
      Store(record, fromFile);
    } catch (const std::exception& e) {
      std::string what = e.what();
      // The trailing period is dropped so that "Bad value." reads "file:12: Bad value; the import
      // stopped."
      if (!what.empty() && what.back() == '.') what.pop_back();
      throw StopError(fileName_ + ":" + std::to_string(line) + ": " + what + "; the import stopped.");
    }
  }

  // Counts only newly posted records; duplicates, whether dropped or overwritten, are not counted.
  long long imported = 0;

 private:
  // A duplicate is logged with an empty line after it and counted both as an error and as a
  // duplicate. With overwrite, only the non-empty values from the file replace the stored
  // reference's fields.
  void Store(MemoryImportRecord& record, const ColumnValues& fromFile) {
    const std::string authors = record.Get("Authors"), title = record.Get("Title"), year = record.Get("Year_pub");
    std::vector<DuplicateCondition> conditions;
    conditions.push_back({"Authors", DuplicateCondition::Kind::kText, authors});
    // A year that is not a whole number would make the condition invalid:
    // the search goes on without it.
    if (WholeNumber(year)) conditions.push_back({"Year_pub", DuplicateCondition::Kind::kNumber, year});
    conditions.push_back({"Title", DuplicateCondition::Kind::kText, title});
    const std::optional<ExistingRecord> existing = sink_.FindStored(conditions);
    if (!existing) {
      sink_.PostNew(record);
      ++imported;
      return;
    }
    ImportLog& log = state_.Log();
    log.lines.push_back("Duplicate Record: (" + year + ") " + authors + " \"" + title + "\" in Folder: \"" +
                        existing->Get("Folder") + "\".");
    log.lines.emplace_back();
    ++log.errorCount;
    ++log.duplicateCount;
    if (options_.overwrite && !fromFile.empty()) sink_.UpdateExisting(existing->refId, fromFile);
  }

  const std::string& fileName_;
  RecordSink& sink_;
  ImportState& state_;
  const HandheldImportOptions& options_;
  std::vector<std::string> names_;
  TypeCodes codes_;
};

// Turning each '"' into a single quote keeps '",' out of every value, so the reader's search for
// '",' always finds the value's end: He said "hi" is written as "He said 'hi'".
std::string Quoted(std::string value) {
  for (char& c : value)
    if (c == '"') c = '\'';
  return "\"" + value + "\"";
}

}  // namespace

// Ref_ID is not among the columns; on import the reader skips it anyway.
const std::vector<std::string>& HandheldColumns() {
  static const std::vector<std::string> columns = {
      "Ref_type",     "Year_pub",     "Authors",     "Title",      "Sec_title",    "Volume",     "Number",
      "Page_start",   "Page_end",     "Sec_authors", "Edition",    "Publisher",    "Place_pub",  "Date_pub",
      "Date_freeform", "Keywords",    "Subject",     "Type_work",  "Tert_authors", "Tert_title", "Quat_authors",
      "Quat_title",   "Isbn_issn",    "Label",       "Language",   "Country",      "Reprint",    "Call_number",
      "Custom_1",     "Custom_2",     "Custom_3",    "Custom_4",   "Abstract",     "Notes"};
  return columns;
}

std::string HandheldHeaderLine() {
  std::string line;
  for (const std::string& c : HandheldColumns()) {
    if (!line.empty()) line += ",";
    line += c;
  }
  return line;
}

std::string HandheldRecordLine(const RecordAccessor& record) {
  std::string line;
  for (const std::string& c : HandheldColumns()) {
    if (!line.empty()) line += ",";
    line += Quoted(record.Text(c));
  }
  return line;
}

// Only the file-name part is compared, exactly as written: "/d/out.csv" becomes "/d/Lumopad.txt"
// with renamed true.
std::string HandheldExportPath(const std::string& path, bool& renamed) {
  std::filesystem::path p(path);
  renamed = p.filename() != kHandheldFileName;
  if (!renamed) return path;
  p.replace_filename(std::string(kHandheldFileName));
  return p.string();
}

ExportReport expHandheldFile(const std::string& path, Selection& selection, RecordSource& records,
                             RunObserver& observer, ExportEncoding encoding) {
  ExportReport report;
  observer.SetRunning(true);
  try {
    std::vector<std::string> lines{HandheldHeaderLine()};
    // The Stop button does not end this export.
    WalkSelection(selection, observer, false, [&](int, long long refId) {
      const RecordAccessor* record = records.Find(refId);
      if (!record) {
        ++report.missing;
        return;
      }
      lines.push_back(HandheldRecordLine(*record));
      ++report.records;
    });
    SaveExportFile(path, ExportFileBytes(lines, encoding, report.unencodable));
  } catch (...) {
    observer.SetRunning(false);
    throw;
  }
  observer.SetRunning(false);
  return report;
}

HandheldImportReport impHandheldFile(const std::string& path, RecordSink& sink, ImportState& state,
                                     const HandheldImportOptions& options, ProgressObserver* progress) {
  std::string bytes;
  // A read failure returns before StartRun or BeginRun, so nothing about the run has changed.
  if (!sys::ReadFileBytes(path, bytes)) {
    HandheldImportReport report;
    report.error = "The file \"" + path + "\" cannot be read.";
    return report;
  }
  return ImportHandheldBytes(bytes, path, sink, state, options, progress);
}

HandheldImportReport ImportHandheldBytes(std::string_view bytes, const std::string& fileName, RecordSink& sink,
                                         ImportState& state, const HandheldImportOptions& options,
                                         ProgressObserver* progress) {
  HandheldImportReport report;
  state.StartRun({false, false});
  const std::string text = sys::DecodeTextBytes(bytes);
  std::size_t tooLong = 0;
  const std::vector<std::string_view> lines = FileLines(text, tooLong);
  // An empty file or an over-long header stops the import before BeginRun, with nothing stored.
  if (lines.empty() || tooLong == 1) {
    report.error = lines.empty() ? "The file " + fileName + " has no header line."
                                 : fileName + ":1: the line is longer than " + std::to_string(kMaxImportLineBytes) +
                                       " bytes; the import stopped.";
    return report;
  }

  // The header's names, every one a field of bib, before anything is stored.
  std::vector<std::string> names;
  // The header is split at every comma with no quote handling, so "a,,b" gives "a", "" and "b".
  for (std::size_t at = 0;;) {
    const std::size_t comma = lines[0].find(',', at);
    names.emplace_back(lines[0].substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  // With no bib columns given, every header name is accepted.
  if (!options.bibColumns.empty())
    for (const std::string& name : names) {
      bool known = false;
      for (const std::string& column : options.bibColumns) known = known || SameIgnoringCase(name, column);
      if (!known) {
        report.error = "Unknown field \"" + name + "\" in the header of " + fileName + ".";
        return report;
      }
    }

  if (progress) progress->SetMaximum(static_cast<int>(lines.size()) - 1);
  HandheldReader reader(fileName, sink, state, options, std::move(names));
  ImportRunContext context;
  context.filePath = fileName;
  context.taggedPage = false;
  sink.BeginRun(context);
  try {
    std::string record;
    std::size_t recordLine = 0;
    // Index i is physical line i + 1, so tooLong == i + 1 means this line is the over-long one.
    // The record before it was already flushed by the tooLong == i + 2 test.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (tooLong == i + 1)
        throw StopError(fileName + ":" + std::to_string(i + 1) + ": the line is longer than " +
                        std::to_string(kMaxImportLineBytes) + " bytes; the import stopped.");
      if (recordLine == 0)
        recordLine = i + 1;
      else
        record += "\r\n";
      record.append(lines[i]);
      if (record.size() > kMaxImportRecordBytes)
        throw StopError(fileName + ":" + std::to_string(i + 1) + ": the record is larger than " +
                        std::to_string(kMaxImportRecordBytes) + " bytes; the import stopped.");
      const bool last = i + 1 == lines.size();
      if (last || tooLong == i + 2 || (!lines[i + 1].empty() && lines[i + 1][0] == '"')) {
        // The appended "," makes the last value end in '",' like the others.
        record += ",";
        reader.Record(record, recordLine);
        record.clear();
        recordLine = 0;
      }
      if (progress) progress->SetPosition(static_cast<int>(i));
    }
  } catch (const StopError& e) {
    report.error = e.what();
  } catch (...) {
    sink.EndRun();
    throw;
  }
  sink.EndRun();
  report.imported = reader.imported;
  report.log = state.Log().lines;
  report.errors = state.Log().errorCount;
  report.duplicates = state.Log().duplicateCount;
  return report;
}

}  // namespace lumora::importexport
