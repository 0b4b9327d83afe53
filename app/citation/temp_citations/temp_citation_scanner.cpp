#include "app/citation/temp_citations/temp_citation_scanner.h"

#include <set>

#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

// First occurrence of what at or after from whose offset is not protected.
std::size_t FindFree(const std::string& text, const std::string& what, std::size_t from,
                     const std::set<std::size_t>& protectedAt) {
  std::size_t at = text.find(what, from);
  while (at != std::string::npos && protectedAt.contains(at)) at = text.find(what, at + 1);
  return at;
}

constexpr std::size_t kNone = std::string::npos;

}  // namespace

TempCitationScanner::TempCitationScanner(const CitationSymbols& symbols, ManuscriptKind kind, const bool& proceed,
                                         int codePage)
    : symbols_(symbols), kind_(kind), proceed_(proceed), codePage_(codePage) {}

void TempCitationScanner::FirstPass(std::string& paragraph, const Process& process) const {
  Scan(paragraph, ScanPass::First, &process, nullptr);
}

std::string TempCitationScanner::SecondPass(std::string paragraph, const Replace& replace) const {
  Scan(paragraph, ScanPass::Second, nullptr, &replace);
  return RestorePlaceholders(std::move(paragraph));
}

std::string TempCitationScanner::RestorePlaceholders(std::string text) const {
  text = ReplaceAll(text, kQuoteBegin, symbols_.start);
  text = ReplaceAll(text, kQuoteNumber, symbols_.id);
  return ReplaceAll(text, kQuoteEnd, symbols_.end);
}

void TempCitationScanner::Scan(std::string& t, ScanPass pass, const Process* process,
                               const Replace* replace) const {
  if (!symbols_.Complete()) return;
  const std::string& S = symbols_.start;
  const std::string& E = symbols_.end;
  const std::string& I = symbols_.id;
  const std::string original = t;
  const bool html = kind_ == ManuscriptKind::Html;

  // Protected offsets of each symbol (offsets at or after done only).
  std::set<std::size_t> freeS, freeE, freeI;
  std::size_t done = 0;
  auto find = [&](const std::string& what, const std::set<std::size_t>& prot) { return FindFree(t, what, done, prot); };

  while (proceed_) {
    std::size_t a = find(S, freeS);
    std::size_t e = find(E, freeE);
    std::size_t n = find(I, freeI);
    if (a == kNone || e == kNone || n == kNone) return;

    // Only a link in the text not yet scanned counts: the links this pass
    // wrote for earlier citations of the paragraph would leave every later
    // citation unformatted, and the formatter's count of citations behind
    // the first pass's. Both passes apply the rule, so they meet the same
    // citations.
    const bool linkRule = html && t.find(kHtmlRefIdLink, done) != std::string::npos;
    if (a < n && n < e && !linkRule && FindFree(t, S, a + S.size(), freeS) >= n) {
      const std::size_t end = e + E.size();
      const std::string found = t.substr(a, end - a);
      CleanedCitation cleaned;
      if (kind_ == ManuscriptKind::Rtf) {
        cleaned = CleanRtfCitation(found, pass, symbols_, codePage_);
      } else {
        cleaned.citation = CleanHtmlCitation(found);
      }
      if (pass == ScanPass::First) {
        t.erase(a, end - a);
        done = a;
        (*process)(cleaned.citation, original);
      } else {
        const std::string replacement = cleaned.before + (*replace)(cleaned.citation) + cleaned.after;
        t.replace(a, end - a, replacement);
        done = a + replacement.size();
      }
      // Every protected symbol lies before the citation's end (each was the
      // first free one of its kind when protected), so none matters now.
      freeS.clear();
      freeE.clear();
      freeI.clear();
      continue;
    }

    // Protect stray symbols, finding them again after each step.
    bool applied = false;
    if (linkRule && a < n && n < e) {
      freeS.insert(a);
      applied = true;
      a = find(S, freeS);
    }
    if (a != kNone && e != kNone && n != kNone && a < e && e < n) {
      freeS.insert(a);
      freeE.insert(e);
      applied = true;
      a = find(S, freeS);
      e = find(E, freeE);
    }
    if (a != kNone && n != kNone && a < n && FindFree(t, S, a + S.size(), freeS) < n) {
      freeS.insert(a);
      applied = true;
      a = find(S, freeS);
    }
    if (a != kNone && e != kNone && e < a) {
      freeE.insert(e);
      applied = true;
      e = find(E, freeE);
    }
    if (a != kNone && n != kNone && n < a) {
      freeI.insert(n);
      applied = true;
    }
    if (!applied) return;  // overlapping or coinciding symbols: the rest stays
  }
}

}  // namespace lumora::citation
