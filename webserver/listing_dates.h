#pragma once
// How the directory listing writes an entry's date and time of last write:
// the short date ("ddddd") and the long time ("tt") of the format settings
// the server was given, from the file's time in the local time zone.

#include <ctime>
#include <string>

namespace lumora::sys {
class FormatSettings;
}

namespace lumora::web {

std::string ListingDate(std::time_t time, const sys::FormatSettings& settings);
std::string ListingTime(std::time_t time, const sys::FormatSettings& settings);

}  // namespace lumora::web
