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

#include <string>
#include <vector>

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

  // Line 3 as a number; kUnversionedSchema when missing or not a number.
  int schemaVersion() const;
  // Line 3 replaced, or inserted as the third line.
  void setSchemaVersion(int version);

 private:
  std::string Line(int n) const;

  std::vector<std::string> lines_;
};

}  // namespace lumora::core
