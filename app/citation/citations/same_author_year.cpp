// Works of the same author and year at the end of a run: a citation made
// unique (initials or full names, more names, the title, a letter), the
// letter in the bibliography entry, and the end-of-run routine that orders
// the records, walks the letters and applies later name forms.

#include "app/citation/citations/same_author_year.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "app/citation/bibliography_text.h"
#include "app/citation/citations/citation_text.h"
#include "app/citation/citations/engine_scopes.h"
#include "app/citation/format_row.h"
#include "app/citation/option_codes.h"
#include "app/citation/stores.h"
#include "app/citation/temp_citations/temp_citation_pieces.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

// Marks a citation that needs the later name forms; step 3 of finishCitationRecords applies the
// auSecPairList pairs to such citations and then removes the mark.
constexpr std::string_view kAuSecMark = "auSec";

// Returns the whole text read as an unsigned decimal number: "12" gives 12, while "", "12a", "-1"
// or a value too large for size_t give nullopt.
std::optional<std::size_t> Index(std::string_view text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The first occurrence of what in text replaced by by; an empty what
// matches nothing.
void ReplaceFirst(std::string& text, std::string_view what, std::string_view by) {
  if (what.empty()) return;
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), by);
}

// The top-level groups of an RTF text as (start, end past "}"), escaped
// braces and backslashes being text.
std::vector<std::pair<std::size_t, std::size_t>> RtfGroups(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  int depth = 0;
  std::size_t start = 0;
  // A backslash skips the character after it, so "\{" and "\}" never change the depth, and a "}"
  // at depth 0 is ignored. For example, "{a}{\}b}" yields (0,3) and (3,8).
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      if (depth++ == 0) start = i;
    } else if (c == '}' && depth > 0) {
      if (--depth == 0) groups.emplace_back(start, i + 1);
    }
  }
  return groups;
}

}  // namespace

// Only the exact nf(from)nf and fa(from)fa spans change. For example, with detail "nf(2)nf fa(2)fa
// mn(2)mn", from "2" and to "4", the result is "nf(4)nf fa(4)fa mn(2)mn".
std::string WithNameFormat(std::string_view detail, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(detail);
  std::string out(detail);
  for (const std::string code : {"nf", "fa"}) {
    out = ReplaceAll(out, code + "(" + std::string(from) + ")" + code, code + "(" + std::string(to) + ")" + code);
  }
  return out;
}

std::size_t TitlePlace(std::string_view text, TextKind kind) {
  if (kind == TextKind::Rtf) {
    const auto groups = RtfGroups(text);
    const std::size_t n = groups.size();
    // The last four top-level groups must touch one another and end the text. In "{}{Smith}{}{
    // }{1997}{}" these are "{}" at 9, "{ }" at 11, "{1997}" at 14 and "{}" at 20, so the title
    // goes at 11.
    if (n >= 4 && groups[n - 1].second == text.size() && groups[n - 2].second == groups[n - 1].first &&
        groups[n - 3].second == groups[n - 2].first && groups[n - 4].second == groups[n - 3].first) {
      return groups[n - 3].first;
    }
    const std::size_t at = text.rfind("}{");
    return at == std::string_view::npos ? at : at + 1;
  }
  const std::string mark(kHtmlGroupMark);
  std::vector<std::size_t> marks;
  for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + mark.size())) {
    marks.push_back(at);
  }
  const std::size_t n = marks.size();
  // Requires at least eight marks, an even count, a mark that ends the text, and marks n-7 and n-6
  // side by side; the place returned lies between those two adjacent marks.
  if (n >= 8 && n % 2 == 0 && marks[n - 1] + mark.size() == text.size() && marks[n - 7] == marks[n - 6] - mark.size()) {
    return marks[n - 6];
  }
  const std::size_t at = text.rfind(mark + mark);
  return at == std::string_view::npos ? at : at + mark.size();
}

// citRefIdList and bibOutList run in parallel. The index comes from positions when given, else
// from a linear search of citRefIdList. Returns null when the reference has no index or its index
// lies past bibOutList.
std::string* FormattingEngine::BibEntryOf(const std::string& refId,
                                         const std::unordered_map<std::string, std::size_t>* positions) {
  std::size_t at = 0;
  if (positions) {
    const auto it = positions->find(refId);
    if (it == positions->end()) return nullptr;
    at = it->second;
  } else {
    const int found = IndexOfText(citRefIdList, refId);
    if (found < 0) return nullptr;
    at = static_cast<std::size_t>(found);
  }
  return at < bibOutList.size() ? &bibOutList[at] : nullptr;
}

// A negative record is ignored; with no candidates given, every record is searched for the same
// key.
void FormattingEngine::updateCitSameAuYear(const std::string& refId, int k, int letter, bool html) {
  if (k < 0) return;
  CitSameAuYear(refId, static_cast<std::size_t>(k), letter, html ? TextKind::Html : TextKind::Rtf, nullptr);
}

bool FormattingEngine::CitSameAuYear(const std::string& refId, std::size_t record, int letter, TextKind kind,
                                     const std::vector<std::size_t>* candidates) {
  const bool html = kind == TextKind::Html;
  // The four record lists run in parallel, so only indices below the shortest one count;
  // citPosList holds, as decimal text, the index of the record's citation in citOutList.
  const std::size_t records =
      std::min({citAuYearList.size(), citTextList.size(), citRefList.size(), citPosList.size()});
  if (record >= records) return false;
  const std::optional<std::size_t> p = Index(citPosList[record]);
  const std::optional<long long> id = RefIdOfKey(refId);
  if (!p || *p >= citOutList.size() || !id) return false;

  CurrentReferenceScope back(References());
  // The citations of an HTML run were built with their group marks.
  FlagScope marks(htmlCitMarks, html ? true : htmlCitMarks);
  std::vector<long long> others;
  // Other references are those of records with the same author-year key but a different Ref key.
  // When candidates are given, they limit the search to the key's own group.
  const auto consider = [&](std::size_t j) {
    if (j >= records || citAuYearList[j] != citAuYearList[record] || citRefList[j] == refId) return;
    if (const std::optional<long long> other = RefIdOfKey(citRefList[j])) others.push_back(*other);
  };
  if (candidates) {
    for (const std::size_t j : *candidates) consider(j);
  } else {
    for (std::size_t j = 0; j < records; ++j) consider(j);
  }
  if (!LocateReference(*id)) return false;

  const std::string citMisc = CurrentRow().Cit_misc();
  std::string entry = citOutList[*p];
  bool lettered = false;
  // The forms are tried in order, each only when its Cit_misc code is "yes": initials, then more
  // authors, then title or letter. A later form is tried only when the earlier ones did not tell
  // the works apart.
  bool resolved = codeValue(citMisc, "ai") == "yes" && AddInitials(*id, others, entry, kind);
  if (!resolved && codeValue(citMisc, "ma") == "yes") resolved = AddAuthors(*id, others, entry, kind);
  if (!resolved) {
    // AddInitials and AddAuthors leave another reference located, so this reference is located
    // again before its fields are read.
    LocateReference(*id);
    if (codeValue(citMisc, "at") == "yes") {
      // 3. The title before the last field.
      const ReferenceStore& ref = References();
      const std::string shortTitle = ref.Field("Title_short");
      const std::string title = codeValue(citMisc, "as") == "yes" && !shortTitle.empty() ? shortTitle : ref.Field("Title");
      std::string text = citTextList[record];
      const std::size_t at = TitlePlace(text, kind);
      if (at != std::string::npos) {
        const std::string original = text;
        text.insert(at, ", " + EscapeValue(title, kind));
        // The title is inserted into a copy of the record's citation text, and the entry's first
        // occurrence of the original text is replaced by it. If the entry does not contain that
        // text, the entry stays as it was.
        ReplaceFirst(entry, original, text);
      }
    } else if (codeValue(citMisc, "al") == "yes") {
      AddLetter(record, letter, entry, kind);
      lettered = true;
    }
  }
  citOutList[*p] = entry;
  // True only when a letter was written, which is the only case in which finishCitationRecords
  // also letters the bibliography entry.
  return lettered;
}

bool FormattingEngine::AddInitials(long long ref, const std::vector<long long>& others, std::string& entry,
                                   TextKind kind) {
  const FormatRow row = CurrentRow();
  const std::string& sequence = row.Cit_sequence();
  const std::string& detail = row.Cit_detail();
  LocateReference(ref);
  const std::string shortForm = TemplateItem(sequence, detail, "Authors", kind);
  // The long form uses the same detail with the name format taken from Cit_misc's nf in place of
  // Cit_detail's. The entry changes only when some other reference's long form differs from this
  // one's.
  const std::string longDetail = WithNameFormat(detail, codeValue(detail, "nf"), codeValue(row.Cit_misc(), "nf"));
  const std::string longForm = TemplateItem(sequence, longDetail, "Authors", kind);
  for (const long long other : others) {
    if (!LocateReference(other)) continue;
    if (TemplateItem(sequence, longDetail, "Authors", kind) != longForm) {
      ReplaceFirst(entry, shortForm, longForm);
      return true;
    }
  }
  return false;
}

bool FormattingEngine::AddAuthors(long long ref, const std::vector<long long>& others, std::string& entry,
                                  TextKind kind) {
  const FormatRow row = CurrentRow();
  LocateReference(ref);
  const std::string shortForm = TemplateItem(row.Cit_sequence(), row.Cit_detail(), "Authors", kind);
  // The names, separators and wrapping of the Authors item: the codes that
  // come first in Cit_detail would be another item's where the Authors
  // item lacks one (a Year's bp).
  std::string detail = itemBlock(row.Cit_detail(), "Authors");
  if (detail.empty()) detail = row.Cit_detail();
  authorsConv(References().Field("Authors"), detail);
  // The names are copied because authorsConv and joined both overwrite authorWorkList.
  const TextList names = authorWorkList;
  const int count = static_cast<int>(names.size());
  const auto joined = [&](const TextList& list, int n) {
    authorWorkList = list;
    return retAuFromListByNum(n, detail, false, kind);
  };
  bool resolved = false;
  std::string kept;
  for (const long long other : others) {
    if (!LocateReference(other)) continue;
    authorsConv(References().Field("Authors"), detail);
    const TextList otherNames = authorWorkList;
    int found = count;
    // Finds the smallest name count, from two on, at which the joined names differ. For example,
    // [Smith, Jones, Lee] against [Smith, Brown] differs at 2, so the first two names are kept.
    for (int n = 2; n <= count; ++n) {
      // A list shorter than n joins the names it has, which then differ.
      if (joined(names, n) != joined(otherNames, n)) {
        resolved = true;
        found = n;
        break;
      }
    }
    // kept is overwritten for each other reference located, so the count used is the one found for
    // the last such reference.
    kept = joined(names, found);
  }
  if (!resolved) return false;
  const std::string bf = codeValue(detail, "bf");
  const std::string bp = codeValue(detail, "bp");
  const std::string ff = codeValue(detail, "ff");
  const std::string af = codeValue(detail, "af");
  const std::string ap = codeValue(detail, "ap");
  const std::string longForm = kind == TextKind::Html ? WrapHtmlParts(bf, bp, ff, kept, af, ap, htmlCitMarks)
                                                      : WrapRtfParts(bf, bp, ff, kept, af, ap);
  ReplaceFirst(entry, shortForm, longForm);
  return true;
}

// The letter goes after the record's citation text in entry. When that text occurs more than once,
// the letters already written after it pick which occurrence takes this one.
void FormattingEngine::AddLetter(std::size_t k, int letter, std::string& entry, TextKind kind) {
  const FormatRow row = CurrentRow();
  const std::string& citMisc = row.Cit_misc();
  const std::string& text = citTextList[k];
  if (text.empty()) return;
  const std::string written = LetterText(letter, kind);
  const std::string year = References().Field("Year_pub");
  // 4a. The occurrences of the text, none overlapping another.
  std::vector<std::size_t> found;
  for (std::size_t at = entry.find(text); at != std::string::npos; at = entry.find(text, at + text.size())) {
    found.push_back(at);
  }
  const auto holds = [&](const std::string& what) { return entry.find(what) != std::string::npos; };
  if (found.size() == 1) {
    // 4b. An empty year is no year already lettered.
    if (year.empty() || !holds(year + written)) entry.insert(found[0] + text.size(), written);
  } else if (found.size() > 1) {
    // 4c. The letters before this one already written count.
    std::size_t count = 0;
    for (int c = kFirstLetter; c < letter; c = NextLetter(c)) {
      if (holds(text + LetterText(c, kind))) ++count;
    }
    // For example, letter "b" with the text occurring twice and text+"a" already present gives
    // count 1, so "b" goes after the second occurrence.
    if (!holds(text + written) && count < found.size()) entry.insert(found[count] + text.size(), written);
  }
  // The first letter is never merged, because no earlier citation of its group carries a letter.
  if (letter <= kFirstLetter) return;
  // 4d, 4e. Two citations of one group that differ only in their letters
  // become one.
  const std::string block = itemBlock(row.Cit_detail(), "Authors");
  const std::string cs = codeValue(citMisc, "cs");
  const bool compact = codeValue(citMisc, "lf") == "0";
  // With separator cs "; ", text T and letter "b", "Ta; Tb" becomes "Ta" followed by insert and
  // "b", for example "Ta,b".
  const auto merge = [&](const std::string& insert) {
    const std::string target = cs + text + written;
    const std::size_t at = entry.find(target);
    if (at != std::string::npos) entry.replace(at, target.size(), insert + written);
  };
  if (codeValue(block, "ao") != "yes") {
    if (compact) merge(",");
    return;
  }
  const std::string emptyEnd = kind == TextKind::Rtf ? "}{}" : std::string(kHtmlGroupMark) + std::string(kHtmlGroupMark) + std::string(kHtmlGroupMark);
  // A text that does not end in an empty group has something after its year; with nc set to "yes",
  // such citations are not merged.
  const bool afterText = !text.ends_with(emptyEnd);
  if (codeValue(block, "nc") == "yes" && afterText) return;
  if (compact) {
    merge(",");
  } else {
    const std::string st = codeValue(block, "st");
    // Unless the letter follows compactly, the year is repeated: for example ", 1997b", or st
    // followed by the year when sw is "yes" and st is not empty.
    merge((codeValue(block, "sw") == "yes" && !st.empty() ? st : std::string(", ")) + year);
  }
}

void FormattingEngine::updateBibSameAuYear(const std::string& refId, int letter, bool html) {
  BibSameAuYear(refId, letter, html ? TextKind::Html : TextKind::Rtf, nullptr);
}

// Does nothing unless Cit_misc's al is "yes", the entry exists, its reference has a Year_pub, and
// year+letter is not already in the entry, so a second call leaves the entry unchanged.
void FormattingEngine::BibSameAuYear(const std::string& refId, int letter, TextKind kind,
                                     const std::unordered_map<std::string, std::size_t>* positions) {
  if (codeValue(CurrentRow().Cit_misc(), "al") != "yes") return;
  std::string* entry = BibEntryOf(refId, positions);
  if (!entry) return;
  std::string year;
  {
    CurrentReferenceScope back(References());
    const std::optional<long long> id = RefIdOfKey(refId);
    if (id && LocateReference(*id)) year = References().Field("Year_pub");
  }
  if (year.empty()) return;
  const std::string written = LetterText(letter, kind);
  if (entry->find(year + written) != std::string::npos) return;
  const std::size_t keyEnd = entry->find(kSortKeyClose);
  // Without a sort key close, the split is 0: the key is empty and only the visible part is
  // lettered.
  const std::size_t split = keyEnd == std::string::npos ? 0 : keyEnd + kSortKeyClose.size();
  std::string key = entry->substr(0, split);
  std::string rest = entry->substr(split);
  // The key takes the letter itself, so that letters past "z" still sort
  // after it; keys never reach an output.
  const std::size_t inKey = key.find(year);
  if (inKey != std::string::npos) key.insert(inKey + year.size(), LetterCharacter(letter));
  const std::size_t inRest = rest.find(year);
  // For example, with year "1997" and letter "{", the key gets "1997{" while the visible part gets
  // "1997\{" in RTF.
  if (inRest != std::string::npos) rest.insert(inRest + year.size(), written);
  *entry = key + rest;
}

void FormattingEngine::finishCitationRecords(bool html) {
  const std::size_t records =
      std::min({citAuYearList.size(), citTextList.size(), citRefList.size(), citPosList.size()});
  // 1. Records in bibliography order: a stable sort orders them exactly as
  // the exchange walk does (equal entries keep their order).
  std::unordered_map<std::string, std::size_t> position;
  // try_emplace keeps the first index of a Ref_ID that appears more than once in citRefIdList.
  for (std::size_t i = 0; i < citRefIdList.size(); ++i) position.try_emplace(citRefIdList[i], i);
  const auto entryOf = [&](std::size_t r) -> std::string_view {
    const auto it = position.find(citRefList[r]);
    // A record with no entry sorts as an empty text, so it comes before every record that has one.
    if (it == position.end() || it->second >= bibOutList.size()) return {};
    return bibOutList[it->second];
  };
  std::vector<std::size_t> order(records);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return entryOf(a) < entryOf(b); });
  for (TextList* list : {&citAuYearList, &citTextList, &citRefList, &citPosList}) {
    TextList sorted;
    sorted.reserve(list->size());
    for (const std::size_t i : order) sorted.push_back((*list)[i]);
    // Entries past the shortest list's length are not sorted; they keep their places at the end.
    for (std::size_t i = records; i < list->size(); ++i) sorted.push_back((*list)[i]);
    *list = std::move(sorted);
  }

  // 2. Letters for the same author and year.
  const FormatRow row = CurrentRow();
  // Letters are given only when citations are not numbered and the journal abbreviation does not
  // start with "*".
  if (row.Cit_number() == "no" && !row.Journal_abbr().starts_with("*")) {
    const TextKind kind = html ? TextKind::Html : TextKind::Rtf;
    // The views point into citAuYearList, which this step does not change; each key's group
    // becomes the candidate list, so a record is compared only with records of the same key.
    std::unordered_map<std::string_view, std::vector<std::size_t>> byKey;
    for (std::size_t r = 0; r < records; ++r) byKey[citAuYearList[r]].push_back(r);
    for (const LetterGiven& given : SameAuthorYearLetters(citAuYearList, citRefList)) {
      const std::string refId = citRefList[given.record];
      const bool lettered = CitSameAuYear(refId, given.record, given.letter, kind, &byKey[citAuYearList[given.record]]);
      if (given.entry && lettered) BibSameAuYear(refId, given.letter, kind, &position);
    }
  }

  // 3. Later name forms, every pair in every marked citation.
  for (std::string& citation : citOutList) {
    if (citation.find(kAuSecMark) == std::string::npos) continue;
    for (const std::string& pair : auSecPairList) {
      const std::size_t equals = pair.find('=');
      // A pair needs an "=" with text before it; for example "Smith=SMITH J" replaces every
      // "smith", matched in any case, with "SMITH J".
      if (equals == std::string::npos || equals == 0) continue;
      citation = ReplaceAllIgnoreCase(citation, pair.substr(0, equals), pair.substr(equals + 1));
    }
    citation = ReplaceAll(citation, kAuSecMark, "");
  }
}

}  // namespace lumora::citation
