#pragma once
// Text files as the platform writes them, read from whatever hands or
// programs left behind.
//
// Reading: a UTF-8 byte-order mark is skipped; bytes that are not
// well-formed UTF-8 make the whole file count as Windows-1252, the code page
// in which older installations wrote their lists, and it is converted to
// UTF-8. Lines end at CR LF, LF or CR; a line break at the very end adds no
// empty line. A line longer than kMaxTextLineBytes is cut at a character
// boundary, so a damaged or hostile file cannot make one line take all
// memory, and nothing in it can crash the reader.
//
// Writing: UTF-8 without a byte-order mark, each line followed by the line
// break given (CR LF for the platform's own files). A file is replaced
// atomically: written to a temporary file in the same folder, flushed to
// disk and renamed over the old one, so a reader sees either the old or the
// new text, never half of it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::sys {

// The longest line a reader keeps, in bytes (after conversion to UTF-8).
inline constexpr std::size_t kMaxTextLineBytes = std::size_t{1} << 20;

// Whether bytes are well-formed UTF-8 (no overlong form, no surrogate,
// nothing past U+10FFFF).
bool IsWellFormedUtf8(std::string_view bytes);

// The UTF-8 text of a file's bytes: the byte-order mark skipped, and bytes
// that are not well-formed UTF-8 read as Windows-1252.
std::string DecodeTextBytes(std::string_view bytes);

// The lines of a text, split at CR LF, LF and CR, each cut to
// kMaxTextLineBytes at a character boundary.
std::vector<std::string> SplitTextLines(std::string_view text);

// The whole file's bytes; false (errno set) when it cannot be read. A file
// that does not exist gives false with errno ENOENT.
bool ReadFileBytes(const std::string& path, std::string& bytes);

// The decoded lines of a file; a missing file gives no lines and true;
// false (errno set) when it exists but cannot be read.
bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines);

// Replaces the file with bytes atomically (temporary file in the same
// folder, fsync, rename, fsync of the folder). The new file keeps the mode
// of the one it replaces. False (errno set) on failure, leaving the old
// file as it was.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// The lines joined, each followed by lineBreak.
std::string JoinTextLines(const std::vector<std::string>& lines, std::string_view lineBreak = "\r\n");

}  // namespace lumora::sys
