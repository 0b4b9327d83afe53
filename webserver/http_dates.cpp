/*
 * Converts between HTTP date text and the local-time TDateTime the server works with.
 * ParseHttpDate splits the text into words and picks the field order from the word count. Six
 * words ending in GMT or UTC use one order and five words use the asctime order. It checks each
 * part, then turns the GMT moment into local time through timegm and localtime_r, returning -1
 * when any step fails. FormatHttpDateOfLocal reads a TDateTime as local wall time, lets mktime
 * find the time_t and hands it to FormatHttpDate, returning an empty string when a step fails.
 */
#include "webserver/http_dates.h"

#include <cctype>
#include <ctime>
#include <vector>

#include "webserver/url_text.h"

namespace lumora::web {

namespace {

int MonthOf(std::string_view name) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  // Only three-letter names match, so "November" gives 0; a match gives 1 to 12.
  if (name.size() != 3) return 0;
  for (int m = 0; m < 12; ++m) {
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      same = same && std::tolower(static_cast<unsigned char>(name[i])) == kMonths[m][i];
    }
    if (same) return m + 1;
  }
  return 0;
}

// The text split at blanks, commas and "-" (the date) while ":" stays
// inside the time word.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '-' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '-' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool Number(std::string_view word, int maxDigits, int& value) {
  // The digit limit makes "19940" fail as a year. value may be partly written when a later
  // character is not a digit.
  if (word.empty() || word.size() > static_cast<std::size_t>(maxDigits)) return false;
  value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool Time(std::string_view word, int& h, int& m, int& s) {
  // The word must be exactly "HH:MM:SS". A second of 60 passes here and is clamped later.
  if (word.size() != 8 || word[2] != ':' || word[5] != ':') return false;
  return Number(word.substr(0, 2), 2, h) && Number(word.substr(3, 2), 2, m) && Number(word.substr(6, 2), 2, s) &&
         h < 24 && m < 60 && s < 61;
}

}  // namespace

TDateTime ParseHttpDate(std::string_view text) {
  const std::vector<std::string_view> w = Words(text);
  int day = 0, month = 0, year = 0, h = 0, m = 0, s = 0;
  bool read = false;
  if (w.size() == 6 && (w[5] == "GMT" || w[5] == "UTC")) {
    // RFC 1123 (Sun, 06 Nov 1994 08:49:37 GMT) or RFC 850 (Sunday,
    // 06-Nov-94 08:49:37 GMT).
    month = MonthOf(w[2]);
    // The year must have two or four digits, so "994" fails although Number would take it.
    read = Number(w[1], 2, day) && month != 0 && Number(w[3], 4, year) && (w[3].size() == 2 || w[3].size() == 4) && Time(w[4], h, m, s);
    // "94" becomes 1994 and "05" becomes 2005.
    if (read && w[3].size() <= 2) year += year < 70 ? 2000 : 1900;
  } else if (w.size() == 5) {
    // asctime: Sun Nov  6 08:49:37 1994
    month = MonthOf(w[1]);
    read = month != 0 && Number(w[2], 2, day) && Time(w[3], h, m, s) && Number(w[4], 4, year) && w[4].size() == 4;
  }
  std::int32_t dayNumber = 0;
  // TryEncodeDayNumber also rejects a day the month lacks, such as 31 Feb.
  if (!read || !TryEncodeDayNumber(year, month, day, dayNumber)) return -1;
  std::tm gmt{};
  gmt.tm_year = year - 1900;
  gmt.tm_mon = month - 1;
  gmt.tm_mday = day;
  gmt.tm_hour = h;
  gmt.tm_min = m;
  gmt.tm_sec = s > 59 ? 59 : s;
  // timegm reads the fields as UTC. The local date and time of that moment then give the result.
  const std::time_t time = ::timegm(&gmt);
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr ||
      !TryEncodeDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, dayNumber)) {
    return -1;
  }
  // Worked example: 08:49:37 local gives ((8*60+49)*60+37)*1000 = 31777000 milliseconds on the
  // local date's day number.
  return DateTimeFromParts(dayNumber, ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000);
}

std::string FormatHttpDateOfLocal(TDateTime local) {
  std::int32_t dayNumber = 0, milliseconds = 0;
  if (!DateTimeToParts(local, dayNumber, milliseconds)) return {};
  int year = 0, month = 0, day = 0;
  DecodeDayNumber(dayNumber, year, month, day);
  if (year < 1 || year > 9999) return {};
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  const int seconds = milliseconds / 1000;
  parts.tm_hour = seconds / 3600;
  // Worked example: 31777000 ms is 31777 s, which gives hour 8, minute 529 % 60 = 49 and second
  // 37.
  parts.tm_min = seconds / 60 % 60;
  parts.tm_sec = seconds % 60;
  // -1 lets mktime decide whether daylight saving applies to this local time.
  parts.tm_isdst = -1;
  const std::time_t time = std::mktime(&parts);
  // mktime also returns -1 for the second before the epoch, which falls in 1969 or 1970 depending
  // on the zone. A -1 is therefore accepted in those two years.
  if (time == static_cast<std::time_t>(-1) && !(year == 1969 || year == 1970)) return {};
  return FormatHttpDate(time);
}

}  // namespace lumora::web
