#pragma once
// Finding the temporary citations of one paragraph text, in the first pass
// of a manuscript run (each citation cut out of the text and processed) and
// in the second (each replaced in place by the text a callback returns).
//
// With a, e and n the first start, end and ID symbols not yet protected:
//  1. Stop when a symbol is missing or the run may not proceed.
//  2. When a < n < e, no other start symbol lies between a and n, and (HTML)
//     the text not yet scanned holds no "#ref_ID_" link, the text from a
//     through the end symbol is the next citation: it is cleaned and handed
//     on; continue with 1.
//  3. Otherwise protect stray symbols, finding a, e and n again after each:
//     the start symbol when the "#ref_ID_" rule holds; start and end symbol
//     of a bracketed text without ID symbol (a < e < n); the start symbol
//     when another one lies between it and n; the end symbol when e < a; the
//     ID symbol when n < a. When none applies (symbols that overlap or
//     coincide) the rest of the paragraph stays as it is. Continue with 1.
// Protected symbols stay in the text unchanged. Text already scanned (and
// in the second pass the replacement written) is never scanned again, so a
// replacement holding symbols ("[1]") never starts a citation, and the scan
// ends after at most one step per symbol of the paragraph. Before the second
// pass returns, the placeholder words "cit_quote_begin", "cit_quote_end" and
// "cit_quote_number" in the paragraph become the symbols they stand for.

#include <functional>
#include <string>

#include "app/citation/temp_citations/temp_citation_clean.h"
#include "app/citation/temp_citations/temp_citation_syntax.h"

namespace lumora::citation {

enum class ManuscriptKind { Rtf, Html };

class TempCitationScanner {
 public:
  // citation: the cleaned citation; paragraph: the paragraph text as it was
  // when the first pass began on it (for natural-citation look-ups).
  using Process = std::function<void(const std::string& citation, const std::string& paragraph)>;
  // Returns the text that takes the cleaned citation's place.
  using Replace = std::function<std::string(const std::string& citation)>;

  // proceed is read before every step (the engine's scanProceed); codePage
  // decodes \'hh inside RTF citations.
  TempCitationScanner(const CitationSymbols& symbols, ManuscriptKind kind, const bool& proceed,
                      int codePage = 1252);

  // Cuts every citation out of paragraph, handing each to process.
  void FirstPass(std::string& paragraph, const Process& process) const;
  // The paragraph with every citation replaced, placeholder words turned
  // into symbols.
  std::string SecondPass(std::string paragraph, const Replace& replace) const;

  // Turns the placeholder words of text into the symbols.
  std::string RestorePlaceholders(std::string text) const;

 private:
  void Scan(std::string& paragraph, ScanPass pass, const Process* process, const Replace* replace) const;

  const CitationSymbols& symbols_;
  ManuscriptKind kind_;
  const bool& proceed_;
  int codePage_;
};

}  // namespace lumora::citation
