#pragma once
// Counts the reads and writes that reach each file's contents (for disk
// files: the operating-system calls), by file name, while it lives. Tests of
// copies and caches use it to check how often a file is touched, and tests
// of failures to make a chosen write fail.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "engine/support/shared_file.h"

namespace lumora::testing {

class TFileIoCounter : public molvex::TFileIoObserver {
 public:
  TFileIoCounter();   // installs itself
  ~TFileIoCounter() override;  // removes itself
  TFileIoCounter(const TFileIoCounter&) = delete;
  TFileIoCounter& operator=(const TFileIoCounter&) = delete;

  // Calls on the file of this name (its native form, delimiters "/"),
  // compared exactly.
  std::size_t Reads(const std::string& fileName) const;
  std::size_t Writes(const std::string& fileName) const;
  void Reset();
  // The nth write to the file from now on (1 = the next) fails with
  // nothing written; 0 fails none.
  void FailWrite(const std::string& fileName, std::size_t nth);

  void FileRead(const std::string& fileName, std::int32_t count) override;
  void FileWritten(const std::string& fileName, std::int32_t count) override;
  bool WriteAllowed(const std::string& fileName, std::int32_t count) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t> reads_;
  std::map<std::string, std::size_t> writes_;
  std::string failFile_;
  std::size_t failIn_ = 0;  // attempts to go until the failing one
};

}  // namespace lumora::testing
