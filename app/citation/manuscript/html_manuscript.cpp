/*
 * Formats an HTML manuscript in two passes over the same input. In both passes each line goes
 * through HtmlParagraphs, which gathers body lines into paragraphs, drops any old bibliography
 * between the reference markers and reports the closing tag. The first pass hands paragraphs to
 * ManuscriptRun to collect citations. The second runs them through TempCitationScanner with
 * HtmlCitationReplacer, then writes the bibliography block and the closing tags. The replacer
 * indexes citOutList by a running count, so both passes must meet the same citations in the same
 * order.
 */
#include "app/citation/manuscript/html_manuscript.h"

#include <optional>

#include "app/citation/citations/first_pass.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/html_manuscript_text.h"
#include "app/citation/manuscript/manuscript_file.h"
#include "app/citation/manuscript/manuscript_run.h"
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

// Only ASCII letters change, so the byte offsets of the result match the line and a position found
// in one can be used in the other.
std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool Holds(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

// Where the closing tag stands in text; npos without one.
std::size_t HtmlEndTag(const std::string& text) {
  // The smaller of the two positions is the earlier spelling, since npos is the largest value;
  // other mixes of case such as "</Html>" are not found.
  const std::size_t upper = text.find("</HTML>");
  const std::size_t lower = text.find("</html>");
  return std::min(upper, lower);
}

// The paragraphs of an HTML manuscript, the same in both passes.
class HtmlParagraphs {
 public:
  // lines is the input's line count, so that the last line ends the paragraph in progress.
  explicit HtmlParagraphs(long long lines) : lines_(lines) {}

  struct Step {
    std::vector<std::string> writeAsIs;
    // Paragraphs that ended and lie outside the old bibliography: the one
    // this line ended, then at the closing tag the text before it.
    std::vector<std::string> paragraphs;
    // The closing tag's line: the text before the tag, to handle as a
    // paragraph before the bibliography.
    bool closing = false;
  };

  // line: the line as read ("</BODY>" already taken out of it by the
  // caller when it is to go).
  Step Next(const std::string& line, const std::string& upperLine, long long n) {
    Step step;
    // upperLine is taken from the raw line, so a "</BODY>" the caller removed still ends a
    // paragraph.
    const bool ends = Holds(upperLine, "<P>") || Holds(upperLine, "</BODY>") || Holds(upperLine, "<P CLASS") ||
                      n == lines_;
    // The start marker drops the paragraph in progress; lines stay out until the end marker.
    if (Holds(line, kHtmlRefStart)) {
      insideOld_ = true;
      p_.clear();
    }
    if (ends) {
      // The first ending line only marks the start of the body; lines before it are handed back to
      // be written unchanged.
      if (!insideOld_ && bodyStarted_ && !p_.empty()) step.paragraphs.push_back(std::move(p_));
      bodyStarted_ = true;
      p_ = line;
    } else if (insideOld_) {
      p_.clear();
    } else if (!bodyStarted_) {
      step.writeAsIs.push_back(line);
    } else {
      // Continuation lines are joined to the paragraph with one blank.
      p_ = p_.empty() ? line : p_ + " " + line;
    }
    if (Holds(line, kHtmlRefEnd)) {
      // The paragraph holding the end marker is dropped too, so no marker text survives.
      insideOld_ = false;
      p_.clear();
    }
    // Only the first closing tag acts. Text of the paragraph before the tag is returned when it is
    // not all blanks: "Thanks. </html>" gives "Thanks. ". The rest of the paragraph is dropped.
    if (!closed_ && HtmlEndTag(line) != std::string::npos) {
      closed_ = true;
      step.closing = true;
      const std::size_t tag = HtmlEndTag(p_);
      std::string before = p_.substr(0, tag == std::string::npos ? 0 : tag);
      p_.clear();
      if (before.find_first_not_of(' ') != std::string::npos) step.paragraphs.push_back(std::move(before));
    }
    return step;
  }

  // What is left at the end of the input (a document without "</HTML>").
  std::optional<std::string> Rest() {
    // Nothing is left while inside an unclosed old bibliography, or after the closing tag has
    // cleared the paragraph.
    if (insideOld_ || p_.empty()) return std::nullopt;
    return std::move(p_);
  }

 private:
  long long lines_;
  std::string p_;
  bool bodyStarted_ = false;
  bool insideOld_ = false;
  bool closed_ = false;
};

// The second pass's replacement of the temporary citations.
class HtmlCitationReplacer {
 public:
  HtmlCitationReplacer(FormattingEngine& engine, RunObserver& observer, long long startNumber)
      : e_(engine), observer_(observer), numbers_(engine.citOutList, startNumber) {
    const FormatRow& row = e_.CurrentRow();
    citMisc_ = row.Cit_misc();
    // Numbered citations with a bibliography sort other than "ca" take their numbers from
    // SortedNumbers; all others take the first-pass texts of citOutList in order.
    numberedSorted_ = row.Cit_number() == "yes" && row.Bib_sort() != "ca";
  }

  const std::string& CitMisc() const { return citMisc_; }

  std::string Replace(const std::string& citation) {
    e_.clearPieceFlags();
    const SplitCitation split = SplitTemporaryCitation(citation, e_.symbols);
    // Only a multiple citation examines all its pieces; otherwise only the first. A citation with
    // no pieces counts as missing.
    const std::size_t looked = split.kind == CitationKind::Multiple ? split.pieces.size() : 1;
    long long target = 0;
    bool missing = split.pieces.empty();
    std::string numbers;
    if (split.kind == CitationKind::Multiple) e_.inSlashGroup = true;
    for (std::size_t i = 0; i < looked && !missing; ++i) {
      // The last-piece flag is set only on the final piece of a multiple citation.
      e_.lastSlashPiece = e_.inSlashGroup && i + 1 == looked;
      const CitationPiece& piece = split.pieces[i];
      const long long refId = e_.ResolveKey(piece.key, piece.fromHere, std::string(), ScanPass::Second);
      // A piece whose reference cannot be found stops the loop and marks the whole citation
      // missing.
      if (!e_.LocateReference(refId)) {
        missing = true;
        break;
      }
      if (i == 0) target = refId;
      e_.format_prep(FormatPass::Second);
      // Refreshed for each piece, so the last examined piece's codes shape the wrapping below and
      // the bibliography block that reads CitMisc.
      citMisc_ = updateCitMisc(e_.CurrentRow().Cit_misc(), citation);
      const std::string key = e_.getAuthorDate(true);
      if (numberedSorted_) {
        const std::optional<std::string> number = numbers_.Of(key);
        if (!number) {
          missing = true;
          break;
        }
        numbers += *number + ", ";
      }
    }
    std::string text;
    if (numberedSorted_) {
      if (missing) {
        text = CitationFirstPass::kReferenceNotAvailable;
      } else if (split.kind == CitationKind::Multiple) {
        text = e_.sortCitTogetherNumByCa(numbers);
      } else {
        // Each number was followed by ", ", so a single number "3, " becomes "3".
        text = numbers.substr(0, numbers.size() - 2);
      }
    } else {
      // Past the end of the first-pass list, the citation shows the not-available text.
      text = count_ < e_.citOutList.size() ? e_.citOutList[count_]
                                           : std::string(CitationFirstPass::kReferenceNotAvailable);
    }
    e_.clearPieceFlags();
    // The count advances for missing citations too, so later citations keep their index into
    // citOutList.
    ++count_;
    observer_.SetPosition(static_cast<long long>(count_));
    // A target of 0 means no hyperlink is added.
    if (missing) target = 0;
    const std::string bf = codeValue(citMisc_, "bf");
    const std::string ff = codeValue(citMisc_, "ff");
    const std::string af = codeValue(citMisc_, "af");
    std::string shown = text;
    if (e_.citHyperlink && target != 0) {
      shown = "<a HREF=\"#ref_ID_" + std::to_string(target) + "\">" + text + "</a>";
    }
    // Each part sits in its own pair of font tags: bp in bf's tags, the shown text in ff's tags
    // and ap in af's tags.
    const std::string formatted = e_.bfFontHTML(bf) + codeValue(citMisc_, "bp") + e_.afFontHTML(bf) +
                                  e_.bfFontHTML(ff) + shown + e_.afFontHTML(ff) + e_.bfFontHTML(af) +
                                  codeValue(citMisc_, "ap") + e_.afFontHTML(af);
    const HtmlMarkedCitation marked = WriteHtmlMarkedCitation(formatted, citation, e_.symbols);
    // When marked.safe is false a scan error is recorded, and the marked text is still returned.
    if (!marked.safe) e_.AddScanError(UnsafeHtmlCitationError(citation));
    return marked.text;
  }

 private:
  FormattingEngine& e_;
  RunObserver& observer_;
  SortedNumbers numbers_;
  bool numberedSorted_ = false;
  std::string citMisc_;
  std::size_t count_ = 0;
};

}  // namespace

HtmlManuscriptFormatter::HtmlManuscriptFormatter(FormattingEngine& engine, RunObserver& observer)
    : engine_(engine), observer_(observer) {}

RunStatus HtmlManuscriptFormatter::htmlToHtml(const std::string& inPath, const std::string& outPath) {
  return GuardedRun([&] { return Run(inPath, outPath); });
}

RunStatus HtmlManuscriptFormatter::Run(const std::string& inPath, const std::string& outPath) {
  FormattingEngine& e = engine_;
  ManuscriptRun run(e, ManuscriptKind::Html, observer_);
  // Same input and output paths are refused before either file is opened.
  if (auto refused = RefuseSameFile(inPath, outPath)) return *refused;
  ManuscriptInput in(inPath);
  if (in.Failed()) return RunStatus::Failure(FileError("open the manuscript", inPath));
  // The counted line total sets the progress maximum and tells HtmlParagraphs which line is last;
  // lineEnd sets the output's line endings.
  const InputShape shape = in.Count();
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  ManuscriptOutput out(outPath, shape.lineEnd);
  if (out.Failed()) return RunStatus::Failure(FileError("create the output", outPath));

  // Both passes remove the first "</BODY>" of a line before its paragraph
  // is handled, so that they meet the same paragraphs.
  const auto readLine = [](std::string& line, std::string& upper) {
    // line and upper share byte offsets, so erasing the seven bytes of "</BODY>" at the same place
    // in both keeps them aligned; only the first such tag of a line is removed.
    upper = AsciiUpper(line);
    const std::size_t body = upper.find("</BODY>");
    if (body != std::string::npos) {
      line.erase(body, 7);
      upper.erase(body, 7);
    }
  };

  // First pass.
  run.SetMaximum(1, shape.lines);
  std::string line;
  std::string upper;
  long long n = 0;
  {
    HtmlParagraphs paragraphs(shape.lines);
    while (e.scanRunning && in.Next(line)) {
      run.SetPosition(++n);
      const std::string raw = line;
      readLine(line, upper);
      HtmlParagraphs::Step step = paragraphs.Next(line, AsciiUpper(raw), n);
      for (const std::string& paragraph : step.paragraphs) {
        // Paragraphs that arrive after the run has stopped are skipped.
        if (run.Running()) run.FirstPassParagraph(e.unformatParTxtHtml(paragraph));
      }
      run.Pump();
    }
    if (e.scanRunning) {
      // The unfinished paragraph left at the end of input is counted only when the scan was not
      // stopped.
      if (std::optional<std::string> rest = paragraphs.Rest(); rest && run.Running()) {
        run.FirstPassParagraph(e.unformatParTxtHtml(*rest));
      }
    }
  }
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  run.EndFirstPass();

  // Second pass.
  std::vector<std::string> entries = run.Bibliography();
  const std::string separator = HtmlEntrySeparator(e.Settings().Read(kHtmlEntrySeparatorKey));
  // Built after EndFirstPass, so that it sees the finished citOutList and the current row's codes.
  HtmlCitationReplacer replacer(e, observer_, run.StartNumber());
  const TempCitationScanner scanner(e.symbols, ManuscriptKind::Html, e.scanProceed);
  const TempCitationScanner::Replace replace = [&replacer](const std::string& c) { return replacer.Replace(c); };
  const auto writeParagraph = [&](const std::string& paragraph) {
    const std::string text = scanner.SecondPass(e.unformatParTxtHtml(paragraph), replace);
    // A paragraph that comes out empty or all blanks is not written.
    if (text.find_first_not_of(' ') == std::string::npos) return;
    for (const std::string& cut : WrapHtmlParagraph(text)) out.Write(cut);
  };
  const auto writeBibliography = [&] {
    for (const std::string& blockLine : HtmlBibliographyBlock(entries, replacer.CitMisc(), separator)) {
      out.Write(blockLine);
    }
    entries.clear();
    e.bibOutList.clear();
  };
  // The second pass rereads from the start with a fresh HtmlParagraphs, so no state carries over
  // from the first.
  in.Rewind();
  // Progress now counts citations, and the replacer advances it once per citation.
  run.SetMaximum(2, static_cast<long long>(e.citOutList.size()));
  n = 0;
  HtmlParagraphs paragraphs(shape.lines);
  while (e.scanRunning && in.Next(line)) {
    ++n;
    const std::string raw = line;
    readLine(line, upper);
    HtmlParagraphs::Step step = paragraphs.Next(line, AsciiUpper(raw), n);
    for (const std::string& rawLine : step.writeAsIs) out.Write(rawLine);
    for (const std::string& paragraph : step.paragraphs) writeParagraph(paragraph);
    // At the closing tag the bibliography goes out first, then the body and document closing tags.
    if (step.closing) {
      writeBibliography();
      out.Write("</BODY>");
      out.Write("</HTML>");
    }
    run.Pump();
    // A write failure is checked after each input line and ends the run.
    if (out.Failed()) return RunStatus::Failure(FileError("write the output", outPath));
  }
  // Without a closing tag, the leftover paragraph and the bibliography are written at the end of
  // input.
  if (e.scanRunning) {
    if (std::optional<std::string> rest = paragraphs.Rest()) writeParagraph(*rest);
    writeBibliography();
  }
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  if (!out.Close()) return RunStatus::Failure(FileError("write the output", outPath));
  // Read and close errors are reported first, then a stopped scan, then a declined run; otherwise
  // the default status is returned.
  if (!e.scanRunning) return {RunOutcome::Stopped, {}};
  if (run.Declined()) return {RunOutcome::Declined, {}};
  return {};
}

}  // namespace lumora::citation
