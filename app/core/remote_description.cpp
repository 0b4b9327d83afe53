#include "app/core/remote_description.h"

#include <fcntl.h>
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
  // A new file is made first with mode 0600, so the atomic replace that
  // follows (which keeps the mode of the file it replaces) never leaves the
  // password readable by others, not even for a moment.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  else if (errno != EEXIST) sys::RaiseCannotCreate(path, errno);
  if (!sys::WriteFileAtomically(path, sys::JoinTextLines(lines, "\r\n"))) sys::RaiseCannotCreate(path, errno);
}

}  // namespace lumora::core
