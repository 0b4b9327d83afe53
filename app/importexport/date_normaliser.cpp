// returnRightDate and the smart date reading of import values.
#include <cctype>

#include "app/importexport/import_record.h"
#include "app/importexport/import_state.h"
#include "app/importexport/normalisers.h"
#include "platform/data/date_time.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"

namespace lumora::importexport {

namespace {

// These are three-letter lower-case stems. returnRightDate searches month texts for them, and
// MonthOfName accepts them as whole words.
constexpr const char* kMonthStems[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const char* kEnglishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};

// Returns true only for a non-empty text of ASCII digits, so an empty value never takes the
// all-digits path.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Text before the first x and after it; without x the first part is empty
// and the rest the whole text, as the filter's separators are read.
void Split(std::string_view s, std::string_view x, std::string& before, std::string& after) {
  // An empty separator counts as not found, so the whole text goes into after.
  const std::size_t at = x.empty() ? std::string_view::npos : s.find(x);
  if (at == std::string_view::npos) {
    before.clear();
    after.assign(s);
    return;
  }
  before.assign(s.substr(0, at));
  after.assign(s.substr(at + x.size()));
}

// The month number of a name (English or the locale's, long or short, any
// case); 0 when it is none.
int MonthOfName(const sys::FormatSettings& settings, std::string_view word) {
  // All spellings are compared in lower case, and the first month in calendar order that matches
  // wins.
  const std::string w = Utf8LowerCase(word);
  for (int m = 1; m <= 12; ++m) {
    if (w == Utf8LowerCase(kEnglishMonths[m - 1]) || w == kMonthStems[m - 1] ||
        w == Utf8LowerCase(settings.LongMonthName(m)) || w == Utf8LowerCase(settings.ShortMonthName(m)))
      return m;
    // Short names written with a full stop ("Sept." is not one of them).
    std::string shortName = Utf8LowerCase(settings.ShortMonthName(m));
    // The tokenizer never keeps a full stop, so a locale short name such as "jan." must also match
    // the word "jan".
    if (!shortName.empty() && shortName.back() == '.' && w + "." == shortName) return m;
  }
  // Letter tokens drop the stop, so "Sept." arrives as "sept", which no table holds.
  if (w == "sept") return 9;
  return 0;
}

struct Token {
  std::string text;
  bool number;
};

// Years of three or more digits stay as written. Shorter years fall into the hundred years that
// start fifty years back: with current year 2024, low is 1974, so 5 becomes 1905 and then 2005,
// while 80 becomes 1980.
int Pivot(int year, std::size_t digits, int currentYear) {
  if (digits > 2) return year;
  const int low = currentYear - 50;
  year += low - low % 100;
  if (year < low) year += 100;
  return year;
}

bool Valid(int y, int m, int d) {
  std::int32_t dayNumber;
  return TryEncodeDayNumber(y, m, d, dayNumber);
}

// The order of day, month and year in the short date format ("DMY", "MDY",
// "YMD").
std::string FieldOrder(const std::string& format) {
  std::string order;
  for (char c : format) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the first D, M and Y count: "dd.MM.yyyy" gives "DMY" and "yyyy-MM-dd" gives "YMD". A
    // format missing any one of them falls back to "MDY".
    if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) order += u;
  }
  return order.size() == 3 ? order : "MDY";
}

}  // namespace

bool SmartDate(const ImportState& state, std::string_view text, int& year, int& month, int& day) {
  const sys::FormatSettings& settings = state.Settings();
  // Two-digit years pivot on the state's clock when it has one, and on the default clock
  // otherwise.
  const int currentYear = state.Clock() ? state.Clock()->CurrentYear() : sys::DefaultClock().CurrentYear();
  // Tokens: runs of digits and runs of letters (any byte over 0x7F counts as
  // a letter, so month names in other scripts stay whole).
  std::vector<Token> tokens;
  std::string separators;  // the characters between numeric tokens
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      std::size_t j = i;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      tokens.push_back({std::string(text.substr(i, j - i)), true});
      i = j;
    } else if (std::isalpha(c) || c >= 0x80) {
      std::size_t j = i;
      while (j < text.size() && (std::isalpha(static_cast<unsigned char>(text[j])) ||
                                 static_cast<unsigned char>(text[j]) >= 0x80))
        ++j;
      tokens.push_back({std::string(text.substr(i, j - i)), false});
      i = j;
    } else {
      // Blanks and commas are dropped, so "May 17, 2001" has no separators while "17-May-2001"
      // gives "--".
      if (c != ' ' && c != ',') separators += static_cast<char>(c);
      ++i;
    }
  }
  // Exactly three tokens are required, for day, month and year.
  if (tokens.size() != 3) return false;
  auto num = [](const Token& t, int& v) {
    // Texts longer than four digits are refused, and v keeps its previous value.
    if (!t.number || t.text.size() > 4) return false;
    v = std::stoi(t.text);
    return true;
  };
  int a = 0, b = 0, c = 0;
  if (tokens[0].number && tokens[1].number && tokens[2].number) {
    // Numeric: "/", "-" or "." between the parts.
    if (separators.size() != 2 || separators.find_first_not_of("/-.") != std::string::npos) return false;
    num(tokens[0], a), num(tokens[1], b), num(tokens[2], c);
    if (tokens[0].text.size() == 4) {  // ISO: year first
      year = a, month = b, day = c;
    } else {
      // Otherwise the locale's short date order decides: with "M/d/yyyy" and current year 2024,
      // "05/17/01" becomes 17 May 2001.
      const std::string order = FieldOrder(settings.ShortDateFormat());
      const int values[3] = {a, b, c};
      for (int k = 0; k < 3; ++k) {
        if (order[k] == 'D') day = values[k];
        if (order[k] == 'M') month = values[k];
        if (order[k] == 'Y') year = Pivot(values[k], tokens[k].text.size(), currentYear);
      }
    }
    // TryEncodeDayNumber decides validity, so day-month pairs such as 31 April and any month 13
    // fail here.
    return Valid(year, month, day);
  }
  // With a month name: month day year, day month year, year month day
  // ("17. Mai 2001" and "17-May-2001" too).
  if (separators.find_first_not_of("/-.") != std::string::npos) return false;
  // Exactly one token may be a word; a second word rejects the text.
  int nameAt = -1;
  for (int k = 0; k < 3; ++k)
    if (!tokens[k].number) {
      if (nameAt >= 0) return false;
      nameAt = k;
    }
  month = MonthOfName(settings, tokens[nameAt].text);
  if (month == 0) return false;
  const Token* first = nullptr;
  const Token* second = nullptr;
  for (int k = 0; k < 3; ++k)
    if (k != nameAt) (first ? second : first) = &tokens[k];
  if (!num(*first, a) || !num(*second, b)) return false;
  if (nameAt == 0) {  // May 17, 2001
    day = a;
    year = Pivot(b, second->text.size(), currentYear);
  } else if (nameAt == 1 && first->text.size() == 4) {  // 2001 May 17
    year = a;
    day = b;
  } else if (nameAt == 1) {  // 17 May 2001
    day = a;
    year = Pivot(b, second->text.size(), currentYear);
  } else {
    // A name in last place, as in "2001 17 May", is not accepted.
    return false;
  }
  return Valid(year, month, day);
}

// Returns a date text in the locale's field order with its separator, or empty when no full date
// is found. A lone year may still fill Year_pub.
std::string returnRightDate(ImportState& state, const TypeCodes& codes, ImportRecord& record,
                            std::string_view input, bool yearFlag) {
  const std::string& df = codes.df;
  // 1.
  std::string v(input);
  while (!v.empty() && v.front() == ' ') v.erase(0, 1);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  // Only the first run of six dashes is removed. Trailing non-digits are cut next, so "17 May
  // 2001." ends in its year.
  if (const std::size_t dash = v.find("------"); dash != std::string::npos) v.erase(dash, 6);
  while (!v.empty() && (v.back() < '0' || v.back() > '9')) v.pop_back();

  std::string y, m, d;
  bool readable = true;
  // Digit strings other than 4, 6 or 8 long leave all parts empty, and the function returns empty
  // without a warning.
  if (AllDigits(v)) {
    // 2.
    const bool noSeparators = codes.fd.empty() && codes.sd.empty();
    if (v.size() == 4) {
      y = v;
    } else if (noSeparators && (v.size() == 6 || v.size() == 8)) {
      // yl is the year length. With df "1", "20010517" gives year 2001, month 05, day 17; with df
      // "0", "051701" gives month 05, day 17, year 01.
      const std::size_t yl = v.size() - 4;  // 2 or 4
      if (df == "0") {
        m = v.substr(0, 2), d = v.substr(2, 2), y = v.substr(4);
      } else if (df == "1" || df == "3" || df.empty()) {
        y = v.substr(0, yl), m = v.substr(yl, 2), d = v.substr(yl + 2, 2);
      } else if (df == "2") {
        d = v.substr(0, 2), m = v.substr(2, 2), y = v.substr(4);
      }
    }
  } else if (df == "0" || df == "1" || df == "2") {
    // 3.
    std::string first, rest, second, third;
    // When fd is empty, Split leaves first empty and puts the whole value into rest.
    Split(v, codes.fd, first, rest);
    Split(rest, codes.sd, second, third);
    if (df == "0") m = first, d = second, y = third;
    if (df == "1") y = first, m = second, d = third;
    if (df == "2") d = first, m = second, y = third;
    // 4. Month names.
    const std::string lower = Utf8LowerCase(m);
    // A month word is matched by stem anywhere in its text, so "MAY." becomes "5"; a numeric month
    // stays unchanged.
    for (int k = 0; k < 12; ++k)
      if (lower.find(kMonthStems[k]) != std::string::npos) {
        m = std::to_string(k + 1);
        break;
      }
  } else if (df == "3" || df.empty()) {
    int yy, mm, dd;
    if (SmartDate(state, v, yy, mm, dd)) {
      y = std::to_string(yy), m = std::to_string(mm), d = std::to_string(dd);
    } else {
      // When smart reading fails, a trailing run of two or four digits is taken as the year;
      // anything else counts as unreadable.
      std::size_t s = v.size();
      while (s > 0 && v[s - 1] >= '0' && v[s - 1] <= '9') --s;
      const std::string digits = v.substr(s);
      if (digits.size() == 2 || digits.size() == 4) y = digits;
      readable = !y.empty();
    }
  }

  auto warnDate = [&] {
    const std::string datePub = record.Get("Date_pub");
    // The warning names the record by a shortened Date_pub, its Year_pub and its Sec_title.
    state.RecordWarning("Warning: Record \"" + ShortString(datePub, Utf8OffsetOfCodePoint(datePub, 10)) + "..., " +
                        record.Get("Year_pub") + " -- " + record.Get("Sec_title") + "\" has invalid Date data.");
  };
  if (!readable) warnDate();

  // A year without a month or day can only fill an empty Year_pub, and only when yearFlag is set;
  // no date is returned.
  if (!y.empty() && (m.empty() || d.empty())) {
    // 5.
    if (yearFlag && record.Get("Year_pub").empty()) record.Set("Year_pub", checkPostInteger(state, record, y, "Year"));
    return {};
  }
  if (y.empty() || m.empty() || d.empty()) return {};
  // 6.
  const sys::FormatSettings& settings = state.Settings();
  // The first letter of the short date format picks the order, with 'm' for an empty format:
  // "dd.MM.yyyy" and parts 2001, 5, 17 give "17.5.2001".
  const char lead = settings.ShortDateFormat().empty()
                        ? 'm'
                        : static_cast<char>(std::tolower(static_cast<unsigned char>(settings.ShortDateFormat()[0])));
  const std::string sep(1, settings.DateSeparator());
  const std::string date = lead == 'y' ? y + sep + m + sep + d : lead == 'm' ? m + sep + d + sep + y : d + sep + m + sep + y;
  // A text rejected by the state's CheckDate is warned about and dropped.
  if (!state.CheckDate(date)) {
    warnDate();
    return {};
  }
  // Unlike the lone-year case, a full date leaves Year_pub alone during a delimited run.
  if (yearFlag && record.Get("Year_pub").empty() && !state.Flags().delimitedRun)
    record.Set("Year_pub", checkPostInteger(state, record, y, "Year"));
  return date;
}

}  // namespace lumora::importexport
