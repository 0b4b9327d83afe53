#pragma once
// The statement guard: whether a text is one SELECT and nothing else, told
// by parsing it alone. Nothing is prepared or executed, no table opened,
// no file touched. The application refuses any statement it did not build
// itself (commands from links and the command line, stored collections,
// filter texts) when the guard says no, so SQL from outside can only read.

#include <string_view>

namespace molvex::sql {

// True when text is exactly one SELECT (UNION parts and sub-selects
// allowed) without INTO, followed by nothing but blanks, comments and at
// most one ";". A text that does not parse gives false.
bool IsSingleSelect(std::string_view text);

}  // namespace molvex::sql
