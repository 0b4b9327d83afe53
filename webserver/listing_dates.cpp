#include "webserver/listing_dates.h"

#include "platform/data/date_time.h"
#include "platform/sys/format_settings.h"

namespace lumora::web {

namespace {

// The file time as the local date and time, or false when the system
// cannot break it down.
bool LocalDateTime(std::time_t time, TDateTime& value) {
  std::tm parts{};
  if (::localtime_r(&time, &parts) == nullptr) return false;
  std::int32_t day = 0;
  if (!TryEncodeDayNumber(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, day)) return false;
  const std::int32_t seconds = std::min(parts.tm_sec, 59) + 60 * (parts.tm_min + 60 * parts.tm_hour);
  value = DateTimeFromParts(day, seconds * 1000);
  return true;
}

std::string Format(std::time_t time, const sys::FormatSettings& settings, const char* format) {
  TDateTime value = 0;
  return LocalDateTime(time, value) ? settings.FormatDateTime(format, value) : std::string();
}

}  // namespace

std::string ListingDate(std::time_t time, const sys::FormatSettings& settings) {
  return Format(time, settings, "ddddd");
}
std::string ListingTime(std::time_t time, const sys::FormatSettings& settings) {
  return Format(time, settings, "tt");
}

}  // namespace lumora::web
