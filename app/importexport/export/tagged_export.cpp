/*
 * Turns one reference, read through a RecordAccessor, into text lines for a tagged export format:
 * the program's own tag file, Refer in its Unix and EndNote variants, or RIS. expGenTxt picks the
 * writer for the format. Each writer walks its constant table of field and tag rows in table order
 * and passes every line to longTxtAdd, which shapes the tag for the format and appends the line to
 * the caller's vector. A row's Kind selects special handling: name lists split into single names,
 * keywords merged with the caller's additional keywords, joined pages, and RIS years and dates
 * whose tag depends on Date_pub. Each record ends with its format's closing line or lines.
 */
#include "app/importexport/export/tagged_export.h"

#include <cstdio>

#include "app/importexport/export/record_accessor.h"

namespace lumora::importexport {

namespace {

// How a row's value becomes lines; kPlain is one line of the stored text.
enum class Kind { kPlain, kNames, kKeywords, kSecTitle, kPages, kYear, kDatePub };

// The own tag file: every field on one line, multi-valued fields as stored.
struct TagRow {
  const char* field;
  const char* tag;
};
// The row order is the line order in the output; each row writes a line only when its value is
// non-empty.
constexpr TagRow kTagFileRows[] = {
    {"Authors", "AU"},       {"Title", "TI"},          {"Sec_title", "ST"},     {"Year_pub", "YP"},
    {"Volume", "VL"},        {"Number", "NB"},         {"Page_start", "PS"},    {"Page_end", "PE"},
    {"Keywords", "KW"},      {"Ref_mark", "RM"},       {"Created_by", "RU"},    {"Ref_type", "RT"},
    {"Subject", "SB"},       {"Sec_authors", "SA"},    {"Notes", "NT"},         {"Place_pub", "PP"},
    {"Publisher", "PB"},     {"Tert_authors", "TA"},   {"Tert_title", "TT"},    {"Edition", "ED"},
    {"Date_pub", "DP"},      {"Type_work", "TW"},      {"Quat_authors", "QA"},  {"Quat_title", "QT"},
    {"Isbn_issn", "IS"},     {"Label", "LA"},          {"Abstract", "AB"},      {"Date_created", "DI"},
    {"Date_modified", "DM"}, {"Availability", "AV"},   {"Priority", "PR"},      {"Location", "LO"},
    {"Address", "AD"},       {"Language", "LG"},       {"Country", "CO"},       {"Url", "UR"},
    {"Custom_1", "C1"},      {"Custom_2", "C2"},       {"Custom_3", "C3"},      {"Custom_4", "C4"},
    {"Ref_doc", "RD"},       {"Modified_by", "MB"},    {"Custom_5", "C5"},      {"Custom_6", "C6"},
    {"Custom_7", "C7"},      {"Custom_8", "C8"},       {"Custom_date", "CD"},   {"Custom_number", "CU"},
    {"Attachment", "AT"},    {"File_as", "FA"},        {"Call_number", "CN"},   {"Description", "DE"},
    {"Reprint", "RP"},       {"Date_freeform", "DF"},  {"Ref_misc", "RS"},      {"Categories", "CA"},
    {"Web_post_hide", "WP"}, {"Title_short", "TH"},    {"Work_reviewed", "WR"}, {"Extent_work", "EW"},
    {"Section", "SE"},       {"Accession_num", "AC"},  {"Last_post", "LP"},     {"DOI", "DO"},
    {"Original_pub", "OP"},  {"DB_name", "DN"},        {"DB_provider", "DV"},
};
// The count is pinned, so adding or dropping a row must be matched here.
static_assert(std::size(kTagFileRows) == 67);

// Refer: the tag after "%" and a text put before the value, for each
// variant. kSecTitle's tags are those of a "Book Section" ("%B"), else "%J".
struct ReferRow {
  const char* field;
  const char* unixTag;
  const char* unixPrefix;
  // The two Refer variants can differ per field; for example, Edition is written as "%O Edition:
  // 2" for Unix but "%7 2" for EndNote.
  const char* endNoteTag;
  const char* endNotePrefix;
  Kind kind;
};
// Several fields share one tag (for example "O"); each one writes its own line under that tag.
constexpr ReferRow kReferRows[] = {
    {"Authors", "A", "", "A", "", Kind::kNames},
    {"Title", "T", "", "T", "", Kind::kPlain},
    {"Sec_title", "B", "", "B", "", Kind::kSecTitle},
    {"Year_pub", "D", "", "D", "", Kind::kPlain},
    {"Volume", "V", "", "V", "", Kind::kPlain},
    {"Number", "N", "", "N", "", Kind::kPlain},
    {"Page_start", "P", "", "P", "", Kind::kPages},
    {"Keywords", "K", "", "K", "", Kind::kKeywords},
    {"Ref_type", "O", "", "0", "", Kind::kPlain},
    {"Subject", "O", "", "O", "", Kind::kPlain},
    {"Sec_authors", "E", "", "E", "", Kind::kNames},
    {"Notes", "O", "", "O", "", Kind::kPlain},
    {"Place_pub", "C", "", "C", "", Kind::kPlain},
    {"Publisher", "I", "", "I", "", Kind::kPlain},
    {"Tert_authors", "E", "", "E", "", Kind::kNames},
    {"Tert_title", "B", "", "B", "", Kind::kPlain},
    {"Edition", "O", "Edition: ", "7", "", Kind::kPlain},
    {"Date_pub", "D", "", "8", "", Kind::kPlain},
    {"Type_work", "R", "", "9", "", Kind::kPlain},
    {"Quat_authors", "E", "", "E", "", Kind::kNames},
    {"Quat_title", "O", "", "O", "", Kind::kPlain},
    {"Isbn_issn", "O", "Isbn / Issn: ", "@", "", Kind::kPlain},
    {"Label", "L", "", "F", "", Kind::kPlain},
    {"Abstract", "X", "", "X", "", Kind::kPlain},
    {"Date_created", "O", "Date of Input: ", "O", "Date of Input: ", Kind::kPlain},
    {"Date_modified", "O", "Date Modified: ", "O", "Date Modified: ", Kind::kPlain},
    {"Availability", "O", "Availability: ", "O", "Availability: ", Kind::kPlain},
    {"Priority", "O", "Priority: ", "O", "Priority: ", Kind::kPlain},
    {"Location", "W", "", "W", "", Kind::kPlain},
    {"Address", "O", "", "O", "", Kind::kPlain},
    {"Language", "l", "", "l", "", Kind::kPlain},
    {"Country", "O", "Country: ", "O", "Country: ", Kind::kPlain},
    {"Url", "O", "Web: ", "O", "Web: ", Kind::kPlain},
    {"Custom_1", "O", "Custom 1: ", "1", "", Kind::kPlain},
    {"Custom_2", "O", "Custom 2: ", "2", "", Kind::kPlain},
    {"Custom_3", "O", "", "3", "", Kind::kPlain},
    {"Custom_4", "O", "", "4", "", Kind::kPlain},
    {"Ref_doc", "X", "", "X", "", Kind::kPlain},
};
static_assert(std::size(kReferRows) == 38);

// RIS. kSecTitle's tag depends on the type, kYear's and kDatePub's on
// Date_pub; their tag here is unused.
struct RisRow {
  const char* field;
  const char* tag;
  const char* prefix;
  Kind kind;
};
// A prefix is used only by kPlain rows, through the default branch of RisRecord.
constexpr RisRow kRisRows[] = {
    {"Authors", "A1", "", Kind::kNames},
    {"Title", "T1", "", Kind::kPlain},
    {"Sec_title", "T2", "", Kind::kSecTitle},
    {"Year_pub", "Y1", "", Kind::kYear},
    {"Volume", "VL", "", Kind::kPlain},
    {"Number", "IS", "", Kind::kPlain},
    {"Page_start", "SP", "", Kind::kPlain},
    {"Page_end", "EP", "", Kind::kPlain},
    {"Keywords", "KW", "", Kind::kKeywords},
    {"Subject", "N1", "", Kind::kPlain},
    {"Sec_authors", "A2", "", Kind::kNames},
    {"Notes", "N1", "", Kind::kPlain},
    {"Place_pub", "CY", "", Kind::kPlain},
    {"Publisher", "PB", "", Kind::kPlain},
    {"Tert_authors", "A3", "", Kind::kNames},
    {"Tert_title", "T3", "", Kind::kPlain},
    {"Edition", "M2", "", Kind::kPlain},
    {"Date_pub", "PY", "", Kind::kDatePub},
    {"Type_work", "M2", "", Kind::kPlain},
    {"Quat_authors", "A3", "", Kind::kNames},
    {"Quat_title", "N2", "", Kind::kPlain},
    {"Isbn_issn", "SN", "", Kind::kPlain},
    {"Label", "N1", "", Kind::kPlain},
    {"Abstract", "AB", "", Kind::kPlain},
    {"Date_created", "N1", "Date of Input: ", Kind::kPlain},
    {"Date_modified", "N1", "Date Modified: ", Kind::kPlain},
    {"Availability", "N1", "Availability: ", Kind::kPlain},
    {"Priority", "N1", "Priority: ", Kind::kPlain},
    {"Location", "N1", "", Kind::kPlain},
    {"Address", "N1", "", Kind::kPlain},
    {"Language", "N1", "", Kind::kPlain},
    {"Country", "N1", "Country: ", Kind::kPlain},
    {"Url", "N1", "Web: ", Kind::kPlain},
    {"Custom_1", "U1", "", Kind::kPlain},
    {"Custom_2", "U2", "", Kind::kPlain},
    {"Custom_3", "U3", "", Kind::kPlain},
    {"Custom_4", "U4", "", Kind::kPlain},
    {"Ref_doc", "AB", "", Kind::kPlain},
    {"Attachment", "L1", "", Kind::kPlain},
};
static_assert(std::size(kRisRows) == 39);

struct RisType {
  const char* refType;
  const char* tag;
};
// Matching is exact and case-sensitive; a Ref_type that is not listed is exported as "GEN".
constexpr RisType kRisTypes[] = {
    {"Journal Article", "JOUR"},      {"Book", "BOOK"},
    {"Book Section", "CHAP"},         {"Edited Book", "SER"},
    {"Magazine Article", "MGZN"},     {"Newspaper Article", "NEWS"},
    {"Conference Proceedings", "CONF"}, {"Generic", "GEN"},
    {"Thesis", "THES"},               {"Personal Communication", "PCOMM"},
    {"Computer Program", "COMP"},     {"Report", "RPRT"},
    {"Map", "MAP"},                   {"Audiovisual Material", "VIDEO"},
    {"Artwork", "ART"},               {"Patent", "PAT"},
};
static_assert(std::size(kRisTypes) == 16);

// TagFileRecord passes this key to longTxtAdd, which checks for it to pick the "--XX-- " line
// shape.
constexpr std::string_view kTagShape = "Lumora";

// The items of a "; " list: split at every ";", the blanks after each ";"
// dropped, empty items left out. (A stored list always has "; " between
// its items; a ";" without its blank no longer swallows the next letter.)
std::vector<std::string> ListItems(std::string_view text) {
  // For example, "Smith, J.;  Doe, A.;;x" gives "Smith, J.", "Doe, A." and "x". Blanks at the end
  // of an item are kept.
  std::vector<std::string> items;
  std::size_t at = 0;
  for (;;) {
    const std::size_t semi = text.find(';', at);
    std::string_view item = text.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at);
    // The first item keeps its leading blanks; only items that follow a ";" lose them.
    if (at > 0)
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (!item.empty()) items.emplace_back(item);
    if (semi == std::string_view::npos) return items;
    at = semi + 1;
  }
}

// A name split at its first ",": the family name before it, the given
// names after it and its blank. A name without a comma (a corporate
// author) is all family name.
void SplitName(std::string_view name, std::string& family, std::string& given) {
  // Only the first comma counts: "Smith, John" gives family "Smith" and given "John", and "Smith,
  // Jr., John" gives given "Jr., John".
  const std::size_t comma = name.find(',');
  if (comma == std::string_view::npos) {
    // given is cleared because callers reuse the same two strings for every name in a list.
    family = name, given.clear();
    return;
  }
  family = name.substr(0, comma);
  std::string_view rest = name.substr(comma + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  given = rest;
}

// "Family, Given", or the family name alone.
std::string FamilyFirst(const std::string& family, const std::string& given) {
  return given.empty() ? family : family + ", " + given;
}

// "Given Family", or the family name alone.
std::string GivenFirst(const std::string& family, const std::string& given) {
  return given.empty() ? family : given + " " + family;
}

// For example, "a; b" with additional "c" gives "a; b; c"; when either side is empty, the other is
// returned alone.
std::string CombinedKeywords(const RecordAccessor& record, std::string_view additional) {
  const std::string keywords = record.Text("Keywords");
  if (keywords.empty()) return std::string(additional);
  if (additional.empty()) return keywords;
  return keywords + "; " + std::string(additional);
}

std::string TwoDigits(int n) {
  char buf[8];
  // Zero-padded: 3 gives "03" and 12 stays "12".
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string FourDigits(int n) {
  char buf[16];
  // For example, 987 gives "0987".
  std::snprintf(buf, sizeof buf, "%04d", n);
  return buf;
}

void TagFileRecord(const RecordAccessor& record, std::string_view additional, std::vector<std::string>& lines) {
  for (const TagRow& row : kTagFileRows) {
    const std::string value = std::string_view(row.field) == "Keywords" ? CombinedKeywords(record, additional)
                                                                         : record.Text(row.field);
    if (!value.empty()) longTxtAdd(kTagShape, row.tag, value, lines);
  }
  // A dashed line closes each tag-file record, including one that produced no field lines.
  lines.emplace_back("------");
}

void ReferRecord(const RecordAccessor& record, bool endNote, std::string_view additional,
                 std::vector<std::string>& lines) {
  // Ref_type is read once, up front, for the kSecTitle choice below.
  const std::string refType = record.Text("Ref_type");
  for (const ReferRow& row : kReferRows) {
    const std::string tag = endNote ? row.endNoteTag : row.unixTag;
    const std::string prefix = endNote ? row.endNotePrefix : row.unixPrefix;
    switch (row.kind) {
      case Kind::kNames: {
        std::string family, given;
        for (const std::string& name : ListItems(record.Text(row.field))) {
          SplitName(name, family, given);
          // Both Refer variants pass kReferUnix because the "%X " line shape is the same. EndNote
          // writes "Smith, John" unchanged, while Unix writes "John Smith".
          longTxtAdd(kReferUnix, tag, endNote ? FamilyFirst(family, given) : GivenFirst(family, given), lines);
        }
        break;
      }
      case Kind::kKeywords: {
        const std::string value = CombinedKeywords(record, additional);
        if (!value.empty()) longTxtAdd(kReferUnix, tag, value, lines);
        break;
      }
      case Kind::kSecTitle: {
        const std::string value = record.Text(row.field);
        // The table's tag is ignored here: "%B" is used for a Book Section and "%J" for every
        // other type.
        if (!value.empty()) longTxtAdd(kReferUnix, refType == "Book Section" ? "B" : "J", value, lines);
        break;
      }
      case Kind::kPages: {
        // Written whenever the start page is there, the end page may be
        // empty ("%P 12-").
        const std::string start = record.Text("Page_start");
        // For example, start "12" with end "34" gives "%P 12-34".
        if (!start.empty()) longTxtAdd(kReferUnix, tag, start + "-" + record.Text("Page_end"), lines);
        break;
      }
      default: {
        const std::string value = record.Text(row.field);
        // Only default-kind rows get the prefix; for example, a Unix Edition of "2" becomes "%O
        // Edition: 2".
        if (!value.empty()) longTxtAdd(kReferUnix, tag, prefix + value, lines);
        break;
      }
    }
  }
  // An empty line separates Refer records.
  lines.emplace_back();
}

void RisRecord(const RecordAccessor& record, std::string_view additional, std::vector<std::string>& lines) {
  const std::string refType = record.Text("Ref_type");
  std::string type = "GEN";
  // Every entry is checked. Because the type names are distinct, at most one matches and sets the
  // tag.
  for (const RisType& t : kRisTypes)
    if (refType == t.refType) type = t.tag;
  // The TY line always comes first, before any field line.
  longTxtAdd(kRisReferenceManager, "TY", type, lines);
  // This is computed before the loop because the Year_pub row comes before the Date_pub row, yet
  // its tag depends on whether Date_pub is set.
  const bool hasDatePub = !record.Text("Date_pub").empty();
  for (const RisRow& row : kRisRows) {
    switch (row.kind) {
      case Kind::kNames: {
        std::string family, given;
        for (const std::string& name : ListItems(record.Text(row.field))) {
          SplitName(name, family, given);
          longTxtAdd(kRisReferenceManager, row.tag, FamilyFirst(family, given), lines);
        }
        break;
      }
      case Kind::kKeywords: {
        const std::string keywords = record.Text("Keywords");
        if (keywords.empty()) {
          // Additional keywords standing alone make one line as typed.
          if (!additional.empty()) longTxtAdd(kRisReferenceManager, row.tag, additional, lines);
          break;
        }
        for (const std::string& keyword : ListItems(CombinedKeywords(record, additional)))
          longTxtAdd(kRisReferenceManager, row.tag, keyword, lines);
        break;
      }
      case Kind::kSecTitle: {
        const std::string value = record.Text(row.field);
        if (value.empty()) break;
        // "BT" is used for a Book Section, "JO" for a Journal Article, and "T2" otherwise.
        const char* tag = refType == "Book Section" ? "BT" : refType == "Journal Article" ? "JO" : "T2";
        longTxtAdd(kRisReferenceManager, tag, value, lines);
        break;
      }
      case Kind::kYear: {
        const std::string year = record.Text(row.field);
        // For example, Year_pub "2020" gives "Y1  - 2020///" when Date_pub is empty, and "Y2  -
        // 2020///" when Date_pub is set (Date_pub then writes Y1 itself).
        if (!year.empty()) longTxtAdd(kRisReferenceManager, hasDatePub ? "Y2" : "Y1", year + "///", lines);
        break;
      }
      case Kind::kDatePub: {
        if (!hasDatePub) break;
        // The stored date as yyyy/mm/dd, whatever the user's short date
        // form; "Y1" the same with the empty remainder of the RIS form.
        std::string date;
        if (const std::optional<DateParts> d = record.Date(row.field))
          date = FourDigits(d->year) + "/" + TwoDigits(d->month) + "/" + TwoDigits(d->day);
        else
          date = record.Text(row.field);
        longTxtAdd(kRisReferenceManager, "PY", date, lines);
        // For example, 5 March 2020 gives "PY  - 2020/03/05" and then "Y1  - 2020/03/05/".
        longTxtAdd(kRisReferenceManager, "Y1", date + "/", lines);
        break;
      }
      default: {
        const std::string value = record.Text(row.field);
        if (!value.empty()) longTxtAdd(kRisReferenceManager, row.tag, row.prefix + value, lines);
        break;
      }
    }
  }
  // Each RIS record closes with "ER  - " followed by an empty line.
  lines.emplace_back("ER  - ");
  lines.emplace_back();
}

}  // namespace

const std::vector<std::string>& TaggedFormatNames() {
  // The list is built once, on first use, and keeps these five names in this order.
  static const std::vector<std::string> names = {std::string(kLumoraTagFile), std::string(kBibTeXLaTeX),
                                                 std::string(kReferUnix), std::string(kReferEndNote),
                                                 std::string(kRisReferenceManager)};
  return names;
}

// The line shapes are "--AU-- value" for the tag file, "%A value" for Refer and "AU  - value" for
// RIS. The value is appended as given, and any other format adds no line.
void longTxtAdd(std::string_view format, std::string_view tag, std::string_view value,
                std::vector<std::string>& lines) {
  std::string line;
  if (format == kTagShape) {
    line.append("--").append(tag).append("-- ");
  } else if (format == kReferUnix) {
    line.append("%").append(tag).append(" ");
  } else if (format == kRisReferenceManager) {
    line.append(tag).append("  - ");
  } else {
    return;
  }
  line.append(value);
  lines.push_back(std::move(line));
}

// Both Refer variants share ReferRecord, told apart by its flag; a format matching none of the
// four branches adds no lines.
void expGenTxt(const RecordAccessor& record, std::string_view format, std::string_view additionalKeywords,
               std::vector<std::string>& lines) {
  if (format == kLumoraTagFile)
    TagFileRecord(record, additionalKeywords, lines);
  else if (format == kReferUnix)
    ReferRecord(record, false, additionalKeywords, lines);
  else if (format == kReferEndNote)
    ReferRecord(record, true, additionalKeywords, lines);
  else if (format == kRisReferenceManager)
    RisRecord(record, additionalKeywords, lines);
}

}  // namespace lumora::importexport
