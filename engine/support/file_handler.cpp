#include "engine/support/file_handler.h"

#include "engine/support/engine_error.h"
#include "engine/support/file_list.h"
#include "engine/support/shared_file.h"

namespace molvex {

TFileHandler::TFileHandler() = default;

TFileHandler::~TFileHandler() {
  if (IsOpen) TFileHandler::CloseFile();
}

void TFileHandler::RaiseFileError(std::uint16_t code) const {
  RaiseEngineError(code, {}, {}, {}, FileName);
}

void TFileHandler::OpenFile() {
  if (IsOpen) return;
  if (!FileExists()) RaiseFileError(MOLVEX_OSENOENT);
  ReadOnlyFile = false;
  TAbstractFile* file = nullptr;
  bool readOnly = false, readOnlyFile = false;
  const std::int32_t result =
      FileList().OpenFile(FileName, InMemory, Exclusive, Temporary, file, readOnly, readOnlyFile);
  Handle = result;
  if (result <= 0) RaiseFileError(static_cast<std::uint16_t>(-result));
  File = file;
  ReadOnly = readOnly;
  ReadOnlyFile = readOnlyFile;
  IsOpen = true;
}

void TFileHandler::CloseFile() {
  if (Handle > 0 && File != nullptr) {
    // The file's lock must not be held while the list's is taken, and the
    // file object may go with this close.
    for (; accessDepth_ > 0; --accessDepth_) File->EndAccess();
    try {
      FileList().CloseFile(File, InMemory, Handle);
    } catch (...) {
      // Closing never raises; nothing here allocates in practice.
    }
  }
  accessDepth_ = 0;
  File = nullptr;
  Handle = 0;
  IsOpen = false;
}

void TFileHandler::CreateFile() {
  // Creating over its own open handle would lose that handle.
  if (IsOpen) RaiseFileError(MOLVEX_OSEACCES);
  TAbstractFile* file = nullptr;
  const std::int32_t result = FileList().CreateFile(FileName, InMemory, Temporary, file);
  Handle = result;
  if (result <= 0) RaiseFileError(static_cast<std::uint16_t>(-result));
  File = file;
  ReadOnly = false;
  ReadOnlyFile = false;
  IsOpen = true;
}

void TFileHandler::DeleteFile() {
  const std::int32_t result = FileList().DeleteFile(FileName, InMemory);
  if (result < 0) RaiseFileError(static_cast<std::uint16_t>(-result));
}

void TFileHandler::RenameFile(std::string_view newName) {
  const std::int32_t result = FileList().RenameFile(FileName, InMemory, newName);
  if (result < 0) RaiseFileError(static_cast<std::uint16_t>(-result));
  FileName = newName;
}

void TFileHandler::SaveToFile(std::string_view targetName) {
  // A copy asked of a closed handler would otherwise leave no copy and
  // report nothing.
  if (!IsOpen || File == nullptr) RaiseFileError(MOLVEX_READERR);
  const std::int32_t result = FileList().SaveToFile(File, Handle, targetName, InMemory);
  if (result < 0) RaiseFileError(static_cast<std::uint16_t>(-result));
}

void TFileHandler::LoadFromFile(std::string_view sourceName) {
  if (!IsOpen || File == nullptr) RaiseFileError(MOLVEX_WRITEERR);
  const std::int32_t result = FileList().LoadFromFile(File, Handle, sourceName, InMemory);
  if (result < 0) RaiseFileError(static_cast<std::uint16_t>(-result));
}

std::int32_t TFileHandler::ReadBuffer(void* buffer, std::int32_t count, bool allowShort) {
  if (File == nullptr || count < 0) RaiseFileError(MOLVEX_READERR);
  const std::int32_t n = File->Read(Handle, buffer, count);
  // A failure is never passed on as a short read: the caller would take it
  // for the end of the file.
  if (n < 0 || (n < count && !allowShort)) RaiseFileError(MOLVEX_READERR);
  return n;
}

void TFileHandler::WriteBuffer(const void* buffer, std::int32_t count) {
  if (File == nullptr || count < 0) RaiseFileError(MOLVEX_WRITEERR);
  if (File->Write(Handle, buffer, count) != count) RaiseFileError(MOLVEX_WRITEERR);
}

void TFileHandler::FlushBuffers() {
  if (File != nullptr && !File->Flush()) RaiseFileError(MOLVEX_WRITEERR);
}

bool TFileHandler::LockRegion(bool lock, std::int64_t offset, std::int64_t length) {
  if (File == nullptr) return false;
  try {
    return lock ? File->Lock(offset, length) : File->Unlock(offset, length);
  } catch (...) {
    return false;  // a failed allocation of the lock record: not locked
  }
}

bool TFileHandler::UnlockSpan(std::int64_t offset, std::int64_t length) {
  return File != nullptr && File->UnlockSpan(offset, length);
}

bool TFileHandler::UnlockRuns(std::span<const std::int64_t> offsets, std::int64_t length) {
  if (File == nullptr) return false;
  try {
    return File->UnlockRuns(offsets, length);
  } catch (...) {
    return false;  // a failed allocation of the list of runs: nothing released
  }
}

std::int64_t TFileHandler::Seek(int origin, std::int64_t offset) {
  return File == nullptr ? 0 : File->Seek(Handle, origin, offset);
}

std::int64_t TFileHandler::GetFileSize() { return File == nullptr ? 0 : File->GetSize(); }

bool TFileHandler::FileExists() { return FileList().FileExists(FileName, InMemory); }

void TFileHandler::BeginAccess() {
  if (File == nullptr) return;
  File->BeginAccess();
  ++accessDepth_;
}

void TFileHandler::EndAccess() {
  if (File == nullptr || accessDepth_ == 0) return;
  --accessDepth_;
  File->EndAccess();
}

}  // namespace molvex
