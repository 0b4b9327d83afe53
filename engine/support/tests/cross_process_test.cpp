// What another process sees of this process's files: byte-range locks,
// share modes, deletes and renames. Each step runs in a forked child while
// the parent holds its state, so nothing waits or sleeps.
#include <gtest/gtest.h>

#include <string>

#include "engine/support/file_handler.h"
#include "engine/support/tests/file_test_fixture.h"
#include "testing/child_process.h"

namespace molvex {
namespace {

using filetest::CodeOf;
using filetest::ReadDiskBytes;
using filetest::WriteDiskBytes;
using lumora::testing::RunInChildProcess;

class CrossProcessTest : public filetest::FileTestBase, public ::testing::Test {
 protected:
  // In a child: 1 when the lock was taken, 0 when refused, an error code
  // when the file would not open.
  int ChildLocks(const std::string& name, std::int64_t offset, std::int64_t length) {
    return RunInChildProcess([&] {
      auto h = Handler(name, false);
      h->OpenFile();
      return h->LockRegion(true, offset, length) ? 1 : 0;
    });
  }
  // In a child: the engine code of the call, 0 for success.
  int ChildCode(const std::function<void(TFileHandler&)>& action, const std::string& name) {
    return RunInChildProcess([&] {
      auto h = Handler(name, false);
      return CodeOf([&] { action(*h); });
    });
  }
};

TEST_F(CrossProcessTest, ByteRangeLocksKeepOtherProcessesOut) {
  WriteDiskBytes(Path("refs.DAT"), "data");
  auto h = Handler("refs.DAT", false);
  h->OpenFile();
  ASSERT_TRUE(h->LockRegion(true, 100, 10));
  EXPECT_EQ(ChildLocks("refs.DAT", 100, 10), 0);
  EXPECT_EQ(ChildLocks("refs.DAT", 109, 5), 0);
  EXPECT_EQ(ChildLocks("refs.DAT", 110, 10), 1);
  // A second range of this process beside the first: releasing one leaves
  // the other in force.
  ASSERT_TRUE(h->LockRegion(true, 110, 10));
  ASSERT_TRUE(h->LockRegion(false, 100, 10));
  EXPECT_EQ(ChildLocks("refs.DAT", 100, 10), 1);
  EXPECT_EQ(ChildLocks("refs.DAT", 115, 1), 0);
  // A span takes every lock inside it off the disk with one call.
  ASSERT_TRUE(h->LockRegion(true, 120, 1));
  ASSERT_TRUE(h->LockRegion(true, 121, 1));
  ASSERT_TRUE(h->LockRegion(true, 125, 2));
  ASSERT_TRUE(h->UnlockSpan(120, 8));
  EXPECT_EQ(ChildLocks("refs.DAT", 120, 8), 1);
  EXPECT_EQ(ChildLocks("refs.DAT", 119, 1), 0);
  // Closing another handle of the file does not drop the locks, as closing a
  // descriptor would drop classic POSIX locks.
  auto other = Handler("refs.DAT", false);
  other->OpenFile();
  other->CloseFile();
  EXPECT_EQ(ChildLocks("refs.DAT", 115, 1), 0);
  h->CloseFile();
  EXPECT_EQ(ChildLocks("refs.DAT", 115, 1), 1);
}

TEST_F(CrossProcessTest, ExclusiveOpenKeepsOthersFromOpenDeleteAndRename) {
  WriteDiskBytes(Path("refs.DAT"), "data");
  auto h = Handler("refs.DAT", false, true);
  h->OpenFile();
  const auto open = [](TFileHandler& c) { c.OpenFile(); };
  const auto remove = [](TFileHandler& c) { c.DeleteFile(); };
  const std::string moved = Path("moved.DAT");
  const auto rename = [&](TFileHandler& c) { c.RenameFile(moved); };
  EXPECT_EQ(ChildCode(open, "refs.DAT"), MOLVEX_OSEACCES);
  EXPECT_EQ(ChildCode(remove, "refs.DAT"), MOLVEX_OSEACCES);
  EXPECT_EQ(ChildCode(rename, "refs.DAT"), MOLVEX_OSEACCES);
  EXPECT_EQ(ReadDiskBytes(Path("refs.DAT")), "data");

  h->CloseFile();
  EXPECT_EQ(ChildCode(open, "refs.DAT"), 0);
  EXPECT_EQ(ChildCode(rename, "refs.DAT"), 0);
  EXPECT_EQ(ChildCode(remove, "moved.DAT"), 0);
  EXPECT_FALSE(std::filesystem::exists(moved));
}

TEST_F(CrossProcessTest, SharedOpensShareButKeepExclusiveRequestsOut) {
  WriteDiskBytes(Path("refs.DAT"), "data");
  auto h = Handler("refs.DAT", false);
  h->OpenFile();
  EXPECT_EQ(ChildCode([](TFileHandler& c) { c.OpenFile(); }, "refs.DAT"), 0);
  EXPECT_EQ(ChildCode([](TFileHandler& c) { c.Exclusive = true; c.OpenFile(); }, "refs.DAT"),
            MOLVEX_OSEACCES);
  // A create refused by the share mode leaves the other process's data.
  EXPECT_EQ(ChildCode([](TFileHandler& c) { c.CreateFile(); }, "refs.DAT"), MOLVEX_OSEACCES);
  EXPECT_EQ(ReadDiskBytes(Path("refs.DAT")), "data");
  EXPECT_EQ(Content(*h), "data");
}

TEST_F(CrossProcessTest, ReadOnlyExclusiveOpenRefusesWhileOthersHoldTheFile) {
  WriteDiskBytes(Path("ro.DAT"), "ro");
  ::chmod(Path("ro.DAT").c_str(), 0444);
  auto h = Handler("ro.DAT", false);
  h->OpenFile();
  ASSERT_TRUE(h->ReadOnly);
  EXPECT_EQ(ChildCode([](TFileHandler& c) { c.Exclusive = true; c.OpenFile(); }, "ro.DAT"),
            MOLVEX_OSEACCES);
  EXPECT_EQ(ChildCode([](TFileHandler& c) { c.OpenFile(); }, "ro.DAT"), 0);
  h->CloseFile();
  EXPECT_EQ(ChildCode([](TFileHandler& c) { c.Exclusive = true; c.OpenFile(); }, "ro.DAT"), 0);
}

}  // namespace
}  // namespace molvex
