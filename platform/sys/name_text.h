#pragma once
// Names compared without regard to case, by the simple one-to-one case
// mapping (never a locale): ini sections and keys, registry keys and value
// names, components of installation-relative file names.

#include <string_view>

namespace lumora::sys {

int CompareNameText(std::string_view a, std::string_view b);
bool SameNameText(std::string_view a, std::string_view b);

}  // namespace lumora::sys
