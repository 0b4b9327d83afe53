// The field formatter (one template item in RTF or HTML) and the sample
// citation of the style previews.

#include <optional>

#include "app/citation/fields/field_wrap.h"
#include "app/citation/fields/page_numbers.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/option_codes.h"
#include "app/citation/stores.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

constexpr std::string_view kJournalArticle = "Journal Article";

bool IsOneOf(std::string_view label, std::initializer_list<std::string_view> labels) {
  for (std::string_view l : labels) {
    if (l == label) return true;
  }
  return false;
}

// The part of a "^" text before the caret (first) or after it.
std::string CaretPart(const std::string& text, bool after) {
  // Pos is 1-based. "p.^pp." gives "p." before the caret and "pp." after it. Text without a caret
  // is returned whole either way.
  const int caret = Pos("^", text);
  if (caret == 0) return text;
  return after ? Delete(text, 1, caret) : Copy(text, 1, caret - 1);
}

// codes with bp and ap chosen at their "^".
std::string ChooseCaretParts(std::string codes, bool after) {
  // Only bp and ap are split; values without a caret stay as they are.
  for (const char* code : {"bp", "ap"}) {
    const std::string value = codeValue(codes, code);
    if (Pos("^", value) > 0) codes = withCodeValue(codes, code, CaretPart(value, after));
  }
  return codes;
}

// Every line break (CR LF, CR, LF) of text as lineBreak.
std::string BreakLines(std::string_view text, std::string_view lineBreak) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair makes one break, so "a\r\nb\rc" with "<br>" gives "a<br>b<br>c".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += lineBreak;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool EndsWithAnyOf(std::string_view text, std::string_view marks) {
  // Only the last character is checked.
  return !text.empty() && marks.find(text.back()) != std::string_view::npos;
}

}  // namespace

std::string FormattingEngine::Wrap(TextKind kind, std::string_view codes, std::string_view value) const {
  return kind == TextKind::Rtf ? WrapRtf(codes, value) : WrapHtml(codes, value, htmlCitMarks);
}

std::string FormattingEngine::Generic(std::string_view codes, std::string_view field, TextKind kind) const {
  // The stored value is escaped for RTF or HTML before the codes wrap it.
  return Wrap(kind, codes, EscapeValue(stores_.references->Field(field), kind));
}

std::string FormattingEngine::addGeneric(std::string_view codes, std::string_view field) const {
  return Generic(codes, field, TextKind::Rtf);
}

std::string FormattingEngine::addGenericHTML(std::string_view codes, std::string_view field) const {
  return Generic(codes, field, TextKind::Html);
}

std::string FormattingEngine::InvalidDateError(std::string_view value) const {
  return "date is not valid for record: " + std::string(value) + " " + stores_.references->Field("Year_pub") + " #" +
         std::to_string(stores_.references->CurrentRefId());
}

std::string FormattingEngine::addEachField(std::string_view detail, std::string_view previous, std::string_view label,
                                           std::string_view next) {
  return EachField(detail, previous, label, next, TextKind::Rtf);
}

std::string FormattingEngine::addEachFieldHTML(std::string_view detail, std::string_view previous,
                                               std::string_view label, std::string_view next) {
  return EachField(detail, previous, label, next, TextKind::Html);
}

std::string FormattingEngine::EachField(std::string_view detail, std::string_view previous, std::string_view label,
                                        std::string_view next, TextKind kind) {
  const bool html = kind == TextKind::Html;
  std::string codes = itemCodes(detail, previous, label, next);
  const ReferenceStore& ref = *stores_.references;
  // The lambda reads codes by reference, so the ap trimming and caret choices made below take
  // effect when it is called.
  const auto value = [&](std::string_view text) { return Wrap(kind, codes, EscapeValue(text, kind)); };

  if (label == "Citation Number") {
    // -1 means no citation number. A deferred number is written as the literal "citNumber".
    if (currentCitNumber == -1) return {};
    return Wrap(kind, codes, citNumberDeferred ? std::string("citNumber") : std::to_string(currentCitNumber));
  }

  if (IsOneOf(label, {"Authors", "Secondary Authors", "Tertiary Authors", "Quaternary Authors"})) {
    const NameField names = nameFieldText(label, codes, html);
    return names.wrap ? Wrap(kind, names.codes, names.text) : names.text;
  }

  if (label == "Year") {
    const std::string year = ref.Field("Year_pub");
    const std::string freeform = ref.Field("Date_freeform");
    // yt "yes" gives an apostrophe and characters 3 and 4, so "2001" becomes "'01". The freeform
    // date replaces an empty year when df is "yes", and replaces any year when uf is "yes".
    std::string text = codeValue(codes, "yt") == "yes" ? "'" + Copy(year, 3, 2) : year;
    if (year.empty() && codeValue(codes, "df") == "yes") text = freeform;
    if (!freeform.empty() && codeValue(codes, "uf") == "yes") text = freeform;
    return value(text);
  }

  if (label == "Volume") return Generic(codes, "volume", kind);
  if (label == "Place Published") return Generic(codes, "place_pub", kind);
  if (label == "Publisher") return Generic(codes, "publisher", kind);
  if (label == "Number") return Generic(codes, "number", kind);

  if (label == "Start Page") {
    const std::string start = ref.Field("page_start");
    const std::string end = ref.Field("page_end");
    std::string bp = codeValue(codes, "bp");
    // A "p. " or "p " prefix, in any case, gets a non-breaking space (&nbsp; in HTML, \~ in RTF),
    // so the prefix stays with the number.
    bp = ReplaceAllIgnoreCase(bp, "p. ", html ? "p.&nbsp;" : "p.\\~");
    bp = ReplaceAllIgnoreCase(bp, "p ", html ? "p&nbsp;" : "p\\~");
    // The after-caret part is chosen when an end page exists; bp "p.^pp." then becomes "pp.".
    codes = ChooseCaretParts(withCodeValue(codes, "bp", bp), !end.empty());
    // Only a distinct end page uses the full codes. A single or missing end page wraps the start
    // with the b1, x1, f1, a1 and y1 codes.
    if (end != start && !end.empty()) return value(start);
    const std::string escaped = EscapeValue(start, kind);
    if (html) {
      return WrapHtmlParts(codeValue(codes, "b1"), codeValue(codes, "x1"), codeValue(codes, "f1"), escaped,
                           codeValue(codes, "a1"), codeValue(codes, "y1"), htmlCitMarks);
    }
    return WrapRtfParts(codeValue(codes, "b1"), codeValue(codes, "x1"), codeValue(codes, "f1"), escaped,
                        codeValue(codes, "a1"), codeValue(codes, "y1"));
  }

  if (label == "End Page") {
    const std::string start = ref.Field("page_start");
    const std::string end = ref.Field("page_end");
    // Equal pages (both empty included) print the end page when se is "yes". When se is "no", only
    // the affixes are printed, around an empty value. Otherwise nothing is printed.
    if (end == start) {
      const std::string se = codeValue(codes, "se");
      if (se == "yes") return value(end);
      if (se != "no") return {};
      const std::string bf = codeValue(codes, "bf");
      const std::string ff = codeValue(codes, "ff");
      const std::string af = codeValue(codes, "af");
      const std::string ap = codeValue(codes, "ap");
      return html ? WrapHtmlParts(bf, "", ff, "", af, ap, htmlCitMarks) : WrapRtfParts(bf, "", ff, "", af, ap);
    }
    const std::string ep = codeValue(codes, "ep");
    if (ep == "0") return value(end);
    if (ep == "1") return value(returnRightEndPage(start, end));
    if (ep == "2") return value(TwoDigitEndPage(start, end));
    // ep "3" works like "1" but prints nothing for a journal article.
    if (ep == "3") return ref.Field("Ref_type") == kJournalArticle ? std::string() : value(returnRightEndPage(start, end));
    return {};
  }

  if (label == "Cited Pages") {
    if (citPages.empty()) return {};
    CitedPageRange range = ReadCitedPages(citPages);
    const std::string cp = codeValue(codes, "cp");
    const bool article = ref.Field("Ref_type") == kJournalArticle;
    // Dropping the end here also makes ChooseCaretParts take the single-page part.
    if (cp == "1" || (cp == "5" && article)) range.end.clear();
    codes = ChooseCaretParts(codes, !range.end.empty());
    // Cited pages that ReadCitedPages does not find plain are printed as typed.
    if (!range.plain) return value(citPages);
    if (cp == "0") return value(citPages);
    if (cp == "1") return value(range.start);
    if (cp == "2") return value(range.start + "-" + range.end);
    if (cp == "5" && article) return value(range.start);
    // cp "5" for anything but a journal article is handled like "3".
    if (cp == "3" || cp == "5") return value(range.start + "-" + returnRightEndPage(range.start, range.end));
    if (cp == "4") return value(range.start + "-" + TwoDigitEndPage(range.start, range.end));
    return {};
  }

  if (IsOneOf(label, {"Date", "Date Created", "Date Modified", "Custom Date"})) {
    const std::string field = rightTableFieldName(label);
    const std::string stored = field.empty() ? std::string() : ref.Field(field);
    const std::string df = codeValue(codes, "df");
    // Only df "0" (short) and "1" (long) produce a date.
    if (df != "0" && df != "1") return {};
    // An empty date is no error: the builders skip empty fields, and a
    // caller that formats one anyway gets the empty value.
    if (stored.empty()) return value(stored);
    std::optional<std::string> text;
    text = df == "0" ? dateShort(stored, codes) : dateLong(stored, codes);
    // An unreadable date is recorded as a scan error and printed as stored.
    if (!text) {
      scanErrorList.push_back(InvalidDateError(stored));
      return value(stored);
    }
    return value(*text);
  }

  if (label == "Secondary Title" && ref.Field("Ref_type") == kJournalArticle) {
    std::string name = ref.Field("sec_title");
    const std::string pn = codeValue(codes, "pn");
    // pn "1" takes the journal's full name and "2" its abbreviation, when the name is found and
    // that form is not empty.
    if ((pn == "1" || pn == "2") && stores_.journalNames) {
      if (const std::optional<JournalName> names = stores_.journalNames->Find(name)) {
        const std::string& form = pn == "1" ? names->full : names->abbreviation;
        if (!form.empty()) name = form;
      }
    }
    if (codeValue(codes, "rp") == "yes") name = ReplaceAll(name, ".", "");
    const std::string ap = codeValue(codes, "ap");
    // A name ending in a period drops the period that ap starts with; "J. Biol." with ap ".,"
    // keeps ap ",".
    if (EndsWithAnyOf(name, ".") && !ap.empty() && ap[0] == '.') codes = withCodeValue(codes, "ap", ap.substr(1));
    return value(name);
  }

  if (IsOneOf(label, {"Title", "Secondary Title", "Tertiary Title", "Quaternary Title"})) {
    // titleForAuthor is a one-time flag, cleared when it suppresses the title.
    if (label == "Title" && titleForAuthor) {
      // The title was written in the author position.
      titleForAuthor = false;
      return {};
    }
    const std::string title = html ? returnTitleHTML(label) : returnTitle(label);
    const std::string ap = codeValue(codes, "ap");
    // The same trimming applies to ?, ! and .: "Why?" with ap ". " keeps ap " ".
    if (EndsWithAnyOf(title, "?!.") && !ap.empty() && (ap[0] == '?' || ap[0] == '.' || ap[0] == '!')) {
      codes = withCodeValue(codes, "ap", ap.substr(1));
    }
    return value(titleCase(title, codes));
  }

  if (label == "Static Text") return Wrap(kind, codes, codeValue(codes, "st"));

  if (IsOneOf(label, {"Notes", "Abstract", "Ref_doc", "Ref_misc", "Document", "Miscellaneous"})) {
    std::string field = rightTableFieldName(label);
    // The label itself is the field name when no table field maps to it.
    if (field.empty()) field = std::string(label);
    // Escaping comes before the line breaks so that the inserted "<br>" or "\par " is not escaped.
    return Wrap(kind, codes, BreakLines(EscapeValue(ref.Field(field), kind), html ? "<br>" : "\\par "));
  }

  // In HTML, Attachment falls through to Generic at the end.
  if (label == "Attachment" && !html) return value(ref.Field("Attachment"));

  // Tab and line labels ignore the codes.
  if (label == "Tab") return html ? "<tab></tab>" : "\\tab ";
  if (label == "CR" || label == "Carriage Return") return html ? "<p></p>" : "\\par ";
  if (label == "NL") return html ? "<br>" : "\\line ";

  // Any other label is printed from its mapped field as it is stored.
  return Generic(codes, rightTableFieldName(label), kind);
}

std::string FormattingEngine::addCitation() {
  // With no format definition, the first call returns kNoFormatDefinition and sets
  // formatAvailable, so the next call formats normally.
  if (!formatAvailable) {
    formatAvailable = true;
    return kNoFormatDefinition;
  }
  const FormatRow& row = CurrentRow();
  const std::string& citMisc = row.Cit_misc();
  const std::string bf = codeValue(citMisc, "bf");
  const std::string bp = codeValue(citMisc, "bp");
  const std::string ff = codeValue(citMisc, "ff");
  const std::string af = codeValue(citMisc, "af");
  const std::string ap = codeValue(citMisc, "ap");
  // A numbered citation is just the number inside the bf, bp, ff, af and ap codes.
  if (row.Cit_number() == "yes") return WrapRtfParts(bf, bp, ff, std::to_string(currentCitNumber), af, ap);

  seperateSequence(row.Cit_sequence(), "cit");
  std::string pieces;
  for (std::size_t i = 0; i < citSeqList.size(); ++i) {
    const std::string& label = citSeqList[i];
    const std::string field = rightTableFieldName(label);
    const std::string stored = field.empty() ? std::string() : stores_.references->Field(field);
    // As in the bibliography, author labels and Year are kept; other labels are dropped when their
    // field is empty or unmapped.
    if (stored.empty() && label.find("uthors") == std::string::npos && label != "Year") continue;
    const std::string previous = i > 0 ? citSeqList[i - 1] : std::string();
    const std::string next = i + 1 < citSeqList.size() ? citSeqList[i + 1] : std::string();
    pieces += addEachField(row.Cit_detail(), previous, label, next);
  }
  // bf and bp go in one braced group before the pieces, and af and ap in one after them.
  return "{" + RtfStyleText(bf) + RtfStyleText(bp) + "}" + pieces + "{" + RtfStyleText(af) + RtfStyleText(ap) + "}";
}

}  // namespace lumora::citation
