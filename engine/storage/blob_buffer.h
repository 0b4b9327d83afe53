#pragma once
// TBlobBuffer: the whole value of one BLOB field while a cursor has it open.
//
// The cursor creates one per opened BLOB field, fills in where the value
// lives (field number, record number, BLOB id, first block, open mode), and
// the buffer reads the value's chain into memory (Load), is changed in
// memory, and writes it back (Save), reusing the blocks of the old chain in
// place and in order, taking new blocks from the free chain or the end of
// the file and giving surplus blocks back to the free chain. FreeBlocks
// gives the whole chain back when the value or its record goes away.
//
// Load trusts nothing of the file: the first block must carry the record's
// BLOB id (else 8708: another session rewrote or freed the value), the
// total size must fit in the blocks the file has, memory is taken as blocks
// arrive rather than for the size the file claims, every link
// must name a block of the file that the walk has not met yet, and every
// block's used bytes must fit its data area (else 8963); a chain that ends
// before the total size raises 8711.

#include <cstdint>
#include <vector>

namespace molvex {

class TBlobFile;
class TDataCursor;

class TBlobBuffer {
 public:
  enum TOpenMode : std::uint8_t { omRead = 1, omReadWrite = 2 };

  // An empty value (size 0, no original copy, not modified) of a field in
  // the cursor's table, whose BLOB file is file.
  TBlobBuffer(TDataCursor* cursor, TBlobFile* file);
  ~TBlobBuffer();
  TBlobBuffer(const TBlobBuffer&) = delete;
  TBlobBuffer& operator=(const TBlobBuffer&) = delete;

  TDataCursor* Cursor() const { return cursor_; }
  TBlobFile* File() const { return file_; }
  bool Modified() const { return modified_; }
  // Marks the value changed (bytes written in place) or, once written or
  // freed, unchanged.
  void SetModified(bool on) { modified_ = on; }

  // The value's bytes (Size() of them; nullptr for an empty value), valid
  // until the next size change.
  std::uint8_t* GetBuffer() { return data_.empty() ? nullptr : data_.data(); }
  const std::uint8_t* GetBuffer() const { return data_.empty() ? nullptr : data_.data(); }
  std::int32_t Size() const { return static_cast<std::int32_t>(data_.size()); }
  // The original copy kept by KeepOriginal.
  const std::uint8_t* GetOriginalBuffer() const { return original_.empty() ? nullptr : original_.data(); }
  std::int32_t OriginalSize() const { return static_cast<std::int32_t>(original_.size()); }

  // When n differs from the size the value is modified: 0 releases the
  // bytes, a larger n appends zero bytes, a smaller one keeps the first n.
  // 10029 for a negative n; 11016 when memory runs out.
  void SetSize(std::int32_t n);
  // The original copy becomes a copy of the current value.
  void KeepOriginal();
  void AddOpen();
  void ReleaseOpen();  // not below 0
  std::uint16_t OpenCount() const { return openCount_; }

  // Reads the value from its chain (nothing when it has no first block).
  // Starts over when a read finds another session's change; the value is
  // then not modified.
  void Load();
  // Writes a value of size above 0 into its chain (allocating the first
  // block when there is none, which FirstBlock then names); surplus blocks
  // of the old chain are freed. The value is then not modified. A value of
  // size 0 is never written: the cursor frees its blocks instead.
  void Save();
  // Frees the value's chain; FirstBlock becomes 0.
  void FreeBlocks();

  // Where the value lives, filled in by the cursor when it opens the BLOB.
  std::int32_t BlobId = 0;
  std::int32_t RecordNumber = 0;
  std::uint16_t FieldNumber = 0;
  std::uint32_t FirstBlock = 0;  // 0 when the value has no blocks
  std::uint8_t OpenMode = omRead;
  bool Internal = false;          // opened by the engine for its own work
  std::uint32_t RemoteHandle = 0;  // the server's number for the field

 private:
  // One pass of Load: false when a read asked to start over.
  bool LoadOnce();
  // Extends the value with zero bytes to n bytes (never shrinks it).
  void GrowTo(std::int64_t n);
  [[noreturn]] void Raise(std::uint16_t code) const;

  TDataCursor* cursor_;
  TBlobFile* file_;
  bool modified_ = false;
  std::vector<std::uint8_t> data_;
  std::vector<std::uint8_t> original_;
  std::uint16_t openCount_ = 0;
};

}  // namespace molvex
