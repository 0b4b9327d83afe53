#pragma once
// The unformatters: a formatted manuscript back to its temporary citations.
// Every formatted citation that carries its hidden markers becomes its
// temporary citation again and the bibliography the formatter wrote goes;
// a citation whose markers a word processor damaged stays as it is. The
// input is never changed; the output is refused when it names the input.
//
// unformatRtfToRtf reads RTF paragraphs as the RTF formatter does (object
// lines, the body's start, "\par" paragraph ends), turns the citations of
// each paragraph back (with "format double byte" "yes" the display text
// becomes the first author and the year, unless the options leave that
// out, as the web server does), writes it in lines of at most 400
// characters, and drops the lines from " ref_start}" to "ref_end}".
// unformatHtmlToHtml ends paragraphs at "<p>", "<P>", "<P CLASS" and
// "<!-- ref_start -->", writes lines of at most 98 characters, and drops
// the lines up to "<!-- ref_end -->"; the "<P>" the formatter wrote before
// its bibliography stays.
//
// WPunformatRtfToRtf restores what the note editor's documents hold, RTF
// in the RTF core writer's canonical form (one paragraph a line,
// "\pard...\par", hidden text "{\v ...}"): a citation is found by
// "\v cit_bf"; the text from there through "ref_bf(" becomes the start
// symbol, "ref_num" the ID symbol, ")ref_af" the end symbol, the group's
// "}" stays; a line ends a paragraph when it holds a "\par" not followed by
// "d" or is an object line, and starts the next; the bibliography goes from
// " ref_start" to "ref_end", where "}}" is written while the writer panel
// is visible.
//
// Nothing is added to scanErrorList. A run completes, stops (Stop: the
// output holds what was written) or fails (a file).

#include <string>

#include "app/citation/manuscript/run_status.h"

namespace lumora::citation {

class FormattingEngine;
class RunObserver;

struct UnformatOptions {
  // "format double byte" "yes" rebuilds display texts (not in the web
  // server).
  bool rebuildDisplayTexts = true;
};

class ManuscriptUnformatter {
 public:
  ManuscriptUnformatter(FormattingEngine& engine, RunObserver& observer, UnformatOptions options = {});

  RunStatus unformatRtfToRtf(const std::string& inPath, const std::string& outPath);
  RunStatus unformatHtmlToHtml(const std::string& inPath, const std::string& outPath);
  RunStatus WPunformatRtfToRtf(const std::string& inPath, const std::string& outPath, bool writerPanelVisible);

 private:
  RunStatus UnformatRtf(const std::string& inPath, const std::string& outPath);
  RunStatus UnformatHtml(const std::string& inPath, const std::string& outPath);
  RunStatus UnformatWriterRtf(const std::string& inPath, const std::string& outPath, bool writerPanelVisible);

  FormattingEngine& engine_;
  RunObserver& observer_;
  UnformatOptions options_;
};

}  // namespace lumora::citation
