#pragma once
// TFileList: the process-wide registry of shared file objects.
//
// Every file name the engine uses is listed at most once per kind (disk or
// in-memory); TFileHandler reaches every file through this list. The key is
// the kind and the name, trimmed of blanks, with "\" turned into "/", and
// compared without regard to case. The same name may be listed once for
// each kind.
//
// Lifetimes: a disk file's object lives from its first open or create in
// the process until its last handle closes. An in-memory file's object
// lives from its creation until it is deleted or the list is freed; while it
// has no handles it is at rest and keeps its contents.
//
// Results: a positive handle id, 0, or a negated engine code; the caller
// (TFileHandler) raises its absolute value. Failed allocations pass through
// after the half-made object is freed.
//
// Locks: Lock_ is held for each whole operation, the file copies included,
// so a copy holds up every other open, create, close, rename and delete of
// the process while it runs. Lock order: Lock_ before any file's
// AccessLock, never the reverse. The copies hold the copied file's
// AccessLock and take the other file's inside it; the other file is held
// exclusively by the copy, so no thread can take the two the other way
// round.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/engine_lock.h"
#include "engine/support/shared_file.h"
#include "engine/support/thread_annotations.h"

namespace molvex {

class TFileList {
 public:
  // The buffer of the file copies.
  static constexpr std::int32_t kCopyBufferSize = 65536;

  TFileList();
  // Frees every listed object: disk files are closed, in-memory contents go.
  ~TFileList();
  TFileList(const TFileList&) = delete;
  TFileList& operator=(const TFileList&) = delete;

  // Creates the file anew (an existing one is emptied), exclusively for
  // this handle: id or code, and the file. -11013 when it has open handles.
  std::int32_t CreateFile(std::string_view name, bool inMemory, bool temporary, TAbstractFile*& file)
      LUMORA_EXCLUDES(Lock_);
  // Opens a handle: id or code, the file and its read-only results. -11013
  // for an exclusive request against an open file or any request against an
  // exclusive one; -11010 for an unlisted in-memory name.
  std::int32_t OpenFile(std::string_view name, bool inMemory, bool exclusive, bool temporary,
                        TAbstractFile*& file, bool& readOnly, bool& readOnlyFile) LUMORA_EXCLUDES(Lock_);
  // Closes a handle: 0, or -11010 when the file is not listed or has no
  // open handle. The last close frees a disk file's object.
  std::int32_t CloseFile(TAbstractFile* file, bool inMemory, std::int32_t id) LUMORA_EXCLUDES(Lock_);
  // 0 or code; -11013 for a file with open handles, -11010 for an unlisted
  // in-memory name. An in-memory file cannot take a name already listed.
  std::int32_t RenameFile(std::string_view name, bool inMemory, std::string_view newName)
      LUMORA_EXCLUDES(Lock_);
  std::int32_t DeleteFile(std::string_view name, bool inMemory) LUMORA_EXCLUDES(Lock_);
  bool FileExists(std::string_view name, bool inMemory) LUMORA_EXCLUDES(Lock_);
  // Clears list and fills it with the names matching pattern ("*"
  // wildcards, case ignored), without their directory, whole or without
  // their extension. In memory: in the order the files were listed.
  void ListFiles(bool inMemory, std::string_view pattern, std::vector<std::string>& list,
                 bool withExtension) LUMORA_EXCLUDES(Lock_);
  // Copies the whole content of file (through handle id) into otherName of
  // the same kind, created anew: 0 or code (-9217 for a failed read, -9218
  // for a failed write).
  std::int32_t SaveToFile(TAbstractFile* file, std::int32_t id, std::string_view otherName,
                          bool inMemory) LUMORA_EXCLUDES(Lock_);
  // Copies the whole content of otherName over file from offset 0, without
  // shortening file: 0 or code.
  std::int32_t LoadFromFile(TAbstractFile* file, std::int32_t id, std::string_view otherName,
                            bool inMemory) LUMORA_EXCLUDES(Lock_);

  // Number of listed objects of a kind.
  std::size_t Count(bool inMemory) LUMORA_EXCLUDES(Lock_);

  // In a child made by fork: closes the descriptors inherited from the
  // parent without touching any file and empties the list.
  void DiscardAfterFork() LUMORA_EXCLUDES(Lock_);

 private:
  struct TEntry {
    std::unique_ptr<TAbstractFile> File;
    std::string Key;  // the file's FileName, kept here so a search never waits for a file
    bool InMemory = false;
  };

  TEntry* Find(const std::string& key, bool inMemory) LUMORA_REQUIRES(Lock_);
  TEntry* FindFile(const TAbstractFile* file, bool inMemory) LUMORA_REQUIRES(Lock_);
  void Remove(const TEntry* entry) LUMORA_REQUIRES(Lock_);

  TEngineLock Lock_;
  std::vector<TEntry> Files LUMORA_GUARDED_BY(Lock_);
};

// The process-wide list, made on first use. Engine start-up and shut-down
// make and free it; FreeFileList frees every file still listed.
TFileList& FileList();
void FreeFileList();

// In a child made by fork: forgets the list inherited from the parent (its
// descriptors are closed, no file is touched, the parent's locks stay) and
// starts an empty one, so that the child meets the parent's files as any
// other process does.
void DiscardInheritedFileList();

}  // namespace molvex
