#pragma once
// The BLOB file (".BLB") format, one cached block (TBlock) and the pool of
// spare block objects (TBlockStack).
//
// A table keeps the values of its BLOB fields in its BLOB file: a 512-byte
// header followed by blocks of one fixed size (the block size of the data
// file header; a stored 0 means 512, at least 64). A value occupies a chain
// of blocks; freed blocks form one free chain that later values reuse.
//
//   +----------------------+  offset 0
//   | TBlobHeader (512)    |
//   +----------------------+  512
//   | block 1              |  block n at 512 + (n - 1) x block size
//   | block 2 ...          |
//   +----------------------+
//
// TBlobHeader (512 bytes, little-endian; enciphered as one unit with the
// DataKeyBytes pair when the table is encrypted):
//
// | offset | size | field                                                   |
// |--------|------|---------------------------------------------------------|
// |   0    |  4   | change counter, raised before every header write        |
// |   4    |  4   | reserved, 0                                             |
// |   8    |  1   | version, 5                                              |
// |   9    |  4   | head of the free block chain, 0 when empty              |
// |  13    |  4   | next block number: blocks in the file + 1 (1 when new)  |
// |  17    |  1   | modified mark of the writer's header image              |
// |  18    | 494  | reserved, 0                                             |
//
// Block (block size bytes): the 18-byte TBlockHeader and the data area.
// Header and data area are enciphered separately, each from its own first
// byte, when the table is encrypted.
//
// | offset | size        | field                                            |
// |--------|-------------|--------------------------------------------------|
// |   0    |  4          | previous block of the chain, 0 in the first      |
// |   4    |  4          | next block of the chain, 0 in the last; in a     |
// |        |             | free block the next block of the free chain      |
// |   8    |  2          | used bytes of value data in this block; every    |
// |        |             | block but the last of a chain is full            |
// |  10    |  4          | BLOB id of the value the block belongs to        |
// |  14    |  4          | total size of the value: first block only, 0 in  |
// |        |             | the others                                       |
// |  18    | size - 18   | value data                                       |
//
// Freeing a block changes only its next-block field.
//
// Every field of a block read from the file is untrusted: the used bytes are
// kept as read (verify reports them) but never decide how many bytes are
// copied, and the chain walks of the BLOB file check every link.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace molvex {

inline constexpr std::uint32_t kBlobHeaderSize = 512;
inline constexpr std::uint32_t kBlockHeaderSize = 18;
inline constexpr std::uint8_t kBlobFileVersion = 5;
// Block sizes: a stored 0 means 512; a table is created with at least 64
// bytes per block, and a block's used bytes are a 16-bit count.
inline constexpr std::uint32_t kBlobBlockSizeDefault = 512;
inline constexpr std::uint32_t kBlobBlockSizeMin = 64;
inline constexpr std::uint32_t kBlobBlockSizeMax = 65535;
// A new block at the end: its number at most 2,000,000,000 and its end at
// most at byte 4,000,000,000, clear of the lock bytes above.
inline constexpr std::uint32_t kMaxBlobBlockNumber = 2000000000u;
inline constexpr std::uint64_t kMaxBlobFileEnd = 4000000000ull;

// Byte-range locks of the BLOB file (the same layout as the index file's):
// the writer range covers every reader byte.
inline constexpr std::uint64_t kBlobWriterLockOffset = 0xFFFEFFFFull;
inline constexpr std::uint64_t kBlobWriterLockLength = 65536;
// Reader byte r (1-65,535) lies at 0xFFFFFFFF - r.
inline constexpr std::uint64_t kBlobReaderLockBase = 0xFFFFFFFFull;

// The 512-byte header, kept in memory in its file form.
class TBlobHeader {
 public:
  enum Offset : std::uint32_t {
    kChangeCountAt = 0,
    kReservedAt = 4,
    kVersionAt = 8,
    kFreeHeadAt = 9,
    kNextBlockAt = 13,
    kModifiedAt = 17,
  };

  TBlobHeader() : bytes_{} {}

  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  void Clear() { bytes_.fill(0); }

  std::uint32_t ChangeCount() const;
  void SetChangeCount(std::uint32_t n);
  std::uint8_t Version() const { return bytes_[kVersionAt]; }
  void SetVersion(std::uint8_t v) { bytes_[kVersionAt] = v; }
  std::uint32_t FreeHead() const;
  void SetFreeHead(std::uint32_t n);
  std::uint32_t NextBlock() const;
  void SetNextBlock(std::uint32_t n);
  bool Modified() const { return bytes_[kModifiedAt] != 0; }
  void SetModified(bool on) { bytes_[kModifiedAt] = on ? 1 : 0; }

  friend bool operator==(const TBlobHeader& a, const TBlobHeader& b) { return a.bytes_ == b.bytes_; }

 private:
  std::array<std::uint8_t, kBlobHeaderSize> bytes_;
};

// The 18-byte header of a block, decoded.
struct TBlockHeader {
  enum Offset : std::uint32_t {
    kPriorAt = 0,
    kNextAt = 4,
    kUsedAt = 8,
    kBlobIdAt = 10,
    kTotalSizeAt = 14,
  };

  std::uint32_t Prior = 0;
  std::uint32_t Next = 0;
  std::uint16_t Used = 0;
  std::int32_t BlobId = 0;
  std::int32_t TotalSize = 0;

  static TBlockHeader Decode(const std::uint8_t* image);
  void Encode(std::uint8_t* image) const;
};

// What a block needs from its BLOB file: the format, and the table's name
// for the errors it raises.
class TBlockOwner {
 public:
  virtual ~TBlockOwner() = default;
  // 64 to 65,535 bytes.
  virtual std::uint32_t BlockSize() const = 0;
  virtual bool IsEncrypted() const = 0;
  // Raises an engine error about the owner's table.
  [[noreturn]] virtual void RaiseTableError(std::uint16_t code) const = 0;
};

class TBlobFile;

// One block of the BLOB file in memory. The BLOB file binds it to a block
// number; callers hold it pinned and give it back with
// TBlobFile::ReleaseBlock.
class TBlock {
 public:
  // All fields zero, the data area (block size - 18 bytes) allocated and
  // zeroed.
  explicit TBlock(const TBlockOwner* file);
  ~TBlock();
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;

  const TBlockOwner* File() const { return file_; }
  std::uint32_t Number() const { return number_; }
  bool Modified() const { return modified_; }
  // The block was put on the free chain since it was read or allocated:
  // its changes go out after the records (a record on disk may still name
  // it until then).
  bool GivenUp() const { return givenUp_; }
  std::uint16_t PinCount() const { return pins_; }
  std::uint16_t UsedBytes() const { return used_; }
  std::int32_t BlobId() const { return blobId_; }
  std::int32_t TotalSize() const { return totalSize_; }
  std::uint32_t PriorBlock() const { return prior_; }
  std::uint32_t NextBlock() const { return next_; }
  std::uint32_t DataSize() const { return static_cast<std::uint32_t>(data_.size()); }
  const std::uint8_t* HeaderImage() const { return header_.data(); }
  const std::uint8_t* DataArea() const { return data_.data(); }

  // Decodes a block image (block size bytes), deciphered first when the
  // table is encrypted; clears the modified flag. The buffer is left as it
  // was.
  void LoadFromBuffer(const std::uint8_t* buffer);
  // Writes the block image into buffer (block size bytes), enciphered when
  // the table is encrypted; clears the modified flag.
  void SaveToBuffer(std::uint8_t* buffer);
  // Header image, data and the five header fields become 0; not modified.
  // The number stays.
  void Clear();

  // Each marks the block modified when the value changes.
  void SetTotalSize(std::int32_t n);
  void SetBlobId(std::int32_t id);
  void SetPriorBlock(std::uint32_t n);
  void SetNextBlock(std::uint32_t n);
  // Repair only: the used bytes of a block whose stored count is wrong.
  void SetUsedBytes(std::uint16_t n);
  void MarkModified() { modified_ = true; }

  // Copies at most count bytes of value data from offset into destination:
  // the smaller of count and the used bytes, never past the data area.
  // Returns how many it copied. Raises 10029 when count exceeds the data
  // area.
  std::uint32_t ReadData(std::uint32_t offset, std::uint32_t count, std::uint8_t* destination) const;
  // Copies count bytes to the data area at offset; the used bytes become
  // offset + count and the block is modified. Returns count. Raises 10029
  // when count exceeds the data area or offset + count passes its end.
  std::uint32_t WriteData(std::uint32_t offset, std::uint32_t count, const std::uint8_t* source);

  void Pin();
  void Unpin();  // not below 0
  void ResetPins() { pins_ = 0; }

 private:
  friend class TBlobFile;

  // Binds the object to a block number (the BLOB file does).
  void SetNumber(std::uint32_t n) { number_ = n; }

  const TBlockOwner* file_;
  bool modified_ = false;
  bool givenUp_ = false;
  std::uint16_t pins_ = 0;
  std::uint32_t number_ = 0;
  std::array<std::uint8_t, kBlockHeaderSize> header_{};
  std::vector<std::uint8_t> data_;
  std::uint16_t used_ = 0;
  std::int32_t blobId_ = 0;
  std::int32_t totalSize_ = 0;
  std::uint32_t prior_ = 0;
  std::uint32_t next_ = 0;
  // The BLOB file's most-recently-used list, and whether the block is in its
  // cache at all (a block dropped while pinned goes to the pool when its
  // holder releases it).
  TBlock* mruPrev_ = nullptr;
  TBlock* mruNext_ = nullptr;
  bool cached_ = false;
};

// Spare block objects of one BLOB file, at most 32.
class TBlockStack {
 public:
  static constexpr std::size_t kCapacity = 32;

  explicit TBlockStack(const TBlockOwner* file) : file_(file) { spares_.reserve(kCapacity); }
  ~TBlockStack();
  TBlockStack(const TBlockStack&) = delete;
  TBlockStack& operator=(const TBlockStack&) = delete;

  // The last pooled object, cleared and unpinned, or a new one. The caller
  // owns it until it pushes it back.
  TBlock* Pop();
  // Pools the object while fewer than 32 are pooled, else destroys it; the
  // caller's reference becomes nullptr. Nothing for none.
  void Push(TBlock*& block);
  // Destroys every pooled object.
  void Clear();
  std::size_t Count() const { return spares_.size(); }

 private:
  const TBlockOwner* file_;
  std::vector<std::unique_ptr<TBlock>> spares_;
};

}  // namespace molvex
