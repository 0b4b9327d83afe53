#pragma once
// The tagged-text import engine: reads an import file in which every field
// of a reference starts on a line with a tag, cuts it into records by the
// rules of an import filter, collects the values of each record per tag and
// field, and hands each finished record to a RecordHandler. One TaggedImport
// serves one run; the desktop dialog, the web server (one per request) and
// the tests use it alike.
//
// The run:
//   set-up    the filter by name; its start sub-filter (defRefType, else the
//             first in key order); the field map; the replace rules; the
//             identification codes vg, vt, dg.
//   pass 1    lines end at CR LF, LF or CR; a UTF-8 byte-order mark at the
//             start is dropped; a run of empty lines counts as one; after
//             the last line one line holding a blank marks the end. The
//             file is read twice, first to count the lines (the progress
//             maximum is their number plus one), then line by line into
//             pass 2, so no work file is shared between runs. A line that is
//             not valid UTF-8 is read as Windows-1252.
//   pass 2    per line: preparation (trim for filters named "BibTeX", the
//             five XML entities for filters named "MARC" and "XML"); the
//             database identification (a value that names exactly one other
//             filter switches to it; the record being collected is parsed
//             again with the new map); the tag-line test (each tag of the
//             map tested once per line: the same search gives the test
//             and the tag lengths that parsing takes the longest of); the
//             record end
//             (sr "0" empty line, "1" separator text, "2" first tag, "3"
//             last tag; any other sr never ends a record); parsing with the
//             longest tag; continuation lines.
//
// The record handed over never holds the line that ended it: with sr "0"
// the empty line and with sr "1" the separator line are dropped; with sr
// "2" and "3" the tag line that ended a record is the first raw line of the
// next one.
//
// Limits: a line longer than kMaxImportLineBytes or a record whose raw
// lines pass kMaxImportRecordBytes stops the run with an error naming the
// file and the line; records handed over before stay.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/filter_def.h"
#include "app/importexport/import_state.h"

namespace lumora::importexport {

class FilterRepository;
class ImportState;
class TaggedImport;

inline constexpr std::size_t kMaxImportLineBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxImportRecordBytes = std::size_t{16} << 20;

// The field of an "ef" tag: its values are collected and then dropped.
inline constexpr std::string_view kExcludeTaggedField = "Exclude Tagged Field";
// The field name of a value collected under a complex key.
inline constexpr std::string_view kComplexFieldMarker = "Complex Field";

// The duplicate check of the run (what the check does is the duplicate
// engine's).
struct DuplicateSettings {
  bool check = false;
  std::vector<std::string> fields;
  std::string option;
};

// An error that ends a run with its full text (it names the file and the
// line); a record handler raises it to stop the run at a record.
class ImportStopError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the run reports back.
struct ImportRunResult {
  int recordsHandedOver = 0;
  int errorCount = 0;
  int duplicateCount = 0;
  std::vector<std::string> log;
  // Empty when the run went through; otherwise why it stopped (a run that
  // stopped while reading names the file and the line).
  std::string error;
};

// What a run needs besides the engine's interfaces.
struct ImportRunContext {
  std::string filePath;
  std::string filterName;
  std::string folderName = "-1";  // "-1": none
  long long folderId = -1;        // -1: none
  std::string keywords;           // added to every record's Keywords
  std::string categories;         // names joined by "; ", blanks inside as "_"
  std::string createdDate;        // Date_created when a record brings none
  std::vector<std::string> fieldsNotToImport;  // generic field names
  DuplicateSettings duplicates;
  bool web = false;  // run for the web server (its mapping of field names)
  bool taggedPage = true;  // run from the "Tagged Plain Text" page
  ImportRunResult result;
};

// A collected field: for an ordinary tag one per (tag, field), the values
// joined by "; "; for a complex key one per distinct value.
struct CollectedField {
  std::string tag;    // the map entry's tag text, annotations included
  std::string field;  // generic field name, or kComplexFieldMarker
  std::string value;
  bool complex = false;
  bool operator==(const CollectedField&) const = default;
};

// One record as collected.
struct CollectedRecord {
  std::vector<CollectedField> fields;  // in order of first appearance
  std::vector<std::string> rawLines;   // as read, after the line preparation
  long long line = 0;                  // the file line where the record began
  std::string filter;                  // Imp_type of the current filter
  std::string subFilter;               // Ref_type of the current sub-filter
};

// Receives each finished record. It may make another sub-filter current and
// parse the raw lines again (TaggedImport::UseSubFilter, reParseRec).
class RecordHandler {
 public:
  virtual ~RecordHandler();
  virtual void HandleRecord(TaggedImport& engine, CollectedRecord& record) = 0;
};

// Progress of a run, once per line; the run is not interruptible.
class ProgressObserver {
 public:
  virtual ~ProgressObserver();
  virtual void SetMaximum(int maximum) = 0;
  virtual void SetPosition(int position) = 0;
};

// One entry of the field map.
struct FieldMapEntry {
  std::string tag;    // one tag text, taken exactly
  std::string field;  // generic field name or kExcludeTaggedField
};

class TaggedImport {
 public:
  TaggedImport(FilterRepository& filters, ImportState& state, RecordHandler& handler,
               ProgressObserver* progress = nullptr);
  ~TaggedImport();
  TaggedImport(const TaggedImport&) = delete;
  TaggedImport& operator=(const TaggedImport&) = delete;

  // Runs the import of context.filePath with context.filterName and fills
  // context.result. One run per object (a second call raises
  // std::logic_error).
  void impByFilter(ImportRunContext& context);

  // During a run: the current filter and sub-filter, the field map, the
  // complex keys and the rules.
  const FilterDef& CurrentFilter() const { return filter_; }
  const SubFilterDef& CurrentSubFilter() const { return sub_; }
  const std::vector<FieldMapEntry>& FieldMap() const { return map_; }
  const std::vector<ComplexKey>& ComplexKeys() const { return complex_; }
  const std::vector<ReplaceRule>& Rules() const { return filter_.codes.rules; }
  ImportRunContext& Context() { return *context_; }
  ImportState& State() { return state_; }

  // Makes the sub-filter (current filter, refType) current and rebuilds the
  // field map; false (nothing changed) when there is none.
  bool UseSubFilter(std::string_view refType);
  // Makes the default sub-filter current (defRefType, else the first);
  // false when the filter has no sub-filter.
  bool UseDefaultSubFilter();
  // Rebuilds the field map and the complex keys from the current
  // sub-filter.
  void impDataPrep();
  // The raw lines parsed again with the current field map (no record end,
  // no identification).
  std::vector<CollectedField> reParseRec(const std::vector<std::string>& rawLines);
  // The bib column of a generic field name (web mode from the context).
  std::string returnTabFldName(std::string_view genericName);

 private:
  // What parsing has collected of a record, and what a continuation line
  // joins: the fields the last tag line wrote, with their map fields.
  struct ParseState {
    std::vector<CollectedField> fields;
    std::vector<std::pair<std::size_t, std::string>> lastWritten;
  };

  void Run();
  void SwitchFilter(FilterDef filter);
  void ProcessLine(std::string line, long long fileLine, bool isEnd);
  bool checkNewRec(std::string_view line, bool isTagLine, bool isEnd);
  bool EndsRecord(std::string_view trimmed);
  // Tests every tag of the map against the line: lengths gets, per map
  // entry, the tag's length in characters when it matches at the line's
  // start, else -1. True when one does (a tag line).
  bool MatchTags(std::string_view line, std::vector<int>& lengths);
  bool IsMarkerLine(std::string_view line);
  // Whether a prepared pattern of the filter is found at the line's start
  // (at > 0: anywhere).
  bool StartsWith(const PreparedPattern& pattern, std::string_view line);
  bool ParseLine(std::string_view line, const std::vector<int>& lengths, ParseState& ps);
  static void Continue(std::string_view trimmed, std::size_t prevChars, ParseState& ps);
  ParseState ReParse(const std::vector<std::string>& rawLines);
  void HandOver();
  [[noreturn]] void Stop(const std::string& what) const;

  FilterRepository& filters_;
  ImportState& state_;
  RecordHandler& handler_;
  ProgressObserver* progress_;
  ImportRunContext* context_ = nullptr;
  bool ran_ = false;

  FilterDef filter_;
  SubFilterDef sub_;
  std::vector<FieldMapEntry> map_;
  std::vector<PreparedPattern> mapPatterns_;  // the tags of map_, made ready
  std::vector<int> tagLengths_;                // of the line being read
  // Counts the rebuilds of the map (a record handed over may make another
  // sub-filter current before the line that ended it is parsed).
  unsigned long long mapGeneration_ = 0;
  // The filter's record edges: ts, ft, lt.
  PreparedPattern separator_, firstTag_, lastTag_;
  std::vector<ComplexKey> complex_;
  std::string vg_, vt_, dg_;

  // Pass 2.
  long long lineNo_ = 0;
  long long fileLine_ = 0;
  // The previous line, trimmed: whether it was empty, its characters.
  bool prevEmpty_ = true;
  std::size_t prevChars_ = 0;
  std::string lastDatabase_;
  bool firstTagMarker_ = false, lastTagMarker_ = false;
  CollectedRecord record_;
  ParseState parse_;
  std::size_t recordBytes_ = 0;
};

}  // namespace lumora::importexport
