/*
 * Holds one non-author field dialog as plain state, chosen by its FieldMember. Load reads the font
 * and affix codes every member shares, then only that member's own codes. It keeps the incoming
 * string so that ChooseDateFormat can read a date group again when the format item changes. Build
 * writes the shared codes followed by the member's codes, then checks that they read back. For the
 * Generic member, title or year codes are written only while those controls are shown, and
 * KeptYesNo values pass through unchanged until their box is clicked.
 */
#include "app/styles/field_format.h"

#include <vector>

#include "app/importexport/code_string.h"
#include "app/styles/template.h"

namespace lumora::styles {

namespace {

// The order equals the FieldMember values, which FieldMemberName indexes and FieldMemberNamed
// inverts.
constexpr std::array<std::string_view, 7> kMemberNames = {"Cited Pages", "Static Text", "Start Page", "End Page",
                                                          "Journal",     "Generic",     "Date"};

std::string Item(int n) { return std::to_string(n); }

// "Title capitalization": the value each item writes.
constexpr std::array<std::string_view, 3> kTitleCase = {"no", "yes", "sc"};

}  // namespace

// There is no range check here, so member must be one of the seven values.
std::string_view FieldMemberName(FieldMember member) { return kMemberNames[static_cast<std::size_t>(member)]; }

std::optional<FieldMember> FieldMemberNamed(std::string_view name) {
  // The match is exact and case-sensitive; any other name gives nullopt.
  for (std::size_t i = 0; i < kMemberNames.size(); ++i)
    if (kMemberNames[i] == name) return static_cast<FieldMember>(i);
  return std::nullopt;
}

std::optional<FieldMember> FieldMemberFor(std::string_view genericLabel, std::string_view refType) {
  const std::string dialog = dialogFor(genericLabel, refType);
  // The author dialog has no FieldMember, since AuthorFormat handles it.
  if (dialog == "Authors") return std::nullopt;
  return FieldMemberNamed(dialog);
}

std::string MemberLabel(FieldMember member, std::string_view genericLabel, std::string_view typeLabel) {
  // These three members show the type's own label; the rest show the generic label.
  switch (member) {
    case FieldMember::StaticText:
    case FieldMember::Journal:
    case FieldMember::Generic:
      return std::string(typeLabel);
    default:
      return std::string(genericLabel);
  }
}

// Item 1 gives day-month-year and item 2 gives year-month-day; item 0, -1 and any other value give
// month-day-year.
std::array<DatePart, 3> LongDatePlaces(int lo) {
  switch (lo) {
    case 1: return {DatePart::Day, DatePart::Month, DatePart::Year};
    case 2: return {DatePart::Year, DatePart::Month, DatePart::Day};
    default: return {DatePart::Month, DatePart::Day, DatePart::Year};
  }
}

FieldFormat FieldFormat::Load(FieldMember member, std::string_view genericLabel, std::string_view codes,
                              bool doubleByte) {
  FieldFormat f;
  f.member = member;
  f.label = std::string(genericLabel);
  f.doubleByte = doubleByte;
  // This copy is kept for ChooseDateFormat, which reads codes from it after Load returns.
  f.incoming = std::string(codes);
  const auto code = [&](std::string_view c) { return importexport::ReadCode(codes, c); };
  const auto shown = [&](std::string_view c) { return ShownText(code(c), doubleByte); };
  f.bf = code("bf");
  f.ff = code("ff");
  f.af = code("af");
  f.bp = shown("bp");
  f.ap = shown("ap");
  switch (member) {
    case FieldMember::CitedPages:
      f.cp = ReadItem(code("cp"), 6, 0);
      break;
    case FieldMember::StaticText:
      f.st = code("st");
      break;
    case FieldMember::StartPage:
      f.b1 = code("b1");
      f.f1 = code("f1");
      f.a1 = code("a1");
      f.x1 = shown("x1");
      f.y1 = shown("y1");
      break;
    case FieldMember::EndPage:
      f.ep = ReadItem(code("ep"), 4, 0);
      f.se = ReadYes(code("se"));
      break;
    case FieldMember::Journal:
      f.pn = ReadItem(code("pn"), 3, 0);
      f.rp = ReadYes(code("rp"));
      break;
    case FieldMember::Generic: {
      const std::string tc = code("tc");
      // "yes" maps to 1 and "no" to 0; any other text, a missing code included, becomes item 2,
      // which Build writes as "sc".
      f.tc = tc == "yes" ? 1 : tc == "no" ? 0 : 2;
      // These four keep the stored text, so a value other than "yes" or "no" is written back as it
      // came unless the box is clicked.
      f.sd = KeptYesNo::Read(code("sd"));
      f.yt = KeptYesNo::Read(code("yt"));
      f.yearDf = KeptYesNo::Read(code("df"));
      f.uf = KeptYesNo::Read(code("uf"));
      break;
    }
    case FieldMember::Date:
      // Only the group of the stored item is read; the other group keeps its defaults until it is
      // chosen.
      f.ChooseDateFormat(ReadItem(code("df"), 2, 0));
      break;
  }
  return f;
}

void FieldFormat::ChooseDateFormat(int item) {
  dateFormat = item;
  const auto code = [&](std::string_view c) { return importexport::ReadCode(incoming, c); };
  const auto shown = [&](std::string_view c) { return ShownText(code(c), doubleByte); };
  // The group is reloaded from the stored string, not from the form, so choosing an item again
  // discards the edits made in that group. An item of -1 reads nothing.
  if (item == 0) {
    shortDate.so = ReadItem(code("so"), 3, 2);
    shortDate.s1 = shown("s1");
    shortDate.cn = ReadItem(code("cn"), 2, 0);
    shortDate.mz = ReadItem(code("mz"), 2, 0);
    shortDate.dz = ReadItem(code("dz"), 2, 0);
  } else if (item == 1) {
    longDate.lo = ReadItem(code("lo"), 3, 0);
    longDate.cm = ReadItem(code("cm"), 5, 0);
    longDate.l1 = shown("l1");
    longDate.cd = ReadItem(code("cd"), 2, 0);
    longDate.l2 = shown("l2");
    longDate.cy = ReadItem(code("cy"), 3, 1);
    // Both are cleared first, then set through the setters so at most one holds. If both are
    // stored as "yes", ad wins because it is set second.
    longDate.bd = longDate.ad = false;
    if (ReadYes(code("bd"))) SetWeekdayBefore(true);
    if (ReadYes(code("ad"))) SetWeekdayAfter(true);
    longDate.dw = ReadItem(code("dw"), 2, 0);
    longDate.l3 = shown("l3");
  }
}

void FieldFormat::SetWeekdayBefore(bool checked) {
  longDate.bd = checked;
  // Checking one clears the other; unchecking leaves the other alone.
  if (checked) longDate.ad = false;
}

void FieldFormat::SetWeekdayAfter(bool checked) {
  longDate.ad = checked;
  if (checked) longDate.bd = false;
}

DateEnabling FieldFormat::Enabling() const {
  DateEnabling e;
  e.shortGroup = dateFormat == 0;
  e.longGroup = dateFormat == 1;
  e.weekday = longDate.bd || longDate.ad;
  // The separator before the weekday is enabled unless the weekday comes after.
  e.weekdayBeforeSeparator = !longDate.ad;
  return e;
}

std::string FieldFormat::Build() const {
  const auto text = [&](const std::string& s) { return StoredText(s, doubleByte); };
  // The five shared codes always come first, in the order bf bp ff af ap.
  std::vector<CodeValue> codes = {{"bf", bf}, {"bp", text(bp)}, {"ff", ff}, {"af", af}, {"ap", text(ap)}};
  bool finalBlank = false;
  switch (member) {
    case FieldMember::CitedPages:
      codes.push_back({"cp", Item(cp)});
      break;
    case FieldMember::StaticText:
      codes.push_back({"st", st});
      break;
    case FieldMember::StartPage:
      codes.insert(codes.end(), {{"b1", b1}, {"x1", text(x1)}, {"f1", f1}, {"a1", a1}, {"y1", text(y1)}});
      break;
    case FieldMember::EndPage:
      codes.insert(codes.end(), {{"ep", Item(ep)}, {"se", YesNo(se)}});
      break;
    case FieldMember::Journal:
      codes.insert(codes.end(), {{"pn", Item(pn)}, {"rp", YesNo(rp)}});
      break;
    case FieldMember::Generic:
      if (ShowsTitleControls()) {
        // A tc outside 0 to 2 (only reachable by setting it directly) is written as an empty
        // value.
        const std::string tcValue = tc >= 0 && tc < 3 ? std::string(kTitleCase[static_cast<std::size_t>(tc)]) : "";
        codes.insert(codes.end(), {{"tc", tcValue}, {"sd", sd.Value()}});
      } else if (ShowsYearControls()) {
        codes.insert(codes.end(), {{"yt", yt.Value()}, {"df", yearDf.Value()}, {"uf", uf.Value()}});
      }
      break;
    case FieldMember::Date: {
      const ShortDateGroup& s = shortDate;
      const LongDateGroup& l = longDate;
      // Both groups are written whatever df selects, so the unused group keeps its stored or
      // default values.
      codes.insert(codes.end(), {{"df", Item(dateFormat)}, {"so", Item(s.so)},   {"s1", text(s.s1)},
                                 {"dz", Item(s.dz)},       {"mz", Item(s.mz)},   {"cn", Item(s.cn)},
                                 {"lo", Item(l.lo)},       {"cm", Item(l.cm)},   {"l1", text(l.l1)},
                                 {"cd", Item(l.cd)},       {"l2", text(l.l2)},   {"cy", Item(l.cy)}});
      // At most one of bd and ad is written; with neither checked, ad is written empty.
      if (l.bd) codes.push_back({"bd", "yes"});
      else if (l.ad) codes.push_back({"ad", "yes"});
      else codes.push_back({"ad", ""});
      codes.insert(codes.end(), {{"dw", Item(l.dw)}, {"l3", text(l.l3)}});
      finalBlank = true;
      break;
    }
  }
  std::string built = JoinCodes(codes);
  // The date string ends in a blank; CheckReadBack checks the string with that blank in place.
  if (finalBlank) built += ' ';
  CheckReadBack(built, codes);
  return built;
}

}  // namespace lumora::styles
