// File handler behaviour that must be the same on disk and in the in-memory
// store: every test here runs on both.
#include "engine/support/file_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>
#include <thread>

#include "engine/support/file_list.h"
#include "engine/support/os_wrappers.h"
#include "engine/support/shared_file.h"
#include "engine/support/tests/file_test_fixture.h"
#include "testing/file_io_counter.h"

namespace molvex {
namespace {

using filetest::CodeOf;

// Each test runs twice: with parameter false on disk, and with true in the in-memory store. The
// base class frees the process-wide file list when each test ends, so no shared file survives into
// the next test.
class FileHandlerTest : public filetest::FileTestBase, public ::testing::TestWithParam<bool> {
 protected:
  bool InMemory() const { return GetParam(); }
  std::unique_ptr<TFileHandler> Make(const std::string& name, bool exclusive = false) const {
    return Handler(name, InMemory(), exclusive);
  }
};

// The suffixes name the instances Disk and InMemory in test output.
INSTANTIATE_TEST_SUITE_P(Kinds, FileHandlerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InMemory" : "Disk"; });

// On an empty file, seeking to 10 and writing 3 bytes gives size 13 with ten zero bytes before
// "abc".
TEST_P(FileHandlerTest, WritePastTheEndLeavesZerosInTheGap) {
  auto h = Make("gap.DAT");
  h->CreateFile();
  h->Seek(0, 10);
  h->WriteBuffer("abc", 3);
  EXPECT_EQ(h->GetFileSize(), 13);
  EXPECT_EQ(filetest::FileTestBase::Content(*h), std::string(10, '\0') + "abc");
}

// A WriteBuffer with count 0 cuts the file at the current position, so 100 bytes become 40.
TEST_P(FileHandlerTest, ZeroCountWriteCutsAndOldBytesNeverReturn) {
  auto h = Make("cut.DAT");
  h->CreateFile();
  const std::string full(100, 'x');
  h->WriteBuffer(full.data(), 100);
  h->Seek(0, 40);
  h->WriteBuffer(nullptr, 0);
  EXPECT_EQ(h->GetFileSize(), 40);
  // Growing again past the cut reads zeros where the old bytes were.
  h->Seek(0, 60);
  h->WriteBuffer("y", 1);
  EXPECT_EQ(Content(*h), std::string(40, 'x') + std::string(20, '\0') + "y");

  h->Seek(0, 0);
  // Cutting at 0 empties the file. A read that allows a short result then returns 0, and the
  // in-memory store releases its whole capacity.
  h->WriteBuffer(nullptr, 0);
  EXPECT_EQ(h->GetFileSize(), 0);
  char c;
  EXPECT_EQ(h->ReadBuffer(&c, 1, true), 0);
  if (InMemory()) {
    // Capacity is read under the file's AccessLock, the same lock the handlers take around
    // transfers.
    TEngineLockGuard access(h->File->AccessLock);
    EXPECT_EQ(static_cast<TMemoryFile*>(h->File)->Capacity(), 0u);
  }
}

TEST_P(FileHandlerTest, AFileWrittenAtItsEndGrowsInFewSteps) {
  auto h = Make("append.DAT");
  h->CreateFile();
  const std::string page(4096, 'p');
  int growths = 0;
  std::uint32_t last = 0;
  // There are 512 appends of 4096 bytes. In memory, every change of capacity after a write counts
  // as one growth.
  for (int i = 0; i < 512; ++i) {
    h->WriteBuffer(page.data(), static_cast<std::int32_t>(page.size()));
    if (InMemory()) {
      TEngineLockGuard access(h->File->AccessLock);
      const std::uint32_t now = static_cast<TMemoryFile*>(h->File)->Capacity();
      if (now != last) ++growths;
      last = now;
    }
  }
  EXPECT_EQ(h->GetFileSize(), 512 * 4096);
  // 2 MB by half the capacity each time: a few dozen copies, not 512.
  if (InMemory()) EXPECT_LT(growths, 24);
  // The room grown ahead reads as nothing: past the end there are no bytes,
  // and a write past it leaves zeros in the gap.
  h->Seek(0, 512 * 4096 + 100);
  h->WriteBuffer("z", 1);
  std::vector<char> gap(100, 'x');
  h->Seek(0, 512 * 4096);
  // The 100 bytes between the old end and the 'z' must all be zero, so room grown ahead never
  // exposes earlier contents.
  ASSERT_EQ(h->ReadBuffer(gap.data(), 100, true), 100);
  EXPECT_TRUE(std::all_of(gap.begin(), gap.end(), [](char c) { return c == 0; }));
}

// Seek takes an origin (0 start, 1 current, 2 end) and an offset, and returns the new position.
// Here 100 - 5 = 95, then 95 + 3 = 98.
TEST_P(FileHandlerTest, SeeksAndTheEndOfTheFile) {
  auto h = Make("seek.DAT");
  h->CreateFile();
  const std::string bytes(100, 'b');
  h->WriteBuffer(bytes.data(), 100);
  EXPECT_EQ(h->Seek(2, -5), 95);
  EXPECT_EQ(h->Seek(1, 3), 98);
  EXPECT_EQ(h->GetFileSize(), 100);
  EXPECT_EQ(h->Seek(1, 0), 98) << "GetFileSize moved the position";

  char buffer[8];
  h->Seek(0, 100);
  // At the end, a read with the third argument true returns 0 bytes. With false it raises
  // MOLVEX_READERR. From 96 only 4 of 8 bytes remain.
  EXPECT_EQ(h->ReadBuffer(buffer, 8, true), 0);
  EXPECT_EQ(CodeOf([&] { h->ReadBuffer(buffer, 8, false); }), MOLVEX_READERR);
  h->Seek(0, 96);
  EXPECT_EQ(h->ReadBuffer(buffer, 8, true), 4);
}

// A seek to before the start returns -1 and marks the position as bad. Both transfers then raise,
// even a read that allows short results, and the content is unchanged. A valid seek clears the
// state.
TEST_P(FileHandlerTest, FailedSeekFailsTheNextTransfer) {
  auto h = Make("badseek.DAT");
  h->CreateFile();
  h->WriteBuffer("0123456789", 10);
  EXPECT_EQ(h->Seek(2, -11), -1);
  char buffer[4];
  // Not a short read at some other place: an error.
  EXPECT_EQ(CodeOf([&] { h->ReadBuffer(buffer, 4, true); }), MOLVEX_READERR);
  EXPECT_EQ(CodeOf([&] { h->WriteBuffer("zz", 2); }), MOLVEX_WRITEERR);
  EXPECT_EQ(h->Seek(0, 2), 2);
  EXPECT_EQ(h->ReadBuffer(buffer, 4, false), 4);
  EXPECT_EQ(std::string(buffer, 4), "2345");
  EXPECT_EQ(Content(*h), "0123456789");
}

// On a handler that was never opened, transfers and SaveToFile raise, while Seek and GetFileSize
// return 0 and locking fails. OpenFile raises MOLVEX_OSENOENT because the file was never created.
TEST_P(FileHandlerTest, ClosedHandlerRaisesOnTransfers) {
  auto h = Make("closed.DAT");
  char c;
  EXPECT_EQ(CodeOf([&] { h->ReadBuffer(&c, 1, true); }), MOLVEX_READERR);
  EXPECT_EQ(CodeOf([&] { h->WriteBuffer("a", 1); }), MOLVEX_WRITEERR);
  EXPECT_EQ(CodeOf([&] { h->SaveToFile(Path("copy.DAT")); }), MOLVEX_READERR);
  EXPECT_EQ(h->Seek(0, 5), 0);
  EXPECT_EQ(h->GetFileSize(), 0);
  EXPECT_FALSE(h->LockRegion(true, 0, 1));
  EXPECT_EQ(CodeOf([&] { h->OpenFile(); }), MOLVEX_OSENOENT);
  EXPECT_FALSE(h->IsOpen);
}

// Two handles of one file share one lock table. An overlap is refused whether the holder is the
// other handle or the same one. Ranges that only touch, like 100..109 and 110..119, both succeed.
TEST_P(FileHandlerTest, LocksConflictAcrossHandlesOfOneProcess) {
  Seed("locks.DAT", InMemory(), "");
  auto a = Make("locks.DAT");
  auto b = Make("locks.DAT");
  a->OpenFile();
  b->OpenFile();
  EXPECT_TRUE(a->LockRegion(true, 100, 10));
  EXPECT_FALSE(b->LockRegion(true, 105, 10));
  EXPECT_FALSE(a->LockRegion(true, 95, 6)) << "a range ending inside a held one";
  EXPECT_TRUE(b->LockRegion(true, 110, 10));
  // A release must name exactly the start and length of a held lock.
  EXPECT_FALSE(a->LockRegion(false, 100, 5)) << "no lock has that start and length";
  // Any handle releases a lock of the shared file.
  EXPECT_TRUE(b->LockRegion(false, 100, 10));
  EXPECT_TRUE(b->LockRegion(true, 100, 10));
  // The first release succeeds and the second finds nothing, so the expression is false.
  EXPECT_FALSE(b->LockRegion(false, 100, 10) && b->LockRegion(false, 100, 10));

  // Ranges that could never be unlocked or would reach the share-mode byte.
  EXPECT_FALSE(a->LockRegion(true, 500, 0));
  // Zero length and negative start are refused, as is a range passing kMaxLockEnd. A one-byte lock
  // at 4294967295 still fits.
  EXPECT_FALSE(a->LockRegion(true, -1, 2));
  EXPECT_FALSE(a->LockRegion(true, kMaxLockEnd - 1, 2));
  EXPECT_TRUE(a->LockRegion(true, 4294967295, 1));
}

// Held ranges [100, 109], [120, 129] and [140, 149]; each row asks for one
// more range while they are held and releases it again.
TEST_P(FileHandlerTest, LockOverlapIsCheckedAgainstEveryHeldRange) {
  Seed("spans.DAT", InMemory(), "");
  auto a = Make("spans.DAT");
  a->OpenFile();
  // The locks are taken out of order, so the overlap test cannot rely on only the first or last
  // held range.
  for (std::int64_t start : {120, 100, 140}) ASSERT_TRUE(a->LockRegion(true, start, 10));
  const struct {
    const char* name;
    std::int64_t offset;
    std::int64_t length;
    bool free;
  } cases[] = {
      {"before all", 0, 100, true},           {"touching the first's end", 110, 10, true},
      {"inside a gap", 131, 5, true},         {"after all", 150, 1000, true},
      {"the first's last byte", 109, 1, false}, {"the middle's first byte", 110, 11, false},
      {"covering one whole", 115, 20, false}, {"covering all", 0, 1000, false},
      {"from a gap into the last", 135, 6, false},
  };
  for (const auto& c : cases) {
    // The case 110 with length 11 covers 110..120 and so hits byte 120 of the middle range. The
    // case 135 with length 6 ends at 140, the first byte of the last range.
    EXPECT_EQ(a->LockRegion(true, c.offset, c.length), c.free) << c.name;
    // Free ranges are released again so that each row sees only the three held ranges.
    if (c.free) EXPECT_TRUE(a->LockRegion(false, c.offset, c.length)) << c.name;
  }
  // Releasing 120 with length 9 fails, and the three held locks then come free one by one.
  // Afterwards the whole 0..999 range locks.
  EXPECT_FALSE(a->LockRegion(false, 120, 9)) << "release needs the held length";
  for (std::int64_t start : {100, 120, 140}) EXPECT_TRUE(a->LockRegion(false, start, 10));
  EXPECT_TRUE(a->LockRegion(true, 0, 1000));
}

// UnlockSpan releases every lock lying wholly inside the span. It fails, releasing nothing, when a
// held lock crosses either end of the span or when no lock lies inside.
TEST_P(FileHandlerTest, ASpanReleasesTheLocksWhollyInsideIt) {
  Seed("span.DAT", InMemory(), "");
  auto a = Make("span.DAT");
  auto b = Make("span.DAT");
  a->OpenFile();
  b->OpenFile();
  for (std::int64_t start : {100, 110, 120, 140}) ASSERT_TRUE(a->LockRegion(true, start, 10));
  EXPECT_FALSE(a->UnlockSpan(105, 20)) << "a lock starting before the span";
  EXPECT_FALSE(a->UnlockSpan(100, 25)) << "a lock ending after the span";
  EXPECT_FALSE(a->UnlockSpan(130, 10)) << "no lock inside";
  EXPECT_FALSE(a->UnlockSpan(-1, 5));
  EXPECT_FALSE(b->LockRegion(true, 100, 1)) << "the failed spans released nothing";
  // Span 95..134 holds the locks at 100, 110 and 120 (ending at 129), so b can then lock 100..129.
  // The lock at 140 is untouched.
  EXPECT_TRUE(b->UnlockSpan(95, 40));
  EXPECT_TRUE(b->LockRegion(true, 100, 30));
  EXPECT_FALSE(b->LockRegion(true, 145, 1));
  // Any handle may release through a span, as a does here for the lock b could not take.
  EXPECT_TRUE(a->UnlockSpan(140, 10));
  EXPECT_TRUE(b->LockRegion(true, 140, 10));
}

// UnlockRuns releases the lock at each listed start with the given length.
TEST_P(FileHandlerTest, RunsReleaseTheCallersLocksAndKeepTheOnesBetweenThem) {
  Seed("runs.DAT", InMemory(), "");
  auto a = Make("runs.DAT");
  auto b = Make("runs.DAT");
  a->OpenFile();
  b->OpenFile();
  for (std::int64_t start : {100, 102, 104, 105, 109}) ASSERT_TRUE(a->LockRegion(true, start, 1));
  ASSERT_TRUE(b->LockRegion(true, 107, 1));
  const std::vector<std::int64_t> mine = {100, 102, 104, 105, 109};
  EXPECT_TRUE(a->UnlockRuns(mine, 1));
  // The lock b holds at 107 lies between the runs 100..106 and 108..109. It survives, while the
  // bytes around it are free.
  EXPECT_FALSE(a->LockRegion(true, 107, 1)) << "another handle's lock between two runs";
  EXPECT_TRUE(a->LockRegion(true, 100, 7)) << "the first run and its gaps";
  EXPECT_TRUE(a->LockRegion(true, 108, 2)) << "the second run";
  // One that is not held fails the call; the others go all the same.
  const std::vector<std::int64_t> some = {100, 120};
  // The start 120 holds no lock, so the call returns false, yet 100..106 is still released, which
  // lets b lock 100.
  EXPECT_FALSE(a->UnlockRuns(some, 7));
  EXPECT_TRUE(b->LockRegion(true, 100, 1));
}

// Closing the only open handle drops the lock it still held, so a later handle can take the same
// byte.
TEST_P(FileHandlerTest, LastCloseDropsLeftoverLocks) {
  Seed("left.DAT", InMemory(), "x");
  auto a = Make("left.DAT");
  a->OpenFile();
  EXPECT_TRUE(a->LockRegion(true, 0, 1));
  a->CloseFile();
  auto b = Make("left.DAT");
  b->OpenFile();
  EXPECT_TRUE(b->LockRegion(true, 0, 1));
}

// Each open gets its own Handle, but both share one File object.
TEST_P(FileHandlerTest, ShareModesInOneProcess) {
  Seed("share.DAT", InMemory(), "data");
  auto first = Make("share.DAT");
  auto second = Make("share.DAT");
  first->OpenFile();
  second->OpenFile();
  EXPECT_NE(first->Handle, second->Handle);
  EXPECT_EQ(first->File, second->File);

  auto exclusive = Make("share.DAT", true);
  // An exclusive open is refused while other handles are open. It leaves the handler closed with a
  // negative Handle. Create, delete and rename through it are refused in the same way.
  EXPECT_EQ(CodeOf([&] { exclusive->OpenFile(); }), MOLVEX_OSEACCES);
  EXPECT_FALSE(exclusive->IsOpen);
  EXPECT_LT(exclusive->Handle, 0);
  EXPECT_EQ(CodeOf([&] { exclusive->CreateFile(); }), MOLVEX_OSEACCES);
  EXPECT_EQ(CodeOf([&] { exclusive->DeleteFile(); }), MOLVEX_OSEACCES);
  EXPECT_EQ(CodeOf([&] { exclusive->RenameFile(Path("other.DAT")); }), MOLVEX_OSEACCES);

  first->CloseFile();
  EXPECT_EQ(Content(*second), "data");
  second->CloseFile();

  // The differently cased name reaches the same file. Once it is open exclusively, an ordinary
  // open is refused.
  auto sole = Make("SHARE.dat", true);
  sole->OpenFile();
  auto late = Make("share.DAT");
  EXPECT_EQ(CodeOf([&] { late->OpenFile(); }), MOLVEX_OSEACCES);
}

// A second OpenFile on an open handler keeps the handle and the open count at 1. CreateFile on it
// is refused without closing it.
TEST_P(FileHandlerTest, OpenTwiceKeepsTheHandle) {
  Seed("twice.DAT", InMemory(), "");
  auto h = Make("twice.DAT");
  h->OpenFile();
  const std::int32_t handle = h->Handle;
  h->OpenFile();
  EXPECT_EQ(h->Handle, handle);
  EXPECT_EQ(h->File->OpenHandleCount(), 1u);
  EXPECT_EQ(CodeOf([&] { h->CreateFile(); }), MOLVEX_OSEACCES);
  EXPECT_EQ(h->Handle, handle) << "a refused create lost the open handle";
}

TEST_P(FileHandlerTest, CopiesReadAndWriteInWholeBuffers) {
  const std::string source(131072, '\0');
  std::string bytes = source;
  // Bytes follow i * 7, so a chunk copied to the wrong place would show in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  Seed("big.IDX", InMemory(), bytes);
  auto h = Make("big.IDX");
  h->OpenFile();

  lumora::testing::TFileIoCounter counter;
  h->SaveToFile(Path("big.IBK"));
  // 131072 bytes read in two full reads means 65536 bytes per read. The third read returns nothing
  // and ends the copy.
  EXPECT_EQ(counter.Reads(Path("big.IDX")), 3u) << "two full reads and one empty one";
  EXPECT_EQ(counter.Writes(Path("big.IBK")), 2u);
  EXPECT_EQ(h->Seek(1, 0), 131072) << "the position ends at the end";

  auto copy = Make("big.IBK");
  copy->OpenFile();
  EXPECT_EQ(Content(*copy), bytes);
  copy->CloseFile();

  // Copying an empty source still creates the target, with size 0.
  Seed("empty.IDX", InMemory(), "");
  auto empty = Make("empty.IDX");
  empty->OpenFile();
  empty->SaveToFile(Path("empty.IBK"));
  auto emptyCopy = Make("empty.IBK");
  emptyCopy->OpenFile();
  EXPECT_EQ(emptyCopy->GetFileSize(), 0);
}

TEST_P(FileHandlerTest, LoadFromFileOverwritesWithoutShortening) {
  Seed("small.IBK", InMemory(), "0123456789");
  auto h = Make("long.IDX");
  h->CreateFile();
  const std::string old(100, 'o');
  h->WriteBuffer(old.data(), 100);
  // Only the 10 source bytes are written over the start. The remaining 90 old bytes stay and the
  // size stays 100.
  h->LoadFromFile(Path("small.IBK"));
  EXPECT_EQ(h->GetFileSize(), 100);
  EXPECT_EQ(Content(*h), "0123456789" + std::string(90, 'o'));

  // The copy opens its source exclusively: not itself, not a missing file.
  EXPECT_EQ(CodeOf([&] { h->LoadFromFile(Path("long.IDX")); }), MOLVEX_OSEACCES);
  EXPECT_EQ(CodeOf([&] { h->LoadFromFile(Path("none.IBK")); }), MOLVEX_OSENOENT);
  EXPECT_EQ(CodeOf([&] { h->SaveToFile(Path("long.IDX")); }), MOLVEX_OSEACCES);
}

TEST_P(FileHandlerTest, DeleteAndRename) {
  Seed("old.DAT", InMemory(), "abc");
  auto h = Make("old.DAT");
  // RenameFile works on a closed handler and updates FileName to the new path.
  h->RenameFile(Path("new.DAT"));
  EXPECT_EQ(h->FileName, Path("new.DAT"));
  EXPECT_FALSE(Make("old.DAT")->FileExists());
  h->OpenFile();
  EXPECT_EQ(Content(*h), "abc");
  h->CloseFile();

  Seed("taken.DAT", InMemory(), "");
  // TAKEN.dat names the existing taken.DAT, so the rename fails with some nonzero code.
  EXPECT_NE(CodeOf([&] { h->RenameFile(Path("TAKEN.dat")); }), 0) << "renamed over another file";

  h->DeleteFile();
  EXPECT_FALSE(h->FileExists());
  EXPECT_EQ(CodeOf([&] { h->OpenFile(); }), MOLVEX_OSENOENT);
  // After deletion, both opening and deleting again raise MOLVEX_OSENOENT.
  EXPECT_EQ(CodeOf([&] { h->DeleteFile(); }), MOLVEX_OSENOENT);
}

TEST_P(FileHandlerTest, ReopenedFileKeepsItsContents) {
  Seed("keep.DAT", InMemory(), "kept");
  auto h = Make("keep.DAT");
  h->OpenFile();
  EXPECT_EQ(Content(*h), "kept");
  EXPECT_FALSE(h->ReadOnly);
  EXPECT_FALSE(h->ReadOnlyFile);
}

// The pattern's extension matches without regard to case, so notes.dat is listed. With the last
// argument false, names come back without the extension.
TEST_P(FileHandlerTest, ListFilesGivesBareTableNames) {
  Seed("refs.DAT", InMemory(), "");
  Seed("refs.IDX", InMemory(), "");
  Seed("notes.dat", InMemory(), "");
  Seed("x.BLB", InMemory(), "");
  std::vector<std::string> names;
  FileList().ListFiles(InMemory(), dir_.path().string() + "/*.DAT", names, false);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"notes", "refs"}));

  std::string backslashed = dir_.path().string() + "\\*.DAT";
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  // A pattern written with backslashes lists the same files. With true, names keep the extension
  // as stored. The list is replaced rather than appended to, since it holds exactly two names.
  FileList().ListFiles(InMemory(), backslashed, names, true);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"notes.dat", "refs.DAT"}));
}

// Leading and trailing spaces, backslashes and letter case in FileName all resolve to the one
// shared File.
TEST_P(FileHandlerTest, BackslashesAndCaseNameOneFile) {
  Seed("Mixed.DAT", InMemory(), "m");
  std::string windows = Path("mixed.dat");
  std::replace(windows.begin(), windows.end(), '/', '\\');
  TFileHandler h;
  h.InMemory = InMemory();
  h.FileName = "  " + windows + " ";
  h.OpenFile();
  auto other = Make("Mixed.DAT");
  other->OpenFile();
  EXPECT_EQ(h.File, other->File);
  EXPECT_EQ(Content(h), "m");
}

// BeginAccess nests. After two begins and one end, CloseFile must release what is still held, and
// a later EndAccess has no effect.
TEST_P(FileHandlerTest, AccessBracketsNestAndCloseReleasesThem) {
  Seed("access.DAT", InMemory(), "a");
  auto h = Make("access.DAT");
  h->OpenFile();
  h->BeginAccess();
  h->BeginAccess();
  h->EndAccess();
  // Closing while a bracket is held must not leave the file's lock taken.
  h->CloseFile();
  h->EndAccess();  // nothing is held any more: no effect
  auto other = Make("access.DAT");
  other->OpenFile();
  bool free = false;
  // The lock is tried from another thread. The check therefore shows the lock is free, whether or
  // not the lock lets its owner enter again.
  std::thread([&] {
    free = other->File->AccessLock.TryEnter();
    if (free) other->File->AccessLock.Leave();
  }).join();
  EXPECT_TRUE(free);
}

}  // namespace
}  // namespace molvex

namespace molvex {
namespace {

// Threads with handlers of their own on one file: each seek-and-write pair
// inside its access bracket lands where it was aimed, although on disk all
// handles share one position, while other threads open and close the file.
TEST_P(FileHandlerTest, AccessBracketsKeepSeekAndTransferTogether) {
  Seed("threads.DAT", InMemory(), "");
  constexpr int kThreads = 4;
  constexpr int kRecords = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto h = Make("threads.DAT");
      h->OpenFile();
      for (int r = 0; r < kRecords; ++r) {
        // Each value is unique and is written at value * 4. This gives 800 four-byte slots that
        // must end up holding their own index.
        const std::int32_t value = t * kRecords + r;
        // The guard holds the file's access bracket across both Seek and WriteBuffer. Without it,
        // on disk, another thread's seek could move the shared position between them.
        TFileAccessGuard access(*h);
        h->Seek(0, static_cast<std::int64_t>(value) * 4);
        h->WriteBuffer(&value, 4);
      }
      // Opening and closing another handler while others still write checks that this does not
      // disturb their handles or brackets.
      auto passing = Make("threads.DAT");
      passing->OpenFile();
      passing->CloseFile();
    });
  }
  for (auto& thread : threads) thread.join();

  auto h = Make("threads.DAT");
  h->OpenFile();
  const std::string bytes = Content(*h);
  ASSERT_EQ(bytes.size(), std::size_t{kThreads * kRecords * 4});
  // Every slot holding its index shows that no write landed at a position another thread had set.
  for (std::int32_t i = 0; i < kThreads * kRecords; ++i) {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + i * 4, 4);
    ASSERT_EQ(value, i);
  }
}

}  // namespace
}  // namespace molvex
