#pragma once
// Dates in HTTP headers against the local date-times the application holds
// (the framework's TDateTime). Request dates are read in the three forms a
// client may send and turned into local time; response dates are stored
// local times, turned into GMT and written in the RFC 1123 form.

#include <string>
#include <string_view>

#include "platform/data/date_time.h"

namespace lumora::web {

// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" or
// "Sun Nov  6 08:49:37 1994" (the day name is not checked) as a local
// date-time; -1 when the text is empty or none of these.
TDateTime ParseHttpDate(std::string_view text);

// A local date-time as an RFC 1123 date in GMT; empty when it lies outside
// what the system's time functions cover.
std::string FormatHttpDateOfLocal(TDateTime local);

}  // namespace lumora::web
