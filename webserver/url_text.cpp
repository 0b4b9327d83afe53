/*
 * Implements the path encoder by passing "/" to the shared text helper as the byte left unencoded,
 * and builds HTTP dates from the GMT broken-down time.
 */
#include "webserver/url_text.h"

#include <cstdio>

namespace lumora::web {

std::string PercentEncodePath(std::string_view path) { return text::PercentEncoded(path, "/"); }

std::string FormatHttpDate(std::time_t time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm parts{};
  // A time that cannot be split into UTC fields yields an empty string.
  if (::gmtime_r(&time, &parts) == nullptr) return {};
  char text[40];
  // tm_wday counts from Sunday as 0 and tm_year from 1900, so 94 prints as 1994.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

}  // namespace lumora::web
