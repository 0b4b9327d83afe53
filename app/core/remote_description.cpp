/*
 * Reads remote-description files, and reads and writes raw line files without transcoding. Parsing
 * strips a UTF-8 byte-order mark, reads each RemoteDB key with its fallback through the ini reader
 * and unscrambles the stored password with myDecrypt. Loading lines treats a missing file as
 * empty, while reading a description raises for it. Saving goes through a private temporary file
 * that is renamed over the target.
 */
#include "app/core/remote_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/core/text_scramble.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/sys_error.h"
#include "platform/sys/text_file.h"

namespace lumora::core {

namespace {

std::string_view WithoutBom(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

// A read that failed only because the file does not exist (errno ENOENT) counts as success with no
// bytes; any other failure gives false.
bool ReadBytes(const std::string& path, std::string& bytes) {
  if (sys::ReadFileBytes(path, bytes)) return true;
  if (errno == ENOENT) {
    bytes.clear();
    return true;
  }
  return false;
}

}  // namespace

RemoteDescription ParseRemoteDescription(const std::string& bytes) {
  const sys::IniFile ini = sys::IniFile::FromText(WithoutBom(bytes));
  RemoteDescription d;
  d.RemoteIP = ini.ReadString(kRemoteSection, "RemoteIP", "");
  d.RemoteHost = ini.ReadString(kRemoteSection, "RemoteHost", "");
  d.RemotePort = ini.ReadString(kRemoteSection, "RemotePort", kDefaultRemotePort);
  if (d.RemotePort.empty()) d.RemotePort = kDefaultRemotePort;
  d.RemoteService = ini.ReadString(kRemoteSection, "RemoteService", "");
  d.RemoteUser = ini.ReadString(kRemoteSection, "RemoteUser", "");
  d.Password = myDecrypt(ini.ReadString(kRemoteSection, "RemotePassword", ""));
  d.RemoteDatabase = ini.ReadString(kRemoteSection, "RemoteDatabase", "");
  d.RemoteType = ini.ReadString(kRemoteSection, "RemoteType", "");
  return d;
}

RemoteDescription ReadRemoteDescription(const std::string& path) {
  std::string bytes;
  if (!sys::ReadFileBytes(path, bytes)) throw sys::ESysFileError("Cannot open file \"" + path + "\".");
  return ParseRemoteDescription(bytes);
}

std::vector<std::string> LoadRawLines(const std::string& path) {
  std::string bytes;
  if (!ReadBytes(path, bytes)) throw sys::ESysFileError("Cannot open file \"" + path + "\".");
  return sys::SplitTextLines(WithoutBom(bytes));
}

void SaveRawLinesPrivate(const std::string& path, const std::vector<std::string>& lines) {
  // Written to a temporary file beside it (made with mode 0600 and kept so)
  // and renamed over it: the password is never readable by others, not even
  // when the file it replaces was, and a failed write leaves the old file.
  const std::size_t slash = path.rfind('/');
  // For "/home/u/x.lsr" the template is "/home/u/.x.lsr.tmp-XXXXXX". Keeping it in the target's
  // folder lets rename swap the files in one step.
  std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                     (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) sys::RaiseCannotCreate(path, errno);
  const std::string bytes = sys::JoinTextLines(lines, "\r\n");
  int error = 0;
  if (::fchmod(fd, 0600) != 0) error = errno;
  // Partial writes advance done and EINTR retries. A write that returns zero ends the loop as EIO,
  // so it cannot spin forever.
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n == 0) error = EIO;
    else if (errno != EINTR) error = errno;
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  // The temp file replaces path only after every byte was written, synced and closed. On any
  // failure, rename's included, it is unlinked and the first error is raised.
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) == 0) return;
  if (error == 0) error = errno;
  ::unlink(temp.c_str());
  sys::RaiseCannotCreate(path, error);
}

}  // namespace lumora::core
