#pragma once
// How the directory listing writes an entry's date and time of last write:
// the short date and the long time of the system's format settings.

#include <ctime>
#include <string>

namespace lumora::web {

std::string ListingDate(std::time_t time);
std::string ListingTime(std::time_t time);

}  // namespace lumora::web
