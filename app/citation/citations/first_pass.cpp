/*
 * Runs the first pass of a manuscript over its temporary citations, keeping all of its state on
 * the shared FormattingEngine. Start resets the engine's run lists and flags, so it must come
 * before the first Paragraph. Paragraph hands each citation the scanner finds to Citation, which
 * splits it into pieces and sends each one through Piece. Piece resolves and locates the
 * reference, then builds the citation through Cite or only the bibliography entry through
 * AddEntry, and Missing answers for a reference that cannot be located.
 */
#include "app/citation/citations/first_pass.h"

#include <utility>

#include "app/citation/stores.h"
#include "app/citation/temp_citations/temp_citation_pieces.h"

namespace lumora::citation {

CitationFirstPass::CitationFirstPass(FormattingEngine& engine, ManuscriptKind kind, bool bibliography,
                                     std::function<void()> afterPiece)
    : engine_(engine), kind_(kind), bibliography_(bibliography), afterPiece_(std::move(afterPiece)) {}

// The piece's fromHere text goes into the question unchanged.
std::string CitationFirstPass::MissingReferenceQuestion(const std::string& fromHere) {
  return "Reference " + fromHere + " does not exist. [Yes] to delete it and proceed, [no] to quit at here.";
}

void CitationFirstPass::Start() {
  FormattingEngine& e = engine_;
  e.ReadSymbols();
  e.startNumbering();
  // These lists gather a whole run's citations and entries; emptying them here lets one engine
  // serve several runs in turn.
  for (TextList* list : {&e.citRefIdList, &e.citOutList, &e.bibOutList, &e.citAuYearList, &e.citTextList,
                         &e.citRefList, &e.citPosList, &e.multCitSortList, &e.multCitAuthorList, &e.multCitRefList,
                         &e.auSecPairList, &e.bibAuthorList, &e.bibAuthorPosList}) {
    list->clear();
  }
  e.multCitSortCounter = FormattingEngine::kMultCitSortStart;
  e.bibDirectAdd = false;
  e.formatAvailable = true;
  e.citNumberDeferred = true;
  e.scanRunning = true;
  e.scanProceed = true;
  e.genericForAll = false;
  e.multCitNumbers.clear();
  e.prevCitRefID.clear();
  e.prevCitSecTitle.clear();
  e.prevBibAuthors.clear();
  e.citPages.clear();
  e.natCitKeys.clear();
  e.natCitIDs.clear();
  e.clearPieceFlags();
}

void CitationFirstPass::Paragraph(std::string paragraph) {
  const TempCitationScanner scanner(engine_.symbols, kind_, engine_.scanProceed);
  scanner.FirstPass(paragraph, [this](const std::string& citation, const std::string& text) {
    // scanRunning is checked for each citation, so once a run has ended, the paragraph's remaining
    // citations are skipped.
    if (engine_.scanRunning) Citation(citation, text);
  });
}

void CitationFirstPass::Citation(const std::string& citation, const std::string& paragraph) {
  FormattingEngine& e = engine_;
  const SplitCitation split = SplitTemporaryCitation(citation, e.symbols);
  e.clearPieceFlags();
  if (split.kind == CitationKind::Single) {
    Piece(split.pieces.front(), paragraph, true, true);
    // The single piece's return value is not needed, because no further piece follows it.
    if (afterPiece_) afterPiece_();
  } else if (split.kind == CitationKind::Combined) {
    e.inBarGroup = true;
    e.citeThisPiece = true;
    for (std::size_t i = 0; i < split.pieces.size() && e.scanProceed; ++i) {
      e.lastBarPiece = i + 1 == split.pieces.size();
      // cite and number both follow citeThisPiece, which is true only on the first pass of the
      // loop. The later pieces of a " | " group are therefore neither numbered nor cited, and only
      // add their entries when bibliography is set.
      const bool more = Piece(split.pieces[i], paragraph, e.citeThisPiece, e.citeThisPiece);
      if (afterPiece_) afterPiece_();
      // Piece returns false for a missing reference, whichever answer was given, and when
      // format_prep cleared scanProceed; either way the rest of the group is dropped.
      if (!more) break;
      e.citeThisPiece = false;
    }
  } else {
    e.inSlashGroup = true;
    e.multCitNumbers.clear();
    for (std::size_t i = 0; i < split.pieces.size() && e.scanProceed; ++i) {
      e.lastSlashPiece = i + 1 == split.pieces.size();
      const bool more = Piece(split.pieces[i], paragraph, true, true);
      if (afterPiece_) afterPiece_();
      if (!more) break;
    }
  }
  // These are emptied again here because Piece returns early, without emptying them, for a missing
  // reference or a stopped scan.
  e.citSeqList.clear();
  e.bibSeqList.clear();
  e.authorWorkList.clear();
}

bool CitationFirstPass::Piece(const CitationPiece& piece, const std::string& paragraph, bool cite, bool number) {
  FormattingEngine& e = engine_;
  const long long refId = e.ResolveKey(piece.key, piece.fromHere, paragraph, ScanPass::First);
  if (!e.LocateReference(refId)) {
    Missing(piece, cite);
    return false;
  }
  if (number) e.update_citNum(refId);
  e.format_prep(FormatPass::First);
  // format_prep can clear scanProceed; the piece then writes neither a citation nor an entry.
  if (!e.scanProceed) return false;
  if (cite) {
    Cite(refId, piece.text);
  } else if (bibliography_) {
    AddEntry(refId, piece.text);
  }
  e.citSeqList.clear();
  e.bibSeqList.clear();
  e.authorWorkList.clear();
  return true;
}

void CitationFirstPass::Cite(long long refId, const std::string& text) {
  FormattingEngine& e = engine_;
  const std::string id = std::to_string(refId);
  // This is tested before the id is appended below, so it tells whether an earlier piece of the
  // run already cited this reference.
  e.alreadyCited = IndexOfText(e.citRefIdList, id) >= 0;
  if (kind_ == ManuscriptKind::Html) {
    e.addCitRefListHTML(refId, text);
  } else {
    e.addCitRefList(refId, text);
  }
  if (bibliography_) AddEntry(refId, text);
  e.prevCitRefID = id;
  e.prevCitSecTitle = e.References().Field("Sec_title");
  if (!e.alreadyCited) e.citRefIdList.push_back(id);
}

void CitationFirstPass::AddEntry(long long refId, const std::string& text) {
  if (kind_ == ManuscriptKind::Html) {
    engine_.addBibRefListHTML(refId, text);
  } else {
    engine_.addBibRefList(refId, text);
  }
}

void CitationFirstPass::Missing(const CitationPiece& piece, bool cited) {
  FormattingEngine& e = engine_;
  if (!e.Ask().AskYesNo(MissingReferenceQuestion(piece.fromHere))) {
    e.scanProceed = false;
    return;
  }
  // A No has already cleared scanProceed above, which ends the group loops in Citation and skips
  // every later citation of the paragraph.
  if (!cited) return;
  // The group's waiting pieces go with the rest of it.
  e.citOutList.push_back(kReferenceNotAvailable);
  e.multCitNumbers.clear();
  e.multCitSortList.clear();
  e.multCitAuthorList.clear();
  e.multCitRefList.clear();
  e.multCitSortCounter = FormattingEngine::kMultCitSortStart;
}

}  // namespace lumora::citation
