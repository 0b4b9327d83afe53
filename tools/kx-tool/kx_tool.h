#pragma once
// kx-tool: the full-text engine on the command line.
//
//   kx-tool words [--delims refs|notes|TEXT] [--min-len N] [--omit W,W]
//                 [--word-size N] [TEXT ...]
//       cuts the text (the arguments joined by blanks, else standard input)
//       into words as an index stores them, one word a line. "refs" are the
//       references index's delimiters, "notes" (the default) the notes
//       index's, any other TEXT delimiters in caret notation. The word size
//       is the words table's word field (default 20, 5 to 40).
//   kx-tool like [WORD ...]
//       the sound-alike key of each word (the arguments, else the words of
//       standard input), one a line.
//   kx-tool bits encode --max N BITS
//       the stored form of a bitmap of bits 0..N holding BITS ("5,900",
//       "0-9,20", "" for none): its encoding, total length, encoding data
//       and the record as the words table holds it, in hexadecimal.
//   kx-tool bits decode --max N HEX
//       the reverse: the count and the bits of such a record.
//
// Exit status 0, 1 for a damaged record, or 2 for bad arguments (with a message on standard error).

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::tools {

int KxTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace lumora::tools
