// The BLOB file: layout of values in block chains, the free chain, the block
// cache, locks, the header, and verify and repair. Every test runs on a disk
// file and on the in-memory store.

#include "engine/storage/blob_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/tests/blob_file_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/file_io_counter.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

using lumora::testing::PatternBytes;
using lumora::testing::TBlobFileBench;
using lumora::testing::TFileIoCounter;

// The parameter chooses the in-memory store (true) or a disk file (false). Each test gets a fresh
// file that Create has already given its header.
class BlobFileTest : public ::testing::TestWithParam<bool> {
 protected:
  BlobFileTest() : bench_(GetParam()) { bench_.Create(); }

  TBlobFile& File() { return *bench_.File; }
  // The size comes from the stored bytes, so unflushed blocks do not count.
  std::int64_t FileSize() { return static_cast<std::int64_t>(bench_.Image().size()); }

  TBlobFileBench bench_;
};

INSTANTIATE_TEST_SUITE_P(Stores, BlobFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

TEST_P(BlobFileTest, NewFileHoldsOnlyTheHeaderAndFirstBlockIsMadeWithoutARead) {
  EXPECT_EQ(FileSize(), 512);
  const TBlobHeader h = bench_.FileHeader();
  EXPECT_EQ(h.Version(), 5);
  EXPECT_EQ(h.NextBlock(), 1u);
  EXPECT_EQ(h.FreeHead(), 0u);
  // With the default 512-byte block the cache holds 64 blocks and reads ahead at most 32.
  EXPECT_EQ(File().CacheCapacity(), 64u);
  EXPECT_EQ(File().MaxReadAhead(), 32u);

  TFileIoCounter io;
  TBlock* block = nullptr;
  // Block 1 lies at the end of the file, so it is made in memory and the counter sees no read.
  ASSERT_TRUE(File().AllocateBlock(nullptr, block));
  EXPECT_EQ(block->Number(), 1u);
  EXPECT_EQ(io.Reads(bench_.FileName()), 0u);
  File().ReleaseBlock(block);
  bench_.Flush();
  // After the flush one 512-byte block follows the 512-byte header, and NextBlock moves on to 2.
  EXPECT_EQ(FileSize(), 512 + 512);
  EXPECT_EQ(bench_.FileHeader().NextBlock(), 2u);
}

TEST_P(BlobFileTest, ValuesFillBlocksOf494Bytes) {
  struct Case {
    std::size_t size;
    std::vector<std::uint16_t> used;
  };
  // 512 minus 494 leaves 18 bytes for each block's header. 1500 bytes take 3 * 494 = 1482 in three
  // full blocks, and the last 18 go into a fourth.
  const Case cases[] = {{1, {1}}, {494, {494}}, {495, {494, 1}}, {988, {494, 494}}, {1500, {494, 494, 494, 18}}};
  std::int32_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The seed comes from id before the increment, and the value is saved under the incremented id
    // that the checks compare.
    const auto value = PatternBytes(c.size, static_cast<std::uint8_t>(id));
    const std::uint32_t first = bench_.Save(++id, value);
    std::uint32_t n = first;
    for (std::size_t i = 0; i < c.used.size(); ++i) {
      const TBlockHeader h = bench_.BlockHeaderAt(n);
      EXPECT_EQ(h.Used, c.used[i]);
      EXPECT_EQ(h.BlobId, id);
      // Only a chain's first block carries the value's total size. The others hold 0.
      EXPECT_EQ(h.TotalSize, i == 0 ? static_cast<std::int32_t>(c.size) : 0);
      EXPECT_EQ(h.Next == 0, i + 1 == c.used.size());
      if (h.Next != 0) {
        // Links run both ways: each block's Next names a block whose Prior points back.
        EXPECT_EQ(bench_.BlockHeaderAt(h.Next).Prior, n);
      }
      n = h.Next;
    }
    // Reopen empties the cache, so Load reads the stored blocks.
    bench_.Reopen();
    EXPECT_EQ(bench_.Load(id, first), value);
  }
}

TEST_P(BlobFileTest, EmptyValueIsNeverWritten) {
  TBlobBuffer buffer(nullptr, &File());
  buffer.BlobId = 3;
  // The buffer's size was never set, so Save allocates no block, FirstBlock stays 0 and the file
  // stays the 512-byte header.
  buffer.Save();
  bench_.Flush();
  EXPECT_EQ(buffer.FirstBlock, 0u);
  EXPECT_EQ(FileSize(), 512);
}

TEST_P(BlobFileTest, RewriteReusesTheOldChainAndFreesTheRest) {
  // 3 * 494 bytes fill blocks 1 to 3 exactly.
  const std::uint32_t first = bench_.Save(5, PatternBytes(3 * 494));
  ASSERT_EQ(first, 1u);

  // Shrinking the loaded value keeps its first bytes; saving it keeps block
  // 1 and frees 2 and 3, in chain order: the old third block heads the
  // free chain.
  TBlobBuffer buffer(nullptr, &File());
  buffer.BlobId = 5;
  buffer.FirstBlock = first;
  buffer.Load();
  const std::vector<std::uint8_t> head(buffer.GetBuffer(), buffer.GetBuffer() + 100);
  buffer.SetSize(100);
  // SetSize marks the buffer modified, and a successful Save clears the mark.
  EXPECT_TRUE(buffer.Modified());
  buffer.Save();
  EXPECT_FALSE(buffer.Modified());
  EXPECT_EQ(buffer.FirstBlock, 1u);
  bench_.Flush();
  EXPECT_EQ(bench_.FileHeader().FreeHead(), 3u);
  EXPECT_EQ(bench_.BlockHeaderAt(3).Next, 2u);
  EXPECT_EQ(bench_.BlockHeaderAt(2).Next, 0u);
  EXPECT_EQ(bench_.BlockHeaderAt(1).Next, 0u);
  EXPECT_EQ(bench_.Load(5, 1), head);

  // The next values take block 3, then 2, then a new block at the end.
  EXPECT_EQ(bench_.Save(6, PatternBytes(10)), 3u);
  EXPECT_EQ(bench_.Save(7, PatternBytes(10)), 2u);
  EXPECT_EQ(bench_.Save(8, PatternBytes(10)), 4u);

  // A rewrite of the same length allocates nothing and keeps the chain.
  const std::uint32_t big = bench_.Save(9, PatternBytes(2 * 494 + 7, 4));
  const std::uint32_t next = bench_.FileHeader().NextBlock();
  const auto changed = PatternBytes(2 * 494 + 7, 9);
  EXPECT_EQ(bench_.Save(9, changed, big), big);
  // An unchanged NextBlock and an empty free chain show that the rewrite allocated and freed
  // nothing.
  EXPECT_EQ(bench_.FileHeader().NextBlock(), next);
  EXPECT_EQ(bench_.FileHeader().FreeHead(), 0u);
  EXPECT_EQ(bench_.Load(9, big), changed);
}

TEST_P(BlobFileTest, FreeBlocksPutsTheWholeChainOnTheFreeChain) {
  // 1200 bytes fill blocks 1 to 3 with 494, 494 and 212 bytes.
  const std::uint32_t first = bench_.Save(5, PatternBytes(1200));
  TBlobBuffer buffer(nullptr, &File());
  buffer.BlobId = 5;
  buffer.FirstBlock = first;
  buffer.FreeBlocks();
  EXPECT_EQ(buffer.FirstBlock, 0u);
  bench_.Flush();
  // Each block freed in chain order becomes the new head, so the chain reads 3, 2, 1.
  EXPECT_EQ(bench_.FileHeader().FreeHead(), 3u);
  EXPECT_EQ(bench_.BlockHeaderAt(3).Next, 2u);
  EXPECT_EQ(bench_.BlockHeaderAt(2).Next, 1u);
  EXPECT_EQ(bench_.BlockHeaderAt(1).Next, 0u);
  // Freeing changes only the links.
  EXPECT_EQ(bench_.BlockHeaderAt(1).TotalSize, 1200);
  // 1200 - 2 * 494 = 212 is still recorded as the last block's used count.
  EXPECT_EQ(bench_.BlockHeaderAt(3).Used, 1200 - 2 * 494);
}

TEST_P(BlobFileTest, LoadRefusesRewrittenShortAndOversizedValues) {
  const std::uint32_t first = bench_.Save(5, PatternBytes(1000));
  // A chain saved under another id is reported as a deleted or changed value, not as damage.
  EXPECT_EQ(RaisedCode([&] { bench_.Load(6, first); }), MOLVEX_KEYORRECDELETED);

  // A total size beyond what the chain holds: the chain ends early.
  TBlockHeader h = bench_.BlockHeaderAt(first);
  // The value saved 494 + 494 + 12 = 1000 bytes. A total of 1400 still fits the file's 1482 bytes
  // of block data, so the load starts and then runs out of chain.
  h.TotalSize = 1400;
  bench_.PatchBlockHeader(first, h);
  EXPECT_EQ(RaisedCode([&] { bench_.Load(5, first); }), MOLVEX_ENDOFBLOB);

  // A total size beyond what the whole file holds is refused before any
  // memory is taken for it; so is a negative one.
  for (std::int32_t total : {3 * 494 + 1, 0x7FFFFFFF, -1}) {
    SCOPED_TRACE(total);
    h.TotalSize = total;
    bench_.PatchBlockHeader(first, h);
    TBlobBuffer buffer(nullptr, &File());
    buffer.BlobId = 5;
    buffer.FirstBlock = first;
    EXPECT_EQ(RaisedCode([&] { buffer.Load(); }), MOLVEX_MEMOCORRUPT);
    EXPECT_EQ(buffer.Size(), 0);
  }

  // A used count beyond the data area, a link out of the file, a first
  // block out of the file.
  h = bench_.BlockHeaderAt(first);
  h.TotalSize = 1000;
  // 600 is more than the 494 data bytes a block holds.
  h.Used = 600;
  bench_.PatchBlockHeader(first, h);
  EXPECT_EQ(RaisedCode([&] { bench_.Load(5, first); }), MOLVEX_MEMOCORRUPT);
  h.Used = 494;
  // Block 99 lies past NextBlock, which is 4 here.
  h.Next = 99;
  bench_.PatchBlockHeader(first, h);
  EXPECT_EQ(RaisedCode([&] { bench_.Load(5, first); }), MOLVEX_MEMOCORRUPT);
  // Blocks 1 to 3 exist, so a chain cannot start at block 4.
  EXPECT_EQ(RaisedCode([&] { bench_.Load(5, 4); }), MOLVEX_MEMOCORRUPT);
}

TEST_P(BlobFileTest, SelfLinkIsReportedAndRefusedWithoutTouchingTheFreeChain) {
  const std::uint32_t first = bench_.Save(5, PatternBytes(1000));
  TBlockHeader h = bench_.BlockHeaderAt(first);
  h.Next = first;
  bench_.PatchBlockHeader(first, h);

  TBlock* block = nullptr;
  ASSERT_TRUE(File().ReadBlock(nullptr, first, block, 1, false));
  // Freeing the self-linked chain raises, and the check after it shows the pin taken by ReadBlock
  // was released anyway.
  EXPECT_EQ(RaisedCode([&] { File().FreeChain(nullptr, block, false, 7, 5, 1); }), MOLVEX_MEMOCORRUPT);
  EXPECT_EQ(block->PinCount(), 0);
  std::uint32_t firstBlock = first;
  EXPECT_EQ(RaisedCode([&] { File().FreeRecordBlob(nullptr, firstBlock, true, 7, 5); }), MOLVEX_MEMOCORRUPT);
  EXPECT_EQ(RaisedCode([&] { bench_.Load(5, first); }), MOLVEX_MEMOCORRUPT);
  // None of the refused calls has put a block on the free chain.
  EXPECT_EQ(File().Header().FreeHead(), 0u);

  // The second argument true asks for a check without repair. 7 is the physical record number that
  // the log line names, and 5 is the expected BLOB id.
  EXPECT_FALSE(File().VerifyRecordBlob(nullptr, true, false, 7, 5, firstBlock));
  ASSERT_FALSE(bench_.Owner.LogLines.empty());
  EXPECT_EQ(bench_.Owner.LogLines[0], "Recursive intra-block pointer in BLOB file for physical record # 7");
}

TEST_P(BlobFileTest, CycleOfTwoBlocksIsRefusedAndRepairCutsIt) {
  const std::uint32_t first = bench_.Save(5, PatternBytes(3 * 494));
  TBlockHeader h = bench_.BlockHeaderAt(2);
  h.Next = 1;  // 1 -> 2 -> 1
  bench_.PatchBlockHeader(2, h);

  // Loading and freeing each meet block 1 a second time and raise, and firstBlock is left as it
  // was.
  EXPECT_EQ(RaisedCode([&] { bench_.Load(5, first); }), MOLVEX_MEMOCORRUPT);
  std::uint32_t firstBlock = first;
  EXPECT_EQ(RaisedCode([&] { File().FreeRecordBlob(nullptr, firstBlock, true, 7, 5); }), MOLVEX_MEMOCORRUPT);
  EXPECT_EQ(File().Header().FreeHead(), 0u);
  EXPECT_EQ(firstBlock, first);
  // A rewrite of the same length meets block 1 again as well.
  EXPECT_EQ(RaisedCode([&] { bench_.Save(5, PatternBytes(3 * 494), first); }), MOLVEX_MEMOCORRUPT);
  // Before the repair, the cache is emptied and the header read again, which clears whatever the
  // refused calls may have left.
  File().DropBlocks();
  File().ReadHeader();

  // The repair cuts the link at block 2, leaving 1 -> 2. The kept 988 bytes then disagree with the
  // stored total of 1482, so the size is fixed as well.
  EXPECT_FALSE(File().VerifyRecordBlob(nullptr, false, false, 7, 5, firstBlock));
  EXPECT_EQ(bench_.Owner.LogLines, (std::vector<std::string>{
                                       "Recursive intra-block pointer in BLOB file for physical record # 7, error fixed",
                                       "BLOB size mismatch in BLOB file for physical record # 7, error fixed"}));
  bench_.Flush();
  EXPECT_EQ(bench_.BlockHeaderAt(2).Next, 0u);
  const auto whole = PatternBytes(3 * 494);
  // What survives is the first 2 * 494 bytes of the original value.
  EXPECT_EQ(bench_.Load(5, first), std::vector<std::uint8_t>(whole.begin(), whole.begin() + 2 * 494));
  bench_.Owner.LogLines.clear();
  EXPECT_TRUE(File().VerifyRecordBlob(nullptr, true, false, 7, 5, firstBlock));
  EXPECT_TRUE(bench_.Owner.LogLines.empty());
}

TEST_P(BlobFileTest, VerifyRecordBlobReportsEachFault) {
  struct Case {
    const char* name;
    std::function<void(TBlobFileBench&)> damage;
    const char* message;
    bool clearsFirst;
  };
  const Case cases[] = {
      {"other id",
       [](TBlobFileBench& b) {
         TBlockHeader h = b.BlockHeaderAt(1);
         h.BlobId = 6;
         b.PatchBlockHeader(1, h);
       },
       "Invalid BLOB offset in BLOB file for physical record # 3", true},
      {"zero size",
       [](TBlobFileBench& b) {
         TBlockHeader h = b.BlockHeaderAt(1);
         h.TotalSize = 0;
         b.PatchBlockHeader(1, h);
       },
       "BLOB size mismatch in BLOB file for physical record # 3", true},
      {"short block",
       [](TBlobFileBench& b) {
         TBlockHeader h = b.BlockHeaderAt(1);
         h.Used = 100;
         b.PatchBlockHeader(1, h);
       },
       "Invalid block size in BLOB file for physical record # 3", false},
      {"link out of file",
       [](TBlobFileBench& b) {
         TBlockHeader h = b.BlockHeaderAt(1);
         h.Next = 40;
         b.PatchBlockHeader(1, h);
       },
       "Invalid intra-block pointer in BLOB file for physical record # 3", false},
      {"link into another value",
       [](TBlobFileBench& b) {
         // Block 2 now belongs to another id, so the link from block 1 to it is reported as a bad
         // pointer.
         TBlockHeader h = b.BlockHeaderAt(2);
         h.BlobId = 99;
         b.PatchBlockHeader(2, h);
       },
       "Invalid intra-block pointer in BLOB file for physical record # 3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own new file, so one case's damage cannot reach the next.
    TBlobFileBench bench(GetParam());
    bench.Create();
    const auto value = PatternBytes(1000);
    const std::uint32_t first = bench.Save(5, value);
    c.damage(bench);
    // The image is taken after the damage, so the verify-only pass must leave exactly these bytes.
    const std::vector<std::uint8_t> before = bench.Image();

    std::uint32_t firstBlock = first;
    EXPECT_FALSE(bench.File->VerifyRecordBlob(nullptr, true, false, 3, 5, firstBlock));
    ASSERT_FALSE(bench.Owner.LogLines.empty());
    EXPECT_EQ(bench.Owner.LogLines[0], c.message);
    EXPECT_EQ(firstBlock, first);
    // The flush comes first, so any change a verify-only pass had cached would show up in the
    // comparison.
    bench.Flush();
    EXPECT_EQ(bench.Image(), before) << "verify-only changed the file";

    bench.Owner.LogLines.clear();
    EXPECT_FALSE(bench.File->VerifyRecordBlob(nullptr, false, false, 3, 5, firstBlock));
    EXPECT_EQ(bench.Owner.LogLines[0], std::string(c.message) + ", error fixed");
    EXPECT_EQ(firstBlock, c.clearsFirst ? 0u : first);
    if (!c.clearsFirst) {
      // What repair keeps loads without an error and verifies clean.
      bench.Flush();
      bench.Owner.LogLines.clear();
      EXPECT_TRUE(bench.File->VerifyRecordBlob(nullptr, true, false, 3, 5, firstBlock));
      EXPECT_TRUE(bench.Owner.LogLines.empty()) << bench.Owner.LogLines[0];
      // RaisedCode gives 0 when nothing is raised.
      EXPECT_EQ(RaisedCode([&] { bench.Load(5, firstBlock); }), 0);
    }
  }
}

TEST_P(BlobFileTest, FreeChainNamingBlocksOfValuesIsReportedAndLaidAnewFromTheFreeOnes) {
  // Values in blocks 1-3 and 4-5; blocks 6 and 7 freed: the chain 7 -> 6.
  // The damage stands for a process that died between its writes.
  struct Case {
    const char* name;
    std::function<void(TBlobFileBench&)> damage;
  };
  const Case cases[] = {
      {"head names a block of a value",
       [](TBlobFileBench& b) {
         TBlobHeader h = b.FileHeader();
         h.SetFreeHead(2);
         b.PatchFileHeader(h);
       }},
      {"link into a value",
       [](TBlobFileBench& b) {
         TBlockHeader h = b.BlockHeaderAt(6);
         h.Next = 4;
         b.PatchBlockHeader(6, h);
       }},
      {"link back into the free chain",
       [](TBlobFileBench& b) {
         TBlockHeader h = b.BlockHeaderAt(6);
         h.Next = 7;
         b.PatchBlockHeader(6, h);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBlobFileBench bench(GetParam());
    bench.Create();
    // 3 * 494 bytes take blocks 1 to 3 and 2 * 494 take blocks 4 and 5. The third value then takes
    // 6 and 7, and freeing it builds the chain 7 -> 6.
    const auto first = PatternBytes(3 * 494, 1);
    const auto second = PatternBytes(2 * 494, 2);
    ASSERT_EQ(bench.Save(5, first), 1u);
    ASSERT_EQ(bench.Save(6, second), 4u);
    std::uint32_t freed = bench.Save(7, PatternBytes(2 * 494, 3));
    ASSERT_TRUE(bench.File->FreeRecordBlob(nullptr, freed, false, 1, 7));
    bench.Flush();
    // The blocks that values hold. VerifyFreeChain checks the free chain against this list.
    const std::vector<std::uint32_t> used = {1, 2, 3, 4, 5};
    EXPECT_TRUE(bench.File->VerifyFreeChain(nullptr, true, used));
    EXPECT_TRUE(bench.Owner.LogLines.empty());

    c.damage(bench);
    const std::vector<std::uint8_t> before = bench.Image();
    EXPECT_FALSE(bench.File->VerifyFreeChain(nullptr, true, used));
    EXPECT_EQ(bench.Owner.LogLines, std::vector<std::string>{"Invalid free BLOB block chain"});
    bench.Flush();
    EXPECT_EQ(bench.Image(), before) << "verify-only changed the file";

    bench.Owner.LogLines.clear();
    // The repair rebuilds the chain from the blocks below NextBlock that are not in the list,
    // which here are 6 and 7.
    EXPECT_FALSE(bench.File->VerifyFreeChain(nullptr, false, used));
    EXPECT_EQ(bench.Owner.LogLines, std::vector<std::string>{"Invalid free BLOB block chain, error fixed"});
    bench.Reopen();
    bench.Owner.LogLines.clear();
    EXPECT_TRUE(bench.File->VerifyFreeChain(nullptr, true, used));
    // Only the free blocks are handed out again, then new ones; the values
    // keep every byte.
    std::vector<std::uint32_t> handedOut;
    for (int i = 0; i < 3; ++i) {
      TBlock* block = nullptr;
      ASSERT_TRUE(bench.File->AllocateBlock(nullptr, block));
      handedOut.push_back(block->Number());
      bench.File->ReleaseBlock(block);
    }
    // The order in which the two rebuilt free blocks come out is not fixed, hence the sort. The
    // third allocation gets the new block 8.
    std::sort(handedOut.begin(), handedOut.end());
    EXPECT_EQ(handedOut, (std::vector<std::uint32_t>{6, 7, 8}));
    bench.Flush();
    EXPECT_EQ(bench.Load(5, 1), first);
    EXPECT_EQ(bench.Load(6, 4), second);
  }
}

TEST_P(BlobFileTest, FixIdsCorrectsIdsInBothModes) {
  const std::uint32_t first = bench_.Save(5, PatternBytes(1000));
  std::uint32_t firstBlock = first;
  // The third argument true writes the expected id 8 into each block of the chain, even in
  // verify-only mode, and logs nothing.
  EXPECT_TRUE(File().VerifyRecordBlob(nullptr, true, true, 3, 8, firstBlock));
  EXPECT_TRUE(bench_.Owner.LogLines.empty());
  bench_.Flush();
  for (std::uint32_t n : {1u, 2u, 3u}) EXPECT_EQ(bench_.BlockHeaderAt(n).BlobId, 8);
}

TEST_P(BlobFileTest, VerifyHeaderReportsAndRepairs) {
  bench_.Save(5, PatternBytes(1200));  // blocks 1-3
  std::vector<std::uint8_t> image = bench_.Image();
  // 100 extra bytes make the file length a non-multiple of 512.
  image.resize(image.size() + 100, 0xEE);
  TBlobHeader h = bench_.FileHeader();
  // NextBlock 9 disagrees with the three blocks stored, and free head 12 lies past the end.
  h.SetNextBlock(9);
  h.SetFreeHead(12);
  // This bench is not encrypted, so the plain header bytes can go straight into the image.
  std::copy(h.Data(), h.Data() + kBlobHeaderSize, image.begin());
  bench_.ReplaceImage(image);

  EXPECT_FALSE(File().VerifyHeader(nullptr, true));
  EXPECT_EQ(bench_.Owner.LogLines, (std::vector<std::string>{"BLOB blocks not aligned on even block size boundaries",
                                                             "Physical BLOB block count not correct",
                                                             "Invalid free BLOB block pointer in header"}));
  bench_.Flush();
  EXPECT_EQ(bench_.Image(), image) << "verify-only changed the file";

  bench_.Owner.LogLines.clear();
  EXPECT_FALSE(File().VerifyHeader(nullptr, false));
  EXPECT_EQ(bench_.Owner.LogLines,
            (std::vector<std::string>{"BLOB blocks not aligned on even block size boundaries, error fixed",
                                      "Physical BLOB block count not correct, error fixed",
                                      "Invalid free BLOB block pointer in header, error fixed"}));
  bench_.Flush();
  // The repair cuts the 100 stray bytes, leaving 512 + 3 * 512 = 2048. NextBlock becomes 4 and the
  // free chain is empty.
  EXPECT_EQ(FileSize(), 512 + 3 * 512);
  EXPECT_EQ(bench_.FileHeader().NextBlock(), 4u);
  EXPECT_EQ(bench_.FileHeader().FreeHead(), 0u);
  bench_.Owner.LogLines.clear();
  EXPECT_TRUE(File().VerifyHeader(nullptr, true));
  EXPECT_TRUE(bench_.Owner.LogLines.empty());
}

TEST_P(BlobFileTest, HeaderChecksAndChangeCounter) {
  // Nothing has changed the header since Create, so this write returns false.
  EXPECT_FALSE(File().WriteHeader(false));
  const std::uint32_t count = File().GetChangeCount();
  // Marking a change raises the counter by one and sets the owner's Written flag.
  File().MarkHeaderChanged();
  EXPECT_EQ(File().GetChangeCount(), count + 1);
  EXPECT_TRUE(bench_.Owner.Written);
  EXPECT_TRUE(File().WriteHeader(false));
  // The header written to the file holds one more than the counter after the mark, count + 2.
  EXPECT_EQ(bench_.FileHeader().ChangeCount(), count + 2);
  // The writer's modified mark goes to the file as it was.
  EXPECT_TRUE(bench_.FileHeader().Modified());
  // The stored counter matches the file's own, so there is nothing to refresh.
  EXPECT_FALSE(File().RefreshHeader());

  // Another handle's write is noticed through the counter.
  TBlobHeader other = bench_.FileHeader();
  // A counter five ahead, written through a separate handle, is what RefreshHeader detects.
  other.SetChangeCount(other.ChangeCount() + 5);
  bench_.WriteHeaderBytes(other);
  EXPECT_TRUE(File().RefreshHeader());
  EXPECT_EQ(File().GetChangeCount(), other.ChangeCount());

  struct Case {
    const char* name;
    std::uint8_t version;
    std::uint32_t next;
    std::uint32_t freeHead;
    std::uint16_t open;
    std::uint16_t check;
  };
  // open is the code raised when the patched file is reopened, and check is the code CheckHeader
  // raises afterwards. A sound header needs its free head to be nonzero and below NextBlock.
  const Case cases[] = {
      {"sound", 5, 3, 2, 0, 0},
      {"old version", 4, 3, 0, MOLVEX_OLDVERSION, MOLVEX_OLDVERSION},
      {"free head past the end", 5, 3, 3, 0, MOLVEX_HEADERCORRUPT},
      {"free head in an empty file", 5, 1, 1, 0, MOLVEX_HEADERCORRUPT},
      {"next block 0", 5, 0, 0, 0, MOLVEX_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBlobHeader h;
    h.SetVersion(c.version);
    h.SetNextBlock(c.next);
    h.SetFreeHead(c.freeHead);
    EXPECT_EQ(RaisedCode([&] { bench_.PatchFileHeader(h); }), c.open);
    if (c.open == 0) {
      EXPECT_EQ(RaisedCode([&] { File().CheckHeader(); }), c.check);
    }
  }
}

TEST_P(BlobFileTest, EmptyFileCutsBackToTheHeader) {
  bench_.Save(5, PatternBytes(1200));
  // The cache is emptied before the file is cut back.
  File().DropBlocks();
  File().EmptyFile();
  bench_.Flush();
  EXPECT_EQ(FileSize(), 512);
  EXPECT_EQ(bench_.FileHeader().NextBlock(), 1u);
  EXPECT_EQ(bench_.FileHeader().FreeHead(), 0u);
  // After the cut, the next value takes block 1 again.
  EXPECT_EQ(bench_.Save(6, PatternBytes(10)), 1u);
}

TEST_P(BlobFileTest, BlockNumbersOutsideTheFileAndItsLimits) {
  TBlock* block = nullptr;
  // Block 0 is never valid, and after Create NextBlock is 1, so block 2 lies outside the file.
  // Both reads leave block null.
  EXPECT_EQ(RaisedCode([&] { File().ReadBlock(nullptr, 0, block, 1, false); }), MOLVEX_MEMOCORRUPT);
  EXPECT_EQ(RaisedCode([&] { File().ReadBlock(nullptr, 2, block, 1, false); }), MOLVEX_MEMOCORRUPT);
  EXPECT_EQ(block, nullptr);

  TBlobHeader h = bench_.FileHeader();
  h.SetNextBlock(kMaxBlobBlockNumber + 1);
  bench_.PatchFileHeader(h);
  EXPECT_EQ(RaisedCode([&] { File().AllocateBlock(nullptr, block); }), MOLVEX_TABLEFULL);
  h.SetNextBlock(kMaxBlobBlockNumber);
  bench_.PatchFileHeader(h);
  // Block 2,000,000,000 would end past byte 4,000,000,000 with 512 bytes.
  EXPECT_EQ(RaisedCode([&] { File().AllocateBlock(nullptr, block); }), MOLVEX_TABLEFULL);
  // This NextBlock makes the new block end at 512 + n * 512, which is at most kMaxBlobFileEnd, so
  // the last block that fits is allocated.
  h.SetNextBlock(static_cast<std::uint32_t>((kMaxBlobFileEnd - 512) / 512));
  bench_.PatchFileHeader(h);
  EXPECT_EQ(RaisedCode([&] {
              ASSERT_TRUE(File().AllocateBlock(nullptr, block));
              File().ReleaseBlock(block);
            }),
            0);
  File().DropBlocks();
}

TEST_P(BlobFileTest, ShortReadIsAcceptedOnlyAfterThisProcessWroteUnderItsLock) {
  bench_.Save(5, PatternBytes(10));  // block 1 only
  TBlobHeader h = bench_.FileHeader();
  h.SetNextBlock(5);  // blocks 2-4 given out but not written yet
  bench_.PatchFileHeader(h);
  bench_.Owner.Written = false;
  TBlock* block = nullptr;
  // Four blocks are asked for from block 1, but only block 1 is stored, so the read comes up
  // short. Without the owner's Written flag it is refused.
  EXPECT_EQ(RaisedCode([&] { File().ReadBlock(nullptr, 1, block, 4, true); }), MOLVEX_READERR);
  // The lock alone is not enough.
  bench_.Owner.HeaderIsLocked = true;
  EXPECT_EQ(RaisedCode([&] { File().ReadBlock(nullptr, 1, block, 4, true); }), MOLVEX_READERR);
  bench_.Owner.Written = true;
  ASSERT_TRUE(File().ReadBlock(nullptr, 1, block, 4, true));
  EXPECT_EQ(block->BlobId(), 5);
  File().ReleaseBlock(block);
  // Only the block that arrived goes into the cache.
  EXPECT_EQ(File().CachedBlockCount(), 1u);
  // A block that did not arrive is not there to hand out.
  EXPECT_EQ(RaisedCode([&] { File().ReadBlock(nullptr, 3, block, 1, false); }), MOLVEX_MEMOCORRUPT);
}

TEST_P(BlobFileTest, DamagedFreeChainEndsInsteadOfHandingOutABlockTwice) {
  const std::uint32_t first = bench_.Save(5, PatternBytes(10));
  std::uint32_t firstBlock = first;
  ASSERT_TRUE(File().FreeRecordBlob(nullptr, firstBlock, false, 1, 5));
  bench_.Flush();
  TBlockHeader h = bench_.BlockHeaderAt(first);
  h.Next = first;  // a free block that names itself
  bench_.PatchBlockHeader(first, h);
  // The free block is handed out once. The free head then ends at 0 instead of naming the block
  // again, so the next value gets the new block 2.
  EXPECT_EQ(bench_.Save(6, PatternBytes(10)), first);
  EXPECT_EQ(File().Header().FreeHead(), 0u);
  EXPECT_EQ(bench_.Save(7, PatternBytes(10)), 2u);
}

TEST_P(BlobFileTest, ReadsFetchRunsAndFlushesWriteRuns) {
  // 20 * 494 bytes fill 20 blocks exactly.
  const auto value = PatternBytes(20 * 494);
  TFileIoCounter io;
  const std::uint32_t first = bench_.Save(5, value);
  // 20 consecutive new blocks in one write, then the header.
  EXPECT_EQ(io.Writes(bench_.FileName()), 2u);
  EXPECT_EQ(io.Reads(bench_.FileName()), 0u);

  bench_.Reopen();
  io.Reset();
  EXPECT_EQ(bench_.Load(5, first), value);
  // The first block alone, then the other 19 with one read.
  EXPECT_EQ(io.Reads(bench_.FileName()), 2u);
  io.Reset();
  // The 20 blocks stay in the 64-block cache, so a second load reads nothing.
  EXPECT_EQ(bench_.Load(5, first), value);
  EXPECT_EQ(io.Reads(bench_.FileName()), 0u);
}

TEST_P(BlobFileTest, CacheGrowsDuringATransactionAndIsTrimmedAfter) {
  // A locked header stands for an open transaction, and then nothing is written until the lock
  // goes away.
  bench_.Owner.HeaderIsLocked = true;
  TFileIoCounter io;
  TBlobBuffer buffer(nullptr, &File());
  buffer.BlobId = 5;
  buffer.SetSize(100 * 494);
  buffer.Save();
  EXPECT_EQ(io.Writes(bench_.FileName()), 0u);
  EXPECT_EQ(File().CachedBlockCount(), 100u);
  EXPECT_EQ(File().CacheCapacity(), 128u);  // 64, then two steps of 32

  bench_.Owner.HeaderIsLocked = false;
  // Once the lock is released, the 100 consecutive blocks go out in one write.
  EXPECT_TRUE(File().FlushBlocks());
  EXPECT_EQ(io.Writes(bench_.FileName()), 1u);
  // TrimCache brings both the block count and the capacity back to 64.
  File().TrimCache();
  EXPECT_EQ(File().CachedBlockCount(), 64u);
  EXPECT_EQ(File().CacheCapacity(), 64u);
  // With nothing left modified, the flush returns false.
  EXPECT_FALSE(File().FlushBlocks());
}

TEST_P(BlobFileTest, FullCacheFlushesOutsideATransaction) {
  TFileIoCounter io;
  TBlobBuffer buffer(nullptr, &File());
  buffer.BlobId = 5;
  buffer.SetSize(100 * 494);
  buffer.Save();
  // Without the lock, a full cache writes blocks during Save, and the cache stays within one
  // growth step of 64.
  EXPECT_GT(io.Writes(bench_.FileName()), 0u);
  EXPECT_LE(File().CachedBlockCount(), 64u + TBlobFile::kCacheGrowth);
  bench_.Flush();
  bench_.Reopen();
  // The size was set without copying data, so the value reads back as zeros.
  EXPECT_EQ(bench_.Load(5, buffer.FirstBlock), std::vector<std::uint8_t>(100 * 494, 0));
}

// A run of blocks whose write fails stays modified; the next flush writes
// it and the value reads back whole.
TEST_P(BlobFileTest, AFailedRunWriteKeepsItsBlocksForTheNextFlush) {
  bench_.Owner.HeaderIsLocked = true;  // everything stays in the cache
  TBlobBuffer buffer(nullptr, &File());
  buffer.BlobId = 5;
  const auto value = PatternBytes(30 * 494, 7);
  buffer.SetSize(static_cast<std::int32_t>(value.size()));
  std::copy(value.begin(), value.end(), buffer.GetBuffer());
  buffer.Save();
  bench_.Owner.HeaderIsLocked = false;
  {
    TFileIoCounter io;
    io.FailWrite(bench_.FileName(), 1);
    EXPECT_EQ(RaisedCode([&] { File().FlushBlocks(); }), MOLVEX_WRITEERR);
  }
  // After the failed write all 30 blocks are still cached.
  EXPECT_EQ(File().CachedBlockCount(), 30u);
  EXPECT_TRUE(File().FlushBlocks()) << "the blocks are still modified";
  // Once the retry succeeds, no block is left modified.
  EXPECT_FALSE(File().FlushBlocks());
  bench_.Reopen();
  EXPECT_EQ(bench_.Load(5, buffer.FirstBlock), value);
}

TEST_P(BlobFileTest, ReadAskingForARetryGivesNoBlock) {
  bench_.Save(5, PatternBytes(1200));
  bench_.Reopen();
  bench_.Owner.ChangedAnswer = true;
  TBlock* block = nullptr;
  // If the owner reports a change, the read returns false and gives no block.
  EXPECT_FALSE(File().ReadBlock(nullptr, 1, block, 1, false));
  EXPECT_EQ(block, nullptr);
  // A load keeps starting over and finally reports the value as changed.
  EXPECT_EQ(RaisedCode([&] { bench_.Load(5, 1); }), MOLVEX_KEYORRECDELETED);
  // With StrictChangeDetection set, the same load completes and returns the stored value.
  bench_.Owner.SessionSettings.StrictChangeDetection = true;
  EXPECT_EQ(bench_.Load(5, 1), PatternBytes(1200));
}

TEST_P(BlobFileTest, BlockDroppedWhilePinnedStaysValidForItsHolder) {
  bench_.Save(5, PatternBytes(1200));
  TBlock* block = nullptr;
  ASSERT_TRUE(File().ReadBlock(nullptr, 2, block, 1, false));
  // DropBlocks empties the cache, but the pinned block stays readable until it is released.
  File().DropBlocks();
  EXPECT_EQ(File().CachedBlockCount(), 0u);
  EXPECT_EQ(block->Number(), 2u);
  EXPECT_EQ(block->UsedBytes(), 494);
  const std::size_t pooled = File().PooledBlockCount();
  File().ReleaseBlock(block);
  // Releasing the dropped block puts it in the pool.
  EXPECT_EQ(File().PooledBlockCount(), pooled + 1);
}

TEST_P(BlobFileTest, WriterRangeAndReaderBytes) {
  lumora::testing::TFakeTableOwner otherOwner;
  // With three attempts set, the failed WriteLock below records two sleeps of 3 in the other
  // owner.
  otherOwner.SessionSettings.ShortLockAttempts = 3;
  TBlobFile other(&otherOwner);
  other.InMemory = GetParam();
  other.FileName = bench_.FileName();
  other.OpenFile();

  ASSERT_TRUE(File().WriteLock());
  EXPECT_FALSE(other.WriteLock());
  EXPECT_EQ(otherOwner.Sleeps, (std::vector<std::uint32_t>{3, 3}));
  std::uint16_t r = 0;
  // A reader lock cannot be taken while the writer lock is held.
  EXPECT_FALSE(other.ReadLock(r));
  EXPECT_TRUE(File().WriteUnlock());

  otherOwner.Sleeps.clear();
  ASSERT_TRUE(other.ReadLock(r));
  // ReadLock returns a reader slot r of at least 1. The slot holds the byte at kBlobReaderLockBase
  // - r, which the first file then cannot lock.
  EXPECT_GE(r, 1);
  EXPECT_TRUE(otherOwner.Sleeps.empty());
  EXPECT_FALSE(File().LockRegion(true, static_cast<std::int64_t>(kBlobReaderLockBase - r), 1));
  bench_.Owner.SessionSettings.ShortLockAttempts = 2;
  // The writer lock is refused while a reader holds its slot, and granted once the reader unlocks.
  EXPECT_FALSE(File().WriteLock());
  EXPECT_TRUE(other.ReadUnlock(r));
  EXPECT_TRUE(File().WriteLock());
  EXPECT_TRUE(File().WriteUnlock());
}

TEST_P(BlobFileTest, EncryptedTableRoundTrips) {
  TBlobFileBench bench(GetParam(), 0, true);
  bench.Create();
  const auto value = PatternBytes(1300, 3);
  const std::uint32_t first = bench.Save(5, value);
  bench.Reopen();
  EXPECT_EQ(bench.Load(5, first), value);
  const std::vector<std::uint8_t> raw = bench.Image();
  // A byte of the stored header must not read as the plain value, while the deciphered header
  // reads version 5.
  EXPECT_NE(raw[8], 5) << "header stored in plain";
  EXPECT_EQ(bench.FileHeader().Version(), 5);
  EXPECT_EQ(bench.BlockHeaderAt(first).TotalSize, 1300);
}

TEST(BlobFileFormatTest, BlockSizeComesFromTheDataHeader) {
  struct Case {
    std::uint32_t stored;
    std::uint16_t create;
    std::uint32_t dataPerBlock;
    std::size_t capacity;
    std::uint32_t readAhead;
  };
  // Data per block is the block size minus 18. The capacities here are 32768 bytes divided by the
  // block size, read-ahead is half of that but at least 1, and sizes 63 and 65536 are refused.
  const Case cases[] = {
      {0, 0, 494, 64, 32},     {64, 0, 46, 512, 256}, {4096, 0, 4078, 8, 4},
      {65535, 0, 65517, 0, 1}, {63, MOLVEX_BLOBLIMIT, 0, 0, 0}, {65536, MOLVEX_BLOBLIMIT, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TBlobFileBench bench(true, c.stored);
    EXPECT_EQ(RaisedCode([&] { bench.Create(); }), c.create);
    if (c.create != 0) continue;
    EXPECT_EQ(bench.File->DataPerBlock(), c.dataPerBlock);
    EXPECT_EQ(bench.File->CacheCapacity(), c.capacity);
    EXPECT_EQ(bench.File->MaxReadAhead(), c.readAhead);
    // One byte more than three blocks' data forces a fourth block.
    const auto value = PatternBytes(3 * c.dataPerBlock + 1);
    const std::uint32_t first = bench.Save(5, value);
    bench.Reopen();
    EXPECT_EQ(bench.Load(5, first), value);
  }
  // A damaged data header's block size refuses the open.
  TBlobFileBench bench(true);
  bench.Create();
  bench.File->CloseFile();
  // The block size is set again after Create, so only the open meets the size of 20 and reports
  // the header as corrupt.
  bench.File->SetBlockSize(20);
  EXPECT_EQ(RaisedCode([&] { bench.File->OpenFile(); }), MOLVEX_HEADERCORRUPT);
}

}  // namespace
}  // namespace molvex
