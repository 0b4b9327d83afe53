#pragma once
// A fresh temporary directory that is removed with everything in it when
// the object goes out of scope.

#include <filesystem>
#include <string>

namespace lumora::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path()/name as a string.
  std::string file(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace lumora::testing
