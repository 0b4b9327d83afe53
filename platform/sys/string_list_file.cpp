/*
 * Copies a TStrings list to and from a file through text_file.h's line reader and atomic writer,
 * and turns a failure into ESysFileError.
 */
#include "platform/sys/string_list_file.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/data/strings.h"
#include "platform/sys/sys_error.h"
#include "platform/sys/text_file.h"

namespace lumora::sys {

void LoadStringList(const std::string& path, TStrings& list) {
  std::vector<std::string> lines;
  if (!ReadTextFileLines(path, lines)) {
    // The reason comes from errno, which must still hold the reader's error at this point.
    throw ESysFileError("Cannot open file \"" + path + "\". " +
                        std::error_code(errno, std::generic_category()).message());
  }
  // BeginUpdate and EndUpdate stay paired even when Clear or Add throws; the exception is passed
  // on afterwards.
  list.BeginUpdate();
  try {
    list.Clear();
    for (const std::string& line : lines) list.Add(line);
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

void SaveStringList(const std::string& path, const TStrings& list) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  // Lines are joined with CR LF; on failure errno supplies the reason for "Cannot create file".
  if (!WriteFileAtomically(path, JoinTextLines(lines, "\r\n"))) RaiseCannotCreate(path, errno);
}

}  // namespace lumora::sys
