#pragma once
// The formatted exports of the Export page: the references of the walk
// over the selection (export_run.h) as bibliography entries of an output
// style, written by the citation engine that the caller hands over (the
// desktop program's one engine, or an engine a tool made over its tables).
// Neither opens a window; the engine's working lists are taken for the run
// and let go at its end, also after an error.
//
// expSaveRTF:
//   1. the lists emptied, currentCitNumber 1, bibDirectAdd set;
//   2. the header: the lines of the header file when it exists, else the
//      three lines of DefaultRtfExportHeader, also written to that file;
//   3. the style's bibliography layout put into the header
//      (getLayoutParams), formatAvailable set;
//   4. per record: the sub-style for its Ref_type, else "Generic", else the
//      style's first row (findSubStyle); its entry (addBibRefList with
//      "justForExport") and the line "\par "; currentCitNumber raised; the
//      citation, bibliography and author scratch lists emptied;
//   5. the file: the header, the entries (their \uN fallbacks as \'hh,
//      RtfHexFallbacks), the line "\par }}".
// expSaveHTML: the same walk with bibDirectAdd clear and addBibRefListHTML,
// the same sub-style fallback as the RTF export (the stored design left the
// previous record's sub-style in place); the page: the head line, the
// optional citation summary (HtmlSummaryLines), "<b>References:</b><p></p>",
// each entry with its sort key dropped wrapped in <a name="Ref_ID">…</a> and
// followed by the separator of "htmlToHtml separate export", then
// "</BODY></HTML>". Characters past ASCII are written as character
// references, so the page reads right whatever character set a browser
// assumes for it.
//
// Stop (RunObserver::expContinue) ends the walk after the current record;
// what was formatted is saved, closed as usual. The file is written under
// a temporary name and renamed over the target at the end (export_file.h),
// so a failed export leaves no half file and an old file stays as it was.
// A "\" in the target path is read as "/".

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/export/export_run.h"

namespace lumora::citation {
class FormattingEngine;
}

namespace lumora::importexport {

// The setting that chooses the separator after each HTML entry.
inline constexpr std::string_view kHtmlSeparatorKey = "htmlToHtml separate export";
// The page's first line (with its tab character).
inline constexpr std::string_view kHtmlExportHead =
    "<HTML><head><title>\tReferences exported from Lumora database</title></head><body>";
// The raw citation text that previews and exports hand the engine.
inline constexpr std::string_view kJustForExport = "justForExport";
// The header file of RTF previews and of this export.
inline constexpr std::string_view kRtfHeaderFile = "global\\preview_rtf_header.txt";

// What the formatted exports format with.
struct ExportFormatter {
  citation::FormattingEngine& engine;
  // Whether table "journal" has the style; none: whether the style has a
  // sub-style.
  std::function<bool(std::string_view style)> styleExists;
};

struct FormattedExportRequest {
  std::string style;       // DBLookupComboPlus_expRTF_journal / _expHTML_journal
  std::string path;        // Edit_export_path
  std::string headerPath;  // RTF: the header file; empty: the default lines, written nowhere
  bool summary = false;    // HTML: "Include hyperlinked citation summary"
  // HTML: the separator after each entry; none: the setting's.
  std::optional<std::string> separator;
};

struct FormattedExportReport : ExportReport {
  // The engine's error lines of the run and the export's own warnings.
  std::vector<std::string> errors;
};

// The three header lines used and written when the header file is missing.
const std::vector<std::string>& DefaultRtfExportHeader();

// The separator after each HTML entry for the setting's value: "new line"
// gives <br clear="right">, any other value <p>, no setting nothing.
std::string HtmlSeparator(const std::optional<std::string>& setting);

// A reference's label in the citation summary: the first author (Authors up
// to its first ";", or all of it), a blank and Year_pub when that is not
// empty, HTML-escaped.
std::string SummaryLabel(std::string_view authors, std::string_view year);

// The summary table: a "</tr><tr>" line before every cell whose index is a
// multiple of 5 (the first included), one cell line per reference linking
// to its entry's anchor.
std::vector<std::string> HtmlSummaryLines(const std::vector<long long>& refIds,
                                          const std::vector<std::string>& labels);

FormattedExportReport expSaveRTF(const FormattedExportRequest& request, Selection& selection,
                                 const ExportFormatter& formatter, RunObserver& observer);
FormattedExportReport expSaveHTML(const FormattedExportRequest& request, Selection& selection,
                                  const ExportFormatter& formatter, RunObserver& observer);

// The HTML export's lines without saving them (the BibTeX export converts
// them in memory).
FormattedExportReport HtmlExportLines(const FormattedExportRequest& request, Selection& selection,
                                      const ExportFormatter& formatter, RunObserver& observer,
                                      std::vector<std::string>& lines);

// RTF text with the fallback "?" of every \uN written as the character's
// Windows-1252 byte (\'hh), or as \'3f when it has none: readers that skip
// the fallback by tokens rather than characters (pandoc before 2.19 takes
// the "?" and the next letter) then lose nothing, and readers without
// Unicode show the right Western letter. An escaped backslash ("\\u") is
// text and stays.
std::string RtfHexFallbacks(std::string_view rtf);

// The message of a style that cannot format: raised as std::runtime_error
// before anything is written.
std::string MissingStyleMessage(std::string_view style);

}  // namespace lumora::importexport
