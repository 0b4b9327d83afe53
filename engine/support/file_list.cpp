/*
 * Keeps one shared file object per trimmed name and kind, and turns every request into a handle id
 * (positive), 0, or a negated engine code. Each public operation holds Lock_ throughout, finds or
 * makes the entry, then works on the file under its AccessLock. Disk objects leave the list at
 * their last close; in-memory objects stay until deleted, keeping their contents. The two copies
 * create or open the other file, move it in 65536-byte blocks, and close it again. A single lazily
 * made instance serves the process, and its pointer is guarded by its own mutex.
 */
#include "engine/support/file_list.h"

#include <cerrno>
#include <mutex>

#include "engine/support/engine_error.h"
#include "engine/support/name_pattern.h"
#include "engine/support/os_wrappers.h"
#include "engine/support/path_utils.h"
#include "engine/support/physical_file.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// For example, a code of 9217 comes back as -9217, and the handler raises 9217 again.
constexpr std::int32_t Negated(std::uint16_t code) { return -static_cast<std::int32_t>(code); }

// The registry key of a name: blanks trimmed, delimiters "/". Empty when the
// name is too long to be a short string (errno ENAMETOOLONG) or empty.
std::string ListKey(std::string_view name) {
  // Every byte up to and including the space counts as a blank, so control characters are trimmed
  // too.
  std::size_t begin = 0, end = name.size();
  while (begin < end && static_cast<unsigned char>(name[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(name[end - 1]) <= ' ') --end;
  // errno is set before the empty return because the callers build their result from MapOSError.
  if (begin == end) {
    errno = ENOENT;
    return {};
  }
  // The limit applies to the trimmed length, so padding never makes a name too long.
  if (end - begin > kShortStringMax) {
    errno = ENAMETOOLONG;
    return {};
  }
  return NormalizePathDelimiters(name.substr(begin, end - begin));
}

std::unique_ptr<TAbstractFile> MakeFile(const std::string& key, bool inMemory) {
  if (inMemory) return std::make_unique<TMemoryFile>(key);
  return std::make_unique<TPhysicalFile>(key);
}

// "dir/t.db" gives "t.db"; a key without "/" comes back whole.
std::string LastComponent(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

}  // namespace

TFileList::TFileList() = default;

TFileList::~TFileList() {
  TEngineLockGuard guard(Lock_);
  Files.clear();
}

// A linear search: the kind must match, and the name is compared through SameNameText.
TFileList::TEntry* TFileList::Find(const std::string& key, bool inMemory) {
  for (TEntry& entry : Files)
    if (entry.InMemory == inMemory && SameNameText(entry.Key, key)) return &entry;
  return nullptr;
}

TFileList::TEntry* TFileList::FindFile(const TAbstractFile* file, bool inMemory) {
  for (TEntry& entry : Files)
    if (entry.InMemory == inMemory && entry.File.get() == file) return &entry;
  return nullptr;
}

// entry must point into Files. Erasing shifts the later entries, so any TEntry pointer held past
// this is stale, while the TAbstractFile objects themselves do not move. errno survives the file
// object's destruction.
void TFileList::Remove(const TEntry* entry) {
  TErrnoKeeper keep;
  Files.erase(Files.begin() + (entry - Files.data()));
}

std::int32_t TFileList::CreateFile(std::string_view name, bool inMemory, bool temporary,
                                   TAbstractFile*& file) {
  TEngineLockGuard guard(Lock_);
  const std::string key = ListKey(name);
  if (key.empty()) return Negated(MapOSError());
  // A listed file is reused only when no handle is open, so it is never emptied under another
  // reader.
  if (TEntry* entry = Find(key, inMemory)) {
    TAbstractFile* f = entry->File.get();
    TEngineLockGuard access(f->AccessLock);
    if (f->HandleCount > 0) return Negated(MOLVEX_OSEACCES);
    f->Exclusive = true;
    f->Temporary = temporary;
    const std::int32_t id = f->CreateNew();
    // file is set only on success, so a failure leaves the caller's pointer as it was.
    if (id > 0) file = f;
    return id;
  }
  std::unique_ptr<TAbstractFile> f = MakeFile(key, inMemory);
  {
    TEngineLockGuard access(f->AccessLock);
    f->Exclusive = true;
    f->Temporary = temporary;
  }
  const std::int32_t id = f->CreateNew();
  // The failed object is freed and never listed, with errno kept for the caller's error.
  if (id <= 0) {
    TErrnoKeeper keep;
    f.reset();
    return id;
  }
  Files.push_back(TEntry{std::move(f), key, inMemory});
  file = Files.back().File.get();
  return id;
}

std::int32_t TFileList::OpenFile(std::string_view name, bool inMemory, bool exclusive, bool temporary,
                                 TAbstractFile*& file, bool& readOnly, bool& readOnlyFile) {
  TEngineLockGuard guard(Lock_);
  const std::string key = ListKey(name);
  if (key.empty()) return Negated(MapOSError());
  TAbstractFile* f = nullptr;
  std::int32_t id;
  if (TEntry* entry = Find(key, inMemory)) {
    f = entry->File.get();
    TEngineLockGuard access(f->AccessLock);
    // A second opener is refused when either it or the first asks for exclusive access.
    if (f->HandleCount > 0) {
      // Flags stay those of the first opener.
      if (f->Exclusive || exclusive) return Negated(MOLVEX_OSEACCES);
    } else {
      // A listed object with no handles takes the new opener's flags.
      f->Exclusive = exclusive;
      f->Temporary = temporary;
    }
    id = f->Open();
    if (id <= 0) return id;
  } else {
    // An unlisted in-memory name does not exist; an unlisted disk name gets a new object that
    // opens the disk file.
    if (inMemory) {
      errno = ENOENT;
      return Negated(MOLVEX_OSENOENT);
    }
    std::unique_ptr<TAbstractFile> made = MakeFile(key, false);
    {
      TEngineLockGuard access(made->AccessLock);
      made->Exclusive = exclusive;
      made->Temporary = temporary;
    }
    id = made->Open();
    if (id <= 0) {
      TErrnoKeeper keep;
      made.reset();
      return id;
    }
    Files.push_back(TEntry{std::move(made), key, false});
    f = Files.back().File.get();
  }
  // The read-only results are read under the file's lock, after any new entry is listed.
  TEngineLockGuard access(f->AccessLock);
  file = f;
  readOnly = f->ReadOnly;
  readOnlyFile = f->ReadOnlyFile;
  return id;
}

std::int32_t TFileList::CloseFile(TAbstractFile* file, bool inMemory, std::int32_t id) {
  TEngineLockGuard guard(Lock_);
  TEntry* entry = FindFile(file, inMemory);
  // Closing an unknown file, or one whose handles are all closed, gives -11010 and changes
  // nothing.
  if (entry == nullptr || file->OpenHandleCount() == 0) return Negated(MOLVEX_OSENOENT);
  file->Close(id);
  // Only disk objects go at their last close; in-memory ones stay with their contents.
  if (!inMemory && file->OpenHandleCount() == 0) Remove(entry);
  return 0;
}

std::int32_t TFileList::RenameFile(std::string_view name, bool inMemory, std::string_view newName) {
  TEngineLockGuard guard(Lock_);
  const std::string key = ListKey(name);
  if (key.empty()) return Negated(MapOSError());
  const std::string newKey = ListKey(newName);
  if (newKey.empty()) return Negated(MapOSError());
  if (TEntry* entry = Find(key, inMemory)) {
    if (entry->File->OpenHandleCount() > 0) return Negated(MOLVEX_OSEACCES);
    // Two listed files of one name could never both be reached; a disk
    // rename refuses an existing target the same way.
    if (TEntry* other = Find(newKey, inMemory); other != nullptr && other != entry) {
      errno = EEXIST;
      return Negated(MapOSError());
    }
    // The key follows the new name only when SetName returns 0.
    const std::int32_t result = entry->File->SetName(newKey);
    if (result == 0) entry->Key = newKey;
    return result;
  }
  if (inMemory) {
    errno = ENOENT;
    return Negated(MOLVEX_OSENOENT);
  }
  // An unlisted disk file is renamed through an object that is never listed.
  TPhysicalFile passing(key);
  return passing.SetName(newKey);
}

std::int32_t TFileList::DeleteFile(std::string_view name, bool inMemory) {
  TEngineLockGuard guard(Lock_);
  const std::string key = ListKey(name);
  if (key.empty()) return Negated(MapOSError());
  if (TEntry* entry = Find(key, inMemory)) {
    if (entry->File->OpenHandleCount() > 0) return Negated(MOLVEX_OSEACCES);
    const std::int32_t result = entry->File->Delete();
    // The entry is removed whatever Delete returned.
    Remove(entry);
    return result;
  }
  if (inMemory) {
    errno = ENOENT;
    return Negated(MOLVEX_OSENOENT);
  }
  TPhysicalFile passing(key);
  return passing.Delete();
}

bool TFileList::FileExists(std::string_view name, bool inMemory) {
  TEngineLockGuard guard(Lock_);
  const std::string key = ListKey(name);
  if (key.empty()) return false;
  if (Find(key, inMemory) != nullptr) return true;
  // In-memory files exist only as listed entries; disk names fall back to the disk.
  return !inMemory && DiskFileExists(key);
}

void TFileList::ListFiles(bool inMemory, std::string_view pattern, std::vector<std::string>& list,
                          bool withExtension) {
  TEngineLockGuard guard(Lock_);
  list.clear();
  if (!inMemory) {
    ListDiskFiles(pattern, list, withExtension);
    return;
  }
  const std::string native = NormalizePathDelimiters(pattern);
  for (const TEntry& entry : Files) {
    if (!entry.InMemory || !MatchNamePattern(entry.Key, native, npmFileName)) continue;
    const std::string leaf = LastComponent(entry.Key);
    // Only the last component is listed, with or without its extension.
    list.push_back(withExtension ? leaf : RemoveFileExt(leaf, {}));
  }
}

std::int32_t TFileList::SaveToFile(TAbstractFile* file, std::int32_t id, std::string_view otherName,
                                   bool inMemory) {
  TEngineLockGuard guard(Lock_);
  TAbstractFile* target = nullptr;
  // CreateFile and CloseFile take Lock_ again while this call holds it. The target is created as a
  // non-temporary file.
  const std::int32_t targetId = CreateFile(otherName, inMemory, false, target);
  if (targetId <= 0) return targetId;
  std::int32_t result = 0;
  try {
    std::vector<char> buffer(kCopyBufferSize);
    TEngineLockGuard access(file->AccessLock);
    if (file->Seek(id, soFromBeginning, 0) < 0) {
      result = Negated(MOLVEX_READERR);
    } else {
      // A short read (0 included) ends the copy, so a size that is a
      // multiple of the buffer costs one more, empty, read.
      for (;;) {
        const std::int32_t n = file->Read(id, buffer.data(), kCopyBufferSize);
        if (n < 0) {
          result = Negated(MOLVEX_READERR);
          break;
        }
        if (n > 0 && target->Write(targetId, buffer.data(), n) != n) {
          result = Negated(MOLVEX_WRITEERR);
          break;
        }
        // A file of 100000 bytes reads 65536, then 34464, and stops there.
        if (n < kCopyBufferSize) break;
      }
    }
  } catch (...) {
    CloseFile(target, inMemory, targetId);
    throw;
  }
  // errno is kept across the close, so it still reflects the copy.
  TErrnoKeeper keep;
  CloseFile(target, inMemory, targetId);
  return result;
}

std::int32_t TFileList::LoadFromFile(TAbstractFile* file, std::int32_t id, std::string_view otherName,
                                     bool inMemory) {
  TEngineLockGuard guard(Lock_);
  TAbstractFile* source = nullptr;
  bool readOnly = false, readOnlyFile = false;
  // The source is opened exclusively, so no other handle can reach it while it is copied.
  const std::int32_t sourceId = OpenFile(otherName, inMemory, true, false, source, readOnly, readOnlyFile);
  if (sourceId <= 0) return sourceId;
  std::int32_t result = 0;
  try {
    std::vector<char> buffer(kCopyBufferSize);
    TEngineLockGuard access(file->AccessLock);
    if (source->Seek(sourceId, soFromBeginning, 0) < 0) {
      result = Negated(MOLVEX_READERR);
    } else if (file->Seek(id, soFromBeginning, 0) < 0) {
      result = Negated(MOLVEX_WRITEERR);
    } else {
      // This file is overwritten from its start and not shortened.
      for (;;) {
        const std::int32_t n = source->Read(sourceId, buffer.data(), kCopyBufferSize);
        if (n < 0) {
          result = Negated(MOLVEX_READERR);
          break;
        }
        if (n > 0 && file->Write(id, buffer.data(), n) != n) {
          result = Negated(MOLVEX_WRITEERR);
          break;
        }
        // Bytes beyond the source's length stay: with this file at 1000 bytes and a 600-byte
        // source, bytes 600 to 999 remain.
        if (n < kCopyBufferSize) break;
      }
    }
  } catch (...) {
    CloseFile(source, inMemory, sourceId);
    throw;
  }
  TErrnoKeeper keep;
  CloseFile(source, inMemory, sourceId);
  return result;
}

std::size_t TFileList::Count(bool inMemory) {
  TEngineLockGuard guard(Lock_);
  std::size_t n = 0;
  for (const TEntry& entry : Files) n += entry.InMemory == inMemory ? 1 : 0;
  return n;
}

void TFileList::DiscardAfterFork() {
  TEngineLockGuard guard(Lock_);
  for (TEntry& entry : Files)
    if (!entry.InMemory) static_cast<TPhysicalFile*>(entry.File.get())->AbandonAfterFork();
  Files.clear();
}

namespace {

// This mutex guards only the pointer below; Lock_ guards the list's contents.
std::mutex gFileListMutex;
TFileList* gFileList = nullptr;

}  // namespace

TFileList& FileList() {
  std::lock_guard guard(gFileListMutex);
  // After FreeFileList, the next call makes a new, empty list.
  if (gFileList == nullptr) gFileList = new TFileList;
  return *gFileList;
}

void FreeFileList() {
  std::lock_guard guard(gFileListMutex);
  delete gFileList;
  gFileList = nullptr;
}

void DiscardInheritedFileList() {
  std::lock_guard guard(gFileListMutex);
  if (gFileList == nullptr) return;
  // The inherited descriptors are released before the list is deleted, so its destructor finds
  // nothing to close.
  gFileList->DiscardAfterFork();
  delete gFileList;
  gFileList = nullptr;
}

}  // namespace molvex
