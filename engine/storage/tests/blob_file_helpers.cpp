/*
 * Builds one table's BLOB file for tests and reaches its stored bytes around the open TBlobFile.
 * The constructor sets up a TBlobFile for the fake owner, and Create, Flush and Reopen take it
 * through creating, writing and reopening. Save and Load pass values through a TBlobBuffer. Image,
 * ReplaceImage and the header readers and patchers open the file by name with TFileHandler handles
 * of their own, so they see only flushed bytes. For an encrypted bench they decipher or encipher
 * each header piece with DataKeyBytes on its own.
 */
#include "engine/storage/tests/blob_file_helpers.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/blob_buffer.h"
#include "engine/support/file_handler.h"
#include "engine/support/file_list.h"
#include "engine/support/table_cipher.h"

namespace lumora::testing {

using molvex::TBlobBuffer;
using molvex::TBlobFile;
using molvex::TBlobHeader;
using molvex::TBlockHeader;
using molvex::TFileAccessGuard;
using molvex::TFileHandler;

// Each byte comes from one step of a 32-bit linear congruential state, with the state started from
// a scramble of seed.
std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(count);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 of the state make each byte.
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return bytes;
}

// dir_ is declared before fileName_, so it already exists when the name is taken from it. Owner is
// declared before File, so it exists when File gets its address.
TBlobFileBench::TBlobFileBench(bool inMemory, std::uint32_t storedBlockSize, bool encrypted)
    : inMemory_(inMemory), encrypted_(encrypted), fileName_(dir_.file("refs.BLB")) {
  File = std::make_unique<TBlobFile>(&Owner);
  File->InMemory = inMemory;
  File->FileName = fileName_;
  File->SetBlockSize(storedBlockSize);
  File->SetEncrypted(encrypted);
}

TBlobFileBench::~TBlobFileBench() {
  // The file object closes first, so no open handle remains while the in-memory store entry is
  // deleted.
  File.reset();
  if (inMemory_) {
    TFileHandler h;
    h.InMemory = true;
    h.FileName = fileName_;
    // A destructor must not throw, so a failed delete is ignored.
    try {
      if (h.FileExists()) h.DeleteFile();
    } catch (...) {
    }
  }
}

void TBlobFileBench::Create() {
  // A created file is held exclusively; open it again shared, as a table
  // does, so that the bench can look at its bytes.
  File->CreateFile();
  File->WriteHeader(false);
  File->CloseFile();
  File->OpenFile();
}

void TBlobFileBench::Flush() {
  File->FlushBlocks();
  File->WriteHeader(false);
}

void TBlobFileBench::Reopen() {
  Flush();
  File->CloseFile();
  File->OpenFile();
}

std::uint32_t TBlobFileBench::Save(std::int32_t blobId, const std::vector<std::uint8_t>& value, std::uint32_t first,
                                   std::int32_t recordNumber) {
  // The buffer starts with first as FirstBlock, so a nonzero first rewrites that chain.
  TBlobBuffer buffer(nullptr, File.get());
  buffer.BlobId = blobId;
  buffer.RecordNumber = recordNumber;
  buffer.FirstBlock = first;
  buffer.SetSize(static_cast<std::int32_t>(value.size()));
  if (!value.empty()) std::memcpy(buffer.GetBuffer(), value.data(), value.size());
  buffer.Save();
  Flush();
  // Save may have started a new chain, so the block comes from the buffer and not from first.
  return buffer.FirstBlock;
}

std::vector<std::uint8_t> TBlobFileBench::Load(std::int32_t blobId, std::uint32_t first) {
  TBlobBuffer buffer(nullptr, File.get());
  buffer.BlobId = blobId;
  buffer.FirstBlock = first;
  buffer.Load();
  const std::uint8_t* p = buffer.GetBuffer();
  // A buffer without storage yields an empty vector and is not copied from.
  return p == nullptr ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(p, p + buffer.Size());
}

std::vector<std::uint8_t> TBlobFileBench::Image() {
  TFileHandler h;
  h.InMemory = inMemory_;
  h.FileName = fileName_;
  h.OpenFile();
  const std::int64_t size = h.GetFileSize();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  {
    // The seek and the read stay together under the access guard.
    TFileAccessGuard access(h);
    h.Seek(0, 0);
    if (size > 0) h.ReadBuffer(bytes.data(), static_cast<std::int32_t>(size), false);
  }
  h.CloseFile();
  return bytes;
}

void TBlobFileBench::ReplaceImage(const std::vector<std::uint8_t>& bytes) {
  // The bench's file is closed while another handle recreates it with the new bytes, then opened
  // again so it meets them.
  File->CloseFile();
  {
    TFileHandler h;
    h.InMemory = inMemory_;
    h.FileName = fileName_;
    h.CreateFile();
    if (!bytes.empty()) h.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    h.CloseFile();
  }
  File->OpenFile();
}

TBlockHeader TBlobFileBench::BlockHeaderAt(std::uint32_t n) {
  const std::vector<std::uint8_t> image = Image();
  // Block n follows the file header. In a default file, where the header fills the first 512 bytes
  // and blocks are 512 bytes, block 3 starts at 512 + 2 * 512 = 1536.
  const std::size_t at = molvex::kBlobHeaderSize + static_cast<std::size_t>(n - 1) * File->BlockSize();
  std::uint8_t raw[molvex::kBlockHeaderSize] = {};
  // A block past the end of the image decodes from zeroed bytes, with no read out of range.
  if (at + molvex::kBlockHeaderSize <= image.size()) std::memcpy(raw, image.data() + at, sizeof raw);
  // Only these header bytes are deciphered, the same span that PatchBlockHeader enciphers.
  if (encrypted_) molvex::DecryptBuffer(raw, sizeof raw, molvex::DataKeyBytes);
  return TBlockHeader::Decode(raw);
}

void TBlobFileBench::PatchBlockHeader(std::uint32_t n, const TBlockHeader& header) {
  std::vector<std::uint8_t> image = Image();
  const std::size_t at = molvex::kBlobHeaderSize + static_cast<std::size_t>(n - 1) * File->BlockSize();
  std::uint8_t raw[molvex::kBlockHeaderSize] = {};
  header.Encode(raw);
  if (encrypted_) molvex::EncryptBuffer(raw, sizeof raw, molvex::DataKeyBytes);
  // The image grows so that a header can be planted past the current end.
  if (image.size() < at + sizeof raw) image.resize(at + sizeof raw);
  std::memcpy(image.data() + at, raw, sizeof raw);
  ReplaceImage(image);
}

TBlobHeader TBlobFileBench::FileHeader() {
  const std::vector<std::uint8_t> image = Image();
  TBlobHeader h;
  // A file shorter than a header fills only part of h, and the rest stays as constructed.
  std::memcpy(h.Data(), image.data(), std::min<std::size_t>(image.size(), molvex::kBlobHeaderSize));
  if (encrypted_) molvex::DecryptBuffer(h.Data(), molvex::kBlobHeaderSize, molvex::DataKeyBytes);
  return h;
}

void TBlobFileBench::PatchFileHeader(const TBlobHeader& header) {
  std::vector<std::uint8_t> image = Image();
  if (image.size() < molvex::kBlobHeaderSize) image.resize(molvex::kBlobHeaderSize);
  // The caller's header stays plain, and only the copy is enciphered.
  TBlobHeader copy = header;
  if (encrypted_) molvex::EncryptBuffer(copy.Data(), molvex::kBlobHeaderSize, molvex::DataKeyBytes);
  std::memcpy(image.data(), copy.Data(), molvex::kBlobHeaderSize);
  ReplaceImage(image);
}

// No reopen follows, so File keeps its own header image until something such as RefreshHeader
// reads the stored one.
void TBlobFileBench::WriteHeaderBytes(const TBlobHeader& header) {
  TBlobHeader copy = header;
  if (encrypted_) molvex::EncryptBuffer(copy.Data(), molvex::kBlobHeaderSize, molvex::DataKeyBytes);
  TFileHandler h;
  h.InMemory = inMemory_;
  h.FileName = fileName_;
  h.OpenFile();
  {
    TFileAccessGuard access(h);
    h.Seek(0, 0);
    h.WriteBuffer(copy.Data(), molvex::kBlobHeaderSize);
  }
  h.CloseFile();
}

}  // namespace lumora::testing
