#pragma once
// TSortRunFile: one run of the external record sort, spilled to a
// temporary ".TMP" file and read back while the runs are merged.
//
// Run file layout (nothing before, between or after the records):
//
// | offset              | size        | content                               |
// |---------------------|-------------|---------------------------------------|
// | (i - 1) x size      | record size | the run's i-th record in sorted order, |
// |                     |             | exactly as in the data file           |
// |                     |             | (enciphered when the table is)        |
//
// The file is created with a name from MakeUniqueFileName in the session's
// private directory (in the in-memory store for an in-memory table), as a
// temporary file: exclusively, never through a symbolic link, mode 0600.
// The run knows how many records it holds; a file that yields fewer is an
// error (9217), never a shorter run. The file is closed and deleted by
// Remove and by the destructor, whatever happened before.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/support/buffer_utils.h"
#include "engine/support/file_handler.h"

namespace molvex {

class TSortRunFile {
 public:
  // Names tried when another process takes a free name first.
  static constexpr int kNameAttempts = 16;
  // Bytes read from the file at a time while merging.
  static constexpr std::uint32_t kReadBlockBytes = 8192;

  explicit TSortRunFile(std::uint16_t recordSize);
  ~TSortRunFile();
  TSortRunFile(const TSortRunFile&) = delete;
  TSortRunFile& operator=(const TSortRunFile&) = delete;

  // Creates the file in directory; raises the create's error after the
  // last name attempt.
  void Create(std::string_view directory, bool inMemory);
  // Appends count records (count x record size bytes) with one write.
  void Append(const std::uint8_t* records, std::uint32_t count);
  // Starts reading from the first record.
  void Rewind();
  // The next record (record size bytes, as stored) into dest; false when
  // every record has been taken.
  bool ReadNext(std::uint8_t* dest);
  // Closes and deletes the file. Never raises.
  void Remove();

  std::uint32_t RecordCount() const { return recordCount_; }
  std::uint32_t RecordsTaken() const { return recordsTaken_; }
  const std::string& FileName() const { return file_.FileName; }

 private:
  TFileHandler file_;
  std::uint16_t recordSize_;
  std::uint32_t recordCount_ = 0;
  std::uint32_t recordsTaken_ = 0;
  // Records of the current read block, and the next one to hand out.
  TByteBuffer block_;
  std::uint32_t blockRecords_ = 0;
  std::uint32_t blockNext_ = 0;
};

}  // namespace molvex
