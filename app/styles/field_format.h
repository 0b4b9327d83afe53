#pragma once
// The field format dialogs of template entries as plain states: each member
// loads its controls and font slots from the entry's code string and builds
// the whole string again in its fixed order on OK. Codes a member does not
// know are not written back.
//
//   member         codes written, joined by single blanks
//   "Cited Pages"  bf bp ff af ap cp
//   "Static Text"  bf bp ff af ap st
//   "Start Page"   bf bp ff af ap b1 x1 f1 a1 y1
//   "End Page"     bf bp ff af ap ep se
//   "Journal"      bf bp ff af ap pn rp
//   "Generic"      bf bp ff af ap (+ tc sd for "Title", + yt df uf for "Year")
//   "Date"         bf bp ff af ap df so s1 dz mz cn lo cm l1 cd l2 cy,
//                  bd(yes)bd | ad(yes)ad | ad()ad, dw l3, and a final blank
//
// Text boxes hold their text as shown (blanks as middle dots unless the
// double-byte format is on), except the static text, kept as typed. Item
// codes hold the item number, -1 for nothing selected.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/styles/code_builder.h"

namespace lumora::styles {

enum class FieldMember { CitedPages, StaticText, StartPage, EndPage, Journal, Generic, Date };

// "Cited Pages", "Static Text", "Start Page", "End Page", "Journal",
// "Generic", "Date".
std::string_view FieldMemberName(FieldMember member);
std::optional<FieldMember> FieldMemberNamed(std::string_view name);
// The member that edits an entry; none for the author labels, which have
// their own dialog.
std::optional<FieldMember> FieldMemberFor(std::string_view genericLabel, std::string_view refType);
// What the member shows between its boxes: the type label for "Static
// Text", "Journal" and the generic dialog, the generic label for the rest.
std::string MemberLabel(FieldMember member, std::string_view genericLabel, std::string_view typeLabel);

// "Date": the short and the long group. A group is loaded from the
// incoming string each time its date format is chosen; a group never
// chosen keeps the controls as created (nothing selected, empty).
struct ShortDateGroup {
  int so = -1;  // "Order"
  std::string s1;
  int dz = -1, mz = -1, cn = -1;
  bool operator==(const ShortDateGroup&) const = default;
};
struct LongDateGroup {
  int lo = -1, cm = -1;
  std::string l1;
  int cd = -1;
  std::string l2;
  int cy = -1;
  bool bd = false, ad = false;  // day of week before, after the date
  int dw = -1;
  std::string l3;
  bool operator==(const LongDateGroup&) const = default;
};

enum class DatePart { Month, Day, Year };
// The places of the month, day and year lists left to right for the long
// "Order" (as designed, month day year, while none is selected).
std::array<DatePart, 3> LongDatePlaces(int lo);

struct DateEnabling {
  bool shortGroup = false, longGroup = false;
  bool weekday = false;               // the weekday list and l3
  bool weekdayBeforeSeparator = true;  // the list stands before l3
  bool operator==(const DateEnabling&) const = default;
};

struct FieldFormat {
  FieldMember member = FieldMember::Generic;
  std::string label;  // the entry's generic label
  bool doubleByte = false;
  std::string incoming;

  std::string bf, ff, af;  // font slots
  std::string bp, ap;
  int cp = 0;           // "Cited Pages"
  std::string st;       // "Static Text", as typed
  std::string b1, f1, a1, x1, y1;  // "Start Page", second row
  int ep = 0;           // "End Page"
  bool se = false;
  int pn = 0;           // "Journal"
  bool rp = false;
  int tc = 2;           // "Title": 0 "no", 1 "yes", 2 "sc"
  KeptYesNo sd, yt, yearDf, uf;
  int dateFormat = -1;  // "Date": df
  ShortDateGroup shortDate;
  LongDateGroup longDate;

  static FieldFormat Load(FieldMember member, std::string_view genericLabel, std::string_view codes,
                          bool formatDoubleByte);

  // Which of the generic dialog's own controls are shown.
  bool ShowsTitleControls() const { return member == FieldMember::Generic && label == "Title"; }
  bool ShowsYearControls() const { return member == FieldMember::Generic && label == "Year"; }

  // "Date": a date format chosen; its group is loaded from the incoming
  // string, dropping what was changed in it before.
  void ChooseDateFormat(int item);
  // "Include day of week before/after date": each clears the other.
  void SetWeekdayBefore(bool checked);
  void SetWeekdayAfter(bool checked);
  DateEnabling Enabling() const;

  // OK: the member's code string. Raises CodeValueError when a value would
  // not read back.
  std::string Build() const;
};

}  // namespace lumora::styles
