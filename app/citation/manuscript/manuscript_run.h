#pragma once
// The part of a manuscript run that the RTF and HTML formatters share: the
// engine's set-up, the first pass over temporary citations (citations and
// bibliography entries), the end of the first pass, the bibliography's
// order and numbering, and the clean-up.
//
// A ManuscriptRun lives for one run. Its constructor sets the run up (the
// engine state, the per-run natural-citation keys, the three symbols, the
// numbering start) and tells the observer the run started; its destructor
// cleans up on every path, also when the formatter fails or throws: lists
// 1, 4, 5, 8 to 11, 16 and 17 emptied, the piece flags cleared, the per-run
// keys freed, the observer told the run ended. scanErrorList is kept for
// the caller.

#include <string>
#include <vector>

#include "app/citation/citations/first_pass.h"

namespace lumora::citation {

class FormattingEngine;
class RunObserver;

class ManuscriptRun {
 public:
  ManuscriptRun(FormattingEngine& engine, ManuscriptKind kind, RunObserver& observer);
  ~ManuscriptRun();
  ManuscriptRun(const ManuscriptRun&) = delete;
  ManuscriptRun& operator=(const ManuscriptRun&) = delete;

  // The progress bar's maximum for a pass, and its position.
  void SetMaximum(int pass, long long maximum);
  void SetPosition(long long position);
  // The observer pumped; a stop request clears scanRunning.
  void Pump();

  // Every temporary citation of one paragraph of the first pass (the
  // paragraph already turned back by the caller), one pump after every
  // piece. Nothing happens once scanRunning or scanProceed is clear.
  void FirstPassParagraph(const std::string& paragraph);
  // The end of the first pass: records ordered, letters, later name forms.
  void EndFirstPass();
  // The bibliography entries in their order, numbered: with Bib_sort other
  // than "ca" sorted ignoring case and stripped of their sort keys; in
  // every entry "citNumber" replaced by its position plus the start number
  // minus 1 (every occurrence: a combined reference's entry holds one per
  // piece).
  std::vector<std::string> Bibliography() const;

  bool Running() const;
  // True when the user declined a question (scanProceed cleared).
  bool Declined() const;
  long long StartNumber() const { return startNumber_; }

 private:
  FormattingEngine& engine_;
  ManuscriptKind kind_;
  RunObserver& observer_;
  CitationFirstPass firstPass_;
  long long startNumber_ = 1;
};

}  // namespace lumora::citation
