#pragma once
// Setting a statement parameter from a text (a request field, a tag's
// parameter), by the parameter's data type:
//   "0" counts as empty for every type.
//   string, memo         the text; null when empty
//   small int, integer,  the decimal value (0 when not a number); null when
//   word, large int      empty
//   Boolean              true when the text begins with "T" or "t"
//   float                the decimal number
//   currency, BCD        the decimal number to four decimals
//   date, time,          read in the short date and time forms of the
//   date-time            format settings given (never a process-wide one)
//   BLOB                 the text
//   anything else        "Unmatched parameter type for [name]"
// A text that does not read as the number or date its type needs raises the
// framework's EConvertError. Values are bound as parameters, never spliced
// into a statement's text.

#include <string>

namespace lumora {
class TParam;
}
namespace lumora::sys {
class FormatSettings;
}

namespace lumora::web {

void SetParamFromText(TParam& param, const std::string& text, const sys::FormatSettings& formats);

}  // namespace lumora::web
