/*
 * Converts bytes to and from the uuencoded text of exchange files. UuEncode cuts the data into
 * lines of at most 45 bytes. Each line starts with a length character, followed by four sextet
 * characters for every three bytes. UuDecode skips ahead to the "begin" line and then decodes line
 * by line until "end". Any line that breaks the format raises ExchangeFileError with the path and
 * line number.
 */
#include "app/importexport/uuencode.h"

namespace lumora::importexport {

namespace {

constexpr std::size_t kBytesPerLine = 45;

// Each value 1 to 63 is written as 32 plus the value: 1 gives "!" and 45 gives "M". Zero is
// written as "`".
char Sextet(unsigned v) { return v == 0 ? '`' : static_cast<char>(32 + v); }

// The value of an encoded character; -1 outside the alphabet (blank to "`").
int SextetValue(char c) {
  if (c < ' ' || c > '`') return -1;
  // Masking with 0x3F maps "`" (96) to 0, the same value a blank (32) gives, so both spellings of
  // the zero sextet decode alike.
  return (c - ' ') & 0x3F;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

[[noreturn]] void Fault(std::string_view path, std::size_t line, const std::string& what) {
  throw ExchangeFileError(std::string(path) + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

std::string UuEncode(std::string_view data, std::string_view name) {
  std::string out = "begin 644 ";
  out.append(name);
  out += "\r\n";
  for (std::size_t at = 0; at < data.size(); at += kBytesPerLine) {
    // 100 bytes give lines of 45, 45 and 10 bytes.
    const std::size_t n = std::min(kBytesPerLine, data.size() - at);
    out += Sextet(static_cast<unsigned>(n));
    // A partial last group is padded with zero bytes, so a 10-byte line still gets four groups: 16
    // characters after the length character.
    for (std::size_t i = 0; i < n; i += 3) {
      unsigned b[3] = {0, 0, 0};
      for (std::size_t k = 0; k < 3 && i + k < n; ++k) b[k] = static_cast<unsigned char>(data[at + i + k]);
      out += Sextet(b[0] >> 2);
      out += Sextet(((b[0] & 3) << 4) | (b[1] >> 4));
      out += Sextet(((b[1] & 15) << 2) | (b[2] >> 6));
      out += Sextet(b[2] & 63);
    }
    out += "\r\n";
  }
  // Data that is a whole multiple of 45 bytes, empty data included, gets the zero-length line.
  // Empty data becomes just the begin line, "`" and "end".
  if (data.size() % kBytesPerLine == 0) out += "`\r\n";
  out += "end\r\n";
  return out;
}

std::string UuDecode(std::string_view text, std::string_view path) {
  // The size is checked before any parsing.
  if (text.size() > kMaxExchangeFileBytes)
    throw ExchangeFileError("The file \"" + std::string(path) + "\" is larger than " +
                            std::to_string(kMaxExchangeFileBytes >> 20) + " MiB and is not read.");
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  // Lines are split at "\n" and one trailing "\r" is dropped, so LF and CR LF files decode alike.
  // lineNo counts every line read, for messages.
  auto nextLine = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    ++lineNo;
    return true;
  };
  std::string_view line;
  bool begun = false;
  while (nextLine(line)) {
    const std::string_view t = Trimmed(line);
    // Only "begin" followed by a blank or tab is required. The mode and name are not read, and
    // lines before this one are skipped.
    if (t.substr(0, 6) == "begin " || t.substr(0, 6) == "begin\t") {
      begun = true;
      break;
    }
  }
  if (!begun) throw ExchangeFileError("The file \"" + std::string(path) + "\" is not a Lumora exchange file.");

  std::string data;
  bool ended = false;  // a zero-length line was read: only "end" may follow
  while (nextLine(line)) {
    // "end" is tested before the ended state, so it closes the data whether or not a zero-length
    // line came first.
    if (Trimmed(line) == "end") return data;
    if (ended) {
      if (Trimmed(line).empty()) continue;
      Fault(path, lineNo, "data after the closing zero-length line");
    }
    // An empty line ends the data like "`": it is a zero-length line whose "`" was stripped.
    if (line.empty()) {
      ended = true;
      continue;
    }
    const int n = SextetValue(line[0]);
    if (n < 0) Fault(path, lineNo, "a character outside the encoding's alphabet");
    if (n > static_cast<int>(kBytesPerLine)) Fault(path, lineNo, "a line length over 45 bytes");
    if (n == 0) {
      ended = true;
      continue;
    }
    // Every three bytes take four characters, rounded up. Example: n=10 gives (12/3)*4 = 16.
    const std::size_t needed = (static_cast<std::size_t>(n) + 2) / 3 * 4;
    std::string_view chars = line.substr(1);
    // Beyond the characters the length asks for, only blanks or "`" may appear.
    for (std::size_t i = needed; i < chars.size(); ++i)
      if (chars[i] != ' ' && chars[i] != '`') Fault(path, lineNo, "more characters than the line length asks for");
    unsigned v[4];
    for (std::size_t g = 0; g < needed; g += 4) {
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t i = g + k;
        // Characters missing at the end of a short line count as zero sextets.
        int s = i < chars.size() ? SextetValue(chars[i]) : 0;
        if (s < 0) Fault(path, lineNo, "a character outside the encoding's alphabet");
        v[k] = static_cast<unsigned>(s);
      }
      const unsigned char b[3] = {static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4)),
                                  static_cast<unsigned char>(((v[1] & 15) << 4) | (v[2] >> 2)),
                                  static_cast<unsigned char>(((v[2] & 3) << 6) | v[3])};
      // g/4*3 is the number of bytes this line has already produced, so the last group keeps only
      // the bytes still owed. Example: with n=10, the group at g=12 starts at byte 9 and keeps one
      // byte.
      for (std::size_t k = 0; k < 3 && g / 4 * 3 + k < static_cast<std::size_t>(n); ++k)
        data += static_cast<char>(b[k]);
    }
  }
  // Reached only when the input runs out before an "end" line.
  Fault(path, lineNo, "the closing \"end\" line is missing");
}

}  // namespace lumora::importexport
