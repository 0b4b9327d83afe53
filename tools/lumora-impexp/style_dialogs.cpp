/*
 * Drives the three style dialogs from the command line without a window. Each command loads a
 * stored code string into its form, applies the --set code=value pairs in the order given, and
 * builds the string that OK would write. The result comes back as JSON with that string and what
 * the dialog would enable or hide. A setter checks each value against the kind its code takes:
 * text, a yes/no box, or an item number. An unknown code or a bad value throws DialogUsageError,
 * so a half-applied form is never printed.
 */
#include "tools/lumora-impexp/style_dialogs.h"

#include <charconv>

#include "app/styles/author_format.h"
#include "app/styles/cit_misc_form.h"
#include "app/styles/code_builder.h"
#include "app/styles/field_format.h"

namespace lumora::tools {

namespace {

using nlohmann::ordered_json;
using namespace lumora::styles;

// Returns a reference into a.options, so it stays valid only while the arguments live; the message
// names both the missing thing and its option.
const std::string& Required(const DialogArguments& a, const std::string& option, const char* what) {
  const auto it = a.options.find(option);
  if (it == a.options.end()) throw DialogUsageError(std::string("give ") + what + " with " + option);
  return it->second;
}

// The sets as (code, value), split at the first "=".
std::vector<std::pair<std::string, std::string>> Sets(const DialogArguments& a) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& s : a.sets) {
    // Only the first "=" splits, so "bp=a=b" gives code bp and value "a=b", and "bp=" sets an
    // empty value; a missing "=" or an empty code is refused.
    const std::size_t eq = s.find('=');
    if (eq == std::string::npos || eq == 0) throw DialogUsageError("--set needs code=value, not " + s);
    out.emplace_back(s.substr(0, eq), s.substr(eq + 1));
  }
  return out;
}

int Number(const std::string& code, const std::string& value) {
  int n = 0;
  // from_chars must consume the whole value: "12" gives 12, "-1" is accepted, and "12x", "+3", ""
  // or a number too large for int are refused.
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size())
    throw DialogUsageError(code + " takes an item number, not \"" + value + "\"");
  return n;
}

bool Box(const std::string& code, const std::string& value) {
  // Only the exact lowercase words are accepted, so "Yes" or "1" is an error.
  if (value != "yes" && value != "no") throw DialogUsageError(code + " takes yes or no, not \"" + value + "\"");
  return value == "yes";
}

// Marked noreturn so it can end an if/else chain in a function that returns nothing after it.
[[noreturn]] void Unknown(const std::string& code, const std::string& where) {
  throw DialogUsageError("unknown code " + code + " for " + where);
}

// Returns false for a code it does not know, so the caller chooses the error; the codes in the
// three tables do not overlap, so search order does not matter.
bool SetCitMisc(CitMiscForm& f, const std::string& code, const std::string& value, bool doubleByte) {
  struct Text {
    const char* code;
    std::string CitMiscForm::*member;
    bool dots;
  };
  static const Text texts[] = {{"bp", &CitMiscForm::bp, true}, {"ap", &CitMiscForm::ap, true},
                               {"cs", &CitMiscForm::cs, true}, {"rd", &CitMiscForm::rd, true},
                               {"it", &CitMiscForm::it, true}, {"rt", &CitMiscForm::rt, true},
                               {"st", &CitMiscForm::st, true}, {"bt", &CitMiscForm::bt, false},
                               {"bo", &CitMiscForm::bo, false}, {"co", &CitMiscForm::co, false}};
  static const std::pair<const char*, bool CitMiscForm::*> boxes[] = {
      {"oe", &CitMiscForm::oe}, {"us", &CitMiscForm::us}, {"cr", &CitMiscForm::cr}, {"ts", &CitMiscForm::ts},
      {"os", &CitMiscForm::os}, {"ai", &CitMiscForm::ai}, {"ma", &CitMiscForm::ma}, {"at", &CitMiscForm::at},
      {"as", &CitMiscForm::as}, {"al", &CitMiscForm::al}};
  static const std::pair<const char*, int CitMiscForm::*> items[] = {
      {"aw", &CitMiscForm::aw}, {"sc", &CitMiscForm::sc}, {"rr", &CitMiscForm::rr}, {"sr", &CitMiscForm::sr},
      {"nf", &CitMiscForm::nf}, {"lf", &CitMiscForm::lf}, {"ls", &CitMiscForm::ls}, {"sa", &CitMiscForm::sa}};
  for (const Text& t : texts)
    if (code == t.code) {
      // Codes marked with dots go through ShownText with the double-byte flag; bt, bo and co keep
      // the value exactly as typed.
      f.*t.member = t.dots ? ShownText(value, doubleByte) : value;
      return true;
    }
  for (const auto& [name, member] : boxes)
    if (code == name) {
      f.*member = Box(code, value);
      return true;
    }
  for (const auto& [name, member] : items)
    if (code == name) {
      f.*member = Number(code, value);
      return true;
    }
  if (code == "fl" || code == "hg") {
    (code == "fl" ? f.fl : f.hg) = IndentText(value);
    return true;
  }
  if (code == "Cit_number") {
    // Cit_number goes through SetUseNumber rather than writing the field, so any state the form
    // ties to it stays consistent.
    f.SetUseNumber(Box(code, value));
    return true;
  }
  if (code == "Bib_sort") {
    // An unmatched Bib_sort value leaves -1 instead of raising an error. If two items shared a
    // code, the later index would win because the loop does not stop early.
    f.bibSort = -1;
    for (std::size_t i = 0; i < kBibSortItems.size(); ++i)
      if (value == kBibSortItems[i].code) f.bibSort = static_cast<int>(i);
    return true;
  }
  return false;
}

// ordered_json keeps insertion order, so the keys always print in this fixed order.
ordered_json FormJson(const CitMiscForm& f) {
  return {{"useNumber", f.useNumber}, {"bp", f.bp}, {"ap", f.ap}, {"cs", f.cs}, {"rd", f.rd},
          {"bibSort", f.bibSort},     {"bo", f.bo}, {"oe", f.oe}, {"aw", f.aw}, {"us", f.us},
          {"it", f.it},               {"sc", f.sc}, {"co", f.co}, {"cr", f.cr}, {"ts", f.ts},
          {"rr", f.rr},               {"rt", f.rt}, {"sr", f.sr}, {"st", f.st}, {"os", f.os},
          {"ai", f.ai},               {"nf", f.nf}, {"ma", f.ma}, {"at", f.at}, {"as", f.as},
          {"al", f.al},               {"lf", f.lf}, {"bt", f.bt}, {"fl", f.fl}, {"hg", f.hg},
          {"ls", f.ls},               {"sa", f.sa}};
}

void SetField(FieldFormat& f, const std::string& code, const std::string& value) {
  // Writes the value through ShownText using the field's own double-byte flag, not the command's.
  const auto shown = [&](std::string& slot) { slot = ShownText(value, f.doubleByte); };
  // Computed before the chain so the Unknown message can name the member and the entry's label.
  const auto where = std::string(FieldMemberName(f.member));
  const FieldMember m = f.member;
  // bf, ff, af, bp and ap apply to every member. The other codes need the matching member or a
  // Shows*Controls check, and anything else falls through to Unknown.
  if (code == "bf") f.bf = value;
  else if (code == "ff") f.ff = value;
  else if (code == "af") f.af = value;
  else if (code == "bp") shown(f.bp);
  else if (code == "ap") shown(f.ap);
  else if (m == FieldMember::CitedPages && code == "cp") f.cp = Number(code, value);
  else if (m == FieldMember::StaticText && code == "st") f.st = value;
  else if (m == FieldMember::StartPage && code == "b1") f.b1 = value;
  else if (m == FieldMember::StartPage && code == "f1") f.f1 = value;
  else if (m == FieldMember::StartPage && code == "a1") f.a1 = value;
  else if (m == FieldMember::StartPage && code == "x1") shown(f.x1);
  else if (m == FieldMember::StartPage && code == "y1") shown(f.y1);
  else if (m == FieldMember::EndPage && code == "ep") f.ep = Number(code, value);
  else if (m == FieldMember::EndPage && code == "se") f.se = Box(code, value);
  else if (m == FieldMember::Journal && code == "pn") f.pn = Number(code, value);
  else if (m == FieldMember::Journal && code == "rp") f.rp = Box(code, value);
  else if (f.ShowsTitleControls() && code == "tc") f.tc = Number(code, value);
  else if (f.ShowsTitleControls() && code == "sd") f.sd.Set(Box(code, value));
  else if (f.ShowsYearControls() && code == "yt") f.yt.Set(Box(code, value));
  else if (f.ShowsYearControls() && code == "df") f.yearDf.Set(Box(code, value));
  else if (f.ShowsYearControls() && code == "uf") f.uf.Set(Box(code, value));
  else if (m == FieldMember::Date && code == "df") f.ChooseDateFormat(Number(code, value));
  else if (m == FieldMember::Date && code == "so") f.shortDate.so = Number(code, value);
  else if (m == FieldMember::Date && code == "s1") shown(f.shortDate.s1);
  else if (m == FieldMember::Date && code == "dz") f.shortDate.dz = Number(code, value);
  else if (m == FieldMember::Date && code == "mz") f.shortDate.mz = Number(code, value);
  else if (m == FieldMember::Date && code == "cn") f.shortDate.cn = Number(code, value);
  else if (m == FieldMember::Date && code == "lo") f.longDate.lo = Number(code, value);
  else if (m == FieldMember::Date && code == "cm") f.longDate.cm = Number(code, value);
  else if (m == FieldMember::Date && code == "l1") shown(f.longDate.l1);
  else if (m == FieldMember::Date && code == "cd") f.longDate.cd = Number(code, value);
  else if (m == FieldMember::Date && code == "l2") shown(f.longDate.l2);
  else if (m == FieldMember::Date && code == "cy") f.longDate.cy = Number(code, value);
  else if (m == FieldMember::Date && code == "bd") f.SetWeekdayBefore(Box(code, value));
  else if (m == FieldMember::Date && code == "ad") f.SetWeekdayAfter(Box(code, value));
  else if (m == FieldMember::Date && code == "dw") f.longDate.dw = Number(code, value);
  else if (m == FieldMember::Date && code == "l3") shown(f.longDate.l3);
  else Unknown(code, where + " (" + f.label + ")");
}

// Unlike Cit_misc, every text code here goes through ShownText; only the font codes bf, ff and af
// are stored raw.
void SetAuthor(AuthorFormat& f, const std::string& code, const std::string& value) {
  static const std::pair<const char*, std::string AuthorFormat::*> texts[] = {
      {"bp", &AuthorFormat::bp}, {"ap", &AuthorFormat::ap}, {"nn", &AuthorFormat::nn}, {"tf", &AuthorFormat::tf},
      {"mf", &AuthorFormat::mf}, {"ml", &AuthorFormat::ml}, {"mn", &AuthorFormat::mn}, {"an", &AuthorFormat::an},
      {"ad", &AuthorFormat::ad}, {"st", &AuthorFormat::st}, {"ra", &AuthorFormat::ra}, {"vm", &AuthorFormat::vm},
      {"va", &AuthorFormat::va}, {"vd", &AuthorFormat::vd}};
  static const std::pair<const char*, int AuthorFormat::*> items[] = {
      {"nf", &AuthorFormat::nf}, {"fa", &AuthorFormat::fa}, {"ab", &AuthorFormat::ab}, {"vb", &AuthorFormat::vb}};
  for (const auto& [name, member] : texts)
    if (code == name) {
      f.*member = ShownText(value, f.doubleByte);
      return;
    }
  for (const auto& [name, member] : items)
    if (code == name) {
      f.*member = Number(code, value);
      return;
    }
  if (code == "bf") f.bf = value;
  else if (code == "ff") f.ff = value;
  else if (code == "af") f.af = value;
  else if (code == "fd") f.SetFd(Box(code, value));
  else if (code == "ao") f.SetAo(Box(code, value));
  else if (code == "sw") f.SetSw(Box(code, value));
  else if (code == "bs") f.SetBs(Number(code, value));
  else if (code == "nc") f.nc = Box(code, value);
  else if (code == "it") f.it = Box(code, value);
  else if (code == "vi") f.vi = Box(code, value);
  else Unknown(code, "Authors");
}

}  // namespace

// The row carries the three columns, with Cit_number defaulting to "no" and Bib_sort to empty.
// displayFields fills the form from the row, the sets edit the form, and chgToVar writes the form
// back into the row.
ordered_json CitMiscCommand(const DialogArguments& a, const std::string& citMisc) {
  SortFieldList sortFields;
  const auto dir = a.options.find("--global-dir");
  FormatRow row;
  row[kCitMisc] = citMisc;
  row[kCitNumber] = a.options.count("--cit-number") ? a.options.at("--cit-number") : "no";
  row[kBibSort] = a.options.count("--bib-sort") ? a.options.at("--bib-sort") : "";
  if (dir != a.options.end()) {
    // With --global-dir the real sort-field lists are read; the branch below is used only without
    // it.
    sortFields = SortFieldList::Read(dir->second);
  } else {
    // Without the field lists the stored columns are shown as they are.
    for (const char* c : {"bo", "co"}) {
      const std::string column = row.Code(kCitMisc, c);
      // An empty bo or co column adds no entry to either list.
      if (!column.empty()) {
        sortFields.names.push_back(column);
        sortFields.columns.push_back(column);
      }
    }
  }
  CitMiscForm form;
  displayFields(row, sortFields, a.doubleByte, form);
  for (const auto& [code, value] : Sets(a)) {
    // Font codes edit the row's Cit_misc string directly through SetFontCode instead of going
    // through the form.
    if (code == "bf" || code == "ff" || code == "af") row[kCitMisc] = SetFontCode(row[kCitMisc], code, value);
    else if (!SetCitMisc(form, code, value, a.doubleByte)) Unknown(code, "Cit_misc");
  }
  chgToVar(form, sortFields, a.doubleByte, row);
  // Computed after chgToVar from the final form, so the enabled flags reflect every set.
  const CitMiscEnabling e = Enabling(form);
  return {{"value", row[kCitMisc]},
          {"Cit_number", row[kCitNumber]},
          {"Bib_sort", row[kBibSort]},
          {"form", FormJson(form)},
          {"enabled",
           {{"numberFont", e.numberFont}, {"rangeDelimiter", e.rangeDelimiter}, {"citTemplate", e.citTemplate},
            {"nameFormat", e.nameFormat}, {"shortTitle", e.shortTitle}, {"letterForm", e.letterForm},
            {"includeTitle", e.includeTitle}, {"repeatText", e.repeatText}, {"sourceText", e.sourceText},
            {"bibSortField", e.bibSortField}, {"citSortField", e.citSortField}}}};
}

ordered_json FieldFormatCommand(const DialogArguments& a) {
  const std::string& name = Required(a, "--member", "the dialog");
  const std::optional<FieldMember> member = FieldMemberNamed(name);
  // The name must be one of the listed members; the check runs before --label and --in are looked
  // up.
  if (!member)
    throw DialogUsageError("unknown member " + name +
                           " (Cited Pages, Static Text, Start Page, End Page, Journal, Generic, Date)");
  const std::string& label = Required(a, "--label", "the entry's generic label");
  FieldFormat f = FieldFormat::Load(*member, label, Required(a, "--in", "the code string"), a.doubleByte);
  // Each set is applied in turn, so a later set of the same code overrides an earlier one.
  for (const auto& [code, value] : Sets(a)) SetField(f, code, value);
  // Without --type-label, the generic label is reused for the member label.
  const std::string typeLabel = a.options.count("--type-label") ? a.options.at("--type-label") : label;
  return {{"value", f.Build()}, {"member", name}, {"label", MemberLabel(*member, label, typeLabel)}};
}

ordered_json AuthorFormatCommand(const DialogArguments& a) {
  const std::string& label = Required(a, "--label", "the entry's generic label");
  const std::string& kind = Required(a, "--kind", "citDetail or bibDetail");
  // The kind is checked before --in is loaded, so a bad kind is reported even when the code string
  // is also missing.
  if (kind != "citDetail" && kind != "bibDetail") throw DialogUsageError("--kind is citDetail or bibDetail");
  // Only "T" counts as set; any other --cite-note value behaves like the default "F".
  const std::string citeNote = a.options.count("--cite-note") ? a.options.at("--cite-note") : "F";
  AuthorFormat f = AuthorFormat::Load(label, Required(a, "--in", "the code string"), a.doubleByte);
  for (const auto& [code, value] : Sets(a)) SetAuthor(f, code, value);
  // Runs after the sets, so TurnToThereafter works on the form as the sets left it.
  if (a.thereafter) f.TurnToThereafter();
  const AuthorPages pages =
      authorPages(label, kind == "citDetail" ? TemplateKind::Cit : TemplateKind::Bib, citeNote == "T");
  return {{"value", f.Build()},
          {"hiddenPages", pages.hiddenPages},
          {"hiddenControls", pages.hiddenControls},
          {"thereafterShown", pages.thereafterShown},
          {"enabled",
           {{"firstAuthorList", f.enabled.firstAuthorList}, {"separate", f.enabled.separate},
            {"separator", f.enabled.separator}, {"keepAffixed", f.enabled.keepAffixed},
            {"replacement", f.enabled.replacement}}}};
}

}  // namespace lumora::tools
