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
//
// Exit status 0, or 2 for bad arguments (with a message on standard error).

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::tools {

int KxTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace lumora::tools
