/*
 * Turns export lines into file bytes, with CR LF endings and either UTF-8 or Windows-1252 with "?"
 * for characters that cannot be encoded, and writes them to the target path.
 */
#include "app/importexport/export/export_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/data/utf8_text.h"
#include "platform/sys/text_file.h"

namespace lumora::importexport {

namespace {

// The code points of Windows-1252's bytes 0x80 to 0x9F (0: not assigned).
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Code points below 0x80 and from 0xA0 to 0xFF map to the byte of the same value; others are
// searched in the table, where index i stands for byte 0x80 + i; -1 means the character cannot be
// encoded.
int Windows1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] != 0 && kHighControls[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace

bool ParseExportEncoding(std::string_view name, ExportEncoding& encoding) {
  // The name is matched regardless of case; an unknown name returns false and leaves encoding
  // unchanged.
  const std::string lower = Utf8LowerCase(name);
  if (lower == "utf-8" || lower == "utf8") {
    encoding = ExportEncoding::kUtf8;
    return true;
  }
  if (lower == "windows-1252" || lower == "cp1252") {
    encoding = ExportEncoding::kWindows1252;
    return true;
  }
  return false;
}

std::string ToWindows1252(std::string_view utf8, int& unencodable) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const int b = Windows1252Byte(Utf8Decode(utf8, pos));
    // The counter is added to and never reset, so the caller sets its starting value.
    if (b < 0) ++unencodable;
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

// Line breaks inside a line are made CR LF as well. Example: "a\rb\nc" gives "a\r\nb\r\nc\r\n".
std::string ExportFileBytes(const std::vector<std::string>& lines, ExportEncoding encoding, int& unencodable) {
  std::string text;
  for (const std::string& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\r') {
        if (i + 1 < line.size() && line[i + 1] == '\n') ++i;
        text += "\r\n";
      } else if (c == '\n') {
        text += "\r\n";
      } else {
        text += c;
      }
    }
    text += "\r\n";
  }
  // The encoding is applied after joining, so the CR LF bytes pass through it unchanged.
  return encoding == ExportEncoding::kWindows1252 ? ToWindows1252(text, unencodable) : text;
}

void SaveExportFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) throw std::runtime_error("No file name is given for the export.");
  // The message gives the system's error text, read from errno right after the write.
  if (!sys::WriteFileAtomically(path, bytes))
    throw std::runtime_error("The file \"" + path + "\" cannot be written: " + std::strerror(errno) + ".");
}

}  // namespace lumora::importexport
