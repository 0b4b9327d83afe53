/*
 * Inserts the link table's encryption clause into a creation script. The first USER MAJOR VERSION
 * after the link_rec DROP statement gets a new line in front of it: ENCRYPTED WITH, the quoted
 * password, then CR LF.
 */
#include "app/core/creation_script.h"

#include <stdexcept>

namespace lumora::core {

std::string AddLinkRecEncryption(std::string_view script, std::string_view password) {
  const std::size_t drop = script.find(kLinkRecDropStatement);
  if (drop == std::string_view::npos) {
    throw std::invalid_argument("The creation script holds no " + std::string(kLinkRecDropStatement));
  }
  const std::size_t version = script.find("USER MAJOR VERSION", drop);
  if (version == std::string_view::npos) {
    throw std::invalid_argument("The creation script holds no USER MAJOR VERSION after " +
                                std::string(kLinkRecDropStatement));
  }
  // Each double quote is doubled: the password a, quote, b becomes a, quote, quote, b.
  std::string quoted;
  for (char c : password) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  std::string result;
  // The 20 extra bytes cover the clause's 19 fixed characters: ENCRYPTED WITH, a blank, two quotes
  // and CR LF.
  result.reserve(script.size() + quoted.size() + 20);
  result.append(script.substr(0, version));
  result.append("ENCRYPTED WITH \"").append(quoted).append("\"\r\n");
  result.append(script.substr(version));
  return result;
}

}  // namespace lumora::core
