#pragma once
// Shared pieces of the file-layer tests: a fixture with a temporary
// directory that frees the process-wide file list after each test, byte
// helpers, and the engine code of a call.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/support/engine_error.h"
#include "engine/support/file_handler.h"
#include "engine/support/file_list.h"
#include "testing/temp_dir.h"

namespace molvex::filetest {

// The engine code the call raised, 0 when it raised nothing.
template <class F>
int CodeOf(F&& call) {
  try {
    call();
    return 0;
  } catch (const EMolvexEngineError& e) {
    return e.ErrorCode();
  }
}

inline void WriteDiskBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadDiskBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileTestBase {
 protected:
  ~FileTestBase() { FreeFileList(); }

  std::string Path(const std::string& name) const { return dir_.file(name); }

  std::unique_ptr<TFileHandler> Handler(const std::string& name, bool inMemory,
                                        bool exclusive = false) const {
    auto h = std::make_unique<TFileHandler>();
    h->InMemory = inMemory;
    h->FileName = Path(name);
    h->Exclusive = exclusive;
    return h;
  }

  // Creates the file with the given content and closes it.
  void Seed(const std::string& name, bool inMemory, const std::string& bytes) const {
    auto h = Handler(name, inMemory);
    h->CreateFile();
    if (!bytes.empty()) h->WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    h->CloseFile();
  }

  // The whole content through a handler.
  static std::string Content(TFileHandler& h) {
    const std::int64_t size = h.GetFileSize();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    TFileAccessGuard access(h);
    h.Seek(0, 0);
    if (size > 0) h.ReadBuffer(bytes.data(), static_cast<std::int32_t>(size), false);
    return bytes;
  }

  lumora::testing::TempDir dir_;
};

}  // namespace molvex::filetest
