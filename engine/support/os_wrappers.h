#pragma once
// Thin wrappers over the operating system's file, directory and system
// calls. Everything above them (the shared files, the path utilities, the
// sessions) is written against these wrappers, never against POSIX
// directly.
//
// Names:
//  - "/" is the path delimiter. A "\" in a stored or given name is accepted
//    and turned into "/" before any system call (NormalizePathDelimiters,
//    path_utils.h).
//  - Linux names are case-sensitive, the engine's are not: when a name is
//    missing exactly as given, its last component is looked up in its
//    directory without regard to case (ResolveDiskFileName). New files are
//    created with the name as given.
//  - Names keep at most 255 bytes; a longer name fails with ENAMETOOLONG
//    instead of being cut, which could name another file.
//
// Failures give -1 (or false) and leave errno set; MapOSError turns errno
// into the engine code. Descriptors are opened close-on-exec, so a program
// started by the engine never inherits them (nor the locks on them).
//
// Share modes. A Windows open names the access that other openers may have;
// here an open takes an open-file-description lock on one sentinel byte,
// kShareLockOffset, past every byte that the engine locks or stores:
//  - exclusive (sharing none): a write lock, which no other process's open
//    can coexist with;
//  - shared: a read lock, which other shared opens can share but an
//    exclusive open cannot.
// An exclusive open through a descriptor that could only be opened for
// reading cannot hold a write lock; it holds a read lock and refuses to open
// while any other process holds the file. A conflict leaves errno EAGAIN,
// which MapOSError gives as 11013.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/disk_names.h"

namespace molvex {

// Keeps errno across clean-up calls on a failure path, so that the engine
// error raised later still carries the errno of the call that failed.
class TErrnoKeeper {
 public:
  TErrnoKeeper();
  ~TErrnoKeeper();
  TErrnoKeeper(const TErrnoKeeper&) = delete;
  TErrnoKeeper& operator=(const TErrnoKeeper&) = delete;

 private:
  int saved_;
};

// The one byte whose open-file-description lock carries a file's share mode.
// It lies above 2^32, past the engine's lock regions at the top of the
// 32-bit offset range and past any data, and byte-range locks may not reach
// it (see kMaxLockEnd).
inline constexpr std::int64_t kShareLockOffset = std::int64_t{1} << 33;
// Byte-range locks must end at or before this offset (exclusive end).
inline constexpr std::int64_t kMaxLockEnd = kShareLockOffset;

// Open modes of OpenDiskFile: access in the low two bits (0 read, 1 write,
// 2 both), sharing in bits 4-7 (0 and 1 none, anything else shared).
enum TDiskOpenMode : int {
  omReadOnlyExclusive = 16,
  omReadWriteExclusive = 18,
  omReadOnlyShared = 64,
  omReadWriteShared = 66,
};

// Attribute bits of FileAttributes, the Windows values.
enum TFileAttribute : std::int32_t {
  faReadOnly = 0x01,   // the file's mode has no write bit
  faHidden = 0x02,     // the name starts with "."
  faDirectory = 0x10,
  faNormal = 0x80,     // none of the others
};

// Seek origins.
enum TSeekOrigin : int {
  soFromBeginning = 0,
  soFromCurrent = 1,
  soFromEnd = 2,
};

std::string PathDelimiterText();       // "/"
std::string SlashText();               // "\": the other delimiter, accepted in names
std::string DriveDelimiterText();      // ":" (drive letters mean nothing here)
std::string ExtensionDelimiterText();  // "."

// The name to hand to the system for name: its delimiters made "/", and when no
// entry of that exact name exists, the entry of its directory whose name
// equals the last component without regard to case (the smallest in byte
// order when several do). When nothing matches, the native name. One
// implementation with the system store's (platform/sys/disk_names.h).
using lumora::sys::ResolveDiskFileName;

// The current directory; empty when it cannot be read or is longer than
// 255 bytes.
std::string CurrentDirectoryName();

// The per-user private directory for temporary files, with a trailing "/":
// $XDG_RUNTIME_DIR/lumora/ when that variable names an absolute directory,
// else /tmp/lumora-<uid>/. Created with mode 0700 when missing. An existing
// one that is not a directory owned by this user with mode 0700 (a symbolic
// link included) is not used: raises 11013 with its name. The rule is the
// system store's MakePrivateTempDirectory (platform/sys/disk_names.h).
std::string TempDirectoryName();

// The host name, at most 15 bytes (cut at a character boundary).
std::string ComputerNameText();

// TFileAttribute bits of the file; -1 when it is missing.
std::int32_t FileAttributes(std::string_view name);

// The file's modification time in local time as a DOS date and time (date in
// the high 16 bits, time in the low 16 bits); -1 when the file is missing,
// is a directory, or its time lies outside the DOS range (1980 to 2107).
std::int32_t DiskFileAge(std::string_view name);

// Whether name exists and is not a directory.
bool DiskFileExists(std::string_view name);

// Opens an existing regular file with the mode's access and share mode,
// asking for sequential read-ahead. A temporary file is opened without
// following a symbolic link. The descriptor, or -1.
int OpenDiskFile(std::string_view name, int mode, bool temporary);

// Creates the file anew for reading and writing, exclusively: an existing
// file is emptied once the share lock is held, so a file that another
// process has open is refused and left untouched; an existing file without
// write bits is refused (EACCES). A temporary file is created with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600: a stale regular file at its name
// is removed first, anything else there (a symbolic link) refuses the
// create (EACCES). The descriptor, or -1.
int CreateDiskFile(std::string_view name, bool temporary);

bool CloseDiskFile(int handle);
bool DeleteDiskFile(std::string_view name);
// Refuses an existing target (EEXIST), also one that differs only in case,
// unless it is the file itself (a change of case).
bool RenameDiskFile(std::string_view oldName, std::string_view newName);

// Open-file-description locks on [offset, offset + length). Never wait. A
// descriptor open for reading only takes a shared lock.
bool LockDiskRegion(int handle, std::int64_t offset, std::int64_t length);
bool UnlockDiskRegion(int handle, std::int64_t offset, std::int64_t length);

// The position of a file lives with its shared object (one per file and
// process), not in the descriptor; reads and writes go through pread and
// pwrite at it.
//
// Moves position; the new position, or -1 (EINVAL) when it would lie before
// the start or overflow, or the size cannot be learnt. A failed seek leaves
// position at -1, so that the next read or write fails instead of going to
// a wrong place.
std::int64_t SeekDiskFile(int handle, std::int64_t& position, int origin, std::int64_t offset);
// Bytes read at position (fewer only at the end of the file), and position
// advanced by them; -1 on failure with position unchanged.
std::int32_t ReadDiskFile(int handle, std::int64_t& position, void* buffer, std::int32_t count);
// Bytes written at position, and position advanced by them; fewer than
// count, or -1 when nothing was written, on failure.
std::int32_t WriteDiskFile(int handle, std::int64_t& position, const void* buffer,
                           std::int32_t count);
// Cuts or extends the file to position.
bool TruncateDiskFile(int handle, std::int64_t position);
bool FlushDiskFile(int handle);
// The file's size, or -1.
std::int64_t DiskFileSize(int handle);

// Clears list, then adds the regular files matching pattern (a directory and
// a name pattern with "*" wildcards, matched without regard to case; "*.*"
// matches every name), sorted by name, whole or without their extension.
// Names starting with "." are hidden and skipped.
void ListDiskFiles(std::string_view pattern, std::vector<std::string>& list, bool withExtension);

// A language id: sublanguage shifted left by 10, or-ed with the primary
// language.
std::uint16_t MakeLanguageId(std::uint8_t primaryLanguage, std::uint8_t subLanguage);
// A locale id: sort id in the high half, language id in the low half.
std::uint32_t MakeLocaleId(std::uint16_t languageId, std::uint16_t sortId);

// The engine code for an errno value (the current errno without argument):
// ENOENT, ENOTDIR 11010; EMFILE, ENFILE 11012; EACCES, EPERM, EROFS,
// ETXTBSY and EAGAIN (a share-lock conflict) 11013; EBADF 11014; ENOMEM
// 11016; ENODEV, ENXIO 11023; EXDEV 11025; anything else 11047, whose
// message shows the errno.
std::uint16_t MapOSError();
std::uint16_t MapOSError(int error);

}  // namespace molvex
