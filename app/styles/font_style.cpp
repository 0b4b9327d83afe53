/*
 * Converts a font slot's value between its text of control words and the dialog's check boxes.
 * Read parses the text, Set applies one click under the exclusion rules, and Build writes the text
 * again. Plain has no word of its own: it is derived from bold and italic, and Build leaves it
 * out.
 */
#include "app/styles/font_style.h"

namespace lumora::styles {

FontStyle FontStyle::Read(std::string_view value) {
  FontStyle f;
  f.plain = false;
  // Each word begins with "\" and ends with a blank; a last word without
  // its blank still counts.
  std::size_t pos = value.find('\\');
  while (pos != std::string_view::npos) {
    std::size_t end = value.find_first_of(" \\", pos + 1);
    const std::string_view word = value.substr(pos + 1, (end == std::string_view::npos ? value.size() : end) - pos - 1);
    if (word == "b") f.bold = true;
    else if (word == "i") f.italic = true;
    else if (word == "ul") f.underline = true;
    else if (word == "caps") f.upperCase = true;
    else if (word == "scaps") f.smallCaps = true;
    else if (word == "super") f.superscript = true;
    else if (word == "sub") f.subscript = true;
    pos = end == std::string_view::npos ? end : value.find('\\', end);
  }
  f.plain = !f.bold && !f.italic;
  return f;
}

void FontStyle::Set(FontBox box, bool checked) {
  switch (box) {
    case FontBox::Plain:
      plain = checked;
      if (checked) bold = italic = false;
      break;
    case FontBox::Bold:
    case FontBox::Italic:
      (box == FontBox::Bold ? bold : italic) = checked;
      if (checked) plain = false;
      break;
    case FontBox::Underline:
      underline = checked;
      break;
    case FontBox::UpperCase:
      upperCase = checked;
      if (checked) smallCaps = false;
      break;
    case FontBox::SmallCaps:
      smallCaps = checked;
      if (checked) upperCase = false;
      break;
    case FontBox::Superscript:
      superscript = checked;
      if (checked) subscript = false;
      break;
    case FontBox::Subscript:
      subscript = checked;
      if (checked) superscript = false;
      break;
  }
  // Plain is set again whenever a click leaves plain, bold and italic all clear, e.g. clearing
  // Plain alone, or clearing Bold with italic off.
  if (!plain && !bold && !italic) plain = true;
}

std::string FontStyle::Build() const {
  std::string v;
  if (bold) v += "\\b ";
  if (italic) v += "\\i ";
  if (underline) v += "\\ul ";
  if (upperCase) v += "\\caps ";
  if (smallCaps) v += "\\scaps ";
  if (superscript) v += "\\super ";
  if (subscript) v += "\\sub ";
  return v;
}

}  // namespace lumora::styles
