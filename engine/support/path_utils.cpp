/*
 * Implements the name helpers by slicing string_views and copying the result, and finds an
 * extension only when the last "." follows the last delimiter of either kind. Most helpers trim
 * through lumora::text::Trimmed first; NormalizeDirectoryName does not. GetFileNames and
 * FileExistsInStore hand off to the TFileList from FileList(), and MakeUniqueFileName asks
 * FileExistsInStore about each candidate in turn.
 */
#include "engine/support/path_utils.h"

#include <unistd.h>

#include <cstdlib>

#include "engine/support/engine_error.h"
#include "engine/support/file_list.h"
#include "engine/support/utf8_text.h"
#include "platform/data/text.h"

namespace molvex {

namespace {

// Either delimiter ends the directory, so "a\b.c" splits at the backslash; npos when neither
// occurs.
std::size_t LastDelimiter(std::string_view s) { return s.find_last_of("/\\"); }

// Offset of the extension's "." or npos when the name has no extension.
std::size_t ExtensionStart(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return dot;
  std::size_t delimiter = LastDelimiter(name);
  // A dot inside a directory is no extension: for "dir.v1/table" the dot is at 3 and the delimiter
  // at 6, giving npos.
  if (delimiter != std::string_view::npos && delimiter > dot) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string RemoveFileExt(std::string_view name, std::string_view ext) {
  std::size_t dot = ExtensionStart(name);
  // An empty ext removes any extension, so "a/t.DB" gives "a/t".
  if (dot != std::string_view::npos && (ext.empty() || SameNameText(name.substr(dot), ext)))
    return std::string(name.substr(0, dot));
  return std::string(name);
}

std::string ReplaceFileExt(std::string_view name, std::string_view expectedExt,
                           std::string_view newExt) {
  std::string_view trimmed = lumora::text::Trimmed(name);
  std::size_t dot = ExtensionStart(trimmed);
  // An extension that does not match is kept and newExt is appended after it: "t.txt" with ".db"
  // expected and ".db" new gives "t.txt.db".
  std::string_view current = dot == std::string_view::npos ? std::string_view() : trimmed.substr(dot);
  std::string result;
  if (SameNameText(current, expectedExt))
    result = std::string(trimmed.substr(0, trimmed.size() - current.size()));
  else
    result = std::string(trimmed);
  result.append(newExt);
  return result;
}

std::string IncludeTrailingBackslash(std::string_view directory) {
  std::string result(lumora::text::Trimmed(directory));
  // An empty directory stays empty instead of becoming the root "/".
  if (!result.empty() && !IsPathDelimiter(result.back())) result.push_back('/');
  return result;
}

std::string ExcludeTrailingBackslash(std::string_view path) {
  std::string_view s = lumora::text::Trimmed(path);
  if (!s.empty() && IsPathDelimiter(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string ExcludeLeadingBackslash(std::string_view path) {
  std::string_view s = lumora::text::Trimmed(path);
  if (!s.empty() && IsPathDelimiter(s.front())) s.remove_prefix(1);
  return std::string(s);
}

std::string ExcludeTrailingBackslashes(std::string_view path) {
  std::string_view s = lumora::text::Trimmed(path);
  while (!s.empty() && IsPathDelimiter(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string ExcludeLeadingBackslashes(std::string_view path) {
  std::string_view s = lumora::text::Trimmed(path);
  while (!s.empty() && IsPathDelimiter(s.front())) s.remove_prefix(1);
  return std::string(s);
}

std::string NormalizeDirectoryName(std::string_view path) {
  while (!path.empty() && IsPathDelimiter(path.front())) path.remove_prefix(1);
  while (!path.empty() && IsPathDelimiter(path.back())) path.remove_suffix(1);
  return NormalizePathDelimiters(path);
}

bool IsPathName(std::string_view name) {
  return name.empty() || name.find_first_of("/\\:") != std::string_view::npos;
}

std::string TableNameFromFileName(std::string_view path, std::string_view ext) {
  std::size_t delimiter = LastDelimiter(path);
  // Both delimiters count, so "db\Orders.dat" becomes "Orders.dat" before RemoveFileExt.
  if (delimiter != std::string_view::npos) path.remove_prefix(delimiter + 1);
  return RemoveFileExt(path, ext);
}

void GetFileNames(std::vector<std::string>& list, std::string_view pattern, bool inMemory,
                  bool withExtension) {
  FileList().ListFiles(inMemory, pattern, list, withExtension);
}

bool FileExistsInStore(std::string_view name, bool inMemory) {
  return FileList().FileExists(name, inMemory);
}

std::string MakeUniqueFileName(std::string_view directory, std::string_view extension,
                               bool inMemory, int maxTries) {
  std::string prefix = IncludeTrailingBackslash(directory) +
                       std::to_string(std::llabs(static_cast<long long>(gettid()))).substr(0, 5);
  std::string name;
  // The counter once ran for ever when every name existed; now it stops.
  for (int n = 0; n < maxTries; ++n) {
    name = prefix + std::to_string(n);
    name.append(extension);
    if (!FileExistsInStore(name, inMemory)) return name;
  }
  // name is the last candidate tried, empty when maxTries is zero or less.
  RaiseEngineError(MOLVEX_OSEACCES, {}, {}, {}, name);
}

}  // namespace molvex
