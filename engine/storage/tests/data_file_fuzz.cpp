// Mutated data files through open, the header and descriptor checks,
// verify, repair and record reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/data_file.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/table_owner_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/file_handler.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace data_file_fuzz {

using Bytes = std::vector<std::uint8_t>;
using lumora::testing::AppendRecords;
using lumora::testing::LayOutFields;
using lumora::testing::MakeField;

// One in-memory path shared by the writer, the reader and every run, so each input replaces the
// last.
const char* const kName = "fuzz/refs.DAT";

// Stores the raw input bytes as the whole in-memory file, whatever they hold.
void WriteImage(const std::uint8_t* data, std::size_t size) {
  TFileHandler writer;
  writer.InMemory = true;
  writer.FileName = kName;
  writer.CreateFile();
  writer.WriteBuffer(data, static_cast<std::int32_t>(size));
  writer.CloseFile();
}

// The emptiness check skips ReadBuffer for a zero-length file.
Bytes ReadImage() {
  TFileHandler reader;
  reader.InMemory = true;
  reader.FileName = kName;
  reader.OpenFile();
  Bytes bytes(static_cast<std::size_t>(reader.GetFileSize()));
  reader.Seek(0, 0);
  if (!bytes.empty()) reader.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
  reader.CloseFile();
  return bytes;
}

// Builds a sound file of four fields and three records; the arguments vary encryption and language
// id so the seeds cover different header forms.
Bytes SeedImage(bool encrypted, std::uint16_t languageId) {
  std::vector<TFieldDesc> descs = {
      MakeField(0, "ID", dtInteger, 0, stAutoInc),
      MakeField(0, "Title", dtString, 20),
      MakeField(0, "Price", dtBCD),
      MakeField(0, "Notes", dtBlob, 0, stMemo),
  };
  descs[1].SetDefaultValue("none");
  LayOutFields(descs);
  lumora::testing::TFakeTableOwner owner;
  {
    TDataFile file(&owner);
    file.InMemory = true;
    file.FileName = kName;
    file.CreateHeader(languageId, 0, descs, 1024, "fuzz seed", "pw", encrypted, 0, 0);
    file.WriteHeader(true);
    file.WriteFieldDescs();
    AppendRecords(file, 3);
  }
  return ReadImage();
}

// The only codes an open or header check may raise on a mutated image; any other code fails the
// test.
bool OpenCode(std::uint16_t code) {
  return code == MOLVEX_HEADERCORRUPT || code == MOLVEX_OLDVERSION || code == MOLVEX_CANNOTLOADLDDRV;
}

// Counts inputs that opened and passed CheckHeader; the test requires at least one per seed.
int clean = 0;

// Mutated data files either open and pass the header check or raise one of
// the header errors; verify and repair walk whatever opens, and records are
// read only through a sound layout. ASan checks every access.
void OpenCheckVerifyRepair(const std::uint8_t* data, std::size_t size) {
  WriteImage(data, size);
  lumora::testing::TFakeTableOwner owner;
  {
    TDataFile file(&owner);
    file.InMemory = true;
    file.FileName = kName;
    try {
      file.OpenFile();
      file.CheckHeader();
      ++clean;
    } catch (const EMolvexEngineError& e) {
      ASSERT_TRUE(OpenCode(e.ErrorCode())) << e.ErrorCode();
    }
  }

  // The second pass skips CheckHeader and goes on to verify and record reads.
  TDataFile file(&owner);
  file.InMemory = true;
  file.FileName = kName;
  try {
    file.OpenFile();
  } catch (const EMolvexEngineError& e) {
    ASSERT_TRUE(OpenCode(e.ErrorCode())) << e.ErrorCode();
    return;
  }
  // Both values of the second argument are run on whatever header opened.
  file.VerifyHeader(nullptr, true);
  file.VerifyHeader(nullptr, false);
  // At most 20 records are read, so a huge corrupted record count stays cheap.
  std::int32_t last = std::min(file.GetRecordCount(), 20);
  for (std::int32_t n = 1; n <= last; ++n) {
    try {
      TRecord* r = file.GetRecord(nullptr, n, rdForward, false, true);
      file.ReleaseRecord(r);
    } catch (const EMolvexEngineError&) {
      // A damaged record area is the cursor's error to report.
    }
  }
}

}  // namespace data_file_fuzz
}  // namespace molvex

namespace lumora::fuzz {
// Entry point handed to the corpus runner; it always returns 0.
int DataFile(const std::uint8_t* data, std::size_t size) {
  molvex::data_file_fuzz::OpenCheckVerifyRepair(data, size);
  return 0;
}
}  // namespace lumora::fuzz

namespace molvex {
namespace data_file_fuzz {

TEST(DataFileFuzz, OpenCheckVerifyAndRepairSurviveMutatedHeaders) {
  // Plain, encrypted, and plain with a nonzero language id.
  const std::vector<Bytes> seeds = {SeedImage(false, 0), SeedImage(true, 0), SeedImage(false, 0x0407)};
  clean = 0;
  const std::size_t fed = lumora::testing::RunCorpusFuzz("data_file", seeds, lumora::fuzz::DataFile);
  // More inputs than seeds must have been fed, so mutations were run.
  EXPECT_GT(fed, seeds.size());
  EXPECT_GE(clean, static_cast<int>(seeds.size()));
}

}  // namespace data_file_fuzz
}  // namespace molvex
