#pragma once
// The HTML manuscript formatter, the twin of the RTF one (rtf_manuscript.h):
// the same run, set-up, first pass, end of the first pass, questions, Stop
// and clean-up, with HTML's paragraphs, its hidden comments (always
// written), links from citations to their entries (citHyperlink), lines of
// at most 98 characters and the bibliography before "</BODY>" and
// "</HTML>".
//
// A paragraph ends at a line holding "<P>", "</BODY>" or "<P CLASS"
// (compared in upper case) or at the last line; that line starts the next
// paragraph, and the lines of a paragraph are joined by one blank. The body
// starts at the first paragraph end; lines before it are copied. The old
// bibliography ("<!-- ref_start -->" to "<!-- ref_end -->") is dropped.
// At the first line holding "</HTML>" or "</html>" the text before the tag
// (and a last paragraph no paragraph end closed) is written, then the
// bibliography, "</BODY>" and "</HTML>". A document without that line
// keeps its last paragraph and gets its bibliography at its end.
//
// The result is a RunStatus with the meaning of rtfToRtf's; a raw citation
// holding "-->" is written as it is and reported in scanErrorList.

#include <string>

#include "app/citation/manuscript/run_status.h"

namespace lumora::citation {

class FormattingEngine;
class RunObserver;

class HtmlManuscriptFormatter {
 public:
  HtmlManuscriptFormatter(FormattingEngine& engine, RunObserver& observer);

  RunStatus htmlToHtml(const std::string& inPath, const std::string& outPath);

 private:
  RunStatus Run(const std::string& inPath, const std::string& outPath);

  FormattingEngine& engine_;
  RunObserver& observer_;
};

}  // namespace lumora::citation
