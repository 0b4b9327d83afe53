/*
 * Tests of TMemoryStream: reads that stop at the end, seeks from each origin, writes past the end
 * that pad with zeros, and the errors raised by short reads, negative positions and short copies.
 */
#include "platform/data/stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumora {
namespace {

TEST(MemoryStream, ReadWriteAndSeekFromEachOrigin) {
  TMemoryStream s;
  s.WriteBuffer("hello world", 11);
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.Position(), 11);
  // Seeking -5 from the end of 11 bytes lands at 6.
  EXPECT_EQ(s.Seek(-5, TSeekOrigin::soEnd), 6);
  char buf[16] = {};
  EXPECT_EQ(s.Read(buf, 16), 5);  // only what is left
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(s.Read(buf, 4), 0);
  s.SetPosition(0);
  EXPECT_EQ(s.Seek(6, TSeekOrigin::soCurrent), 6);
  s.WriteBuffer("W", 1);
  s.SetPosition(20);  // past the end: a write there fills the gap with zeros
  s.WriteBuffer("!", 1);
  EXPECT_EQ(s.Size(), 21);
  EXPECT_EQ(std::memcmp(s.Memory(), "hello World\0\0\0\0\0\0\0\0\0!", 21), 0);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
}

TEST(MemoryStream, ShortReadsRaiseAndSizeMovesPositionBack) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(1);
  char buf[4];
  // Unlike Read, ReadBuffer raises when fewer bytes remain than asked for: 2 of 3 here.
  EXPECT_THROW(s.ReadBuffer(buf, 3), EStreamError);
  s.SetSize(1);
  EXPECT_EQ(s.Position(), 1);
  // Shrinking the size below the position pulls the position back to the new size.
  s.SetSize(0);
  EXPECT_EQ(s.Position(), 0);
  TMemoryStream src, dst;
  src.WriteBuffer("12345", 5);
  // A count of 0 copies the whole source. A count of 4 from position 3 finds only 2 bytes, so it
  // raises.
  EXPECT_EQ(dst.CopyFrom(src, 0), 5);
  EXPECT_EQ(dst.Size(), 5);
  src.SetPosition(3);
  EXPECT_THROW(dst.CopyFrom(src, 4), EStreamError);
}

}  // namespace
}  // namespace lumora
