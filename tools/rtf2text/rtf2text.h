#pragma once
// rtf2text, the tool: the text, the model or the canonical RTF of a
// rich-text file.
//
//   rtf2text [--hidden] [--fields] [--lines] FILE   PlainText, one line per paragraph
//   rtf2text --model FILE                           the model as an indented dump
//   rtf2text --roundtrip FILE                       the canonical RTF
//   rtf2text --help | --version
//
// FILE "-" reads standard input. --hidden keeps hidden text, --fields the
// field instructions, --lines makes line breaks new lines. Input that is
// not empty and does not start with "{\rtf" is refused with "FILE is not
// an RTF document." and exit 1, as is a file that is missing or cannot be
// read. Errors of the reader print "rtf2text: FILE: message at byte N" and
// exit 1; warnings go to the error stream; wrong arguments exit 2.

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::tools {

int Rtf2Text(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace lumora::tools
