/*
 * Exports the selected references as RTF or HTML through the citation formatting engine. Guarded
 * brackets each run with BeginRun, which resets the engine's numbering and checks the style, and
 * EndRun, which collects the engine's errors and frees its lists. Per record, PrepareRecord
 * locates the reference and NextRecord advances the citation number and clears the engine's
 * per-record lists. The engine's bibOutList holds the entries that are turned into file lines
 * afterwards. Both formats are saved as UTF-8 with CR LF line ends.
 */
#include "app/importexport/export/formatted_export.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/citation/bibliography_text.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/stores.h"
#include "app/importexport/export/export_file.h"
#include "app/importexport/export/html_text.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/text_file.h"
#include "platform/sys/html_escape.h"

namespace lumora::importexport {

namespace {

using citation::FormattingEngine;

// The engine's own anchor at the start of an HTML entry
// ('<a name="ref_ID_12">'): the export writes one anchor per reference of
// its own, so the engine's would only nest inside it.
std::string DropEngineAnchor(std::string entry) {
  constexpr std::string_view open = "<a name=\"ref_ID_";
  // Only an anchor at the very start is removed: '<a name="ref_ID_12">Smith' becomes 'Smith'.
  // Without a closing '">' the entry is kept whole.
  if (entry.compare(0, open.size(), open) == 0) {
    const std::size_t end = entry.find("\">", open.size());
    if (end != std::string::npos) entry.erase(0, end + 2);
  }
  return entry;
}

// The run's common start: the stop flag, Start and Stop, the lists taken
// and the style checked. Raises MissingStyleMessage for a style that
// cannot format.
void BeginRun(const FormattedExportRequest& request, const ExportFormatter& formatter, RunObserver& observer) {
  FormattingEngine& engine = formatter.engine;
  observer.expContinue = true;
  observer.SetRunning(true);
  // The lists are made before the style check, so the EndRun that Guarded calls after a throw has
  // lists to free.
  engine.createStringLists();
  // Without a styleExists callback, only FindStyle decides whether the style is usable.
  const bool known = formatter.styleExists ? formatter.styleExists(request.style) : true;
  // The style's first row: the layout of the RTF header comes from it, and
  // a style without rows has nothing to format with.
  if (!known || !engine.Styles().FindStyle(request.style)) throw std::runtime_error(MissingStyleMessage(request.style));
  engine.styleName = request.style;
  // Numbering starts at 1 on every run, whatever an earlier run left.
  engine.currentCitNumber = 1;
  engine.citNumberDeferred = false;
  engine.alreadyCited = false;
  engine.clearPieceFlags();
}

// Lets the lists go and gives Start back; the engine's error lines are
// taken first (letting go may empty them).
void EndRun(const ExportFormatter& formatter, RunObserver& observer, FormattedExportReport* report) {
  FormattingEngine& engine = formatter.engine;
  // On the error path report is null, so the errors of a failed run are not collected.
  if (report) report->errors.insert(report->errors.end(), engine.scanErrorList.begin(), engine.scanErrorList.end());
  engine.clearPieceFlags();
  engine.freeStringLists();
  observer.SetRunning(false);
}

// Runs body between BeginRun and EndRun, EndRun also after an error.
template <typename Body>
FormattedExportReport Guarded(const FormattedExportRequest& request, const ExportFormatter& formatter,
                              RunObserver& observer, Body body) {
  FormattedExportReport report;
  try {
    // BeginRun sits inside the try, so a missing style still gives Start back through EndRun.
    BeginRun(request, formatter, observer);
    body(report);
  } catch (...) {
    EndRun(formatter, observer, nullptr);
    throw;
  }
  EndRun(formatter, observer, &report);
  return report;
}

// Per record of the walk: the reference made current and its sub-style;
// false (counted as missing) when the reference is not there.
bool PrepareRecord(FormattingEngine& engine, const std::string& style, long long refId,
                   FormattedExportReport& report) {
  if (!engine.LocateReference(refId)) {
    ++report.missing;
    return false;
  }
  engine.findSubStyle(style);
  return true;
}

void NextRecord(FormattingEngine& engine, FormattedExportReport& report) {
  ++report.records;
  // Advanced only for located references, so missing rows leave no gap in the numbering.
  ++engine.currentCitNumber;
  engine.citSeqList.clear();
  engine.bibSeqList.clear();
  engine.authorWorkList.clear();
}

// The RTF header lines: the file's when it exists, else the default lines,
// which are then written to the file.
std::vector<std::string> RtfHeader(const std::string& path, FormattedExportReport& report) {
  std::error_code ec;
  // A path that errors is not treated as a file and takes the write branch. An empty or unreadable
  // file falls back to the default header with a note in errors.
  if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
    std::vector<std::string> lines;
    if (sys::ReadTextFileLines(path, lines) && !lines.empty()) return lines;
    report.errors.push_back("The RTF header \"" + path + "\" cannot be read; the default header is used.");
    return DefaultRtfExportHeader();
  }
  // A missing header file is created with the default lines. A failed write is only noted, and the
  // export goes on.
  if (!path.empty()) {
    int unencodable = 0;
    if (!sys::WriteFileAtomically(path, ExportFileBytes(DefaultRtfExportHeader(), ExportEncoding::kUtf8, unencodable)))
      report.errors.push_back("The RTF header \"" + path + "\" cannot be written: " + std::strerror(errno) + ".");
  }
  return DefaultRtfExportHeader();
}

void Save(const std::string& path, const std::vector<std::string>& lines, FormattedExportReport& report) {
  // Backslashes are turned into "/" first, and SaveExportFile raises with the file named on
  // failure.
  SaveExportFile(sys::NormalizePathDelimiters(path), ExportFileBytes(lines, ExportEncoding::kUtf8, report.unencodable));
}

}  // namespace

const std::vector<std::string>& DefaultRtfExportHeader() {
  // Built once. These lines open the document group that expSaveRTF's final "\par }}" closes.
  static const std::vector<std::string> lines = {
      "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}{\\f1\\fnil\\fcharset2 Symbol;}"
      "{\\f2\\fswiss\\fprq2 System;}{\\f3\\fnil Times New Roman;}}",
      "{\\colortbl\\red0\\green0\\blue0;}",
      "\\deflang1033\\pard\\li500\\ri840\\plain\\f3\\fs20",
  };
  return lines;
}

std::string RtfHexFallbacks(std::string_view rtf) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(rtf.size());
  std::size_t at = 0;
  while (at < rtf.size()) {
    const char c = rtf[at];
    if (c != '\\') {
      out.push_back(c);
      ++at;
      continue;
    }
    if (at + 1 < rtf.size() && rtf[at + 1] != 'u') {
      // A control symbol or another word: copied whole up to its next
      // character, so "\\u" (an escaped backslash, then "u") stays text.
      out.append(rtf.substr(at, 2));
      at += 2;
      continue;
    }
    // "\u" [-] digits "?"
    std::size_t end = at + 2;
    if (end < rtf.size() && rtf[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < rtf.size() && end - digits < 6 && std::isdigit(static_cast<unsigned char>(rtf[end]))) ++end;
    if (end == digits || end >= rtf.size() || rtf[end] != '?') {
      out.append(rtf.substr(at, end - at));
      at = end;
      continue;
    }
    const long n = std::stol(std::string(rtf.substr(at + 2, end - at - 2)));
    const long code = n < 0 ? n + 65536 : n;
    // Printable ASCII other than RTF's special characters is used as is, while controls and
    // anything above U+FFFF become "?".
    unsigned char byte = code >= 0x20 && code < 0x7F && code != '\\' && code != '{' && code != '}'
                             ? static_cast<unsigned char>(code)
                             : '?';
    // A BMP code point is kept only if Windows-1252 gives exactly one byte with no substitution:
    // 233 gives 0xE9, and 65533 stays "?".
    if (code >= 0x80 && code <= 0xFFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
      std::string utf8;
      Utf8Append(utf8, static_cast<char32_t>(code));
      int unencodable = 0;
      const std::string cp = ToWindows1252(utf8, unencodable);
      if (unencodable == 0 && cp.size() == 1) byte = static_cast<unsigned char>(cp[0]);
    }
    out.append(rtf.substr(at, end - at));
    out += "\\'";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
    at = end + 1;
  }
  return out;
}

std::string MissingStyleMessage(std::string_view style) {
  return "Output style \"" + std::string(style) + "\" does not exist or has no sub-style.";
}

std::string HtmlSeparator(const std::optional<std::string>& setting) {
  // With no setting there is no separator. "new line" gives a clearing break, and any other value
  // gives "<p>".
  if (!setting) return {};
  return *setting == "new line" ? "<br clear=\"right\">" : "<p>";
}

std::string SummaryLabel(std::string_view authors, std::string_view year) {
  // The label is the first author up to ";" without trailing spaces, then the year: "Smith, J.;
  // Doe, A." and "2001" give "Smith, J. 2001".
  std::string label(authors.substr(0, authors.find(';')));
  while (!label.empty() && label.back() == ' ') label.pop_back();
  if (!year.empty()) label += " " + std::string(year);
  return sys::EscapeHtml(label);
}

std::vector<std::string> HtmlSummaryLines(const std::vector<long long>& refIds,
                                          const std::vector<std::string>& labels) {
  std::vector<std::string> lines = {"<b>Summary:</b><p></p>", "<table border=0 cellpadding=\"2\"><tr>"};
  for (std::size_t i = 0; i < refIds.size(); ++i) {
    // A row break comes before cells 0, 5, 10 and so on, giving rows of five links.
    if (i % 5 == 0) lines.push_back("</tr><tr>");
    // The link target "#Ref_ID" matches the anchor names HtmlExportLines writes, and a missing
    // label leaves the link text empty.
    lines.push_back("<td><a HREF=\"#" + std::to_string(refIds[i]) + "\">" + (i < labels.size() ? labels[i] : "") +
                    "</a></td>");
  }
  lines.push_back("</table><p></p><b>References:</b><p></p>");
  return lines;
}

FormattedExportReport expSaveRTF(const FormattedExportRequest& request, Selection& selection,
                                 const ExportFormatter& formatter, RunObserver& observer) {
  FormattingEngine& engine = formatter.engine;
  return Guarded(request, formatter, observer, [&](FormattedExportReport& report) {
    engine.bibDirectAdd = true;
    std::vector<std::string> lines = RtfHeader(request.headerPath, report);
    // The layout settings come from the header lines actually used, read from the file or the
    // defaults.
    engine.getLayoutParams(lines);
    engine.formatAvailable = true;
    const int walked = WalkSelection(selection, observer, true, [&](int, long long refId) {
      if (!PrepareRecord(engine, request.style, refId, report)) return;
      engine.addBibRefList(refId, kJustForExport);
      // Each entry is followed by its own paragraph line in bibOutList, and each element becomes
      // one file line below.
      engine.bibOutList.push_back("\\par ");
      NextRecord(engine, report);
    });
    report.stopped = walked < selection.SelectedCount();
    // Entries come plain (direct mode); StripSortKey only guards the file.
    for (const std::string& entry : engine.bibOutList) lines.push_back(RtfHexFallbacks(citation::StripSortKey(entry)));
    lines.push_back("\\par }}");
    // Saved inside the body, so a save failure goes through Guarded's error path and also writes
    // the records done before Stop.
    Save(request.path, lines, report);
  });
}

FormattedExportReport HtmlExportLines(const FormattedExportRequest& request, Selection& selection,
                                      const ExportFormatter& formatter, RunObserver& observer,
                                      std::vector<std::string>& lines) {
  FormattingEngine& engine = formatter.engine;
  // A separator in the request overrides the stored setting.
  const std::string separator =
      request.separator ? *request.separator : HtmlSeparator(engine.Settings().Read(kHtmlSeparatorKey));
  // Cleared so the caller's vector holds only this run's lines, even when the run throws.
  lines.clear();
  return Guarded(request, formatter, observer, [&](FormattedExportReport& report) {
    engine.bibDirectAdd = false;
    lines.push_back(std::string(kHtmlExportHead));
    engine.formatAvailable = true;
    std::vector<long long> ids;
    std::vector<std::string> labels;
    const int walked = WalkSelection(selection, observer, true, [&](int, long long refId) {
      if (!PrepareRecord(engine, request.style, refId, report)) return;
      ids.push_back(refId);
      // Read after PrepareRecord made this reference current.
      labels.push_back(SummaryLabel(engine.References().Field("Authors"), engine.References().Field("Year_pub")));
      const std::size_t before = engine.bibOutList.size();
      engine.addBibRefListHTML(refId, kJustForExport);
      // One entry per reference keeps entries and anchors in step.
      if (engine.bibOutList.size() == before) engine.bibOutList.emplace_back();
      NextRecord(engine, report);
    });
    report.stopped = walked < selection.SelectedCount();
    if (request.summary) {
      const std::vector<std::string> summary = HtmlSummaryLines(ids, labels);
      lines.insert(lines.end(), summary.begin(), summary.end());
    } else {
      lines.push_back("<b>References:</b><p></p>");
    }
    // The padding above keeps bibOutList and ids the same length, pairing entry i with Ref_ID i.
    for (std::size_t i = 0; i < engine.bibOutList.size() && i < ids.size(); ++i) {
      const std::string entry = DropEngineAnchor(citation::StripSortKey(engine.bibOutList[i]));
      lines.push_back("<a name=\"" + std::to_string(ids[i]) + "\">" + entry + "</a>" + separator);
    }
    lines.push_back("</BODY></HTML>");
    // Applied to every line, the head and summary included.
    for (std::string& line : lines) line = HtmlAsciiOnly(line);
  });
}

FormattedExportReport expSaveHTML(const FormattedExportRequest& request, Selection& selection,
                                  const ExportFormatter& formatter, RunObserver& observer) {
  std::vector<std::string> lines;
  FormattedExportReport report = HtmlExportLines(request, selection, formatter, observer, lines);
  // Reached only when building succeeded, after EndRun, so Start is already given back when a save
  // failure raises.
  Save(request.path, lines, report);
  return report;
}

}  // namespace lumora::importexport
