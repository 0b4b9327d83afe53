#pragma once
// The check every record of a tagged-text import passes before it is
// stored (checkDupThenPost):
//   1. the fill count: the columns of the column-name list
//      ("Global/fldFldName.txt") that hold a value;
//   2. the abstract: paragraph breaks (CR LF CR LF) kept, every other line
//      break, with a blank before it, one blank;
//   3. too empty: fewer than 7 filled columns and Authors or Title empty
//      (the web server: fewer than 7, whatever else) drops the record,
//      without a message;
//   4. without the duplicate search (off, or the web server) the record is
//      posted;
//   5. the search: one condition per checked label whose column has a
//      value (Ref_ID, Year_pub and Custom_number as numbers, date columns
//      but Date_freeform as 'yyyy-mm-dd', other columns as text); no
//      condition, no search, and the record is posted;
//   6. a record found (outside the recycle bin, every condition's column
//      equal to the new value without regard to case) is a duplicate: the
//      log line "Duplicate Record: (<Year_pub>) <Authors> "<Title>" in
//      Folder: "<Folder>"." and an empty line, both counters raised, then
//      by the option:
//        0 the new record marked "D" (Ref_mark) and posted;
//        1 the new record posted, the stored one marked "D";
//        2 the new values written into the stored record in place (its
//          Ref_ID, and so its links, collections and citations, kept):
//          every non-empty new value but Ref_ID and Priority;
//        3 the new record dropped;
//      and, but for option 2, the stored record kept in the collection the
//      import goes into (RecordSink::KeepInCollection).

#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/record_sink.h"

namespace lumora::importexport {

class ImportState;
struct ImportRunContext;

inline constexpr int kMinFilledColumns = 7;

// The labels checked for the duplicate search: the lines of
// "Global/dupCheckFields.txt", or "Authors", "Title" and "Year" when the
// file is missing.
std::vector<std::string> LoadDuplicateFields(const std::string& path);

// The abstract with its single line breaks turned into blanks.
std::string CleanAbstract(std::string_view abstract);

// The conditions of the checked labels whose columns hold a value.
std::vector<DuplicateCondition> DuplicateConditions(const ImportState& state, const MemoryImportRecord& record,
                                                    const std::vector<std::string>& labels);

// The conditions as a dataset filter: numbers as they are, dates and
// texts quoted with their quotes doubled, joined by " AND ".
std::string DuplicateFilterText(const std::vector<DuplicateCondition>& conditions);

enum class DuplicateOutcome { kDropped, kPosted, kDuplicate };

// The check and the post of one record.
DuplicateOutcome checkDupThenPost(ImportState& state, const ImportRunContext& context, MemoryImportRecord& record,
                                  RecordSink& sink);

}  // namespace lumora::importexport
