#pragma once
// TFileHandler: the engine's access to one table file.
//
// Every table file (data, index and BLOB file, and the temporary files of
// sorts and restructures) is reached through one handler. A handler names
// one file, knows whether it lives on disk or in the in-memory store, and
// works through a handle on the shared file object that the process-wide
// TFileList keeps for that name. It turns the integer results of the shared
// layer into engine errors, so the file formats above it see either success
// or an EMolvexEngineError whose table name is FileName.
//
// Positions: on disk all handles of one file in one process share a single
// file position, so every seek followed by a read or write must be
// bracketed by BeginAccess and EndAccess (or a TFileAccessGuard); the
// brackets nest. While a handler holds the access bracket it must not open,
// create, close, rename or delete any file: the file list's lock comes
// before a file's lock, never after (CloseFile releases the bracket first).
//
// TDataFile, TIndexFile and TBlobFile derive from it and call the inherited
// operations around their own work. The destructor closes the file through
// TFileHandler::CloseFile; a derived class that must do more on close calls
// its own CloseFile in its destructor.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace molvex {

class TAbstractFile;

class TFileHandler {
 public:
  TFileHandler();
  virtual ~TFileHandler();
  TFileHandler(const TFileHandler&) = delete;
  TFileHandler& operator=(const TFileHandler&) = delete;

  // Opens FileName. Nothing when already open; 11010 when it does not
  // exist; 11013 when the share modes refuse it. Sets ReadOnly and
  // ReadOnlyFile from the file.
  virtual void OpenFile();
  // Closes the handle. Never raises.
  virtual void CloseFile();
  // Creates FileName anew (an existing file is emptied), open exclusively
  // through this handler. 11013 when the handler is open already.
  virtual void CreateFile();
  virtual void DeleteFile();
  // On success FileName becomes newName.
  virtual void RenameFile(std::string_view newName);
  // Copies the whole file into targetName (same kind, created anew); the
  // position ends at the end of the file. 9217 when not open.
  virtual void SaveToFile(std::string_view targetName);
  // Copies the whole of sourceName (same kind) over this file from offset 0;
  // the file is not shortened. 9218 when not open.
  virtual void LoadFromFile(std::string_view sourceName);
  // Reads at the position: the bytes read. 9217 when no file is held, when
  // the read failed (also with allowShort), or when fewer bytes than asked
  // were read and allowShort is false (so 0 at the end with allowShort).
  virtual std::int32_t ReadBuffer(void* buffer, std::int32_t count, bool allowShort);
  // Writes at the position; a count of 0 cuts the file at the position.
  // 9218 when no file is held or not every byte was written.
  virtual void WriteBuffer(const void* buffer, std::int32_t count);
  // Writes the file's buffers to the device; 9218 on failure.
  virtual void FlushBuffers();

  // Locks or unlocks a byte range: whether that worked. Never raises and
  // never waits: retries belong to the caller.
  bool LockRegion(bool lock, std::int64_t offset, std::int64_t length);
  // Releases every lock held inside the span with one call (see
  // TAbstractFile::UnlockSpan); never raises.
  bool UnlockSpan(std::int64_t offset, std::int64_t length);
  // Releases the caller's locks of length bytes at offsets (ascending), one
  // call per run that no other lock of the process separates (see
  // TAbstractFile::UnlockRuns); never raises.
  bool UnlockRuns(std::span<const std::int64_t> offsets, std::int64_t length);
  // Moves the position (0 from the start, 1 from the current position, 2
  // from the end): the new position; 0 when no file is held; -1 when the
  // target lies before the start, after which reads and writes fail until
  // the next good seek.
  std::int64_t Seek(int origin, std::int64_t offset);
  // The size in bytes (0 when no file is held); the position stays.
  std::int64_t GetFileSize();
  // Whether FileName exists in the handler's store.
  bool FileExists();
  // Enter and leave the shared file's lock; nothing when no file is held.
  void BeginAccess();
  void EndAccess();

  bool InMemory = false;            // request: the file is in the in-memory store
  TAbstractFile* File = nullptr;    // the shared file while open (the file list owns it)
  std::string FileName;             // full name: directory, table name, extension
  std::int32_t Handle = 0;          // the handle id; 0 while closed, the code after a failed open
  bool Exclusive = false;           // request: open for this process alone
  bool ReadOnly = false;            // result: the file could only be opened for reading
  bool ReadOnlyFile = false;        // result: the file's mode has no write bit
  bool IsOpen = false;
  bool Temporary = false;           // request: a temporary file

 protected:
  [[noreturn]] void RaiseFileError(std::uint16_t code) const;

 private:
  int accessDepth_ = 0;  // BeginAccess brackets this handler holds
};

// Holds a handler's access bracket for a scope.
class TFileAccessGuard {
 public:
  explicit TFileAccessGuard(TFileHandler& handler) : handler_(handler) { handler_.BeginAccess(); }
  ~TFileAccessGuard() { handler_.EndAccess(); }
  TFileAccessGuard(const TFileAccessGuard&) = delete;
  TFileAccessGuard& operator=(const TFileAccessGuard&) = delete;

 private:
  TFileHandler& handler_;
};

}  // namespace molvex
