#pragma once
// The file side of the framework's string lists: the Global\ list files
// (field and type lists, search histories, fldHistList.txt with its
// "57=Thesis----References" lines), read and written in the platform's text
// file form. The lists themselves are the framework's TStrings (Names,
// Values, IndexOfName without regard to case); there is no second list
// class here.
//
// Loading reads UTF-8 with a byte-order mark skipped, falls back to
// Windows-1252 when the bytes are not UTF-8, and accepts CR LF, LF and CR
// (text_file.h); a file that does not exist loads as an empty list. Saving
// writes UTF-8 without a byte-order mark, CR LF after every line, replacing
// the file atomically.

#include <string>

namespace lumora {
class TStrings;
}

namespace lumora::sys {

// Replaces the lines of list by those of the file. Raises ESysFileError
// ("Cannot open file ...") when the file exists but cannot be read.
void LoadStringList(const std::string& path, TStrings& list);
// Writes the lines of list to the file. Raises ESysFileError ("Cannot
// create file ...") when it cannot be written.
void SaveStringList(const std::string& path, const TStrings& list);

}  // namespace lumora::sys
