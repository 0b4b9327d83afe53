/*
 * Reads, decodes, splits and writes text files with POSIX calls. Reading takes the raw bytes of a
 * regular file. DecodeTextBytes strips a BOM and keeps the bytes if they are well-formed UTF-8, or
 * else converts each byte from Windows-1252. SplitTextLines then breaks the text at any line end
 * and cuts each line to kMaxTextLineBytes at a character boundary. Writing goes through a synced
 * temporary file in the target's folder that is renamed over the target, and failing calls return
 * false with errno set.
 */
#include "platform/sys/text_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumora::sys {

namespace {

// Windows-1252 at 0x80-0x9F; the five bytes the code page leaves undefined
// map to the C1 controls of the same value, as the platform's converter does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point in one to three bytes. Both callers pass values below 0x10000, so no
// four-byte form is needed. For example, 0xE9 takes the two-byte branch: 0xC0|3 and 0x80|0x29 give
// C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ASCII is copied as is and 0x80-0x9F go through the table. Every other byte grows to two or three
// bytes, so the reserve is only an estimate.
std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) out += ch;
    else if (b < 0xA0) AppendUtf8(out, kCp1252High[b - 0x80]);
    else AppendUtf8(out, b);  // 0xA0-0xFF are Latin-1
  }
  return out;
}

// Largest length <= max that does not end inside a UTF-8 sequence.
std::size_t CutAtCharacter(std::string_view s, std::size_t max) {
  // Steps back while the byte at n is a continuation byte, so the kept prefix ends just before a
  // lead byte. With lead bytes at 1, 3 and 5 and max 4, s[4] is a continuation byte, so n drops to
  // 3 and the split character is dropped whole.
  if (s.size() <= max) return s.size();
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// write may take fewer bytes than asked, so the loop continues with the rest and retries after
// EINTR.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// Decodes each sequence from its lead byte. It rejects stray continuation bytes, lead bytes from
// 0xF8 up, non-continuation tails, overlong forms, values above 0x10FFFF and surrogates. For
// example, C0 AF builds c = 0x2F, below the two-byte minimum of 0x80.
bool IsWellFormedUtf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t min;
    char32_t c;
    if ((b & 0xE0) == 0xC0) {
      len = 2, min = 0x80, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, min = 0x800, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, c = b & 0x07;
    } else {
      return false;
    }
    // This catches a sequence cut off by the end of the input before any tail byte is read.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string DecodeTextBytes(std::string_view bytes) {
  // The BOM is removed before the check, so it never reaches the output. The whole input goes one
  // way or the other, never a mix of both.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (IsWellFormedUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    const std::string_view line = text.substr(start, stop - start);
    // Bytes past the cut are dropped, not carried over to a new line.
    lines.emplace_back(line.substr(0, CutAtCharacter(line, kMaxTextLineBytes)));
    if (end == std::string_view::npos) break;
    start = end + 1;
    // CR LF counts as one break, while a lone CR or LF each ends a line. The loop stops once start
    // reaches the end, so a final break adds no empty line. 'a\r\r\n' gives 'a' and ''.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps open from hanging on a FIFO, and any non-regular file is turned away after
  // fstat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
    ::close(fd);
    errno = error;
    return false;
  }
  // Reads 64 KiB at a time until read returns 0 at end of file.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::string bytes;
  // A missing file counts as success with no lines. Any other failure returns false with lines
  // already cleared.
  if (!ReadFileBytes(path, bytes)) return errno == ENOENT;
  lines = SplitTextLines(DecodeTextBytes(bytes));
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file sits beside the target, so the rename stays on one file system and replaces
  // the target in one step. For example, 'a/list.txt' gives 'a/.list.txt.tmp-XXXXXX', and a bare
  // 'list.txt' uses '.' as its folder.
  std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                     leaf + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  auto fail = [&] {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = error;
    return false;
  };
  // The new file takes the mode of the old one, or the usual mode of a new
  // file under the process's umask.
  struct stat st {};
  mode_t mode;
  if (::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // The data is synced before the rename, so the target's name never points at unwritten bytes.
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) return fail();
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  // On failure the temporary file is removed, and the rename's errno is kept for the caller.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failed folder sync is ignored, since the replacement has already taken place.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// Puts lineBreak after every line, the last one included, after reserving the exact size. An empty
// vector gives an empty string.
std::string JoinTextLines(const std::vector<std::string>& lines, std::string_view lineBreak) {
  std::string out;
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + lineBreak.size();
  out.reserve(size);
  for (const auto& line : lines) {
    out += line;
    out += lineBreak;
  }
  return out;
}

}  // namespace lumora::sys
