#include "engine/storage/sort_run_file.h"

#include <algorithm>
#include <cstring>

#include "engine/support/engine_error.h"
#include "engine/support/path_utils.h"

namespace molvex {

namespace {

// One write call carries at most this many bytes.
constexpr std::uint64_t kMaxRunWriteBytes = 16u << 20;

}  // namespace

TSortRunFile::TSortRunFile(std::uint16_t recordSize) : recordSize_(recordSize) {}

TSortRunFile::~TSortRunFile() { Remove(); }

void TSortRunFile::Create(std::string_view directory, bool inMemory) {
  // The name is checked free and then created exclusively: another process
  // may take it in between, and the next name is tried then.
  for (int attempt = 1;; ++attempt) {
    file_.InMemory = inMemory;
    file_.Temporary = true;
    file_.Exclusive = true;
    file_.FileName = MakeUniqueFileName(directory, ".TMP", inMemory);
    try {
      file_.CreateFile();
      break;
    } catch (const EMolvexEngineError&) {
      if (attempt >= kNameAttempts) {
        file_.FileName.clear();
        throw;
      }
    }
  }
  recordCount_ = 0;
  recordsTaken_ = 0;
}

void TSortRunFile::Append(const std::uint8_t* records, std::uint32_t count) {
  std::uint64_t bytes = static_cast<std::uint64_t>(count) * recordSize_;
  std::uint64_t at = static_cast<std::uint64_t>(recordCount_) * recordSize_;
  TFileAccessGuard access(file_);
  for (std::uint64_t done = 0; done < bytes;) {
    std::uint64_t piece = std::min(bytes - done, kMaxRunWriteBytes);
    file_.Seek(0, static_cast<std::int64_t>(at + done));
    file_.WriteBuffer(records + done, static_cast<std::int32_t>(piece));
    done += piece;
  }
  recordCount_ += count;
}

void TSortRunFile::Rewind() {
  recordsTaken_ = 0;
  blockRecords_ = 0;
  blockNext_ = 0;
}

bool TSortRunFile::ReadNext(std::uint8_t* dest) {
  if (recordsTaken_ >= recordCount_) return false;
  if (blockNext_ >= blockRecords_) {
    std::uint32_t perBlock = std::max<std::uint32_t>(1, kReadBlockBytes / recordSize_);
    std::uint32_t count = std::min(perBlock, recordCount_ - recordsTaken_);
    std::uint32_t bytes = count * recordSize_;
    SizeBuffer(bytes, recordSize_, block_);
    {
      TFileAccessGuard access(file_);
      file_.Seek(0, static_cast<std::int64_t>(static_cast<std::uint64_t>(recordsTaken_) * recordSize_));
      // Not a short read: the run knows how many records it wrote.
      file_.ReadBuffer(block_.Data(), static_cast<std::int32_t>(bytes), false);
    }
    blockRecords_ = count;
    blockNext_ = 0;
  }
  std::memcpy(dest, block_.Data() + static_cast<std::size_t>(blockNext_) * recordSize_, recordSize_);
  ++blockNext_;
  ++recordsTaken_;
  return true;
}

void TSortRunFile::Remove() {
  if (file_.FileName.empty()) return;
  file_.CloseFile();
  try {
    if (file_.FileExists()) file_.DeleteFile();
  } catch (...) {
    // Remove runs in clean-up paths, where a second error must not hide
    // the first; a file left behind sits in the private directory only.
  }
  file_.FileName.clear();
  block_.Free();
}

}  // namespace molvex
