#pragma once
// Path and file-name helpers with which the engine names, finds and creates
// table files on disk or in the in-memory store.
//
// "/" is the path delimiter. A "\" in a stored or typed path is accepted as
// a delimiter too: every helper here treats the two alike on input, and
// NormalizePathDelimiters turns "\" into "/". The helpers named after the
// backslash keep their names and add or remove "/" (or "\" on input).
// "Trimmed" means without leading and trailing bytes up to the blank.

#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/disk_names.h"

namespace molvex {

constexpr bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

// Every "\" replaced by "/" (the system store's, platform/sys/disk_names.h).
using lumora::sys::NormalizePathDelimiters;

// name without its extension when its last "." comes after its last
// delimiter and the extension (from the "." on) equals ext without regard
// to case, or has any extension when ext is empty; otherwise name itself.
std::string RemoveFileExt(std::string_view name, std::string_view ext);

// The trimmed name with its extension changed to newExt when that extension
// equals expectedExt without regard to case; otherwise newExt appended.
std::string ReplaceFileExt(std::string_view name, std::string_view expectedExt,
                           std::string_view newExt);

// Trimmed, with "/" appended unless empty or already ending in a delimiter.
std::string IncludeTrailingBackslash(std::string_view directory);
// Trimmed, with one trailing / leading delimiter removed.
std::string ExcludeTrailingBackslash(std::string_view path);
std::string ExcludeLeadingBackslash(std::string_view path);
// Trimmed, with all trailing / leading delimiters removed.
std::string ExcludeTrailingBackslashes(std::string_view path);
std::string ExcludeLeadingBackslashes(std::string_view path);

// All leading and then all trailing delimiters removed, and the remaining
// delimiters written as "/" (remote database names, source-table paths).
std::string NormalizeDirectoryName(std::string_view path);

// True when name is empty or holds "/", "\" or ":": a path, not a bare
// table name.
bool IsPathName(std::string_view name);

// The file name without its directory, passed through RemoveFileExt.
std::string TableNameFromFileName(std::string_view path, std::string_view ext);

// The names of the files matching pattern ("*" wildcards, case ignored) on
// disk or in the in-memory store, without their directory, with or without
// their extension (TFileList::ListFiles).
void GetFileNames(std::vector<std::string>& list, std::string_view pattern, bool inMemory,
                  bool withExtension);

// Whether the file exists on disk or in the in-memory store.
bool FileExistsInStore(std::string_view name, bool inMemory);

// Most names MakeUniqueFileName tries before it gives up.
inline constexpr int kMaxUniqueFileNameTries = 65536;

// A file name in directory that does not exist in the store: the directory,
// the first five digits of the calling thread's id, a counter from 0 and
// the extension ("/tmp/lumora-1000/123450.TMP"). Checking and creating are
// apart, so another process may take the name in between: callers create
// the file exclusively and ask again when that fails. Raises 11013 when
// the first maxTries names all exist.
std::string MakeUniqueFileName(std::string_view directory, std::string_view extension,
                               bool inMemory, int maxTries = kMaxUniqueFileNameTries);

}  // namespace molvex
