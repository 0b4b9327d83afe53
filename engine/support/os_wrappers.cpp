#include "engine/support/os_wrappers.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>

#include "engine/support/engine_error.h"
#include "engine/support/name_pattern.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

void CloseKeepingErrno(int fd) {
  TErrnoKeeper keep;
  ::close(fd);
}

// The native form of name for a system call, resolved for case when asked;
// false (ENAMETOOLONG) when it is longer than a short string.
bool PrepareName(std::string_view name, std::string& out, bool resolve) {
  if (name.size() > kShortStringMax) {
    errno = ENAMETOOLONG;
    return false;
  }
  out = resolve ? ResolveDiskFileName(name) : NormalizePathDelimiters(name);
  return true;
}

// Splits a native path into its directory (for opendir) and last component.
void SplitPath(const std::string& path, std::string& dir, std::string& leaf) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    leaf = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    leaf = path.substr(slash + 1);
  }
}

bool SetLock(int fd, short type, std::int64_t offset, std::int64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  // A conflict is reported as EAGAIN or EACCES; one value keeps the mapping
  // of share conflicts simple.
  if (errno == EACCES) errno = EAGAIN;
  return false;
}

// Takes the share-mode lock of a freshly opened descriptor (see the header).
bool TakeShareLock(int fd, bool exclusive, bool writable) {
  if (exclusive && writable) return SetLock(fd, F_WRLCK, kShareLockOffset, 1);
  if (!SetLock(fd, F_RDLCK, kShareLockOffset, 1)) return false;
  if (exclusive) {
    // Reading only, so no write lock: at least refuse to open while any other
    // process holds the file.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kShareLockOffset;
    probe.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    if (probe.l_type != F_UNLCK) {
      errno = EAGAIN;
      return false;
    }
  }
  return true;
}

// After open: only regular files serve as table files. The descriptor was
// opened without blocking, so a FIFO planted at the name cannot hang the
// open; blocking mode is restored here.
bool CheckRegularAndBlock(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? ENOENT : EACCES;
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  return true;
}

void AdviseSequential(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

TErrnoKeeper::TErrnoKeeper() : saved_(errno) {}
TErrnoKeeper::~TErrnoKeeper() { errno = saved_; }

std::string PathDelimiterText() { return "/"; }
std::string SlashText() { return "\\"; }
std::string DriveDelimiterText() { return ":"; }
std::string ExtensionDelimiterText() { return "."; }

std::string CurrentDirectoryName() {
  char buffer[PATH_MAX + 1] = {};
  if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
  std::string dir = buffer;
  return dir.size() > kShortStringMax ? std::string() : dir;
}

std::string TempDirectoryName() {
  std::string dir;
  if (const int error = lumora::sys::MakePrivateTempDirectory(dir); error != 0) {
    errno = error;
    RaiseEngineError(MapOSError(), {}, {}, {}, dir);
  }
  return dir;
}

std::string ComputerNameText() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return ShortString(buffer, 15);
}

std::int32_t FileAttributes(std::string_view name) {
  std::string path;
  if (!PrepareName(name, path, true)) return -1;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  std::int32_t bits = 0;
  if ((st.st_mode & kWriteBits) == 0) bits |= faReadOnly;
  std::string dir, leaf;
  SplitPath(path, dir, leaf);
  if (!leaf.empty() && leaf[0] == '.') bits |= faHidden;
  if (S_ISDIR(st.st_mode)) bits |= faDirectory;
  return bits == 0 ? faNormal : bits;
}

std::int32_t DiskFileAge(std::string_view name) {
  std::string path;
  if (!PrepareName(name, path, true)) return -1;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  struct tm local {};
  if (::localtime_r(&st.st_mtime, &local) == nullptr) return -1;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;
  const std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) |
                                                        ((local.tm_mon + 1) << 5) | local.tm_mday);
  const std::uint32_t time =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return static_cast<std::int32_t>(date << 16 | time);
}

bool DiskFileExists(std::string_view name) {
  // Asked directly rather than through DiskFileAge: a file whose time lies
  // outside the DOS range (an archive that kept a 1970 time) still exists.
  std::string path;
  if (!PrepareName(name, path, true)) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int OpenDiskFile(std::string_view name, int mode, bool temporary) {
  std::string path;
  if (!PrepareName(name, path, true)) return -1;
  // Either lock kind needs the matching access, so write access opens for
  // reading too.
  const bool writable = (mode & 3) != 0;
  const bool exclusive = ((mode >> 4) & 0xF) <= 1;
  int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (temporary) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return -1;
  if (!CheckRegularAndBlock(fd) || !TakeShareLock(fd, exclusive, writable)) {
    CloseKeepingErrno(fd);
    return -1;
  }
  AdviseSequential(fd);
  return fd;
}

int CreateDiskFile(std::string_view name, bool temporary) {
  std::string path;
  if (!PrepareName(name, path, true)) return -1;
  int fd = -1;
  if (temporary) {
    for (int attempt = 0;; ++attempt) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
      if (fd >= 0) break;
      if (errno != EEXIST) return -1;
      struct stat st {};
      if (attempt > 0 || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // A symbolic link or anything else planted at the name: never write
        // through it.
        errno = EACCES;
        return -1;
      }
      if (::unlink(path.c_str()) != 0) return -1;
    }
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0) {
      errno = EACCES;  // the read-only attribute protects the file
      return -1;
    }
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    if (!CheckRegularAndBlock(fd)) {
      CloseKeepingErrno(fd);
      return -1;
    }
  }
  // The file is emptied only once the exclusive share lock is held, so the
  // data of a file that another process has open is never cut.
  if (!TakeShareLock(fd, true, true) || ::ftruncate(fd, 0) != 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  AdviseSequential(fd);
  return fd;
}

bool CloseDiskFile(int handle) {
  // Linux releases the descriptor even when close reports EINTR.
  return ::close(handle) == 0 || errno == EINTR;
}

bool DeleteDiskFile(std::string_view name) {
  std::string path;
  return PrepareName(name, path, true) && ::unlink(path.c_str()) == 0;
}

bool RenameDiskFile(std::string_view oldName, std::string_view newName) {
  std::string from, to;
  if (!PrepareName(oldName, from, true) || !PrepareName(newName, to, false)) return false;
  struct stat st {};
  if (::lstat(to.c_str(), &st) != 0 && errno == ENOENT) {
    // A target that differs only in case is the same name to the engine.
    const std::string variant = ResolveDiskFileName(to);
    if (variant != to && !SameFile(variant, from)) {
      errno = EEXIST;
      return false;
    }
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system does not know RENAME_NOREPLACE: link refuses an
  // existing target just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    TErrnoKeeper keep;
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

bool LockDiskRegion(int handle, std::int64_t offset, std::int64_t length) {
  if (offset < 0 || length <= 0 || offset > kMaxLockEnd - length) {
    errno = EINVAL;
    return false;
  }
  if (SetLock(handle, F_WRLCK, offset, length)) return true;
  // A descriptor open for reading only can hold a shared lock only.
  return errno == EBADF && SetLock(handle, F_RDLCK, offset, length);
}

bool UnlockDiskRegion(int handle, std::int64_t offset, std::int64_t length) {
  if (offset < 0 || length <= 0 || offset > kMaxLockEnd - length) {
    errno = EINVAL;
    return false;
  }
  return SetLock(handle, F_UNLCK, offset, length);
}

std::int64_t SeekDiskFile(int handle, std::int64_t& position, int origin, std::int64_t offset) {
  std::int64_t base;
  switch (origin) {
    case soFromBeginning: base = 0; break;
    case soFromCurrent: base = position; break;
    case soFromEnd: base = DiskFileSize(handle); break;
    default: return position;
  }
  if (base < 0 || (offset > 0 && base > kInt64Max - offset) || base + offset < 0) {
    position = -1;
    errno = EINVAL;
    return -1;
  }
  position = base + offset;
  return position;
}

std::int32_t ReadDiskFile(int handle, std::int64_t& position, void* buffer, std::int32_t count) {
  if (position < 0 || count < 0 || count > kInt64Max - position) {
    errno = EINVAL;
    return -1;
  }
  auto* out = static_cast<char*>(buffer);
  std::int32_t total = 0;
  while (total < count) {
    const ssize_t n = ::pread(handle, out + total, count - total, position + total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    total += static_cast<std::int32_t>(n);
  }
  position += total;
  return total;
}

std::int32_t WriteDiskFile(int handle, std::int64_t& position, const void* buffer,
                           std::int32_t count) {
  if (position < 0 || count < 0 || count > kInt64Max - position) {
    errno = EINVAL;
    return -1;
  }
  const auto* in = static_cast<const char*>(buffer);
  std::int32_t total = 0;
  while (total < count) {
    const ssize_t n = ::pwrite(handle, in + total, count - total, position + total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (total == 0) return -1;
      break;
    }
    if (n == 0) {
      errno = ENOSPC;
      if (total == 0) return -1;
      break;
    }
    total += static_cast<std::int32_t>(n);
  }
  position += total;
  return total;
}

bool TruncateDiskFile(int handle, std::int64_t position) {
  if (position < 0) {
    errno = EINVAL;
    return false;
  }
  return ::ftruncate(handle, position) == 0;
}

bool FlushDiskFile(int handle) { return ::fdatasync(handle) == 0; }

std::int64_t DiskFileSize(int handle) {
  struct stat st {};
  return ::fstat(handle, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

void ListDiskFiles(std::string_view pattern, std::vector<std::string>& list, bool withExtension) {
  list.clear();
  std::string dir, namePattern;
  SplitPath(NormalizePathDelimiters(pattern), dir, namePattern);
  if (namePattern == "*.*") namePattern = "*";  // as on Windows: also names without a dot
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry.empty() || entry[0] == '.') continue;
    if (!MatchNamePattern(entry, namePattern, npmFileName)) continue;
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular = ::stat((dir + "/" + entry).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) found.push_back(entry);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    const int c = CompareNameText(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  list.reserve(found.size());
  for (const std::string& name : found) list.push_back(withExtension ? name : RemoveFileExt(name, {}));
}

std::uint16_t MakeLanguageId(std::uint8_t primaryLanguage, std::uint8_t subLanguage) {
  return static_cast<std::uint16_t>((subLanguage << 10) | primaryLanguage);
}

std::uint32_t MakeLocaleId(std::uint16_t languageId, std::uint16_t sortId) {
  return static_cast<std::uint32_t>(sortId) << 16 | languageId;
}

std::uint16_t MapOSError() { return MapOSError(errno); }

std::uint16_t MapOSError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return MOLVEX_OSENOENT;
    case EMFILE:
    case ENFILE: return MOLVEX_OSEMFILE;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EAGAIN: return MOLVEX_OSEACCES;
    case EBADF: return MOLVEX_OSEBADF;
    case ENOMEM: return MOLVEX_OSENOMEM;
    case ENODEV:
    case ENXIO: return MOLVEX_OSENODEV;
    case EXDEV: return MOLVEX_OSENOTSAM;
    default: return MOLVEX_OSUNKNOWN;
  }
}

}  // namespace molvex
