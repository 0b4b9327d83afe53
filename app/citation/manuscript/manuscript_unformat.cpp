/*
 * Turns formatted citations in a manuscript back into temporary citations, for RTF, for RTF from
 * the note editor and for HTML. Each run opens an UnformatRun frame, refuses an output naming the
 * input, counts the input for the progress maximum and its line end, then reads it once, gathering
 * lines into P, turning P back through the engine or UnformatNoteParagraph and writing it wrapped.
 * The old bibliography is dropped, lines before the body are copied as they are, and a stop from
 * the observer ends the loop with the partial output closed and the Stopped outcome.
 */
#include "app/citation/manuscript/manuscript_unformat.h"

#include <cctype>

#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/html_manuscript_text.h"
#include "app/citation/manuscript/manuscript_file.h"
#include "app/citation/manuscript/manuscript_lines.h"
#include "app/citation/manuscript/rtf_manuscript_text.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/stores.h"
#include "app/citation/temp_citations/temp_citation_syntax.h"

namespace lumora::citation {

namespace {

bool Holds(const std::string& line, std::string_view what) { return line.find(what) != std::string::npos; }

// Only ASCII letters change; other bytes, UTF-8 sequences included, stay as they are.
std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The run's frame: the symbols and "format double byte" read, scanRunning
// set, the observer started; on every path the observer ended and the
// engine's own "format double byte" put back.
class UnformatRun {
 public:
  UnformatRun(FormattingEngine& engine, RunObserver& observer, bool rebuild)
      : e_(engine), observer_(observer), doubleByte_(engine.formatDoubleByte) {
    observer_.Started();
    e_.ReadSymbols();
    // formatDoubleByte is set only when the caller asked to rebuild and the setting reads "yes";
    // the note-editor and HTML runs pass false.
    e_.formatDoubleByte = rebuild && e_.Settings().Read("format double byte").value_or("") == "yes";
    e_.scanRunning = true;
  }
  ~UnformatRun() {
    // Runs on every return, the early failure returns included, so the engine's own value comes
    // back and the observer always ends.
    e_.formatDoubleByte = doubleByte_;
    observer_.SetPosition(0);
    observer_.Ended();
  }
  UnformatRun(const UnformatRun&) = delete;
  UnformatRun& operator=(const UnformatRun&) = delete;

  void Pump() {
    observer_.Pump();
    // The loops test scanRunning before each line, so a stop takes effect at the next line.
    if (observer_.StopRequested()) e_.scanRunning = false;
  }

 private:
  FormattingEngine& e_;
  RunObserver& observer_;
  bool doubleByte_;
};

// The note editor's formatted citations turned back, at most
// kMaxUnformatPerParagraph: "\v cit_bf" through the next "ref_bf(" becomes
// the start symbol, then "ref_num" the ID symbol and ")ref_af" the end
// symbol. A citation whose marker is incomplete stays, and turning back
// ends there.
std::string UnformatNoteParagraph(std::string text, const CitationSymbols& symbols) {
  std::size_t from = 0;
  for (int count = 0; count < kMaxUnformatPerParagraph; ++count) {
    const std::size_t p = text.find(kFindNoteRtfCitBefore, from);
    if (p == std::string::npos) break;
    // Everything from the marker at p up to kRawStart is dropped; the display text lies between
    // kRawStart and kRawNumber, the key between kRawNumber and kRawEnd.
    const std::size_t q = text.find(kRawStart, p);
    if (q == std::string::npos) break;
    const std::size_t r = text.find(kRawNumber, q + kRawStart.size());
    if (r == std::string::npos) break;
    const std::size_t s = text.find(kRawEnd, r + kRawNumber.size());
    if (s == std::string::npos) break;
    const std::string display = text.substr(q + kRawStart.size(), r - q - kRawStart.size());
    const std::string key = text.substr(r + kRawNumber.size(), s - r - kRawNumber.size());
    // Example: display "Smith 2001" and key "12" become the start symbol, "Smith 2001", the ID
    // symbol, "12", the end symbol.
    const std::string restored = symbols.start + display + symbols.id + key + symbols.end;
    text = text.substr(0, p) + restored + text.substr(s + kRawEnd.size());
    // Searching on after the restored text keeps it from being matched again.
    from = p + restored.size();
  }
  return text;
}

// The control word "\par" itself: a control word ends at the first
// character that is no letter, so "\pard" and "\pardeftab" are other
// words, and "par" in plain text ("compare") is no mark at all.
bool HoldsParagraphMark(const std::string& line) {
  for (std::size_t at = line.find("\\par"); at != std::string::npos; at = line.find("\\par", at + 1)) {
    // A "\par" at the line's end counts too; "\par\b" counts, "\pard" does not.
    if (at + 4 >= line.size() || std::isalpha(static_cast<unsigned char>(line[at + 4])) == 0) return true;
  }
  return false;
}

}  // namespace

ManuscriptUnformatter::ManuscriptUnformatter(FormattingEngine& engine, RunObserver& observer, UnformatOptions options)
    : engine_(engine), observer_(observer), options_(options) {}

RunStatus ManuscriptUnformatter::unformatRtfToRtf(const std::string& inPath, const std::string& outPath) {
  return GuardedRun([&] { return UnformatRtf(inPath, outPath); });
}

RunStatus ManuscriptUnformatter::unformatHtmlToHtml(const std::string& inPath, const std::string& outPath) {
  return GuardedRun([&] { return UnformatHtml(inPath, outPath); });
}

RunStatus ManuscriptUnformatter::WPunformatRtfToRtf(const std::string& inPath, const std::string& outPath,
                                                    bool writerPanelVisible) {
  return GuardedRun([&] { return UnformatWriterRtf(inPath, outPath, writerPanelVisible); });
}

RunStatus ManuscriptUnformatter::UnformatRtf(const std::string& inPath, const std::string& outPath) {
  FormattingEngine& e = engine_;
  UnformatRun run(e, observer_, options_.rebuildDisplayTexts);
  if (auto refused = RefuseSameFile(inPath, outPath)) return *refused;
  ManuscriptInput in(inPath);
  if (in.Failed()) return RunStatus::Failure(FileError("open the manuscript", inPath));
  const InputShape shape = in.Count();
  // Failed() reports only a closed or bad stream, so the end of file Count reached is no failure.
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  ManuscriptOutput out(outPath, shape.lineEnd);
  if (out.Failed()) return RunStatus::Failure(FileError("create the output", outPath));
  const auto write = [&out](const std::string& p) {
    if (p.empty()) return;
    for (const std::string& cut : WrapRtfParagraph(p)) out.Write(cut);
  };

  observer_.SetMaximum(1, shape.lines);
  std::string line;
  std::string p;
  long long n = 0;
  bool bodyStarted = false;
  bool insideObject = false;
  bool insideOld = false;
  while (e.scanRunning && in.Next(line)) {
    observer_.SetPosition(++n);
    // last compares against Count's total, so the final line ends a paragraph even without a
    // "\par".
    const bool last = n == shape.lines;
    const bool objectLine = IsObjectLine(line);
    if (objectLine) {
      // An object line goes into P first, so the paragraph end below writes it together with the
      // text before it.
      JoinLine(p, line);
      insideObject = true;
    }
    if (EndsObject(line)) {
      insideObject = false;
    }
    if (Holds(line, kFindRtfRefStart)) {
      insideOld = true;
      p.clear();
    }
    if (Holds(line, "\\pard")) bodyStarted = true;
    // A line starting "\par " or the last line begins the next P instead of being joined to the
    // one it ends.
    const bool standsAlone = line.rfind("\\par ", 0) == 0 || last;
    const bool endsInPar = line.size() >= 4 && line.compare(line.size() - 4, 4, "\\par") == 0;
    if (Holds(line, "\\par ") || endsInPar || last || objectLine) {
      bodyStarted = true;
      if (!objectLine && !standsAlone) JoinLine(p, line);
      // P is turned back inside the old bibliography too; there the result is not written and
      // later lines empty it.
      p = e.unformatParTxtRtf(p);
      if (!insideOld) {
        write(p);
        // An object line is in what was written already.
        p = standsAlone && !objectLine ? line : std::string();
      }
    } else if (insideOld) {
      p.clear();
    } else if (!bodyStarted) {
      // Before the first "\pard" or paragraph end, lines are copied unchanged.
      out.Write(line);
    } else if (insideObject) {
      // Inside an object the gathered text and the line are written raw, neither turned back nor
      // wrapped.
      if (!p.empty()) out.Write(p);
      out.Write(line);
      p.clear();
    } else {
      JoinLine(p, line);
    }
    if (Holds(line, kFindRtfRefEnd)) {
      insideOld = false;
      p.clear();
    }
    // Lines held in P as a paragraph start, such as "\par }" or the last line, are written here,
    // since no later line would end their paragraph.
    if (line == "\\par }" || line == "\\par }}" || last) {
      write(p);
      p.clear();
    }
    run.Pump();
    // Write errors are checked after each line, so the run ends at the line where writing failed.
    if (out.Failed()) return RunStatus::Failure(FileError("write the output", outPath));
  }
  // Read errors are checked only once the loop ends.
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  if (!out.Close()) return RunStatus::Failure(FileError("write the output", outPath));
  // A stopped run has still closed its output, which holds the lines written before the stop.
  if (!e.scanRunning) return {RunOutcome::Stopped, {}};
  return {};
}

RunStatus ManuscriptUnformatter::UnformatWriterRtf(const std::string& inPath, const std::string& outPath,
                                                   bool writerPanelVisible) {
  FormattingEngine& e = engine_;
  UnformatRun run(e, observer_, false);
  if (auto refused = RefuseSameFile(inPath, outPath)) return *refused;
  ManuscriptInput in(inPath);
  if (in.Failed()) return RunStatus::Failure(FileError("open the manuscript", inPath));
  const InputShape shape = in.Count();
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  ManuscriptOutput out(outPath, shape.lineEnd);
  if (out.Failed()) return RunStatus::Failure(FileError("create the output", outPath));
  const auto write = [&](const std::string& p) {
    if (p.empty()) return;
    for (const std::string& cut : WrapRtfParagraph(UnformatNoteParagraph(p, e.symbols))) out.Write(cut);
  };

  observer_.SetMaximum(1, shape.lines);
  std::string line;
  std::string p;
  long long n = 0;
  bool bodyStarted = false;
  bool insideObject = false;
  bool insideOld = false;
  while (e.scanRunning && in.Next(line)) {
    observer_.SetPosition(++n);
    const bool objectLine = IsObjectLine(line);
    if (objectLine) {
      JoinLine(p, line);
      insideObject = true;
    }
    if (EndsObject(line)) {
      insideObject = false;
    }
    if (Holds(line, kFindNoteRefStart)) {
      // P holds the paragraph before, not yet written: it stays.
      if (!insideOld) write(p);
      insideOld = true;
      p.clear();
    }
    if (Holds(line, "\\pard")) bodyStarted = true;
    // Any line holding the "\par" control word, or an object line, writes the gathered P and
    // starts a new P with the line itself, mark included; unlike UnformatRtf no line is joined
    // into the paragraph it ends.
    if (HoldsParagraphMark(line) || objectLine) {
      bodyStarted = true;
      if (!insideOld) {
        write(p);
        // An object line was already joined to P and went out with it.
        p = objectLine ? std::string() : line;
      }
    } else if (insideOld) {
      p.clear();
    } else if (!bodyStarted) {
      out.Write(line);
    } else if (insideObject) {
      if (!p.empty()) out.Write(p);
      out.Write(line);
      p.clear();
    } else {
      JoinLine(p, line);
    }
    if (Holds(line, kFindNoteRefEnd)) {
      insideOld = false;
      p.clear();
      // With the writer panel visible, two closing braces are written where the old bibliography
      // ended.
      if (writerPanelVisible) out.Write("}}");
    }
    // The last line is found by number only here; above it ends no paragraph, unlike in
    // UnformatRtf.
    if (line == "\\par }" || line == "\\par }}" || n == shape.lines) {
      write(p);
      p.clear();
    }
    run.Pump();
    if (out.Failed()) return RunStatus::Failure(FileError("write the output", outPath));
  }
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  if (!out.Close()) return RunStatus::Failure(FileError("write the output", outPath));
  if (!e.scanRunning) return {RunOutcome::Stopped, {}};
  return {};
}

RunStatus ManuscriptUnformatter::UnformatHtml(const std::string& inPath, const std::string& outPath) {
  FormattingEngine& e = engine_;
  UnformatRun run(e, observer_, false);
  if (auto refused = RefuseSameFile(inPath, outPath)) return *refused;
  ManuscriptInput in(inPath);
  if (in.Failed()) return RunStatus::Failure(FileError("open the manuscript", inPath));
  const InputShape shape = in.Count();
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  ManuscriptOutput out(outPath, shape.lineEnd);
  if (out.Failed()) return RunStatus::Failure(FileError("create the output", outPath));
  const auto write = [&out](const std::string& p) {
    // A P of blanks only writes nothing.
    if (p.find_first_not_of(' ') == std::string::npos) return;
    for (const std::string& cut : WrapHtmlParagraph(p)) out.Write(cut);
  };

  observer_.SetMaximum(1, shape.lines);
  std::string line;
  std::string p;
  long long n = 0;
  bool bodyStarted = false;
  bool insideOld = false;
  while (e.scanRunning && in.Next(line)) {
    observer_.SetPosition(++n);
    const std::string upper = AsciiUpper(line);
    // Only the "<P CLASS" test uses the upper-cased copy; "<p>", "<P>" and the ref_start marker
    // are matched as written.
    if (Holds(line, "<p>") || Holds(line, "<P>") || Holds(line, kHtmlRefStart) || Holds(upper, "<P CLASS")) {
      bodyStarted = true;
      p = e.unformatParTxtHtml(p);
      if (!insideOld) {
        write(p);
        // The tag line starts the next P, so the opening tag stays in front of its text.
        p = line;
      }
      if (Holds(line, kHtmlRefStart)) {
        // Set after P takes the line and then emptied, so the ref_start line and what follows are
        // dropped.
        insideOld = true;
        p.clear();
      }
    } else if (bodyStarted) {
      // Body lines join with one blank; an empty P takes the line without one.
      p = p.empty() ? line : p + " " + line;
    } else {
      out.Write(line);
    }
    if (Holds(line, kHtmlRefEnd)) {
      insideOld = false;
      p.clear();
    }
    if (Holds(line, "</HTML>") || Holds(line, "</html>")) {
      // A "</HTML>" line that starts no paragraph was joined to P above once the body started, so
      // it goes out with that paragraph, turned back.
      write(e.unformatParTxtHtml(p));
      p.clear();
    }
    run.Pump();
    if (out.Failed()) return RunStatus::Failure(FileError("write the output", outPath));
  }
  // A document without "</HTML>" keeps the text after its last paragraph end.
  if (e.scanRunning && !insideOld) write(e.unformatParTxtHtml(p));
  if (in.Failed()) return RunStatus::Failure(FileError("read the manuscript", inPath));
  if (!out.Close()) return RunStatus::Failure(FileError("write the output", outPath));
  if (!e.scanRunning) return {RunOutcome::Stopped, {}};
  return {};
}

}  // namespace lumora::citation
