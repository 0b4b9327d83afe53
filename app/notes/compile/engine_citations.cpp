/*
 * Carries out the compile's citation work on a shared citation engine, whose state both methods
 * change. entries() formats each reference through the single-record object, numbering them
 * itself. formatManuscript() resets the engine's string lists and style, then runs the HTML or RTF
 * manuscript formatter over a file. Any run that does not complete becomes a CompileError.
 */
#include "app/notes/compile/engine_citations.h"

#include "app/citation/citations/single_record.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/html_manuscript.h"
#include "app/citation/manuscript/run_observer.h"

namespace lumora::notes {

EngineCompileCitations::EngineCompileCitations(citation::FormattingEngine& engine, citation::SingleRecord& single,
                                               citation::RunObserver& observer, citation::RtfRunConfig config)
    : engine_(engine), single_(single), observer_(observer), config_(std::move(config)) {}

std::vector<std::string> EngineCompileCitations::entries(const std::string& style, const std::vector<int>& refIds) {
  // Numbered as one list, as "Copy Formatted" numbers the selected
  // references: 1, 2, 3 ... in the order given.
  std::vector<std::string> out;
  citation::SingleRecordOptions options;
  options.numbering = citation::SingleNumbering::Unchanged;
  for (int id : refIds) {
    // The number is set before each prepare, as one more than the entries kept so far. For ids 7,
    // 8, 9 where 8 fails to prepare, 7 gets 1 and 9 gets 2.
    engine_.currentCitNumber = static_cast<long long>(out.size()) + 1;
    if (!single_.prepare(style, id, options)) continue;
    out.push_back(single_.entry());
  }
  return out;
}

void EngineCompileCitations::formatManuscript(const std::string& inPath, const std::string& outPath,
                                              const std::string& style, bool html) {
  // Must come before the run so that no string lists are left over from an earlier run on the same
  // engine.
  engine_.createStringLists();
  engine_.styleName = style;
  const citation::RunStatus status =
      html ? citation::HtmlManuscriptFormatter(engine_, observer_).htmlToHtml(inPath, outPath)
           : citation::RtfManuscriptFormatter(engine_, observer_, config_).rtfToRtf(inPath, outPath);
  if (status.Completed()) return;
  std::string message = status.message;
  // With no message from the run, the outcome's name is used, so the thrown text always says why.
  if (message.empty()) message = "the citation run did not complete (" + std::string(citation::OutcomeName(status.outcome)) + ")";
  throw CompileError("Formatting \"" + inPath + "\" with the style \"" + style + "\" failed: " + message);
}

}  // namespace lumora::notes
