// The BLOB file's header and block images, TBlock and TBlockStack.

#include "engine/storage/blob_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/support/engine_error.h"
#include "engine/support/table_cipher.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

// Supplies the blocks' size and encryption flag, and RaiseTableError raises an engine error with
// the given code, which RaisedCode reads back.
class TTestBlockOwner : public TBlockOwner {
 public:
  explicit TTestBlockOwner(std::uint32_t blockSize, bool encrypted = false)
      : blockSize_(blockSize), encrypted_(encrypted) {}
  std::uint32_t BlockSize() const override { return blockSize_; }
  bool IsEncrypted() const override { return encrypted_; }
  [[noreturn]] void RaiseTableError(std::uint16_t code) const override {
    RaiseEngineError(code, {}, {}, "Main", "refs");
  }

 private:
  std::uint32_t blockSize_;
  bool encrypted_;
};

// Checks the header image byte by byte, lowest byte first. The change count is in bytes 0-3, the
// version in byte 8, FreeHead in 9-12, NextBlock in 13-16 and the modified flag in 17, with zeros
// from there to kBlobHeaderSize.
TEST(BlobHeaderTest, FieldsLieAtTheirOffsetsLittleEndian) {
  TBlobHeader h;
  h.SetChangeCount(0x01020304);
  h.SetVersion(5);
  h.SetFreeHead(0x0A0B0C0D);
  h.SetNextBlock(0x11223344);
  h.SetModified(true);
  const std::uint8_t* d = h.Data();
  EXPECT_EQ(d[0], 0x04);
  EXPECT_EQ(d[3], 0x01);
  EXPECT_EQ(d[8], 5);
  EXPECT_EQ(d[9], 0x0D);
  EXPECT_EQ(d[12], 0x0A);
  EXPECT_EQ(d[13], 0x44);
  EXPECT_EQ(d[16], 0x11);
  EXPECT_EQ(d[17], 1);
  for (std::uint32_t i = 18; i < kBlobHeaderSize; ++i) ASSERT_EQ(d[i], 0) << i;
  EXPECT_EQ(h.ChangeCount(), 0x01020304u);
  EXPECT_EQ(h.FreeHead(), 0x0A0B0C0Du);
  EXPECT_EQ(h.NextBlock(), 0x11223344u);
}

TEST(BlockHeaderTest, EncodeAndDecodeTheEighteenBytes) {
  TBlockHeader h;
  h.Prior = 7;
  h.Next = 0x01020304;
  h.Used = 494;
  h.BlobId = -2;
  h.TotalSize = 495;
  std::uint8_t image[kBlockHeaderSize] = {};
  h.Encode(image);
  // Prior sits at 0 and Next at 4 as four bytes each, and Used 494 = 0x01EE sits at 8 as two
  // bytes. BlobId -2 sits at 10 as four bytes of two's complement, and TotalSize 495 = 0x01EF sits
  // at 14, lowest byte first.
  const std::uint8_t expected[kBlockHeaderSize] = {7, 0, 0, 0, 4, 3, 2, 1, 0xEE, 0x01,
                                                   0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0x01, 0, 0};
  EXPECT_EQ(std::memcmp(image, expected, kBlockHeaderSize), 0);
  const TBlockHeader back = TBlockHeader::Decode(image);
  EXPECT_EQ(back.Prior, 7u);
  EXPECT_EQ(back.Next, 0x01020304u);
  EXPECT_EQ(back.Used, 494);
  EXPECT_EQ(back.BlobId, -2);
  EXPECT_EQ(back.TotalSize, 495);
}

TEST(BlockTest, SaveAndLoadRoundTripPlainAndEnciphered) {
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    TTestBlockOwner owner(512, encrypted);
    TBlock block(&owner);
    // A 512-byte block leaves 512 - 18 = 494 bytes of data after its header.
    ASSERT_EQ(block.DataSize(), 494u);
    std::vector<std::uint8_t> value(300);
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i * 7);
    block.WriteData(0, 300, value.data());
    block.SetPriorBlock(3);
    block.SetNextBlock(9);
    block.SetBlobId(42);
    block.SetTotalSize(1000);
    std::vector<std::uint8_t> image(512);
    block.SaveToBuffer(image.data());
    // SaveToBuffer clears the modified flag.
    EXPECT_FALSE(block.Modified());

    // The header and the data area are enciphered separately, each from its
    // own first byte.
    std::vector<std::uint8_t> plain = image;
    if (encrypted) {
      DecryptBuffer(plain.data(), kBlockHeaderSize, DataKeyBytes);
      DecryptBuffer(plain.data() + kBlockHeaderSize, 494, DataKeyBytes);
      EXPECT_NE(image, plain);
    }
    const TBlockHeader h = TBlockHeader::Decode(plain.data());
    EXPECT_EQ(h.Prior, 3u);
    EXPECT_EQ(h.Next, 9u);
    EXPECT_EQ(h.Used, 300);
    EXPECT_EQ(h.BlobId, 42);
    EXPECT_EQ(h.TotalSize, 1000);
    EXPECT_EQ(std::memcmp(plain.data() + kBlockHeaderSize, value.data(), 300), 0);

    TBlock copy(&owner);
    // The copy is marked first, to show that loading clears the modified flag.
    copy.MarkModified();
    copy.LoadFromBuffer(image.data());
    EXPECT_FALSE(copy.Modified());
    EXPECT_EQ(copy.PriorBlock(), 3u);
    EXPECT_EQ(copy.NextBlock(), 9u);
    EXPECT_EQ(copy.UsedBytes(), 300);
    EXPECT_EQ(copy.BlobId(), 42);
    EXPECT_EQ(copy.TotalSize(), 1000);
    std::vector<std::uint8_t> out(494);
    // Asking for the whole data area returns only the 300 bytes in use.
    EXPECT_EQ(copy.ReadData(0, 494, out.data()), 300u);
    EXPECT_EQ(std::memcmp(out.data(), value.data(), 300), 0);
  }
}

TEST(BlockTest, SettersMarkModifiedOnlyOnChange) {
  TTestBlockOwner owner(64);
  TBlock block(&owner);
  // A fresh block's links, id and size are already zero, so setting them to zero is no change.
  block.SetNextBlock(0);
  block.SetPriorBlock(0);
  block.SetBlobId(0);
  block.SetTotalSize(0);
  EXPECT_FALSE(block.Modified());
  block.SetBlobId(5);
  EXPECT_TRUE(block.Modified());
  // Clear resets the fields and the modified flag together.
  block.Clear();
  EXPECT_FALSE(block.Modified());
  EXPECT_EQ(block.BlobId(), 0);
}

TEST(BlockTest, DataLengthsAreCheckedAgainstTheDataArea) {
  TTestBlockOwner owner(64);  // 46 data bytes
  TBlock block(&owner);
  std::vector<std::uint8_t> bytes(64, 0xAB);
  // Any offset plus length past the 46 data bytes raises, both from 0 and from 40, since 40 + 7 =
  // 47.
  EXPECT_EQ(RaisedCode([&] { block.WriteData(0, 47, bytes.data()); }), MOLVEX_INVALIDBLOBLEN);
  EXPECT_EQ(RaisedCode([&] { block.WriteData(40, 7, bytes.data()); }), MOLVEX_INVALIDBLOBLEN);
  EXPECT_EQ(RaisedCode([&] { block.ReadData(0, 47, bytes.data()); }), MOLVEX_INVALIDBLOBLEN);
  EXPECT_EQ(block.WriteData(0, 46, bytes.data()), 46u);
  EXPECT_EQ(block.UsedBytes(), 46);

  // A used count from a damaged file larger than the data area never
  // copies past it.
  std::vector<std::uint8_t> image(64, 0);
  TBlockHeader h;
  h.Used = 60000;
  h.Encode(image.data());
  // Loading takes the damaged used count as it stands.
  block.LoadFromBuffer(image.data());
  EXPECT_EQ(block.UsedBytes(), 60000);
  std::vector<std::uint8_t> out(46);
  // Reads are bounded by the data area, not the used count: 46 bytes from offset 0, and 46 - 40 =
  // 6 bytes from offset 40.
  EXPECT_EQ(block.ReadData(0, 46, out.data()), 46u);
  EXPECT_EQ(block.ReadData(40, 10, out.data()), 6u);
}

TEST(BlockStackTest, PoolsAtMostThirtyTwoClearedObjects) {
  TTestBlockOwner owner(128);
  TBlockStack stack(&owner);
  std::vector<TBlock*> blocks;
  // This pops more objects than the stack can hold, so pushing them back overflows its capacity.
  for (int i = 0; i < 40; ++i) blocks.push_back(stack.Pop());
  blocks[0]->SetBlobId(9);
  // The block is dirtied and pinned, to show that it comes back cleared.
  blocks[0]->Pin();
  TBlock* first = blocks[0];
  for (TBlock*& b : blocks) {
    // Push takes the object and nulls the caller's pointer for every one of the 40 objects.
    stack.Push(b);
    EXPECT_EQ(b, nullptr);
  }
  EXPECT_EQ(stack.Count(), TBlockStack::kCapacity);
  // Popped objects come back cleared and unpinned, the last pushed first.
  std::vector<TBlock*> popped;
  for (std::size_t i = 0; i < TBlockStack::kCapacity; ++i) popped.push_back(stack.Pop());
  // The first object pushed lies at the bottom, so it is popped last.
  EXPECT_EQ(popped.back(), first);
  for (TBlock* b : popped) {
    EXPECT_EQ(b->BlobId(), 0);
    EXPECT_EQ(b->PinCount(), 0);
  }
  for (TBlock*& b : popped) stack.Push(b);
  // Clear leaves no pooled objects.
  stack.Clear();
  EXPECT_EQ(stack.Count(), 0u);
}

}  // namespace
}  // namespace molvex
