// TDataCursor: the data header's values, from the shared table while the
// cursor is open and from the ".DAT" file's first 127 bytes while it is
// closed.

#include <cerrno>
#include <string>

#include "engine/storage/blob_block.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/table_file_names.h"
#include "engine/support/engine_error.h"
#include "engine/support/file_handler.h"
#include "engine/support/path_utils.h"
#include "engine/support/table_cipher.h"

namespace molvex {

namespace {

// A header text as stored, deciphered when the table is encrypted.
std::string PlainText(std::string_view raw, bool encrypted) {
  std::string text(raw);
  if (encrypted && !text.empty()) DecryptBuffer(text.data(), static_cast<std::uint32_t>(text.size()), CheckKeyBytes);
  return text;
}

// The header as the file holds it, read through a handler of its own that
// shares the file with other opens (never exclusively). A header of another
// version means nothing beyond its version byte.
void ReadStoredHeader(const std::string& fileName, bool inMemory, TDataHeader& header) {
  TFileHandler file;
  file.FileName = fileName;
  file.InMemory = inMemory;
  file.OpenFile();
  header.Clear();
  {
    TFileAccessGuard access(file);
    file.Seek(0, 0);
    file.ReadBuffer(header.Data(), static_cast<std::int32_t>(kDataHeaderSize), true);
  }
  file.CloseFile();
  if (header.Version() != kDataFileVersion) {
    const std::uint8_t version = header.Version();
    header.Clear();
    header.SetVersion(version);
  }
}

}  // namespace

void TDataCursor::ReadClosedHeader(TDataHeader& header) const {
  if (IsRemote()) {
    const_cast<TDataCursor*>(this)->ReadClosedHeaderRemote(header);
    return;
  }
  try {
    ReadStoredHeader(std::string(Directory->DirectoryName()) + ReplaceFileExt(TableName, kDataFileExt, kDataFileExt),
                     InMemory, header);
  } catch (const EMolvexEngineError& e) {
    // The file layer names the file; the cursor's errors name the table.
    errno = e.OSErrorCode();
    RaiseTableError(e.ErrorCode());
  }
}

void TDataCursor::GetDataHeader(TDataHeader& header) {
  if (Active) {
    Table->DataFile().CopyHeader(header);
    return;
  }
  ReadClosedHeader(header);
  // A server checks the password itself (asking through the password
  // callback when it lacks it).
  if (header.Encrypted() && !IsRemote()) RequirePassword(PlainText(header.RawPassword(), true));
}

std::int32_t TDataCursor::GetLastAutoIncValue() {
  if (Active) return Table->DataFile().GetLastAutoIncValue();
  TDataHeader header;
  GetDataHeader(header);
  return header.LastAutoIncValue();
}

std::uint32_t TDataCursor::GetBlobBlockSize() {
  if (Active) return Table->DataFile().GetBlobBlockSize();
  TDataHeader header;
  GetDataHeader(header);
  return header.BlobBlockSizeRaw();
}

std::uint32_t TDataCursor::GetBlobDataSize() {
  // Blocks of a stored 0 are 512 bytes long whether the table is open or
  // not; a size below the block header leaves no data bytes.
  std::uint32_t size = GetBlobBlockSize();
  if (size == 0) size = kDefaultBlobBlockSize;
  return size > kBlockHeaderSize ? size - kBlockHeaderSize : 0;
}

std::uint16_t TDataCursor::GetLanguageId() {
  if (Active) return LanguageId;
  TDataHeader header;
  GetDataHeader(header);
  return header.LanguageId();
}

std::uint16_t TDataCursor::GetSortId() {
  if (Active) return SortId;
  TDataHeader header;
  GetDataHeader(header);
  return header.SortId();
}

std::uint16_t TDataCursor::GetUserMajorVersion() {
  if (Active) return Table->DataFile().GetUserMajorVersion();
  TDataHeader header;
  GetDataHeader(header);
  return header.UserMajorVersion();
}

std::uint16_t TDataCursor::GetUserMinorVersion() {
  if (Active) return Table->DataFile().GetUserMinorVersion();
  TDataHeader header;
  GetDataHeader(header);
  return header.UserMinorVersion();
}

std::string TDataCursor::GetDescription() {
  if (Active) return Table->DataFile().GetDescription();
  TDataHeader header;
  GetDataHeader(header);
  return PlainText(header.RawDescription(), header.Encrypted());
}

bool TDataCursor::IsEncrypted() {
  if (Active) return Table->DataFile().IsEncrypted();
  // The flag alone gives nothing away: no password is asked for it.
  TDataHeader header;
  ReadClosedHeader(header);
  return header.Encrypted();
}

std::string TDataCursor::GetPassword() {
  if (Active) return Table->DataFile().GetPassword();
  TDataHeader header;
  GetDataHeader(header);
  if (!header.Encrypted()) return {};
  return PlainText(header.RawPassword(), true);
}

}  // namespace molvex
