#pragma once
// The compile's citation work done by the citation engine: suggested
// reading entries through the single-record façade (the entries "Copy
// Formatted" gives for the same references and style) and the manuscript
// pass through the RTF or HTML manuscript formatter, silently.

#include "app/notes/compile/compile_job.h"
#include "app/citation/manuscript/rtf_manuscript.h"

namespace lumora::citation {
class FormattingEngine;
class RunObserver;
class SingleRecord;
}  // namespace lumora::citation

namespace lumora::notes {

class EngineCompileCitations : public CompileCitations {
 public:
  // The engine's stores and prompter are the caller's; a run's questions go
  // to that prompter (the tools and the compile give one that never asks).
  EngineCompileCitations(citation::FormattingEngine& engine, citation::SingleRecord& single,
                         citation::RunObserver& observer, citation::RtfRunConfig config = {});

  std::vector<std::string> entries(const std::string& style, const std::vector<int>& refIds) override;
  void formatManuscript(const std::string& inPath, const std::string& outPath, const std::string& style,
                        bool html) override;

 private:
  citation::FormattingEngine& engine_;
  citation::SingleRecord& single_;
  citation::RunObserver& observer_;
  citation::RtfRunConfig config_;
};

}  // namespace lumora::notes
