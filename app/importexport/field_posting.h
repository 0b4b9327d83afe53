#pragma once
// Field mapping and posting: each record the tagged-text import has
// collected becomes one new record (postFldRec), built in memory and
// handed to the duplicate check, which stores it through a RecordSink.
//
// postFldRec:
//   start     the sink's start values; the run's additional keywords into
//             Keywords and its categories into Categories (not in web mode)
//   mapping   per collected field, in order: the tag's annotations around
//             the value ("<[x]>" before, "[<x>]" after), the tag's replace
//             rules, trimming; empty values and "Exclude Tagged Field"
//             skipped; a field not to import clears its column; otherwise
//             the value is assigned by its column:
//               year_pub, page_start, page_end, custom_number and the four
//               date columns: kept pending (a later value replaces it);
//               the four author columns: the normalised list, appended
//               after "; ";
//               title: a value ending in "." stored without it;
//               keywords: the normalised list, appended after "; ";
//               categories: normalised when the column is empty, else
//               appended after "; " as it is;
//               attachment: appended after "; ";
//               any other column: appended after a blank.
//             A complex key's value is cut into pieces by its parse
//             sequence (ParseSequence), each piece assigned the same way.
//   type      the record's Ref_type against the current sub-filter's
//             matching text (RefTypeMatches), then
//               1. a match: Ref_type the sub-filter's type; completion;
//               2. no type: the default sub-filter made current (for the
//                  records after it too), its type; completion without the
//                  journal fill;
//               3. another type: the first sub-filter whose text matches is
//                  made current and the record's lines parsed again with
//                  its map (then path 1); when none matches the default
//                  sub-filter, Ref_type defRefType, completion without the
//                  journal fill.
//   completion: Year_pub and Custom_number through checkPostInteger, the
//             pages, (on path 1 for a "Journal Article" of a filter named
//             "RIS" without a journal: the journal from Tert_title or
//             Quat_title), fixEndPage, the dates through returnRightDate
//             (Date_created the run's date text when the record has none),
//             the field rules, then checkDupThenPost.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/filter_def.h"
#include "app/importexport/import_record.h"
#include "app/importexport/tagged_import.h"

namespace lumora::importexport {

class RecordSink;

// One piece cut from a complex value.
struct SequencePiece {
  std::string item;   // the item's generic field name
  std::string piece;  // as cut, annotations added, not trimmed
};

// Cuts a complex value by its parse sequence: for each item the start S
// and the before length Lb from bp, the end E from ap ("^[number]^",
// "^[month]^" and "^[OR]^" alternatives understood; a pattern found through
// posRE), then the cut; a piece of the page-start column whose after text
// is missing is the run of digits after its before text; a keywords piece
// leaves the value as it was. columnOf gives the column of an item.
std::vector<SequencePiece> ParseSequence(ImportState& state, const std::vector<SequenceItem>& items,
                                         std::string_view value,
                                         const std::function<std::string(std::string_view)>& columnOf);

// Whether a record's type text matches a sub-filter's matching text: an
// upper-cased "BOOK" or "ARTICLE" only that exact text, any other text
// where posRE finds it; "^[OR]^" alternatives each tested so.
bool RefTypeMatches(ImportState& state, std::string_view matchingText, std::string_view typeText);

class FieldPosting : public RecordHandler {
 public:
  explicit FieldPosting(RecordSink& sink) : sink_(sink) {}

  void HandleRecord(TaggedImport& engine, CollectedRecord& record) override { postFldRec(engine, record); }
  void postFldRec(TaggedImport& engine, CollectedRecord& record);

  // The record last built, as handed to the duplicate check (tests).
  const MemoryImportRecord& LastRecord() const { return last_; }

 private:
  void PostRecord(TaggedImport& engine, CollectedRecord& record, bool reparsed);
  void MapField(TaggedImport& engine, const CollectedField& field, MemoryImportRecord& row);
  void Assign(TaggedImport& engine, MemoryImportRecord& row, const std::string& column, std::string value);
  void Complete(TaggedImport& engine, MemoryImportRecord& row, bool journalFill);
  bool NotToImport(const ImportRunContext& context, std::string_view field) const;

  RecordSink& sink_;
  std::map<std::string, std::string> pending_;
  MemoryImportRecord last_;
};

}  // namespace lumora::importexport
