#pragma once
// The local database marker (.lsl) and the record of the database opened
// last (Global/dbReOpen.txt) share one form: a text file of CR LF lines.
//
//   line | content
//   -----+---------------------------------------------------------------
//    1   | the marker's own full path (in dbReOpen.txt: the path of the
//        | database opened last, or "install" before the first run)
//    2   | the backup folder of the database
//    3   | the schema version in decimal digits ("51" ... "80"); missing or
//        | not a number counts as 30
//    4.. | kept as they are
//
// Paths are read with either delimiter and stored with "/"; further lines
// are kept byte for byte.
//
// An installation names its own databases relative to itself
// ("Sample/sample.lsl", "Sample/Backup"), so that it holds no folder of the
// machine that built it and a copied or moved tree opens its own
// databases. Readers turn such lines into paths with ResolveMarkerPath;
// writers store a path inside the installation in that form again
// (StoredMarkerPath) and any other path as it is.

#include <string>
#include <vector>

namespace lumora::sys {
class InstallPaths;
}

namespace lumora::core {

// The version a marker without a (numeric) third line counts as.
inline constexpr int kUnversionedSchema = 30;
// The version of the databases this program creates.
inline constexpr const char* kCurrentSchemaText = "80";

class DatabaseMarker {
 public:
  DatabaseMarker() = default;
  explicit DatabaseMarker(std::vector<std::string> lines);

  // Replaces the lines by the file's; a missing file gives no lines. Raises
  // sys::ESysFileError when it exists but cannot be read. Lines 1 and 2
  // get "/" delimiters.
  void Load(const std::string& path);
  // Writes the lines with CR LF. Raises sys::ESysFileError on failure.
  void Save(const std::string& path) const;

  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string>& Lines() { return lines_; }
  int Count() const { return static_cast<int>(lines_.size()); }

  std::string OwnPath() const { return Line(0); }
  std::string BackupDir() const { return Line(1); }
  // Sets line n (0-based), adding empty lines before it when needed.
  void SetLine(int n, const std::string& text);

  // Lines 1 and 2 through ResolveMarkerPath.
  void ResolvePaths(const sys::InstallPaths& paths);
  // Lines 1 and 2 through StoredMarkerPath.
  void StorePaths(const sys::InstallPaths& paths);

  // Line 3 as a number; kUnversionedSchema when missing or not a number.
  int schemaVersion() const;
  // Line 3 replaced, or inserted as the third line.
  void setSchemaVersion(int version);

 private:
  std::string Line(int n) const;

  std::vector<std::string> lines_;
};

// A path line of a marker or of dbReOpen.txt as a path of this machine: a
// relative line is found in the instance root, then in the program folder,
// and names the instance root's place when it is in neither (names found
// without regard to case). An absolute line, an empty one and one that
// would leave the installation (a drive letter, a ".." component) stay as
// they are.
std::string ResolveMarkerPath(const std::string& line, const sys::InstallPaths& paths);

// The form a path takes in the installation's files and in the registry
// value "dbReOpen": a full path inside the instance root or the program
// folder becomes relative to it ("Sample/sample.lsl", with "/"); any other
// path stays as it is.
std::string StoredMarkerPath(const std::string& path, const sys::InstallPaths& paths);

}  // namespace lumora::core
