/*
 * Formats an RTF manuscript in two passes over the same lines, sharing one FormattingEngine. The
 * first pass splits lines into paragraphs with RtfParagraphs, runs each through the engine's
 * unformatParTxtRtf and hands it to ManuscriptRun, which collects citations and entries. The
 * second pass rereads the lines, inserts the document font, replaces each temporary citation
 * through TempCitationScanner and CitationReplacer, cuts paragraphs into output lines and writes
 * the bibliography block before the placement line.
 */
#include "app/citation/manuscript/rtf_manuscript.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/citation/citations/first_pass.h"
#include "app/citation/fields/field_wrap.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/manuscript_file.h"
#include "app/citation/manuscript/manuscript_lines.h"
#include "app/citation/manuscript/manuscript_run.h"
#include "app/citation/manuscript/rtf_manuscript_text.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/manuscript/sorted_numbers.h"
#include "app/citation/option_codes.h"
#include "app/citation/stores.h"
#include "app/citation/temp_citations/citation_markers.h"
#include "app/citation/temp_citations/temp_citation_pieces.h"
#include "app/citation/temp_citations/temp_citation_scanner.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

constexpr const char* kFontSizeKey = "scanDoc font size";
constexpr std::string_view kFontTableStart = "{\\f0";
constexpr long long kFontTableLines = 5;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A line whose first word is at its very end gets a blank, so that the
// control word stays apart from the next line joined to it.
void EndControlWordAtLineEnd(std::string& line) {
  // Only the first occurrence of each word counts: "x\par" becomes "x\par ", but "\par a\par"
  // stays unchanged because its first "\par" is not at the end.
  for (const std::string_view word : {std::string_view("\\par"), std::string_view("\\softline")}) {
    const std::size_t at = line.find(word);
    if (at != std::string::npos && at + word.size() == line.size()) {
      line += ' ';
      return;
    }
  }
}

bool IsPlacementLine(const std::string& line, const RtfLineState& state, const InputShape& shape) {
  if (line == "\\par }") return static_cast<double>(state.n) / static_cast<double>(shape.lines) > 0.5;
  return line == "\\par }}" || state.n == shape.lines || StartsWith(line, "\\par }{\\*\\themedata") ||
         state.closingBrace;
}

// The document's preview header, read whole; none when it cannot be read.
std::optional<std::string> ReadHeader(const std::string& path) {
  // A readable empty file gives an empty header, which holds no font.
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// The second pass's replacement of the temporary citations.
class CitationReplacer {
 public:
  // Numbers are used only when the style numbers citations and does not sort the bibliography by
  // "ca"; otherwise the texts of citOutList are taken in order.
  CitationReplacer(FormattingEngine& engine, long long startNumber, bool marked)
      : e_(engine), marked_(marked), numbers_(engine.citOutList, startNumber) {
    const FormatRow& row = e_.CurrentRow();
    citMisc_ = row.Cit_misc();
    numberedSorted_ = row.Cit_number() == "yes" && row.Bib_sort() != "ca";
  }

  // The citation options of the citation formatted last.
  const std::string& CitMisc() const { return citMisc_; }

  std::string Replace(const std::string& citation) {
    e_.inSlashGroup = false;
    e_.inBarGroup = false;
    // The text comes before the groups because both ways update citMisc_, from which the groups
    // are read.
    const std::string text = numberedSorted_ ? NumberText(citation) : ListedText(citation);
    // Raised after the text, so ListedText reads entry 0 for the first citation, 1 for the second.
    ++count_;
    // Three RTF groups: the text before (bf, bp), the formatted text with ff, the text after (af,
    // ap).
    const std::string groups = "{" + RtfStyleText(codeValue(citMisc_, "bf")) + RtfStyleText(codeValue(citMisc_, "bp")) +
                               "}{" + RtfStyleText(codeValue(citMisc_, "ff")) + text + "}{" +
                               RtfStyleText(codeValue(citMisc_, "af")) + RtfStyleText(codeValue(citMisc_, "ap")) +
                               "}";
    if (!marked_) return groups;
    return WriteRtfMarkedCitation(groups, e_.docFontSwitch, citation, e_.symbols);
  }

 private:
  // The number of a piece's reference; none for a missing reference.
  std::optional<std::string> PieceNumber(const CitationPiece& piece, const std::string& citation) {
    // A key that locates no reference gives none; otherwise the row is prepared for the second
    // pass before its options and author-date key are read.
    const long long refId = e_.ResolveKey(piece.key, piece.fromHere, std::string(), ScanPass::Second);
    if (!e_.LocateReference(refId)) return std::nullopt;
    e_.format_prep(FormatPass::Second);
    citMisc_ = updateCitMisc(e_.CurrentRow().Cit_misc(), citation);
    return numbers_.Of(e_.getAuthorDate(true));
  }

  std::string NumberText(const std::string& citation) {
    const SplitCitation split = SplitTemporaryCitation(citation, e_.symbols);
    if (split.pieces.empty()) return CitationFirstPass::kReferenceNotAvailable;
    if (split.kind != CitationKind::Multiple) {
      return PieceNumber(split.pieces.front(), citation).value_or(CitationFirstPass::kReferenceNotAvailable);
    }
    e_.multCitNumbers.clear();
    e_.clearPieceFlags();
    // The flags tell the engine which piece of a multiple citation it formats; pieces numbered 3
    // and 1 collect "3, 1, " for sorting.
    e_.inSlashGroup = true;
    for (std::size_t i = 0; i < split.pieces.size(); ++i) {
      e_.lastSlashPiece = i + 1 == split.pieces.size();
      const std::optional<std::string> number = PieceNumber(split.pieces[i], citation);
      if (!number) {
        // As in the first pass: a missing piece drops its group.
        e_.multCitNumbers.clear();
        e_.clearPieceFlags();
        return CitationFirstPass::kReferenceNotAvailable;
      }
      e_.multCitNumbers += *number + ", ";
    }
    std::string text = e_.sortCitTogetherNumByCa(e_.multCitNumbers);
    e_.multCitNumbers.clear();
    e_.clearPieceFlags();
    return text;
  }

  std::string ListedText(const std::string& citation) {
    e_.format_prep(FormatPass::Second);
    citMisc_ = updateCitMisc(e_.CurrentRow().Cit_misc(), citation);
    // Citations beyond the formatted texts are missing references, though the row is still
    // prepared.
    if (count_ < e_.citOutList.size()) return e_.citOutList[count_];
    return CitationFirstPass::kReferenceNotAvailable;
  }

  FormattingEngine& e_;
  bool marked_;
  SortedNumbers numbers_;
  bool numberedSorted_ = false;
  std::string citMisc_;
  std::size_t count_ = 0;
};

}  // namespace

RtfRunConfig RtfRunConfig::Desktop(const std::string& programDir) {
  return {programDir + "/global/preview_rtf_header.txt", false};
}

RtfRunConfig RtfRunConfig::WebServer(const std::string& programDir) {
  return {programDir + "/../global/preview_rtf_header.txt", true};
}

RtfManuscriptFormatter::RtfManuscriptFormatter(FormattingEngine& engine, RunObserver& observer, RtfRunConfig config)
    : engine_(engine), observer_(observer), config_(std::move(config)) {}

RunStatus RtfManuscriptFormatter::rtfToRtf(const std::string& inPath, const std::string& outPath) {
  return GuardedRun([&] { return Run(inPath, outPath); });
}

RunStatus RtfManuscriptFormatter::Run(const std::string& inPath, const std::string& outPath) {
  FormattingEngine& e = engine_;
  ManuscriptRun run(e, ManuscriptKind::Rtf, observer_);
  // Checked before any file is opened, so an output naming the input is never truncated.
  if (auto refused = RefuseSameFile(inPath, outPath)) return *refused;

  DocumentFont font;
  // An empty path keeps the default font, which is not found and so needs no switch.
  if (!config_.headerPath.empty()) {
    const std::optional<std::string> header = ReadHeader(config_.headerPath);
    if (!header) return RunStatus::Failure(FileError("read the preview header", config_.headerPath));
    font = ReadDocumentFont(*header);
  }

  ManuscriptInput in(inPath);
  if (in.Failed()) return RunStatus::Failure(FileError("open the manuscript", inPath));
  RtfInputLines lines(in);
  // The counting pass: its line total sizes both progress passes and helps find placement lines.
  const InputShape shape = lines.Count();
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  ManuscriptOutput out(outPath, shape.lineEnd);
  if (out.Failed()) return RunStatus::Failure(FileError("create the output", outPath));

  // First pass.
  run.SetMaximum(1, shape.lines);
  std::string line;
  RtfLineState state(shape);
  RtfParagraphs paragraphs;
  // A stop clears scanRunning and ends the loop early.
  while (e.scanRunning && lines.Next(line)) {
    state.Read(line);
    run.SetPosition(state.n);
    EndControlWordAtLineEnd(line);
    const RtfParagraphs::Step step = paragraphs.Next(line, state, IsPlacementLine(line, state, shape));
    if (step.paragraph && run.Running()) run.FirstPassParagraph(e.unformatParTxtRtf(*step.paragraph, true));
    run.Pump();
  }
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  run.EndFirstPass();

  // Second pass.
  const bool marked = e.supportUnformat || config_.alwaysMark;
  std::vector<std::string> entries = run.Bibliography();
  CitationReplacer replacer(e, run.StartNumber(), marked);
  const TempCitationScanner scanner(e.symbols, ManuscriptKind::Rtf, e.scanProceed);
  const TempCitationScanner::Replace replace = [&replacer](const std::string& c) { return replacer.Replace(c); };
  // State and paragraph splitting start over so the second pass splits the lines as the first did.
  lines.Rewind();
  run.SetMaximum(2, shape.lines);
  state = RtfLineState(shape);
  paragraphs = RtfParagraphs();
  while (e.scanRunning && lines.Next(line)) {
    state.Read(line);
    run.SetPosition(state.n);
    // Only the first five lines are searched; a character set of 2 or more inserts the font entry
    // before "{\f0" and sets the switch that every later citation carries, otherwise the switch is
    // cleared.
    if (state.n <= kFontTableLines) {
      const std::size_t at = line.find(kFontTableStart);
      if (at != std::string::npos) {
        if (font.NeedsSwitch()) {
          e.docFontSwitch = kDocFontSwitch;
          line.insert(at, font.TableEntry());
        } else {
          e.docFontSwitch.clear();
        }
      }
    }
    EndControlWordAtLineEnd(line);
    const bool placement = IsPlacementLine(line, state, shape);
    const RtfParagraphs::Step step = paragraphs.Next(line, state, placement);
    for (const std::string& raw : step.writeAsIs) out.Write(raw);
    if (step.paragraph) {
      const std::string text = scanner.SecondPass(e.unformatParTxtRtf(*step.paragraph, true), replace);
      if (!text.empty()) {
        for (const std::string& cut : WrapRtfParagraph(text)) out.Write(cut);
      }
    }
    if (placement) {
      // The entries are moved out and cleared, so only the first placement line gets the block;
      // each placement line itself is still written.
      if (!entries.empty()) {
        BibliographyBlockInput block;
        block.entries = std::move(entries);
        block.citMisc = replacer.CitMisc();
        // A missing size becomes empty, which BibliographyBlock turns into 24 half points.
        block.fontSize = e.Settings().Read(kFontSizeKey).value_or("");
        block.docFontSwitch = e.docFontSwitch;
        block.supportUnformat = marked;
        for (const std::string& blockLine : BibliographyBlock(block)) {
          for (const std::string& cut : WrapRtfParagraph(blockLine)) out.Write(cut);
        }
        entries.clear();
        e.bibOutList.clear();
      }
      out.Write(line);
    }
    run.Pump();
    if (out.Failed()) return RunStatus::Failure(FileError("write the output", outPath));
  }
  // Checked in order: read failure, write failure at close, stop, decline; a stopped run that also
  // declined reports Stopped.
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  if (!out.Close()) return RunStatus::Failure(FileError("write the output", outPath));
  if (!e.scanRunning) return {RunOutcome::Stopped, {}};
  if (run.Declined()) return {RunOutcome::Declined, {}};
  return {};
}

}  // namespace lumora::citation
