/*
 * Serves the case word list from the installation file, reading it again only when its resolved
 * path or its stat stamp has changed since the last successful read.
 */
#include "app/citation/fields/case_words.h"

#include <sys/stat.h>

#include <exception>
#include <utility>

#include "platform/sys/text_file.h"

namespace lumora::citation {

CaseWordProvider::~CaseWordProvider() = default;

CaseWordFile::CaseWordFile(sys::InstallPaths paths) : paths_(std::move(paths)) {}

const std::vector<std::string>* CaseWordFile::Words() {
  std::string path;
  try {
    path = paths_.resolve(kFileName, sys::InstallPaths::Read);
  } catch (const std::exception&) {
    // Every failure clears loaded_, so the next successful call reads the file again even if its
    // stamp is unchanged.
    loaded_ = false;
    return nullptr;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    loaded_ = false;
    return nullptr;
  }
  const Stamp stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                    static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
  if (loaded_ && path == path_ && stamp == stamp_) return &words_;

  std::string bytes;
  // This is counted before the read, so a failed read still adds one.
  ++reads_;
  if (!sys::ReadFileBytes(path, bytes)) {
    loaded_ = false;
    return nullptr;
  }
  words_ = sys::SplitTextLines(sys::DecodeTextBytes(bytes));
  path_ = std::move(path);
  stamp_ = stamp;
  loaded_ = true;
  return &words_;
}

}  // namespace lumora::citation
