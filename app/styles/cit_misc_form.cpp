/*
 * Holds the tables of the citation options page and the string work that moves those options
 * between a sub-style's working copy and the form. displayFields reads Cit_number, the Cit_misc
 * codes and Bib_sort into the form. chgToVar rebuilds Cit_misc on a local copy: it removes each
 * known code and puts it back behind a fixed anchor, so font codes and unknown codes keep their
 * places. Only after CheckReadBack passes does it write the three fields. SortFieldList maps
 * between display names and bib columns; SetFontCode and IndentText serve the Font buttons and the
 * indentation boxes.
 */
#include "app/styles/cit_misc_form.h"

#include <charconv>

#include "app/importexport/code_string.h"
#include "app/styles/code_builder.h"
#include "app/styles/template.h"
#include "app/styles/template_labels.h"
#include "platform/data/utf8_text.h"

namespace lumora::styles {

// The position in this table is the item number stored for nf and fa; the array's size ties it to
// kAuthorNameFormCount.
const std::array<std::string_view, kAuthorNameFormCount> kNameForms = {
    "J.P. Smith",   "J. P. Smith",    "JP Smith",     "James Philip Smith",  "Smith, J.P.",
    "Smith, J. P. ", "Smith, JP",      "Smith, James Philip", "Smith J.P.",   "Smith J. P. ",
    "Smith JP",     "Smith",          "J.P. SMITH",   "J. P. SMITH",         "JP SMITH",
    "James Philip SMITH", "SMITH, J.P.", "SMITH, J. P. ", "SMITH, JP",       "SMITH, James Philip",
    "SMITH J.P.",   "SMITH J. P. ",   "SMITH JP",     "SMITH",               "SMITH, JAMES PHILIP",
    "JAMES PHILIP SMITH", "Smith J P", "Smith, J P",  "J P Smith",           "Smith James Philip"};

// The index is the item number held in bibSort; the code is what Bib_sort stores, and index 4 is
// kBibSortOther.
const std::array<BibSortItem, 5> kBibSortItems = {{{"ca", "Appearance Order"},
                                                   {"ao", "Authors, Year, Title"},
                                                   {"at", "Authors, Title"},
                                                   {"fa", "First Author, Year"},
                                                   {"of", "Other..."}}};

namespace {

// The codes chgToVar writes after rd, each right after the one before it.
constexpr std::array<std::string_view, 26> kChain = {"bo", "oe", "aw", "us", "it", "sc", "co", "cr", "ts",
                                                     "rr", "rt", "sr", "st", "os", "ai", "nf", "ma", "at",
                                                     "as", "al", "lf", "bt", "fl", "hg", "ls", "sa"};

// The closing token of a code, matched against what FindCode and chgToVar look for.
std::string Close(std::string_view code) { return ")" + std::string(code); }

// Where code stands in s: from its opening token to the end of the first
// closing token after it.
bool FindCode(const std::string& s, std::string_view code, std::size_t& from, std::size_t& to) {
  // The first occurrence of the opening token wins, even if it lies inside another code's value.
  const std::size_t open = s.find(std::string(code) + "(");
  if (open == std::string::npos) return false;
  // The search starts past the opening token. For example, in "bf(x)bf ff()ff" with code "bf",
  // open is 0, ")bf" is found at 4, and to = 4 + 2 + 1 = 7, which spans "bf(x)bf".
  const std::size_t close = s.find(Close(code), open + code.size() + 1);
  if (close == std::string::npos) return false;
  from = open;
  to = close + code.size() + 1;
  return true;
}

// Inserts text and a blank after the first token and the blank behind it;
// a missing blank is added first. False when s does not hold the token.
bool PlaceAfter(std::string& s, std::string_view token, std::string_view text) {
  std::size_t p = s.find(token);
  if (p == std::string::npos) return false;
  p += token.size();
  // Example: in "bf()bf ff()ff" with token ")bf", p ends at 6, skips the blank to 7, and the text
  // is inserted there followed by a blank. A token at the very end gets a blank inserted first,
  // which leaves a trailing blank.
  if (p < s.size() && s[p] == ' ')
    ++p;
  else
    s.insert(p++, 1, ' ');
  s.insert(p, std::string(text) + " ");
  return true;
}

// Removes code with the blank after it (bp, ap, cs, rd stand before a
// blank) or before it (the chain codes stand after one).
void RemoveCode(std::string& s, std::string_view code, bool blankBefore) {
  std::size_t from = 0, to = 0;
  if (!FindCode(s, code, from, to)) return;
  // One blank goes with the code, on its side or else on the other, so
  // that no blank is left at the start of the string.
  const bool before = from > 0 && s[from - 1] == ' ';
  const bool after = to < s.size() && s[to] == ' ';
  if (before && (blankBefore || !after)) --from;
  else if (after) ++to;
  s.erase(from, to - from);
}

void AddItem(std::vector<CodeValue>& out, std::string_view code, int item) {
  out.push_back({std::string(code), std::to_string(item)});
}

}  // namespace

SortFieldList SortFieldList::Read(const std::string& globalDir) {
  SortFieldList list;
  // Both lists are read by line, and NameOf and ColumnOf pair them by index.
  list.names = ReadLabelFile(JoinLabelPath(globalDir, "fields.txt"));
  list.columns = ReadLabelFile(JoinLabelPath(globalDir, "fldFldName.txt"));
  return list;
}

std::string SortFieldList::NameOf(std::string_view column) const {
  // The first matching line wins. If fldFldName.txt has more lines than fields.txt, the stored
  // column is shown as it stands.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (SameNameText(columns[i], column)) return i < names.size() ? names[i] : std::string(column);
  return std::string(column);
}

std::string SortFieldList::ColumnOf(std::string_view listText) const {
  // An unknown text gives an empty column, which chgToVar then writes as an empty bo or co.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SameNameText(names[i], listText)) return i < columns.size() ? columns[i] : std::string();
  return {};
}

CitMiscEnabling Enabling(const CitMiscForm& f) {
  CitMiscEnabling e;
  // Until useNumberRule holds a value, the three number controls keep their enabled defaults.
  if (f.useNumberRule) {
    e.numberFont = e.rangeDelimiter = *f.useNumberRule;
    e.citTemplate = !*f.useNumberRule;
  }
  e.nameFormat = f.ai;
  e.shortTitle = f.at;
  e.letterForm = f.al;
  e.includeTitle = f.cr;
  e.repeatText = f.rr == 0;
  e.sourceText = f.sr == 0;
  e.bibSortField = f.bibSort == kBibSortOther;
  e.citSortField = f.sc == kCitSortOther;
  return e;
}

void displayFields(const FormatRow& copy, const SortFieldList& sortFields, bool doubleByte, CitMiscForm& f) {
  const std::string& number = copy[kCitNumber];
  // Any other Cit_number text leaves both useNumber and useNumberRule as they were.
  if (number == "yes") f.SetUseNumber(true);
  else if (number == "no") f.SetUseNumber(false);

  const auto code = [&](std::string_view c) { return copy.Code(kCitMisc, c); };
  f.cs = ShownText(code("cs"), doubleByte);
  f.rd = ShownText(code("rd"), doubleByte);
  f.bp = ShownText(code("bp"), doubleByte);
  f.ap = ShownText(code("ap"), doubleByte);

  // The match is exact. With no match bibSort stays -1, and chgToVar then leaves Bib_sort
  // untouched.
  f.bibSort = -1;
  for (std::size_t i = 0; i < kBibSortItems.size(); ++i)
    if (copy[kBibSort] == kBibSortItems[i].code) f.bibSort = static_cast<int>(i);

  f.bo = sortFields.NameOf(code("bo"));
  f.oe = ReadYes(code("oe"));
  f.aw = ReadItem(code("aw"), 3, 0);
  f.us = ReadYes(code("us"));
  f.it = ShownText(code("it"), doubleByte);
  f.sc = ReadItem(code("sc"), 6, 0);
  f.co = sortFields.NameOf(code("co"));
  f.cr = ReadYes(code("cr"));
  f.ts = ReadYes(code("ts"));
  f.rr = ReadItem(code("rr"), 3, 2);
  f.rt = ShownText(code("rt"), doubleByte);
  f.sr = ReadItem(code("sr"), 2, 1);
  f.st = ShownText(code("st"), doubleByte);
  f.os = ReadYes(code("os"));
  f.ai = ReadYes(code("ai"));
  // Only the first 26 forms count here, so a stored 26 to 29 reads as -1, as does a missing code.
  f.nf = ReadItem(code("nf"), static_cast<int>(kCitNameFormCount), -1);
  f.ma = ReadYes(code("ma"));
  f.at = ReadYes(code("at"));
  f.as = ReadYes(code("as"));
  f.al = ReadYes(code("al"));
  f.lf = ReadItem(code("lf"), 2, 1);
  // bt, fl and hg bypass ShownText and are written back raw.
  f.bt = code("bt");
  f.fl = code("fl");
  f.hg = code("hg");
  f.ls = ReadItem(code("ls"), 4, 0);
  f.sa = ReadItem(code("sa"), 4, 0);
}

void chgToVar(const CitMiscForm& f, const SortFieldList& sortFields, bool doubleByte, FormatRow& copy) {
  // All edits go to s; copy changes only after CheckReadBack, so a throw leaves the working copy
  // as it was.
  std::string s = copy[kCitMisc];
  std::size_t from = 0, to = 0;
  // A string from elsewhere may lack the font codes that bp and ap are
  // placed behind; they come first, empty, at their place in the table.
  if (!FindCode(s, "bf", from, to)) s = SetFontCode(s, "bf", "");
  if (!FindCode(s, "af", from, to)) s = SetFontCode(s, "af", "");

  // These four entries sit at indexes 0 to 3; the chain loop below reads written[4 + i], so the
  // pushes that follow must match kChain one for one.
  std::vector<CodeValue> written = {{"bp", StoredText(f.bp, doubleByte)},
                                    {"ap", StoredText(f.ap, doubleByte)},
                                    {"cs", StoredText(f.cs, doubleByte)},
                                    {"rd", StoredText(f.rd, doubleByte)}};
  // Each code goes behind the closing token of its anchor: bp behind bf, ap behind af, cs behind
  // the ap just placed, and rd behind cs. Because the later anchors are placed inside this loop,
  // the order of the loop matters.
  const std::string_view behind[] = {")bf", ")af", ")ap", ")cs"};
  for (std::size_t i = 0; i < 4; ++i) {
    // Removing first leaves one copy of the code. Its blank after goes with it (blankBefore
    // false), matching the blank PlaceAfter adds behind it.
    RemoveCode(s, written[i].code, false);
    if (!PlaceAfter(s, behind[i], importexport::CodeText(written[i].code, written[i].value)))
      s += importexport::CodeText(written[i].code, written[i].value) + " ";
  }

  const auto text = [&](const std::string& shown) { return StoredText(shown, doubleByte); };
  // The order of these pushes must equal kChain, or written[4 + i] would pair the wrong value with
  // the wrong place.
  written.push_back({"bo", sortFields.ColumnOf(f.bo)});
  written.push_back({"oe", YesNo(f.oe)});
  AddItem(written, "aw", f.aw);
  written.push_back({"us", YesNo(f.us)});
  written.push_back({"it", text(f.it)});
  AddItem(written, "sc", f.sc);
  written.push_back({"co", sortFields.ColumnOf(f.co)});
  written.push_back({"cr", YesNo(f.cr)});
  written.push_back({"ts", YesNo(f.ts)});
  AddItem(written, "rr", f.rr);
  written.push_back({"rt", text(f.rt)});
  AddItem(written, "sr", f.sr);
  written.push_back({"st", text(f.st)});
  written.push_back({"os", YesNo(f.os)});
  written.push_back({"ai", YesNo(f.ai)});
  AddItem(written, "nf", f.nf);
  written.push_back({"ma", YesNo(f.ma)});
  written.push_back({"at", YesNo(f.at)});
  written.push_back({"as", YesNo(f.as)});
  written.push_back({"al", YesNo(f.al)});
  AddItem(written, "lf", f.lf);
  written.push_back({"bt", f.bt});
  written.push_back({"fl", f.fl});
  written.push_back({"hg", f.hg});
  AddItem(written, "ls", f.ls);
  AddItem(written, "sa", f.sa);

  // Each chain code is inserted right after the closing token of the one before, with a leading
  // blank. For example, bo follows ")rd" and oe follows ")bo". A code whose predecessor's token is
  // not found is appended at the end.
  std::string_view previous = "rd";
  for (std::size_t i = 0; i < kChain.size(); ++i) {
    const CodeValue& c = written[4 + i];
    // Chain codes lose the blank before them, the blank this loop puts there.
    RemoveCode(s, c.code, true);
    const std::string codeText = " " + importexport::CodeText(c.code, c.value);
    const std::size_t p = s.find(Close(previous));
    if (p == std::string::npos)
      s += codeText;
    else
      s.insert(p + previous.size() + 1, codeText);
    previous = kChain[i];
  }
  // All 30 written codes (4 + 26) are read back from s; a failure throws before copy is touched.
  CheckReadBack(s, written);

  copy[kCitNumber] = YesNo(f.useNumber);
  copy[kCitMisc] = std::move(s);
  // Bib_sort is written only for a valid item; -1 keeps the stored code.
  if (f.bibSort >= 0 && f.bibSort < static_cast<int>(kBibSortItems.size()))
    copy[kBibSort] = std::string(kBibSortItems[static_cast<std::size_t>(f.bibSort)].code);
}

std::string SequenceOfItems(const std::vector<std::string>& items, const TemplateLabels& labels) {
  std::vector<std::string> generic;
  generic.reserve(items.size());
  // Each shown label is turned back into its generic label before SequenceText joins them.
  for (const std::string& item : items) generic.push_back(labels.selToGenericField(item));
  return SequenceText(generic);
}

std::string SetFontCode(std::string_view citMisc, std::string_view code, std::string_view value) {
  std::string s(citMisc);
  std::size_t from = 0, to = 0;
  // An existing font code is replaced in place, and its neighbours keep their positions.
  if (FindCode(s, code, from, to)) {
    s.replace(from, to - from, importexport::CodeText(code, value));
    return s;
  }
  // Behind the nearest code before it in the order bf bp ff af.
  static constexpr std::string_view kOrder[] = {"bf", "bp", "ff", "af"};
  const std::string text = importexport::CodeText(code, value);
  std::size_t at = 0;
  while (at < 4 && kOrder[at] != code) ++at;
  while (at-- > 0)
    if (FindCode(s, kOrder[at], from, to) && PlaceAfter(s, Close(kOrder[at]), text)) return s;
  // With none of the earlier codes present, the code goes at the front.
  return text + " " + s;
}

std::string IndentText(std::string_view typed) {
  // An empty box and a lone "-" are kept, as they can be the start of a number.
  if (typed.empty() || typed == "-") return std::string(typed);
  std::string_view s = typed;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // from_chars does not accept a leading '+', so it is stripped before the parse.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // Only a number too large for a double fails the conversion; a tiny one
  // reads as zero and anything that is no number is left to the engine.
  if (ec == std::errc::result_out_of_range && end == s.data() + s.size()) {
    const std::size_t e = s.find_first_of("eE");
    // For example, "1e999" becomes "0.000", while "1e-999" has a negative exponent and is kept as
    // typed.
    if (e == std::string_view::npos || e + 1 >= s.size() || s[e + 1] != '-') return "0.000";
  }
  // Every other text, numeric or not, even one parsed only in part, is returned exactly as typed,
  // blanks included.
  return std::string(typed);
}

}  // namespace lumora::styles
