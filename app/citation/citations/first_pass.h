#pragma once
// The first pass of a manuscript run over paragraphs, citations only: what
// the RTF and HTML formatters do for every temporary citation before the
// end of the document, leaving out the bibliography and the hidden markers.
// Tests drive the citation builder through it with whole temporary
// citations; the manuscript formatters build on the same steps.
//
// Per citation (its pieces split by SplitTemporaryCitation):
//  - single piece: the piece flags cleared;
//  - " | " group: inBarGroup, and citeThisPiece for the first piece only;
//  - " / " group: inSlashGroup, lastSlashPiece for the last piece.
// Per piece whose reference exists: the key resolved, update_citNum (not
// for the later pieces of a " | " group), format_prep("first"),
// alreadyCited, the citation builder, prevCitRefID and prevCitSecTitle,
// the Ref_ID appended to citRefIdList when new; then citSeqList,
// bibSeqList and authorWorkList are emptied.
// A missing reference (a natural citation that nothing resolved included)
// asks kMissingReferenceQuestion: Yes drops the piece and the rest of its
// group ("(reference not available)" stands as the citation when the piece
// was to be cited, the group's waiting pieces are dropped too), No stops
// the run (scanProceed cleared).
// With bibliography set (the manuscript formatters) every piece whose
// reference exists also adds its entry (addBibRefList, every piece of a
// " | " group), and afterPiece is called after every piece.

#include <functional>
#include <string>

#include "app/citation/formatting_engine.h"
#include "app/citation/temp_citations/temp_citation_scanner.h"

namespace lumora::citation {

struct CitationPiece;

class CitationFirstPass {
 public:
  CitationFirstPass(FormattingEngine& engine, ManuscriptKind kind, bool bibliography = false,
                    std::function<void()> afterPiece = {});

  // Starts a run: the symbols and the start number read, the run's lists
  // emptied, the run's engine state set (bibDirectAdd clear,
  // formatAvailable, citNumberDeferred, scanRunning and scanProceed set,
  // genericForAll clear, the previous citation forgotten).
  void Start();
  // Every temporary citation of one paragraph text, in order.
  void Paragraph(std::string paragraph);

  static std::string MissingReferenceQuestion(const std::string& fromHere);
  static constexpr const char* kReferenceNotAvailable = "(reference not available)";

 private:
  void Citation(const std::string& citation, const std::string& paragraph);
  // False when the piece's reference is missing (the question answered).
  bool Piece(const CitationPiece& piece, const std::string& paragraph, bool cite, bool number);
  void Cite(long long refId, const std::string& text);
  void AddEntry(long long refId, const std::string& text);
  // The answer to a missing reference; cited tells whether the piece's
  // citation was to be written.
  void Missing(const CitationPiece& piece, bool cited);

  FormattingEngine& engine_;
  ManuscriptKind kind_;
  bool bibliography_;
  std::function<void()> afterPiece_;
};

}  // namespace lumora::citation
