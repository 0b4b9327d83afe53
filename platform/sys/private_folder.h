#pragma once
// The check behind the per-user private folder of MakePrivateTempDirectory
// (disk_names.h), for callers that are handed a folder instead of making
// one (the single-instance guard's runtime folder in tests).

#include <string>

namespace lumora::sys {

// Whether dir (no trailing "/" needed) is a private folder: a folder, not a
// symbolic link, owned by this user, mode 0700. 0, or the errno of the
// look-up, or EACCES for one that is not private.
int CheckPrivateDirectory(const std::string& dir);

}  // namespace lumora::sys
