#pragma once
// kx-tool: the full-text engine on the command line.
//
//   kx-tool words [--delims refs|notes|TEXT] [--min-len N] [--omit W,W]
//                 [--word-size N] [TEXT ...]
//       cuts the text (the arguments joined by blanks, else standard input)
//       into words as an index stores them, one word a line. "refs" are the
//       desktop program's references index's delimiters, "notes" (the
//       default) its notes index's, any other TEXT delimiters in caret
//       notation. The word size is the words table's word field (default
//       20, 5 to 40).
//   kx-tool like [WORD ...]
//       the sound-alike key of each word (the arguments, else the words of
//       standard input), one a line.
//   kx-tool bits encode --max N BITS
//       the stored form of a bitmap of bits 0..N holding BITS ("5,900",
//       "0-9,20", "" for none): its encoding, total length, encoding data
//       and the record as the words table holds it, in hexadecimal.
//   kx-tool bits decode --max N HEX
//       the reverse: the count and the bits of such a record.
//   kx-tool build FOLDER TABLE (--fields F,F | --fields-file FILE)
//                 --index-field F [--words NAME] [--words-folder DIR]
//                 [--delims refs|notes|TEXT] [--segment-size N]
//                 [--counter-limit N]
//       builds the full-text index of TABLE of the database folder into the
//       words table NAME (default "wb_" and the table's name), recreated,
//       in DIR (default the database folder; made when missing). FILE is a
//       field list read as the desktop program reads Global/fldFldName.txt,
//       one field name a line. Tables bib and note are fed as the desktop
//       program feeds them: their rich-text field (Ref_doc, Note) by its
//       text, and 0 as the lowest record index. A configured database
//       password (LUMORA_DB_PASSWORD, else LUMORA_DB_PASSWORD_FILE) is
//       added to the session. Prints the records read and the word rows
//       written.
//   kx-tool props FOLDER WORDSTABLE
//       the settings stored in a words table, one "Name: value" a line, and
//       whether its build was complete.
//   kx-tool search FOLDER TABLE TEXT [TEXT ...] [--words NAME]
//                  [--words-folder DIR] [--logic L]
//                  [--mode narrow|widen] [--international]
//                  [--rank count|percent|presence] [--sub-fields F,F]
//                  [--near N]
//       searches the index of TABLE (words table NAME, default "wb_" and
//       the table's name, in DIR, default the database folder) for TEXT with logic L (and, or, not, phrase,
//       near, like, expression, smart; default and); each further TEXT
//       narrows (default) or widens the result. Prints the hits' record
//       numbers in navigation order (with --rank by rank, each followed by
//       a tab and its score, words present or percent), then "hits: N" and
//       a "not found: WORD" line per word without a row.
//   kx-tool compile [--tokens AND,OR,NOT,LIKE,NEAR] QUERY ...
//       the byte code of a full-text query (the arguments joined by
//       blanks) as numbers and words: "1 CATS 0, 1 DOGS 0, 3, 255"; a query
//       that does not compile gives its message and position.
//   kx-tool match FOLDER TABLE TEXT [TEXT ...] [search options]
//                 [--into NAME] [--limit N] [--fields F,F]
//       searches as "search" does, fills the match table NAME (default
//       "match_" and the table's name; recreated) with at most N hits
//       (default 25) and the fields F (default all), and prints its rows:
//       a header of field names, then a tab-separated line a row, then
//       "rows: R" and "hits: N".
//
//   kx-tool --help | --version
//       the usage, or the program's version, on standard output.
//
// Exit status 0, 1 for a damaged record, a missing table or a failed
// build, or 2 for bad arguments (with a message on standard error).

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::tools {

int KxTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace lumora::tools
