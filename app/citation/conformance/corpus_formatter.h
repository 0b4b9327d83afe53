#pragma once
// Our side of the conformance test and the benchmark: the engine over the
// in-memory stores of one fixture, formatting single references through
// the façade (SingleRecord) and whole manuscripts through the HTML and RTF
// manuscript formatters. Nothing is asked: every question is answered No.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/citation/fixture.h"

namespace lumora::citation {
class FormattingEngine;
}

namespace lumora::citation::conformance {

// One formatted manuscript: each paragraph of the body (a citation each, in
// the conformance scripts) and each bibliography entry with its Ref_ID, all
// as written (HTML, or the RTF core's plain text of the RTF output).
struct FormattedScript {
  std::vector<std::string> paragraphs;
  std::vector<std::pair<long long, std::string>> entries;
  std::string document;  // the whole output
};

class CorpusFormatter {
 public:
  // The fixture must outlive the formatter.
  explicit CorpusFormatter(const Fixture& fixture);
  ~CorpusFormatter();

  // The reference alone through the façade: its bibliography entry and its
  // citation, in HTML.
  std::string Entry(const std::string& style, long long refId);
  std::string Citation(const std::string& style, long long refId);

  // The temporary citation of a piece list: "[Family Year@pages# *ID]",
  // pieces joined by " / ".
  struct Piece {
    long long refId = 0;
    std::string pages;
  };
  std::string TemporaryCitation(const std::vector<Piece>& pieces) const;

  // A manuscript of one paragraph per citation, formatted in a file of
  // workDir. The RTF form's paragraphs and entries are the RTF core's plain
  // text; the entries are matched to Ref_IDs in the order of the HTML form
  // (RtfScript takes them from html). With markers, the RTF form keeps
  // each raw citation and the bibliography's bounds in hidden text, as for
  // a document that is to be unformatted.
  FormattedScript HtmlScript(const std::string& style, const std::vector<std::string>& citations,
                             const std::string& workDir);
  FormattedScript RtfScript(const std::string& style, const std::vector<std::string>& citations,
                            const std::string& workDir, const FormattedScript& html, bool markers = false);

  // The RTF unformatter on a manuscript formatted in style: the document it
  // writes to outPath, or a std::runtime_error when the run does not
  // complete.
  std::string UnformatRtf(const std::string& style, const std::string& inPath, const std::string& outPath);

  // The error lines the engine recorded since the last call.
  std::vector<std::string> TakeErrors();

 private:
  struct Stores;
  FormattingEngine& EngineFor(const std::string& style);

  const Fixture& fixture_;
  std::unique_ptr<Stores> stores_;
  // Ref_ID to the display text of its temporary citations ("Family Year").
  std::map<long long, std::string> display_;
};

}  // namespace lumora::citation::conformance
