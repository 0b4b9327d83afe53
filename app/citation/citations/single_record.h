#pragma once
// The single-record façade: what previews, copies, exports, printing and
// the web server call to format one reference (or a list of references)
// instead of repeating the engine's calling protocol:
//  1. the engine's one set of lists emptied (createStringLists);
//  2. the reference made current and its sub-style by the plain lookup
//     (findSubStyle: the type's row, else "Generic", never a question; a
//     style with neither keeps its first row and records one error line);
//  3. formatAvailable set, currentCitNumber 1, -1 or unchanged,
//     citNumberDeferred clear, the piece flags cleared, bibDirectAdd as
//     asked;
//  4. a builder called, its result taken with the sort keys stripped.
// The façade writes no file and keeps no state of its own beyond the engine
// it is given: the desktop program holds one engine for its life, the web
// server an engine and a façade per request. The piece flags are cleared at
// the start of every call, so that a run that ended inside a " | " group
// never empties a later citation.

#include <string>
#include <string_view>
#include <vector>

#include "app/citation/fields/field_wrap.h"

namespace lumora::citation {

class FormattingEngine;

// The number a single record's citation and "Citation Number" print.
enum class SingleNumbering {
  Ordinary,   // 1
  Footnote,   // -1: no number is printed
  Unchanged,  // currentCitNumber as the caller set it (a "getBib" answer)
};

struct SingleRecordOptions {
  SingleNumbering numbering = SingleNumbering::Ordinary;
  bool bibDirectAdd = true;
  TextKind kind = TextKind::Rtf;
};

class SingleRecord {
 public:
  // headerLines: the preview header (the lines of the preview header file);
  // empty gives kDefaultPreviewHeader.
  explicit SingleRecord(FormattingEngine& engine, std::vector<std::string> headerLines = {});

  // Prepares the engine for refId in style; false when the reference does
  // not exist (nothing else is changed then).
  bool prepare(std::string_view style, long long refId, const SingleRecordOptions& options = {});

  // The prepared reference's bibliography entry (raw citation
  // "justForExport"), its sort key stripped.
  std::string entry();
  // The RTF preview document: the header with its layout line completed,
  // the entry, "\par" and "\par }}".
  std::vector<std::string> entryDocument();
  // The style preview's sample citation, and its document: the header, the
  // citation, "\par }}".
  std::string previewCitation();
  std::vector<std::string> previewCitationDocument();
  // The citation of a temporary citation (one piece) by the citation
  // builder: the lines of citOutList, one per citation.
  std::string citation(std::string_view raw);
  // The list form: every reference of ids in that order, its citation and
  // its entry, numbered from 1, each entry followed by a "\par " line (RTF);
  // sort keys stripped. A missing reference is left out; false when any was.
  bool formatList(std::string_view style, const std::vector<long long>& ids, std::vector<std::string>& lines,
                  const SingleRecordOptions& options = {});

  // The plain text of an RTF result (a document or a fragment), hidden text
  // left out, one line per paragraph.
  static std::string PlainText(std::string_view rtf);
  // The three lines of the default preview header.
  static const std::vector<std::string>& kDefaultPreviewHeader();

 private:
  std::vector<std::string> Header() const;

  FormattingEngine& engine_;
  std::vector<std::string> header_;
  long long refId_ = 0;
  TextKind kind_ = TextKind::Rtf;
};

}  // namespace lumora::citation
