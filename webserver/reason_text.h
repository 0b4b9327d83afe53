#pragma once
// The status reason table shared by the built-in answers and the response
// object: each known code maps to a text that begins with the code
// ("404 Not Found"). The texts are part of what clients see and are kept
// as they have always been sent, "503 Service Unvailable" included.

#include <string>

namespace lumora::web {

// The reason text of code, or an empty text for a code not in the table.
std::string ReasonText(int code);

}  // namespace lumora::web
