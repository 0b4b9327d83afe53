/*
 * Drives the shared FormattingEngine one reference at a time. prepare makes the reference current,
 * sets the style, numbering and flags, and remembers the Ref_ID and text kind. The output methods
 * then clear the piece flags, locate that Ref_ID again and call a builder: entry, citation and
 * previewCitation, plus their document forms. formatList skips prepare and does the same setup
 * itself for a whole list. Results are read back from the engine's output lists, and bibliography
 * lines have their sort keys removed by StripSortKey. All state other than refId_ and kind_ lives
 * in the engine, so prepare must come before the per-reference methods.
 */
#include "app/citation/citations/single_record.h"

#include "app/citation/bibliography_text.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/stores.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"

namespace lumora::citation {

namespace {

// The raw citation handed to the bibliography builders for every entry here; formatList also
// places it between the engine's start and id symbols.
constexpr std::string_view kJustForExport = "justForExport";

}  // namespace

// Built once on the first call and returned by reference; Header copies it whenever the
// constructor got no header lines.
const std::vector<std::string>& SingleRecord::kDefaultPreviewHeader() {
  static const std::vector<std::string> lines = {
      "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}{\\f1\\fnil\\fcharset2 Symbol;}"
      "{\\f2\\fswiss\\fprq2 System;}{\\f3\\fnil Times New Roman;}}",
      "{\\colortbl\\red0\\green0\\blue0;}",
      "\\deflang1033\\pard\\plain\\f3\\fs20",
  };
  return lines;
}

SingleRecord::SingleRecord(FormattingEngine& engine, std::vector<std::string> headerLines)
    : engine_(engine), header_(std::move(headerLines)) {}

// Returns a copy, because both document methods append to the lines they receive.
std::vector<std::string> SingleRecord::Header() const { return header_.empty() ? kDefaultPreviewHeader() : header_; }

bool SingleRecord::prepare(std::string_view style, long long refId, const SingleRecordOptions& options) {
  if (!engine_.LocateReference(refId)) return false;
  engine_.createStringLists();
  engine_.styleName = std::string(style);
  engine_.findSubStyle(style);
  engine_.formatAvailable = true;
  // With Unchanged neither branch runs, so currentCitNumber keeps whatever value the caller left
  // in the engine.
  if (options.numbering == SingleNumbering::Ordinary) engine_.currentCitNumber = 1;
  if (options.numbering == SingleNumbering::Footnote) engine_.currentCitNumber = -1;
  engine_.citNumberDeferred = false;
  engine_.clearPieceFlags();
  // A single record is no repeated citation of a run's.
  engine_.alreadyCited = false;
  engine_.bibDirectAdd = options.bibDirectAdd;
  refId_ = refId;
  kind_ = options.kind;
  return true;
}

std::string SingleRecord::entry() {
  engine_.clearPieceFlags();
  // The Ref_ID is located again so the output does not depend on which reference another use of
  // the shared engine made current after prepare.
  engine_.LocateReference(refId_);
  // Emptied so the result holds only this reference's lines, which are joined with no separator
  // once their sort keys are stripped.
  engine_.bibOutList.clear();
  engine_.formatAvailable = true;
  if (kind_ == TextKind::Html) {
    engine_.addBibRefListHTML(refId_, kJustForExport);
  } else {
    engine_.addBibRefList(refId_, kJustForExport);
  }
  std::string out;
  for (const std::string& line : engine_.bibOutList) out += StripSortKey(line);
  return out;
}

std::vector<std::string> SingleRecord::entryDocument() {
  const std::string text = entry();
  std::vector<std::string> lines = Header();
  // getLayoutParams sees the header lines before the entry text is appended.
  engine_.getLayoutParams(lines);
  lines.push_back(text);
  lines.push_back("\\par");
  lines.push_back("\\par }}");
  return lines;
}

std::string SingleRecord::previewCitation() {
  engine_.clearPieceFlags();
  engine_.LocateReference(refId_);
  engine_.citSeqList.clear();
  // addCitation's string is returned as it is, with no sort-key stripping.
  return engine_.addCitation();
}

std::vector<std::string> SingleRecord::previewCitationDocument() {
  std::vector<std::string> lines = Header();
  lines.push_back(previewCitation());
  lines.push_back("\\par }}");
  return lines;
}

std::string SingleRecord::citation(std::string_view raw) {
  engine_.clearPieceFlags();
  engine_.LocateReference(refId_);
  engine_.citOutList.clear();
  if (kind_ == TextKind::Html) {
    engine_.addCitRefListHTML(refId_, raw);
  } else {
    engine_.addCitRefList(refId_, raw);
  }
  std::string out;
  // Lines are joined by "\n" with none after the last: for citOutList {"A", "B"} the result is
  // "A\nB".
  for (std::size_t i = 0; i < engine_.citOutList.size(); ++i) out += (i ? "\n" : "") + engine_.citOutList[i];
  return out;
}

bool SingleRecord::formatList(std::string_view style, const std::vector<long long>& ids,
                              std::vector<std::string>& lines, const SingleRecordOptions& options) {
  // Unlike prepare, this reads the symbols and finds the style itself, and numbers located
  // references from 1 in list order. For ids {7, 99, 8} with 99 missing, 7 gets number 1, 8 gets
  // number 2 (continue skips the increment) and the result is false.
  FormattingEngine& e = engine_;
  e.createStringLists();
  e.clearPieceFlags();
  e.alreadyCited = false;
  e.ReadSymbols();
  e.styleName = std::string(style);
  e.Styles().FindStyle(style);
  e.citNumberDeferred = false;
  e.currentCitNumber = 1;
  e.bibDirectAdd = options.bibDirectAdd;
  e.formatAvailable = true;
  bool all = true;
  for (const long long id : ids) {
    if (!e.LocateReference(id)) {
      all = false;
      continue;
    }
    e.findSubStyle(style);
    const std::string key = std::to_string(id);
    // The raw citation is the start symbol, the export marker, the id symbol, the decimal Ref_ID
    // and the end symbol, in that order.
    const std::string raw = e.symbols.start + std::string(kJustForExport) + e.symbols.id + key + e.symbols.end;
    if (options.kind == TextKind::Html) {
      e.addCitRefListHTML(id, raw);
      e.addBibRefListHTML(id, kJustForExport);
    } else {
      e.addCitRefList(id, raw);
      e.addBibRefList(id, kJustForExport);
      // Only the RTF branch adds a paragraph line after each entry; HTML entries follow each other
      // directly.
      e.bibOutList.push_back("\\par ");
    }
    ++e.currentCitNumber;
    // The sequence and author-work lists are emptied per reference, while bibOutList keeps
    // growing, so every entry reaches lines at the end.
    e.citSeqList.clear();
    e.bibSeqList.clear();
    e.authorWorkList.clear();
  }
  lines.clear();
  // lines is replaced, not appended to.
  for (const std::string& line : e.bibOutList) lines.push_back(StripSortKey(line));
  return all;
}

std::string SingleRecord::PlainText(std::string_view rtf) {
  // Text that does not look like RTF is wrapped in a minimal RTF group so the reader can parse a
  // bare fragment; "abc" becomes "{\rtf1 abc}".
  const std::string document = rtf::LooksLikeRtf(rtf) ? std::string(rtf) : "{\\rtf1 " + std::string(rtf) + "}";
  return rtf::PlainText(rtf::RtfReader().Read(document));
}

}  // namespace lumora::citation
