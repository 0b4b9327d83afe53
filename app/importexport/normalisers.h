#pragma once
// Import value normalisers: imported values brought to the conventions of
// the reference table before a record is posted. They read the current
// filter's codes ("sa", "af", "ap", "pf", "sk", "df", "fd", "sd"), read and
// write the record being built, and write warnings to the run's log.
//
// Positions and lengths count characters (code points), so "Å" is one
// initial.

#include <string>
#include <string_view>

#include "app/importexport/filter_def.h"

namespace lumora::importexport {

class ImportState;
class ImportRecord;

// The twenty author formats of "af", "Smart Parsing" first.
bool IsAuthorFormat(std::string_view af);

// An author list to "Last, F. M." names joined by "; ". An "af" that names
// no format is read as Smart Parsing (one warning per run); an unknown "pf"
// label turns "ap" "1" into "0" (one warning per run).
std::string returnRightAuthors(ImportState& state, const TypeCodes& codes, ImportRecord& record, std::string_view text);

// With "ap" "1", whether the "pf" label is a data field label; when it is
// not, one warning line per run (the run calls it at its start).
bool CheckParentheticalField(ImportState& state, const TypeCodes& codes);
// One name in format af (the name without its list).
std::string FormatAuthorName(std::string_view name, std::string_view af);

// A date to the user's short date form, or empty; with yearFlag an empty
// Year_pub may be filled with the year.
std::string returnRightDate(ImportState& state, const TypeCodes& codes, ImportRecord& record, std::string_view value,
                            bool yearFlag);

// Smart date reading: numeric dates in the locale's short-date order, ISO
// dates, dates with English or locale month names; false when none applies.
bool SmartDate(const ImportState& state, std::string_view text, int& year, int& month, int& day);

std::string returnRightKeywords(const TypeCodes& codes, std::string_view text);
std::string returnRightJournal(std::string_view name);
// Corrects Page_end of the record (1234-56 to 1256; page-count mode).
void fixEndPage(ImportState& state, ImportRecord& record);

// The integer text of a number field; the year rules for "Year" (two digits
// become 19xx or 20xx, more than four give empty and a warning).
std::string checkPostInteger(ImportState& state, ImportRecord& record, std::string_view value,
                             std::string_view fieldName);
// Where an ID text with "^[number]^" or "^[month]^" matches in a value
// (characters, from 1), 0 when it does not.
int checkNumber(std::string_view idText, std::string_view value);
int checkMonth(std::string_view idText, std::string_view value);

}  // namespace lumora::importexport
