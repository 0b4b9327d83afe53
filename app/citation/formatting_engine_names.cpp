// The engine's side of author names, titles in the author position and the
// wrapping of field values.

#include <algorithm>
#include <charconv>

#include "app/citation/fields/field_wrap.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/names/name_formats.h"
#include "app/citation/names/name_parse.h"
#include "app/citation/option_codes.h"
#include "app/citation/stores.h"
#include "app/citation/text_helpers.h"
#include "engine/support/utf8_text.h"

namespace lumora::citation {

namespace {

// The defaults of mn and an for a value that is not a whole number.
constexpr int kDefaultNameThreshold = 50;
constexpr int kDefaultNamesListed = 20;

// from_chars accepts no '+', so a single leading '+' is dropped unless a '-' follows it. "+3"
// gives 3. "+-3", "3x", "+", an empty text or an out-of-range value give the fallback, through the
// error code or the end check.
int WholeNumberOr(std::string_view text, int fallback) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return fallback;
  return n;
}

// A piece of a name text: a name (escaped as a value), or a style text (a
// separator, the "et al." text, trusted), the latter possibly in italics.
struct NameSegment {
  std::string text;
  bool style = false;
  bool italic = false;
};

// Joins the first count names with separators from codes: two names take tf; three or more take mf
// between each pair except the last, which takes ml, or mf when abbreviated (the shortened list
// that nameFieldText follows with ad). For A, B, C and count 3 the result is A mf B ml C. A count
// of zero or below, or an empty list, gives no segments.
std::vector<NameSegment> JoinSegments(const TextList& names, int count, std::string_view codes, bool abbreviated) {
  // The comparison is done in long long so that a negative count stays negative instead of
  // wrapping when it meets the unsigned size.
  const int n = std::min<long long>(count, static_cast<long long>(names.size()));
  std::vector<NameSegment> out;
  if (n <= 0) return out;
  const auto name = [&](int i) { out.push_back({names[static_cast<std::size_t>(i)]}); };
  const auto separator = [&](std::string text) { out.push_back({std::move(text), true}); };
  name(0);
  if (n == 2) {
    separator(codeValue(codes, "tf"));
    name(1);
  } else if (n > 2) {
    const std::string mf = codeValue(codes, "mf");
    for (int i = 1; i + 1 < n; ++i) {
      separator(mf);
      name(i);
    }
    separator(abbreviated ? mf : codeValue(codes, "ml"));
    name(n - 1);
  }
  return out;
}

// Name segments are escaped as values. Style segments go through StyleText, and italic ones
// through an RTF {\i } group around RtfStyleText, or, for HTML, through an <i> element with the
// text added as it stands.
std::string Render(const std::vector<NameSegment>& segments, TextKind kind) {
  std::string out;
  for (const NameSegment& s : segments) {
    if (!s.style) {
      out += EscapeValue(s.text, kind);
    } else if (!s.italic) {
      out += StyleText(s.text, kind);
    } else {
      out += kind == TextKind::Rtf ? "{\\i " + RtfStyleText(s.text) + "}" : "<i>" + s.text + "</i>";
    }
  }
  return out;
}

// The first character (code point) of s as text; empty for an empty s.
std::string FirstCharacter(std::string_view s) { return std::string(s.substr(0, molvex::Utf8Next(s, 0))); }

// Drops the last character of the text when it equals the first of ap (no
// doubled period before an after-text that begins with one).
void DropDoubledEndMark(std::vector<NameSegment>& segments, std::string_view ap) {
  // Only the last non-empty segment is examined: the loop returns after it whether or not a
  // character was dropped. A name ending "Jr." with ap ".," becomes "Jr". An empty ap changes
  // nothing.
  if (ap.empty()) return;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (it->text.empty()) continue;
    const int length = Length(it->text);
    if (Copy(it->text, length, 1) == FirstCharacter(ap)) it->text = Copy(it->text, 1, length - 1);
    return;
  }
}

// The singular (one name) or plural (more) part of a code's value at "^".
std::string ChooseNumber(std::string codes, std::string_view code, std::size_t names) {
  // A caret position of 0 means no caret. The text before the caret serves one name and the text
  // after it serves several: "ed.^eds." gives "ed." for one name and "eds." for two. With no names
  // the codes stay unchanged.
  const std::string value = codeValue(codes, code);
  const int caret = Pos("^", value);
  if (caret == 0 || names == 0) return codes;
  return withCodeValue(codes, code, names == 1 ? Copy(value, 1, caret - 1) : Delete(value, 1, caret));
}

// An empty name field's codes with the plural text cut at the first "^":
// bp's when the caret stands before "ap(" (or there is no ap), else ap's.
// A caret without its closing mark after it cuts nothing.
std::string CutPlural(const std::string& codes) {
  // The cut runs from the caret up to, but not including, the closing mark found at or after it:
  // "bp(Ed^s)bp" becomes "bp(Ed)bp".
  const int caret = Pos("^", codes);
  if (caret == 0) return codes;
  const int ap = Pos("ap(", codes);
  const int end = PosFrom(ap == 0 || caret < ap ? ")bp" : ")ap", codes, caret);
  if (end == 0) return codes;
  return Delete(codes, caret, end - caret);
}

// Only the last byte is tested, so a trailing blank after the mark counts as no end mark.
bool EndsWithEndMark(std::string_view text) {
  return !text.empty() && (text.back() == '?' || text.back() == '!' || text.back() == '.');
}

struct TitleField {
  std::string_view label;
  std::string_view field;
};
// The template labels that returnTitleHTML accepts, each with the reference field it reads; any
// other label gives an empty title.
constexpr TitleField kTitleFields[] = {{"Title", "title"},
                                       {"Secondary Title", "sec_title"},
                                       {"Tertiary Title", "tert_title"},
                                       {"Quaternary Title", "quat_title"},
                                       {"Short Title", "title_short"}};

}  // namespace

// The open and close helpers both take htmlCitMarks, and callers put them in pairs around one
// part, as HtmlCitationReplacer does for bp, the text and ap.
std::string FormattingEngine::bfFontHTML(std::string_view fontCodes) const {
  return FontOpenTags(fontCodes, htmlCitMarks);
}

std::string FormattingEngine::afFontHTML(std::string_view fontCodes) const {
  return FontCloseTags(fontCodes, htmlCitMarks);
}

std::string FormattingEngine::wrapRtf(std::string_view codes, std::string_view value) const {
  return WrapRtf(codes, value);
}

std::string FormattingEngine::wrapHtml(std::string_view codes, std::string_view value) const {
  return WrapHtml(codes, value, htmlCitMarks);
}

// The line reads "<kind> is missing for record: <full> <year> #<id>", with the year and id taken
// from the current reference.
std::string FormattingEngine::NameErrorLine(std::string_view kind, std::string_view fullName) const {
  return std::string(kind) + " is missing for record: " + std::string(fullName) + " " +
         stores_.references->Field("Year_pub") + " #" + std::to_string(stores_.references->CurrentRefId());
}

// The prefix is used to build the message and also to test earlier lines, so it must stay the
// leading text of that message.
std::string FormattingEngine::UnknownNameFormatPrefix(std::string_view format) {
  return "name format \"" + std::string(format) + "\" is unknown for record: ";
}

std::string FormattingEngine::authorsFormat(const std::string& full, const std::string& surname,
                                            const std::string& first, const std::string& middle,
                                            const std::string& suffix, std::string_view format) {
  std::string formatText(format);
  // An already cited reference whose row has cr set to "yes" uses format "11" in place of the
  // given one.
  if (alreadyCited && codeValue(CurrentRow().Cit_misc(), "cr") == "yes") formatText = "11";
  int number = 0;
  // An unknown non-empty format is reported once while scanErrorList holds its line, through the
  // prefix test, and then works as number 0; an empty format gives 0 silently.
  if (const std::optional<int> n = NameFormatNumber(formatText)) {
    number = *n;
  } else if (!formatText.empty()) {
    const std::string prefix = UnknownNameFormatPrefix(formatText);
    const bool reported = std::any_of(scanErrorList.begin(), scanErrorList.end(),
                                      [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    if (!reported) scanErrorList.push_back(prefix + full + " " + stores_.references->Field("Year_pub") + " #" +
                                           std::to_string(stores_.references->CurrentRefId()));
  }

  // The two surname-only formats also skip the missing-name checks below.
  const bool surnameOnly = number == kSurnameOnlyFormat || number == kUpperSurnameOnlyFormat;
  std::string s = surname;
  // BibTeX styles keep a surname's text before its first blank.
  if (surnameOnly && options_.program == EngineProgram::Desktop &&
      CurrentRow().Journal_abbr().rfind("BibTeX", 0) == 0) {
    // With no blank, find gives npos and the whole surname is kept.
    s = s.substr(0, s.find(' '));
  }
  const std::string result = ComposeName(number, s, first, middle, suffix);

  // The checks are skipped for surname-only formats and for desktop double-byte formatting. A
  // missing first name is not reported when the full name ends with a comma.
  if (!surnameOnly && !(formatDoubleByte && options_.program == EngineProgram::Desktop)) {
    if (surname.empty()) {
      scanErrorList.push_back(NameErrorLine("lastname", full));
    } else if (first.empty() && (full.empty() || full.back() != ',')) {
      scanErrorList.push_back(NameErrorLine("first name", full));
    }
  }
  return result;
}

// Rebuilds authorWorkList from scratch, so retAuFromListByNum and nameFieldText see only the
// latest name text. Each name from SplitNameList is parsed and formatted with fa when it is first
// and fd is "yes", and with nf otherwise; its leading and trailing text stay around the result.
void FormattingEngine::authorsConv(std::string_view names, std::string_view codes) {
  authorWorkList.clear();
  const bool firstDiffers = codeValue(codes, "fd") == "yes";
  const std::string fa = codeValue(codes, "fa");
  const std::string nf = codeValue(codes, "nf");
  bool firstName = true;
  for (const std::string& name : SplitNameList(names)) {
    const ParsedName p = ParseName(name);
    const std::string& format = firstName && firstDiffers ? fa : nf;
    firstName = false;
    authorWorkList.push_back(p.leading + authorsFormat(p.full, p.surname, p.first, p.middle, p.suffix, format) +
                             p.trailing);
  }
}

// Reads authorWorkList as the last authorsConv left it, so that call must come first.
std::string FormattingEngine::retAuFromListByNum(int count, std::string_view codes, bool abbreviated,
                                                 TextKind kind) const {
  return Render(JoinSegments(authorWorkList, count, codes, abbreviated), kind);
}

// Returns the rendered text, the codes the caller wraps it with, and a flag that is false for an
// aw of "0", an aw of "1" and an empty nn.
FormattingEngine::NameField FormattingEngine::nameFieldText(std::string_view label, std::string_view codes,
                                                            bool html) {
  const TextKind kind = html ? TextKind::Html : TextKind::Rtf;
  const std::string fieldName = rightTableFieldName(label);
  // A label without a field name counts as an empty value.
  const std::string value = fieldName.empty() ? std::string() : stores_.references->Field(fieldName);

  if (value.empty()) {
    // The codes for an empty field are cut to one plural text by CutPlural, since no name count
    // exists to choose with.
    const std::string working = CutPlural(std::string(codes));
    const std::string& citMisc = CurrentRow().Cit_misc();
    if (label == "Authors") {
      const std::string aw = codeValue(citMisc, "aw");
      // For Authors, aw "0" shows nothing, aw "1" shows the title (the short title when us is
      // "yes" and one exists), and any other value shows the it text from Cit_misc.
      if (aw == "0") return {{}, working, false};
      if (aw == "1") {
        const bool shortTitle =
            codeValue(citMisc, "us") == "yes" && !stores_.references->Field("Title_short").empty();
        NameField out{retFmtTitFld(shortTitle ? "Short Title" : "Title", working, html), working, false};
        // The flag is set only after the title has been formatted.
        titleForAuthor = true;
        return out;
      }
      return {StyleText(codeValue(citMisc, "it"), kind), working, true};
    }
    // Other name fields show their own nn text, or nothing when it is empty.
    const std::string nn = codeValue(codes, "nn");
    if (nn.empty()) return {{}, working, false};
    return {StyleText(nn, kind), working, true};
  }

  authorsConv(value, codes);
  // Later mentions, when subsequentNames is set, read the v-prefixed codes in place of ab, mn, an,
  // it and ad.
  const bool thereafter = subsequentNames;
  const std::string ab = codeValue(codes, thereafter ? "vb" : "ab");
  const int mn = WholeNumberOr(codeValue(codes, thereafter ? "vm" : "mn"), kDefaultNameThreshold);
  const int an = WholeNumberOr(codeValue(codes, thereafter ? "va" : "an"), kDefaultNamesListed);
  const bool italic = codeValue(codes, thereafter ? "vi" : "it") == "yes";
  const std::string ad = codeValue(codes, thereafter ? "vd" : "ad");

  const std::size_t names = authorWorkList.size();
  std::vector<NameSegment> segments;
  // The list is complete when ab is "0" or when there are fewer names than mn; otherwise it is cut
  // to an names with ad appended. With mn 3 and an 1, four names give the first name and then ad;
  // with the defaults, 49 names are all listed.
  if (ab == "0" || static_cast<long long>(names) < mn) {
    segments = JoinSegments(authorWorkList, static_cast<int>(names), codes, false);
  } else {
    segments = JoinSegments(authorWorkList, an, codes, true);
    if (!ad.empty()) segments.push_back({ad, true, italic});
  }
  // This runs after ad is appended, so ad's last character, when present, is the one compared with
  // ap.
  DropDoubledEndMark(segments, codeValue(codes, "ap"));

  // ap and then bp are chosen from the original codes by the name count, not from the CutPlural
  // result.
  std::string working = ChooseNumber(std::string(codes), "ap", names);
  working = ChooseNumber(working, "bp", names);
  return {Render(segments, kind), working, true};
}

// Labels match exactly, with case, unlike LabelMap's lookup.
std::string FormattingEngine::returnTitleHTML(std::string_view label) const {
  for (const TitleField& t : kTitleFields) {
    if (t.label == label) return stores_.references->Field(t.field);
  }
  return {};
}

std::string FormattingEngine::returnTitle(std::string_view label) const {
  // Each backslash-apostrophe pair is removed from the text for the RTF path.
  return ReplaceAll(returnTitleHTML(label), "\\'", "");
}

// The case rule and ff come from the Title block of the row's Bib_detail; bf, bp, af and ap come
// from the given codes. When the title already ends in ?, ! or . and ap starts with one, that
// first character goes: "Why?" with ap ".," ends "Why?,".
std::string FormattingEngine::retFmtTitFld(std::string_view label, std::string_view codes, bool html) {
  const std::string titleCodes = itemBlock(CurrentRow().Bib_detail(), "Title");
  const std::string title = html ? returnTitleHTML(label) : returnTitle(label);
  std::string ap = codeValue(codes, "ap");
  if (EndsWithEndMark(title) && !ap.empty() && (ap[0] == '?' || ap[0] == '.' || ap[0] == '!')) ap.erase(0, 1);
  // Case is applied before escaping, so the escape text is not changed by titleCase.
  const std::string value = EscapeValue(titleCase(title, titleCodes), html ? TextKind::Html : TextKind::Rtf);
  const std::string bf = codeValue(codes, "bf");
  const std::string bp = codeValue(codes, "bp");
  const std::string af = codeValue(codes, "af");
  const std::string ff = codeValue(titleCodes, "ff");
  if (html) return WrapHtmlParts(bf, bp, ff, value, af, ap, htmlCitMarks);
  return WrapRtfParts(bf, bp, ff, value, af, ap);
}

}  // namespace lumora::citation
