#pragma once
// A BLOB file of one table for tests: on disk in a temporary directory or in
// the in-memory store, with a fake table owner, values saved and loaded
// through TBlobBuffer, and the file's raw bytes to look at or damage.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/blob_block.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/tests/table_owner_helpers.h"
#include "testing/temp_dir.h"

namespace lumora::testing {

// count bytes that differ from block to block and from seed to seed.
std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint8_t seed = 1);

class TBlobFileBench {
 public:
  // storedBlockSize as the data file header holds it (0 means 512).
  explicit TBlobFileBench(bool inMemory, std::uint32_t storedBlockSize = 0, bool encrypted = false);
  ~TBlobFileBench();
  TBlobFileBench(const TBlobFileBench&) = delete;
  TBlobFileBench& operator=(const TBlobFileBench&) = delete;

  TFakeTableOwner Owner;
  std::unique_ptr<molvex::TBlobFile> File;

  std::string FileName() const { return fileName_; }
  bool InMemory() const { return inMemory_; }

  // A new, empty file whose header is on disk.
  void Create();
  // Writes the modified blocks, then the header.
  void Flush();
  // Flushes, closes and opens the file again (an empty cache).
  void Reopen();

  // Saves value (not empty) as the value of BLOB id blobId whose chain
  // starts at first (0: a new chain) and flushes; returns the first block.
  std::uint32_t Save(std::int32_t blobId, const std::vector<std::uint8_t>& value, std::uint32_t first = 0,
                     std::int32_t recordNumber = 1);
  std::vector<std::uint8_t> Load(std::int32_t blobId, std::uint32_t first);

  // The file's bytes as they are on disk (or in the store).
  std::vector<std::uint8_t> Image();
  // Closes the file, replaces its bytes and opens it again (which may
  // raise).
  void ReplaceImage(const std::vector<std::uint8_t>& bytes);
  // Block n's header in the file, deciphered.
  molvex::TBlockHeader BlockHeaderAt(std::uint32_t n);
  // Rewrites block n's header in the file (enciphered when the table is)
  // and reopens the file.
  void PatchBlockHeader(std::uint32_t n, const molvex::TBlockHeader& header);
  // The header image in the file, deciphered.
  molvex::TBlobHeader FileHeader();
  void PatchFileHeader(const molvex::TBlobHeader& header);
  // Writes the header bytes through a handle of its own, as another session
  // would, leaving the open file's image as it is.
  void WriteHeaderBytes(const molvex::TBlobHeader& header);

 private:
  TempDir dir_;
  bool inMemory_;
  bool encrypted_;
  std::string fileName_;
};

}  // namespace lumora::testing
