#pragma once
// The tagged-text export generator: one reference to the lines of one of
// four tagged formats, appended to a line list. It touches no window and no
// dataset state: the desktop run (export_run.h) calls it once per exported
// record, the web server's marked-records export once per marked record.
//
// Line shapes (longTxtAdd's format argument):
//   "Lumora"                     "--" tag "-- " value      --TI-- Mice
//   "Refer -- Unix"              "%" tag " " value         %T Mice
//   "RIS -- Reference Manager"   tag "  - " value          T1  - Mice
// Both Refer variants write the "%" shape. A value is never wrapped, cut or
// escaped: a memo value with line breaks runs over several lines of the
// file (one entry of the list holding the breaks).
//
// Record ends: the own tag file "------"; Refer one empty line; RIS the
// line "ER  - " and one empty line. Empty fields write no line.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::importexport {

class RecordAccessor;

// The items of the export page's tagged format list, compared exactly.
inline constexpr std::string_view kLumoraTagFile = "Lumora Tag File";
inline constexpr std::string_view kBibTeXLaTeX = "BibTeX -- LaTeX";
inline constexpr std::string_view kReferUnix = "Refer -- Unix";
inline constexpr std::string_view kReferEndNote = "Refer -- EndNote";
inline constexpr std::string_view kRisReferenceManager = "RIS -- Reference Manager";

// The format list in the order the export page shows it.
const std::vector<std::string>& TaggedFormatNames();

// Appends one line in the shape of format ("Lumora", "Refer -- Unix",
// "RIS -- Reference Manager"); any other format adds nothing.
void longTxtAdd(std::string_view format, std::string_view tag, std::string_view value,
                std::vector<std::string>& lines);

// Appends the record's lines in the format named, record end included;
// additionalKeywords are joined to its Keywords. Any other format name,
// "BibTeX -- LaTeX" included, appends nothing.
void expGenTxt(const RecordAccessor& record, std::string_view format, std::string_view additionalKeywords,
               std::vector<std::string>& lines);

}  // namespace lumora::importexport
