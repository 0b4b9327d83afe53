#pragma once
// How the exports write their files: the lines joined with CR LF (a line
// break inside a value becomes CR LF too, so the file has one kind of line
// end), UTF-8 without a byte-order mark, or Windows-1252 for older tools
// with every character outside that code page written as "?" and counted.
// The file is written in one go and replaces an old one atomically.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::importexport {

enum class ExportEncoding { kUtf8, kWindows1252 };

// "utf-8" or "windows-1252" (without regard to case); false for any other.
bool ParseExportEncoding(std::string_view name, ExportEncoding& encoding);

// UTF-8 text in Windows-1252; unencodable counts the "?" put in.
std::string ToWindows1252(std::string_view utf8, int& unencodable);

// The file's bytes: each line followed by CR LF, its inner line breaks
// (CR LF, LF, CR) as CR LF, in the encoding.
std::string ExportFileBytes(const std::vector<std::string>& lines, ExportEncoding encoding, int& unencodable);

// Writes the bytes; raises std::runtime_error naming the file and the
// system's reason when it cannot.
void SaveExportFile(const std::string& path, std::string_view bytes);

}  // namespace lumora::importexport
