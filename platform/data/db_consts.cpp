/*
 * Fills message texts with string arguments and throws the result as EDatabaseError.
 */
#include "platform/data/db_consts.h"

#include "platform/data/database_error.h"

namespace lumora {

std::string FormatText(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Placeholders beyond the last argument stay as written, and surplus arguments are ignored:
    // FormatText(SFieldNotFound, {"ID"}) gives "Field 'ID' not found".
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
        next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

void DatabaseErrorFmt(std::string_view text, std::initializer_list<std::string_view> args) {
  throw EDatabaseError(FormatText(text, args));
}

}  // namespace lumora
