/*
 * Turns a field's value into the lines an indexing handler passes on: the RTF core splits the
 * text, a null or malformed field gives none, and the list is replaced inside one update.
 */
#include "fulltext/rtf_field_lines.h"

#include <string>
#include <vector>

#include "fulltext/kx_error.h"
#include "platform/data/fields/field.h"
#include "platform/data/strings.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_error.h"

namespace lumora::fulltext {

void RtfFieldToLines(const lumora::TField* field, lumora::TStrings* lines) {
  if (lines == nullptr || field == nullptr) RaiseKestrix(kxeInvalidParameter);
  std::vector<std::string> text;
  if (!field->IsNull()) {
    try {
      text = rtf::RtfToLines(field->AsString());
    } catch (const rtf::RtfError&) {
      // Malformed RTF: nothing of this field goes into the index.
      text.clear();
    }
  }
  lines->BeginUpdate();
  // A failing Clear or Add still ends the update before the error goes on.
  try {
    lines->Clear();
    for (const std::string& line : text) lines->Add(line);
  } catch (...) {
    lines->EndUpdate();
    throw;
  }
  lines->EndUpdate();
}

}  // namespace lumora::fulltext
