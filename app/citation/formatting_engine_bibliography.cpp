// The engine's side of bibliography entries: the layout of the entries in
// an RTF header.

#include "app/citation/bibliography_text.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"

namespace lumora::citation {

std::string FormattingEngine::BadIndentError(std::string_view style, std::string_view codes) {
  return "Output style \"" + std::string(style) + "\": the bibliography indent " + std::string(codes) +
         " is not a number; its default is used.";
}

void FormattingEngine::getLayoutParams(std::vector<std::string>& headerLines) {
  const BibLayout layout = BibLayoutOf(CurrentRow().Field(FormatField::Cit_misc));
  if (!layout.badCodes.empty()) {
    const std::string& name = CurrentRow().Field(FormatField::Journal_abbr);
    AddScanError(BadIndentError(name.empty() ? styleName : name, layout.badCodes));
  }
  for (std::string& line : headerLines) {
    const std::size_t at = line.find("\\pard\\");
    if (at == std::string::npos) continue;
    line.insert(at + 5, layout.text);
    return;
  }
}

}  // namespace lumora::citation
