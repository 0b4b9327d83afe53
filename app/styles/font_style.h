#pragma once
// "Define Font Style": the font value of one slot (bf, ff, af of a code
// string, b1, f1, a1 of "Start Page") as check boxes. The value is a row of
// control words, each "\" word " ": "\b \i " is bold italic; an empty value
// is the font as it is ("Plain (as is)").

#include <string>
#include <string_view>

namespace lumora::styles {

enum class FontBox { Plain, Bold, Italic, Underline, UpperCase, SmallCaps, Superscript, Subscript };

struct FontStyle {
  bool plain = true, bold = false, italic = false, underline = false;
  bool upperCase = false, smallCaps = false, superscript = false, subscript = false;

  // Reads the control words of a value; words it does not know are ignored.
  static FontStyle Read(std::string_view value);
  // A click that checks or clears one box, with the dialog's rules: plain
  // and bold/italic exclude each other, and plain comes back when none of
  // the three is checked; upper case and small caps exclude each other, so
  // do superscript and subscript.
  void Set(FontBox box, bool checked);
  // "\b ", "\i ", "\ul ", "\caps ", "\scaps ", "\super ", "\sub " in this
  // order for the checked boxes.
  std::string Build() const;

  bool operator==(const FontStyle&) const = default;
};

}  // namespace lumora::styles
