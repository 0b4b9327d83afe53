// Mutated index files through open, the header check, verify, repair and
// the page walks of verify and of key changes.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/storage/tests/table_owner_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/file_handler.h"
#include "testing/mutation_fuzz.h"
#include "testing/temp_dir.h"

namespace molvex {
namespace index_file_fuzz {

using Bytes = std::vector<std::uint8_t>;
using lumora::testing::IndexTestFields;
using lumora::testing::MakeIndexDesc;
using lumora::testing::TFakeTableOwner;

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Bytes KeyOf(std::uint32_t value, std::uint16_t length) {
  Bytes key(length, 0);
  for (int i = 0; i < 4 && i < length; ++i) key[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  return key;
}

// A small index file: a primary index, a compressed non-unique index and a
// few hundred keys in each (header and five or so pages).
Bytes SeedFile(TFakeTableOwner& owner, const std::string& path, bool internalPrimary) {
  TIndexFile file(&owner);
  file.FileName = path;
  file.CreateFile();
  if (internalPrimary) {
    file.DefinePrimaryIndex(MakeIndexDesc(owner.Fields, "", {}, true));
  } else {
    file.DefinePrimaryIndex(MakeIndexDesc(owner.Fields, "", {1}, true));
  }
  file.AddIndex(MakeIndexDesc(owner.Fields, "ByTitle", {2}, false, 3));
  for (std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{1}}) {
    if (slot == 0 && internalPrimary) continue;
    TKeyMaintenance keys(file);
    keys.SelectIndex(slot);
    const std::uint16_t length = file.GetIndexDescriptor(slot).KeyLength();
    for (std::uint32_t r = 1; r <= 400; ++r) keys.InsertKey(KeyOf(r * 7919 % 1000, length).data(), r);
    for (std::uint32_t r = 1; r <= 100; ++r) keys.DeleteKey(KeyOf(r * 7919 % 1000, length).data());
  }
  file.SetRecordCount(300);
  file.FlushPages(false);
  file.WriteHeader(true);
  file.CloseFile();
  return FileBytes(path);
}

void WriteMemoryFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  TFileHandler out;
  out.InMemory = true;
  out.FileName = name;
  out.CreateFile();
  TFileAccessGuard access(out);
  out.Seek(0, 0);
  if (size > 0) out.WriteBuffer(data, static_cast<std::int32_t>(size));
}

// Walks every index of an opened file: the tree check of verify and a
// search, insert and delete of one key.
void ExerciseIndexes(TIndexFile& file, bool headerSound) {
  for (int slot = 0; slot <= file.IndexCount(); ++slot) {
    if (file.RootPageNumber(slot) == 0) continue;
    TKeyMaintenance keys(file);
    keys.SelectIndex(static_cast<std::uint8_t>(slot));
    try {
      TPage* root = nullptr;
      bool retry = false;
      if (file.GetRootPage(slot, nullptr, root, retry)) {
        keys.VerifyIndexSubtree(root, nullptr, 400);
        file.ReleasePage(root);
      }
      if (!headerSound) continue;
      const Bytes key = KeyOf(123, file.GetIndexDescriptor(slot).KeyLength());
      keys.LocateKey(key.data());
      keys.InsertKey(key.data(), 5);
      keys.DeleteKey(key.data());
    } catch (const EMolvexEngineError&) {
      // Damaged pages are refused with an engine error.
    }
  }
}

std::size_t opened = 0;
std::size_t sound = 0;

TFakeTableOwner& Owner() {
  static TFakeTableOwner owner;
  static const bool ready = (owner.Fields = IndexTestFields(), true);
  (void)ready;
  return owner;
}

// Mutated index files go through open, the header check, verify and
// repair, and then through the page reads of verify and of key changes.
// Nothing but engine errors may come out, and ASan sees no bad access.
void OpenVerifyAndWalk(const std::uint8_t* data, std::size_t size) {
  const std::string name = "fuzz.IDX";
  WriteMemoryFile(name, data, size);
  for (bool repair : {false, true}) {
    TIndexFile file(&Owner());
    file.InMemory = true;
    file.FileName = name;
    try {
      file.OpenFile();
    } catch (const EMolvexEngineError&) {
      continue;
    }
    ++opened;
    bool headerSound = true;
    try {
      file.CheckHeader();
    } catch (const EMolvexEngineError& e) {
      ASSERT_TRUE(e.ErrorCode() == MOLVEX_HEADERCORRUPT || e.ErrorCode() == MOLVEX_OLDVERSION);
      headerSound = false;
    }
    sound += headerSound;
    file.VerifyHeader(nullptr, !repair);
    if (repair) {
      file.CheckVersion();
      ASSERT_LE(file.IndexCount(), kMaxSecondaryIndexes);
    }
    ExerciseIndexes(file, headerSound);
    file.DropPages(false);
  }
  TFileHandler gone;
  gone.InMemory = true;
  gone.FileName = name;
  gone.DeleteFile();
}

}  // namespace index_file_fuzz
}  // namespace molvex

namespace lumora::fuzz {
int IndexFile(const std::uint8_t* data, std::size_t size) {
  molvex::index_file_fuzz::OpenVerifyAndWalk(data, size);
  return 0;
}
}  // namespace lumora::fuzz

namespace molvex {
namespace index_file_fuzz {

TEST(IndexFileFuzz, OpenCheckVerifyAndPagesSurviveMutatedFiles) {
  lumora::testing::TempDir dir;
  const std::vector<Bytes> seeds = {SeedFile(Owner(), dir.file("a.IDX"), false),
                                    SeedFile(Owner(), dir.file("b.IDX"), true)};
  opened = sound = 0;
  lumora::testing::FuzzOptions options;
  options.iterations = 2500;
  const std::size_t fed = lumora::testing::RunCorpusFuzz("index_file", seeds, lumora::fuzz::IndexFile, options);
  EXPECT_GT(fed, seeds.size());
  EXPECT_GT(opened, 0u);
  EXPECT_GT(sound, 0u);
}

}  // namespace index_file_fuzz
}  // namespace molvex
