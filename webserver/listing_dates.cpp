#include "webserver/listing_dates.h"

namespace lumora::web {

namespace {

std::string Format(std::time_t time, const char* format) {
  std::tm parts{};
  if (::localtime_r(&time, &parts) == nullptr) return {};
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, n);
}

}  // namespace

std::string ListingDate(std::time_t time) { return Format(time, "%x"); }
std::string ListingTime(std::time_t time) { return Format(time, "%X"); }

}  // namespace lumora::web
