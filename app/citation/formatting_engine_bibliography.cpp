// The engine's side of bibliography entries: building and storing an
// entry, its sort key, and the layout of the entries in an RTF header.

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/citation/bibliography_text.h"
#include "app/citation/fields/field_wrap.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/option_codes.h"
#include "app/citation/stores.h"
#include "app/citation/temp_citations/temp_citation_clean.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

// Each label ends at a ", " separator and the search resumes two characters past it; "Authors,
// Year, " gives the two labels Authors and Year, and any text after the last separator is not
// collected.
std::vector<std::string> SequenceLabels(std::string_view sequence) {
  std::vector<std::string> labels;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = sequence.find(", ", from);
    if (at == std::string_view::npos) break;
    labels.emplace_back(sequence.substr(from, at - from));
    from = at + 2;
  }
  return labels;
}

// Both spellings of the edited book type are accepted.
bool IsEditedBook(std::string_view refType) { return refType == "Book Edited" || refType == "Edited Book"; }

// bs applied to text: "1" removes every occurrence of the authors text,
// "2" replaces it by ra; nothing else changes it.
std::string ApplySubsequent(std::string_view text, std::string_view authors, std::string_view bs,
                            std::string_view ra) {
  // An empty authors text leaves the entry as it is, whatever bs says.
  if (authors.empty()) return std::string(text);
  if (bs == "1") return ReplaceAll(text, authors, "");
  if (bs == "2") return ReplaceAll(text, authors, ra);
  return std::string(text);
}

// The HTML anchor is named after the reference id; refId 42 gives <a name="ref_ID_42">.
std::string Anchor(long long refId) { return "<a name=\"ref_ID_" + std::to_string(refId) + "\">"; }

}  // namespace

std::string FormattingEngine::AuthorsItem(std::string_view sequence, std::string_view detail, TextKind kind) {
  return TemplateItem(sequence, detail, "Authors", kind);
}

// The label's neighbours in the sequence decide how addEachField joins it to the items around it.
// Only its first occurrence counts, and a lone or absent label keeps both neighbours empty. In
// "Authors, Year, Title, " the label Year gets previous Authors and next Title.
std::string FormattingEngine::TemplateItem(std::string_view sequence, std::string_view detail,
                                           std::string_view label, TextKind kind) {
  const std::vector<std::string> labels = SequenceLabels(sequence);
  std::string previous;
  std::string next;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] != label) continue;
    if (labels.size() > 1) {
      if (i > 0) previous = labels[i - 1];
      if (i + 1 < labels.size()) next = labels[i + 1];
    }
    break;
  }
  return kind == TextKind::Html ? addEachFieldHTML(detail, previous, label, next)
                                : addEachField(detail, previous, label, next);
}

std::string FormattingEngine::AnonymousSortNames(std::string names, std::string_view citMisc) const {
  // Braces alone, such as "{}", count as no names, so only then is a substitute chosen.
  if (!ReplaceAll(ReplaceAll(names, "{", ""), "}", "").empty()) return names;
  const ReferenceStore& ref = References();
  const std::string aw = codeValue(citMisc, "aw");
  // aw "1" uses the title, or the short title when us is "yes" and one is stored. aw "2" uses the
  // it code's text. Any other aw gives empty names.
  if (aw == "1") {
    const std::string shortTitle = ref.Field("Title_short");
    return codeValue(citMisc, "us") == "yes" && !shortTitle.empty() ? shortTitle : ref.Field("Title");
  }
  if (aw == "2") return codeValue(citMisc, "it");
  return {};
}

// A collator is built for each comparison from options_.collationLocale. If it cannot be built or
// the comparison fails, plain byte order decides instead.
bool FormattingEngine::SortKeyLess(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(options_.collationLocale.c_str()), status));
  if (U_FAILURE(status) || !collator) return a < b;
  collator->setStrength(icu::Collator::TERTIARY);
  status = U_ZERO_ERROR;
  const UCollationResult result =
      collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_FAILURE(status)) return a < b;
  return result == UCOL_LESS;
}

// The entries come back reordered in place. Entries with equal keys keep their input order because
// the sort is stable.
void FormattingEngine::SortEntriesIgnoringCase(std::vector<std::string>& entries) const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(options_.collationLocale.c_str()), status));
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(entries.size());
  if (U_SUCCESS(status) && collator) {
    // Secondary strength: accents count, case does not. One sort key per
    // entry, so a long bibliography is not compared through the collator
    // again and again.
    collator->setStrength(icu::Collator::SECONDARY);
    for (std::string& entry : entries) {
      const icu::UnicodeString text = icu::UnicodeString::fromUTF8(entry);
      // The first getSortKey call has no buffer and returns the length needed; the second call
      // fills the key.
      std::string key(static_cast<std::size_t>(collator->getSortKey(text, nullptr, 0)), '\0');
      collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
      keyed.emplace_back(std::move(key), std::move(entry));
    }
  } else {
    // Without a collator, the lowercased text serves as the key. The entries are moved out here,
    // which is why the vector is cleared before refilling.
    for (std::string& entry : entries) keyed.emplace_back(LowerCase(entry), std::move(entry));
  }
  // std::string compares its characters as unsigned char, which is the byte order ICU sort keys
  // are compared in.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  entries.clear();
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
}

namespace {
// Names in the engine's RTF never hold a \'hh escape (characters past ASCII
// are written \uN?); the code page only serves a stored style text that does.
constexpr int kSortKeyCodePage = 1252;
}  // namespace

// The sort key is built from names, year and title in the order Bib_sort names. With citationKey,
// the current reference id is appended.
std::string FormattingEngine::getAuthorDate(bool citationKey) {
  const FormatRow row = CurrentRow();
  const ReferenceStore& ref = References();
  const std::string& citMisc = row.Field(FormatField::Cit_misc);
  std::string names;
  const std::string& citNumber = row.Field(FormatField::Cit_number);
  // Cit_number "yes" (or any bibliography key) takes the names from the bibliography template, and
  // "no" from the citation template. Any other value takes the raw Authors field.
  if (!citationKey || citNumber == "yes") {
    names = AuthorsItem(row.Field(FormatField::Bib_sequence), row.Field(FormatField::Bib_detail), TextKind::Rtf);
  } else if (citNumber == "no") {
    names = AuthorsItem(row.Field(FormatField::Cit_sequence), row.Field(FormatField::Cit_detail), TextKind::Rtf);
  } else {
    names = ref.Field("Authors");
  }
  // The names come escaped for RTF; a key of "\u216?berg" would sort
  // "Øberg" before every ASCII name, so the characters are decoded first.
  names = SortKeyNames(AnonymousSortNames(DecodeRtfCharacterEscapes(names, kSortKeyCodePage), citMisc));
  // An edited book marked by oe "yes" gets "zzzzz" right after its names. Space sorts before z, so
  // "Smithzzzzz2001 T" comes after the plain "Smith 2001 T".
  const bool marked = IsEditedBook(ref.Field("Ref_type")) && codeValue(citMisc, "oe") == "yes";
  const std::string year = ref.Field("Year_pub");
  const std::string title = ref.Field("Title");
  const std::string& sort = row.Field(FormatField::Bib_sort);
  std::string key;
  if (sort == "ao") {
    if (!marked) {
      key = names + " " + year + " " + title;
    } else if (options_.program == EngineProgram::WebServer) {
      key = names + "zzzzz " + year + title;
    } else {
      key = names + "zzzzz" + year + " " + title;
    }
  } else if (sort == "at") {
    key = marked ? names + "zzzzz" + title : names + " " + title;
  } else if (sort == "fa") {
    // For "fa", the first author (up to the first ';') leads, then the year, then the other names.
    // "Smith;Jones", 2001, T gives "Smith 2001 Jones T".
    const std::size_t semi = names.find(';');
    std::string first = semi == std::string::npos ? names : names.substr(0, semi);
    const std::string others = semi == std::string::npos ? std::string() : names.substr(semi + 1);
    if (marked) first += "zzzzz";
    key = first + " " + year + " " + others + " " + title;
  } else if (sort == "of") {
    const std::string field = codeValue(citMisc, "bo");
    // Only the first 50 characters (Copy is 1-based) of the field that bo names are used. An empty
    // bo, or any other sort code, leaves the key empty.
    if (!field.empty()) key = Copy(ref.Field(field), 1, 50);
  }
  // The id keeps keys apart for references with equal text; "Smith 2001 T" for reference 42
  // becomes "Smith 2001 T42".
  if (citationKey) key += std::to_string(ref.CurrentRefId());
  return key;
}

void FormattingEngine::addBibRefList(long long refId, std::string_view rawPiece) {
  BibRefList(refId, rawPiece, TextKind::Rtf);
}

void FormattingEngine::addBibRefListHTML(long long refId, std::string_view rawPiece) {
  // htmlCitMarks is switched off before the HTML entry is built, so the WrapHtml calls for this
  // entry get false. It is not set back here.
  htmlCitMarks = false;
  BibRefList(refId, rawPiece, TextKind::Html);
}

void FormattingEngine::BibRefList(long long refId, std::string_view rawPiece, TextKind kind) {
  const bool html = kind == TextKind::Html;
  const FormatRow row = CurrentRow();
  const std::string& detail = row.Field(FormatField::Bib_detail);
  // 1. Prefix and suffix.
  const EntryAffixes affixes = BibEntryAffixes(rawPiece, symbols.start);
  const std::string& p = affixes.prefix;
  const std::string& s = affixes.suffix;
  // 2. The authors text, less its empty groups at either end.
  std::string authors = AuthorsItem(row.Field(FormatField::Bib_sequence), detail, kind);
  const std::string empty = html ? "<!><!>" : "{}";
  // An empty group at either end is dropped, so "{}Smith{}" and "Smith" count as the same authors.
  // compare clamps a shorter string, and the size test below keeps the subtraction from wrapping.
  if (authors.compare(0, empty.size(), empty) == 0) authors.erase(0, empty.size());
  if (authors.size() >= empty.size() && authors.compare(authors.size() - empty.size(), empty.size(), empty) == 0) {
    authors.erase(authors.size() - empty.size());
  }
  // 3. Subsequent works by the same authors.
  const std::string bs = codeValue(detail, "bs");
  // A style text like the others: "———" in RTF is \u8212? three times.
  const std::string ra = StyleText(codeValue(detail, "ra"), kind);
  const std::string anchor = html ? Anchor(refId) : std::string();
  // 4. A reference listed already adds nothing.
  if (IndexOfText(citRefIdList, std::to_string(refId)) < 0) {
    // 5. The fields.
    bibSeqList.clear();
    // bibSeqList is read right after this call, which is why it is cleared just before.
    seperateSequence(row.Field(FormatField::Bib_sequence), "bib");
    const std::vector<std::string> labels = bibSeqList;
    std::string entry;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const std::string& label = labels[i];
      // Any label holding "uthors" (Authors, Secondary Authors, and so on) and Year are always
      // formatted. Other labels are skipped when they map to no field or the reference's field is
      // empty.
      if (label.find("uthors") == std::string::npos && label != "Year") {
        const std::string field = rightTableFieldName(label);
        if (field.empty() || References().Field(field).empty()) continue;
      }
      std::string previous;
      std::string next;
      // Neighbours are taken by position here, so a label that repeats gets its own neighbours
      // each time.
      if (labels.size() > 1) {
        if (i > 0) previous = labels[i - 1];
        if (i + 1 < labels.size()) next = labels[i + 1];
      }
      const std::string piece =
          html ? addEachFieldHTML(detail, previous, label, next) : addEachField(detail, previous, label, next);
      entry = html ? accumBibHTML(entry, piece) : accumBibRTF(entry, piece);
    }
    if (inBarGroup && !citeThisPiece && !bibOutList.empty()) {
      // 6. A later piece of a " | " group joins the entry before it; a sort
      // key stays in front so that removing it keeps the prefix.
      const std::string last = bibOutList.back();
      bibOutList.pop_back();
      // The merged text is the old sort key, then anchor and prefix, then the old text, three
      // spaces, and the new entry with its suffix.
      const std::size_t keyEnd = last.find(kSortKeyClose);
      const std::size_t split = keyEnd == std::string::npos ? 0 : keyEnd + kSortKeyClose.size();
      bibOutList.push_back(last.substr(0, split) + anchor + p + last.substr(split) + "   " + entry + s);
    } else if (inBarGroup && !citeThisPiece) {
      // No entry before it: the piece gets an entry of its own.
      bibOutList.push_back(anchor + p + entry + s);
    } else if (row.Field(FormatField::Bib_sort) == "ca") {
      // 7a. Appearance order.
      if (authors == prevBibAuthors && !bibOutList.empty()) entry = ApplySubsequent(entry, authors, bs, ra);
      // In appearance order, only an entry that directly follows one with the same authors has its
      // names removed or replaced.
      bibOutList.push_back(anchor + p + entry + s);
    } else if (bibDirectAdd) {
      // 7b.
      bibOutList.push_back(p + entry + s);
    } else {
      // 7c. The sorted form; the entry that sorts first keeps the names.
      const std::string key = getAuthorDate(false);
      // Each sorted entry carries its key between kSortKeyOpen and kSortKeyClose at the front,
      // where SortKeyOf reads it back.
      const auto sorted = [&](const std::string& text) {
        return std::string(kSortKeyOpen) + key + std::string(kSortKeyClose) + anchor + p + text + s;
      };
      // bibAuthorList and bibAuthorPosList run in step. For each authors text, they record the
      // index of the entry that still shows the full names. A new list starts them afresh.
      if (bibOutList.empty()) {
        bibAuthorList.clear();
        bibAuthorPosList.clear();
      }
      const int at = IndexOfText(bibAuthorList, authors);
      long long held = -1;
      if (at >= 0) {
        try {
          // A position that does not parse, or that points past the list, is treated as no holder.
          held = std::stoll(bibAuthorPosList.at(static_cast<std::size_t>(at)));
        } catch (const std::exception&) {
          held = -1;
        }
        if (held >= static_cast<long long>(bibOutList.size())) held = -1;
      }
      if (held < 0) {
        bibOutList.push_back(sorted(entry));
        // When the authors were known but had no position, a new pair is appended instead.
        if (at >= 0 && static_cast<std::size_t>(at) < bibAuthorPosList.size()) {
          bibAuthorPosList[static_cast<std::size_t>(at)] = std::to_string(bibOutList.size() - 1);
        } else {
          bibAuthorList.push_back(authors);
          bibAuthorPosList.push_back(std::to_string(bibOutList.size() - 1));
        }
      } else {
        std::string& old = bibOutList[static_cast<std::size_t>(held)];
        // The entry whose key sorts first keeps the names. For example, a held "Smith 2003" entry
        // loses "Smith" to ra when a "Smith 2001" entry arrives, and the new entry becomes the
        // holder.
        if (SortKeyLess(key, SortKeyOf(old))) {
          const std::size_t keyEnd = old.find(kSortKeyClose);
          const std::size_t split = keyEnd == std::string::npos ? 0 : keyEnd + kSortKeyClose.size();
          // Only the text after the key changes, so the old entry still sorts by the full names.
          old = old.substr(0, split) + ApplySubsequent(old.substr(split), authors, bs, ra);
          bibOutList.push_back(sorted(entry));
          bibAuthorPosList[static_cast<std::size_t>(at)] = std::to_string(bibOutList.size() - 1);
        } else {
          bibOutList.push_back(sorted(ApplySubsequent(entry, authors, bs, ra)));
        }
      }
    }
  }
  // 8.
  prevBibAuthors = authors;
}

std::string FormattingEngine::BadIndentError(std::string_view style, std::string_view codes) {
  return "Output style \"" + std::string(style) + "\": the bibliography indent " + std::string(codes) +
         " is not a number; its default is used.";
}

void FormattingEngine::getLayoutParams(std::vector<std::string>& headerLines) {
  // When a style gives no Journal_abbr, the error names the style by styleName.
  const BibLayout layout = BibLayoutOf(CurrentRow().Field(FormatField::Cit_misc));
  if (!layout.badCodes.empty()) {
    const std::string& name = CurrentRow().Field(FormatField::Journal_abbr);
    AddScanError(BadIndentError(name.empty() ? styleName : name, layout.badCodes));
  }
  for (std::string& line : headerLines) {
    const std::size_t at = line.find("\\pard\\");
    if (at == std::string::npos) continue;
    // The layout text goes in at offset 5, right after "\pard" in the first header line that
    // contains "\pard\". For example, "\pard\ql" becomes "\pard" + text + "\ql". Later lines are
    // not touched.
    line.insert(at + 5, layout.text);
    return;
  }
}

}  // namespace lumora::citation
