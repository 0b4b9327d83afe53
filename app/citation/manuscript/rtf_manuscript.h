#pragma once
// The RTF manuscript formatter: reads an RTF manuscript, replaces every
// temporary citation by its formatted citation, removes the bibliography of
// an earlier run and writes the new one near the end of the document.
//
// A run: the set-up (ManuscriptRun), a counting pass, the first pass (the
// citations and entries collected), the end of the first pass, the document
// font of the preview header, the second pass (the output written), the
// clean-up. The engine is set up by the caller as for every run: styleName,
// supportUnformat (hidden markers), the stores.
//
// The result is a RunStatus. Callers that format a document in place write
// to a second name and replace the document by it only when the run
// completed; a stopped run leaves an empty or partial output, a declined
// one the input with its citations turned back, a failed one whatever was
// written before the failure. An output that names the input is refused
// before anything is opened for writing; a missing or unreadable preview
// header fails the run before the output is created.

#include <string>

#include "app/citation/manuscript/run_status.h"

namespace lumora::citation {

class FormattingEngine;
class RunObserver;

struct RtfRunConfig {
  // The preview header whose "{\f3\fnil" font entry names the document font
  // (the desktop program's "global/preview_rtf_header.txt" beside the
  // program). Empty: no header, no font switch.
  std::string headerPath;
  // Hidden markers whatever supportUnformat says (the web server).
  bool alwaysMark = false;

  // The desktop program: the header beside the program.
  static RtfRunConfig Desktop(const std::string& programDir);
  // The web server: its header one folder up ("../global/..."), markers
  // always. Its engine (EngineProgram::WebServer) resolves no natural
  // citation, so every one is a missing reference.
  static RtfRunConfig WebServer(const std::string& programDir);
};

class RtfManuscriptFormatter {
 public:
  RtfManuscriptFormatter(FormattingEngine& engine, RunObserver& observer, RtfRunConfig config = {});

  RunStatus rtfToRtf(const std::string& inPath, const std::string& outPath);

 private:
  RunStatus Run(const std::string& inPath, const std::string& outPath);

  FormattingEngine& engine_;
  RunObserver& observer_;
  RtfRunConfig config_;
};

}  // namespace lumora::citation
