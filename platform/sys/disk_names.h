#pragma once
// File names on a case-sensitive file system for programs whose names are
// not: the delimiter rule, the look-up without regard to case, and the
// per-user private folder for temporary files. The engine's file layer and
// the installation paths share these.
//
//  - "/" is the delimiter; a "\" in a stored or typed name is accepted and
//    turned into "/" (NormalizePathDelimiters). Stored paths are written
//    with "/" and compared without regard to the delimiter (SamePath).
//  - When a name is missing exactly as given, the look-up takes the entry of
//    its folder whose name equals it without regard to case; of several
//    such entries the smallest in byte order, so the choice never depends on
//    the order of the folder. New files are made with the name as given.

#include <string>
#include <string_view>

namespace lumora::sys {

// Every "\" replaced by "/".
std::string NormalizePathDelimiters(std::string_view path);

// Whether two stored paths name the same text, "\" and "/" alike.
bool SamePath(std::string_view a, std::string_view b);

// The name to hand to the system for name: its delimiters made "/", and when
// no entry of that exact name exists, the entry of its folder whose name
// equals the last component without regard to case (see above). When
// nothing matches, the name with "/" delimiters. errno is ENOENT afterwards
// when the exact name was missing.
std::string ResolveDiskFileName(std::string_view name);

// The entry of folder whose name equals component: the exact name when it
// exists, else the smallest in byte order that equals it without regard to
// case; empty when there is none (or the folder cannot be read).
std::string FindEntryIgnoringCase(const std::string& folder, std::string_view component);

// The per-user private folder for temporary files, with a trailing "/":
// $XDG_RUNTIME_DIR/lumora/ when that variable names an absolute folder, else
// /tmp/lumora-<uid>/. Made with mode 0700 when missing. An existing one that
// is not a folder owned by this user with mode 0700 (a symbolic link among
// them) is not used. 0 and the folder in dir, or an errno value with the
// folder that failed in dir (ENAMETOOLONG past 254 bytes, EACCES for one
// that is not safe).
int MakePrivateTempDirectory(std::string& dir);

}  // namespace lumora::sys
