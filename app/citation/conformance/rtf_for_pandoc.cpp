#include "app/citation/conformance/rtf_for_pandoc.h"

#include <cctype>

namespace lumora::citation::conformance {

std::string RtfForPandoc(std::string_view rtf) {
  std::string out;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    out += rtf[i];
    if (rtf[i] == '\\' && i + 1 < rtf.size() && rtf[i + 1] == '\\') {
      out += rtf[++i];
      continue;
    }
    if (rtf[i] != '\\' || i + 2 >= rtf.size() || rtf[i + 1] != 'u') continue;
    std::size_t j = i + 2;
    if (j < rtf.size() && rtf[j] == '-') ++j;
    const std::size_t digits = j;
    while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j]))) ++j;
    if (j == digits || j >= rtf.size() || rtf[j] == ' ') continue;
    // The "\" is already out; this adds "u252 ", and i = j - 1 lets the next pass copy the "?".
    out += std::string(rtf.substr(i + 1, j - i - 1)) + " ";
    i = j - 1;
  }
  return out;
}

}  // namespace lumora::citation::conformance
