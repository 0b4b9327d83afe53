#pragma once
// The name=value lists of a request: query and form fields (split at "&",
// "+" and "%xx" decoded) and the "Cookie" header (pairs split at ";",
// values percent-decoded); the checks every header line the server writes
// passes, and the encoding of cookie values.
//
// Cookie values are written with every byte outside the cookie-octet set
// (controls, blank, '"', ',', ';', '\', DEL and above) and "%" itself as
// "%XX", so any text (a posted name with blanks and quotes, a CR LF) fits
// in one header line and reads back as it was.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::web {

using TFieldList = std::vector<std::pair<std::string, std::string>>;

// "a=1&b=x+y%21": the pairs in order, both sides decoded; a pair without
// "=" is a name with an empty value; empty pairs are skipped.
TFieldList SplitFormFields(std::string_view text);

// The "Cookie" header: "a=1; b=2", names and values trimmed, values
// percent-decoded ("+" stays).
TFieldList SplitCookieFields(std::string_view header);

// The first value of name in fields (names without regard to case); found
// tells whether there was one.
std::string FindField(const TFieldList& fields, std::string_view name, bool* found = nullptr);

std::string EncodeCookieValue(std::string_view value);
// "%XX" decoded; every other byte as it stands.
std::string DecodeCookieValue(std::string_view value);

// A header or cookie name: one or more token characters.
bool IsHttpToken(std::string_view name);
// A header value: no CR, LF or NUL.
bool IsSafeHeaderValue(std::string_view value);
// Raise EHttpHeaderError unless the check holds.
void CheckHeaderName(std::string_view name);
void CheckHeaderValue(std::string_view value);

}  // namespace lumora::web
