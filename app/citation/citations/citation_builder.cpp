// The citation builder: one cited reference in the current style, as an
// author-date, note or numbered citation, with the records that ordering
// and disambiguation read at the end of a run.
//
// Building one citation (RTF; HTML differs where `kind` is tested):
//  1-3. the cited pages, the working copy without "((...))", the prefix
//       and suffix (temp_citations/temp_citation_pieces.h);
//  4-5. Cit_number "no": author-date (6-12), "yes": numbered (13), any
//       other value nothing;
//  6.   the template, empty fields skipped (not author labels, not Year),
//       "^na" and "^ny" dropping Authors and Year;
//  7.   a reference cited before under a style with a later name form (vb
//       other than "-1"): both forms of Authors; when they differ the pair
//       "first=later" is kept once and the text marked "auSec";
//  8.   note styles ("*" name) for a reference cited before: the short form
//       (cr), the same reference again (rr), the same source (sr);
//  9.   a separator group left at either end removed;
//  10.  the record of the citation;
//  11.  outside a " / " group prefix + text + suffix to citOutList (in a
//       " | " group only for the piece that is cited);
//  12.  inside one the piece waits with its sort key; the last piece sorts
//       the group and joins its pieces into one citation;
//  13.  numbered: the number (a group's numbers merged into ranges), or the
//       reference's citation sort key once per reference.

#include <algorithm>
#include <numeric>
#include <optional>

#include "app/citation/bibliography_text.h"
#include "app/citation/citations/citation_text.h"
#include "app/citation/citations/engine_scopes.h"
#include "app/citation/fields/field_wrap.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/option_codes.h"
#include "app/citation/stores.h"
#include "app/citation/temp_citations/temp_citation_pieces.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

// The characters of a note's short form whose commas become periods.
constexpr int kShortFormCommaSpanRtf = 6;
constexpr int kShortFormCommaSpanHtml = 8;
// Characters of the co field that count in a sort key.
constexpr int kOtherFieldKeyLength = 50;

// Whether two pieces are equal or one holds the other.
bool Related(const std::string& a, const std::string& b) {
  return a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

}  // namespace

void FormattingEngine::addCitRefList(long long refId, std::string_view rawPiece) {
  CitRefList(refId, rawPiece, TextKind::Rtf);
}

void FormattingEngine::addCitRefListHTML(long long refId, std::string_view rawPiece) {
  CitRefList(refId, rawPiece, TextKind::Html);
}

void FormattingEngine::CitRefList(long long refId, std::string_view rawPiece, TextKind kind) {
  const bool html = kind == TextKind::Html;
  // 1-3. Cited pages, the working copy, prefix and suffix. A prefix or
  // suffix keeps the formatting the writer gave it (the cleaning of an RTF
  // citation sets its control words aside); in RTF its characters past
  // ASCII are written as \uN? like every style text.
  const CitedPages pages = TakeCitedPages(rawPiece);
  citPages = pages.pages;
  const CitationAffixes affixes = TakeCitationAffixes(WithoutEntryAffixes(pages.piece), symbols.start);
  const std::string prefix = StyleText(affixes.prefix, kind);
  const std::string suffix = StyleText(affixes.suffix, kind);

  // 5.
  const std::string citNumber = CurrentRow().Cit_number();
  if (citNumber == "yes") {
    if (html) htmlCitMarks = false;
    NumberedCitation(prefix, suffix);
    return;
  }
  if (citNumber != "no") return;
  if (html) htmlCitMarks = true;

  const std::string text = TrimSeparatorGroups(AuthorDateText(refId, rawPiece, kind), kind);

  // 10. The record: the author-year key is always built in RTF.
  const FormatRow row = CurrentRow();
  const std::string id = std::to_string(refId);
  citAuYearList.push_back(addEachField(row.Cit_detail(), "", "Authors", "Year") + " " +
                          References().Field("Year_pub"));
  citTextList.push_back(text);
  citRefList.push_back(id);
  citPosList.push_back(std::to_string(citOutList.size()));

  if (!inSlashGroup) {
    // 11.
    if (!inBarGroup || citeThisPiece) citOutList.push_back(prefix + text + suffix);
    return;
  }
  // 12a. The piece waits for its group.
  multCitSortList.push_back(addMultInTextSortTxt(prefix + text + suffix, row.Cit_misc()));
  multCitAuthorList.push_back(AuthorsItem(row.Cit_sequence(), row.Cit_detail(), kind));
  multCitRefList.push_back(id);
  if (lastSlashPiece) FinishSlashGroup(kind);
}

std::string FormattingEngine::AuthorDateText(long long refId, std::string_view rawPiece, TextKind kind) {
  const bool html = kind == TextKind::Html;
  const FormatRow row = CurrentRow();
  const std::string& citMisc = row.Cit_misc();
  const std::string& sequence = row.Cit_sequence();
  const std::string& detail = row.Cit_detail();
  const ReferenceStore& ref = References();
  // 4.
  const std::string cr = codeValue(citMisc, "cr");
  const std::string ts = cr == "yes" ? codeValue(citMisc, "ts") : std::string();

  // 6. The template.
  citSeqList.clear();
  seperateSequence(sequence, "cit");
  const std::vector<std::string> labels = citSeqList;
  const bool noAuthors = OmitsAuthors(rawPiece);
  const bool noYear = OmitsYear(rawPiece);
  std::string text;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string& label = labels[i];
    if (label.find("uthors") == std::string::npos && label != "Year") {
      const std::string field = rightTableFieldName(label);
      if (field.empty() || ref.Field(field).empty()) continue;
    }
    if ((label == "Authors" && noAuthors) || (label == "Year" && noYear)) continue;
    std::string previous;
    std::string next;
    if (labels.size() > 1) {
      if (i > 0) previous = labels[i - 1];
      if (i + 1 < labels.size()) next = labels[i + 1];
    }
    text += html ? addEachFieldHTML(detail, previous, label, next) : addEachField(detail, previous, label, next);
  }

  // 7. The later name form of a reference cited before.
  const std::string id = std::to_string(refId);
  if (IndexOfText(citRefIdList, id) >= 0 && Pos("vb(", detail) != 0 && codeValue(detail, "vb") != "-1") {
    std::string later;
    {
      FlagScope thereafter(subsequentNames, true);
      later = AuthorsItem(sequence, detail, kind);
    }
    const std::string first = AuthorsItem(sequence, detail, kind);
    if (first != later) {
      const std::string pair = first + "=" + later;
      if (IndexOfText(auSecPairList, pair) < 0) auSecPairList.push_back(pair);
      text += "auSec";
    }
  }

  // 8. Repeated citations in notes.
  if (row.Journal_abbr().starts_with("*") && alreadyCited) {
    const int commaSpan = html ? kShortFormCommaSpanHtml : kShortFormCommaSpanRtf;
    const auto citedPages = [&] { return TemplateItem(sequence, detail, "Cited Pages", kind); };
    // 8a. The short form.
    if (cr == "yes") {
      const std::string names = trimRtfHtml(AuthorsItem(sequence, detail, kind));
      if (ts != "yes") {
        text = citPages.empty() ? replaceFromEnd(names, ",", commaSpan, false, ".") : names + citedPages() + ".";
      } else {
        std::string title = TemplateItem(sequence, detail, "Title", kind);
        const std::string shortTitle = ref.Field("Title_short");
        if (!shortTitle.empty()) {
          title = ReplaceAllIgnoreCase(title, EscapeValue(ref.Field("Title"), kind), EscapeValue(shortTitle, kind));
        }
        text = citPages.empty() ? names + replaceFromEnd(title, ",", commaSpan, false, ".")
                                : names + title + citedPages() + ".";
      }
    }
    if (id == prevCitRefID) {
      // 8b. The same reference again.
      const std::string rr = codeValue(citMisc, "rr");
      if (rr == "0") {
        text = StyleText(codeValue(citMisc, "rt"), kind);
        if (!citPages.empty()) text += citedPages() + ".";
      } else if (rr == "1") {
        text = " ";
      }
    } else if (codeValue(citMisc, "sr") == "0") {
      // 8c. The same source: two references without one are no source.
      const std::string source = ref.Field("Sec_title");
      if (!source.empty() && source == prevCitSecTitle) {
        text = ReplaceAllIgnoreCase(text, EscapeValue(source, kind), StyleText(codeValue(citMisc, "st"), kind));
      }
    }
  }
  return text;
}

void FormattingEngine::FinishSlashGroup(TextKind kind) {
  const FormatRow row = CurrentRow();
  const std::string& citMisc = row.Cit_misc();
  // 12b. The three lists sorted together by key and piece.
  multCitSortCounter = kMultCitSortStart;
  std::vector<std::size_t> order(multCitSortList.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return multCitSortList[a] < multCitSortList[b]; });
  const auto permuted = [&](const TextList& list) {
    TextList out;
    for (const std::size_t i : order) out.push_back(i < list.size() ? list[i] : std::string());
    return out;
  };
  TextList pieces = permuted(multCitSortList);
  multCitAuthorList = permuted(multCitAuthorList);
  multCitRefList = permuted(multCitRefList);
  for (std::string& piece : pieces) piece = StripMultSortKey(piece);
  multCitSortList = pieces;

  // 12c. The pieces joined by the Authors item's rules.
  const std::string block = itemBlock(row.Cit_detail(), "Authors");
  const std::string cs = codeValue(citMisc, "cs");
  const bool once = codeValue(block, "ao") == "yes";
  const bool keepAffixed = codeValue(block, "nc") == "yes";
  const std::string st = codeValue(block, "st");
  const std::string separator = codeValue(block, "sw") == "yes" && !st.empty() ? st : ", ";
  multCitNumbers.clear();
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    const std::string& piece = pieces[j];
    const std::string piecePrefix = PiecePrefix(piece, kind);
    const std::string pieceSuffix = PieceSuffix(piece, kind);
    const bool full = !once || (keepAffixed && (!piecePrefix.empty() || !pieceSuffix.empty())) ||
                      (j + 1 < pieces.size() && Related(piece, pieces[j + 1])) ||
                      (j > 0 && Related(piece, pieces[j - 1]));
    if (!full && j > 0 && multCitAuthorList[j] == multCitAuthorList[j - 1]) {
      // The same names as the piece before: its year alone.
      std::string year;
      bool found = false;
      {
        CurrentReferenceScope back(References());
        const std::optional<long long> id = RefIdOfKey(multCitRefList[j]);
        if (id && LocateReference(*id)) {
          year = WithoutFirstGroup(TemplateItem(row.Cit_sequence(), row.Cit_detail(), "Year", kind), kind);
          found = true;
        }
      }
      if (found) {
        multCitNumbers += separator + piecePrefix + year + pieceSuffix;
        continue;
      }
    }
    multCitNumbers += cs + piece;
  }
  // 12d.
  citOutList.push_back(Delete(multCitNumbers, 1, Length(cs)));
  multCitNumbers.clear();
  multCitSortList.clear();
  multCitAuthorList.clear();
  multCitRefList.clear();
}

void FormattingEngine::NumberedCitation(const std::string& prefix, const std::string& suffix) {
  const FormatRow row = CurrentRow();
  if (row.Bib_sort() != "ca") {
    // The key that the sorted bibliography numbers at the end of the run.
    const std::string key = getAuthorDate(true);
    if (IndexOfText(citOutList, key) < 0) citOutList.push_back(key);
    return;
  }
  const std::string number = currentCitNumber == -1 ? std::string() : std::to_string(currentCitNumber);
  if (inSlashGroup) {
    multCitNumbers += number + ", ";
    if (lastSlashPiece) {
      citOutList.push_back(sortCitTogetherNumByCa(multCitNumbers));
      multCitNumbers.clear();
    }
    return;
  }
  if (!inBarGroup || citeThisPiece) citOutList.push_back(prefix + number + suffix);
}

std::string FormattingEngine::addMultInTextSortTxt(std::string_view piece, std::string_view citMisc) {
  const FormatRow row = CurrentRow();
  const ReferenceStore& ref = References();
  const std::string names = SortKeyNames(
      AnonymousSortNames(AuthorsItem(row.Cit_sequence(), row.Cit_detail(), TextKind::Rtf), citMisc));
  const std::string sc = codeValue(citMisc, "sc");
  std::string key;
  if (sc == "0") {
    key = AppearanceKey(++multCitSortCounter);
  } else if (sc == "1") {
    key = names + ref.Field("Year_pub") + ref.Field("Title");
  } else if (sc == "2") {
    key = names + ref.Field("Title");
  } else if (sc == "3") {
    key = ref.Field("Year_pub") + names;
  } else if (sc == "5") {
    const std::string field = codeValue(citMisc, "co");
    if (!field.empty()) key = Copy(ref.Field(field), 1, kOtherFieldKeyLength);
  }
  return WithMultSortKey(key, piece);
}

}  // namespace lumora::citation
