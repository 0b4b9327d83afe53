/*
 * Checks the expression node type on its own: the reset state of a new node, argument slots, the
 * value buffer and its growth, Assign and SameNode. It also checks the byte record that
 * WriteRecord and WriteLinkedRecord write and ReadRecord reads back. The record tests fix an empty
 * record at 106 bytes and a linked one at 98, and show that texts and the value add their byte
 * lengths. ReadRecord must refuse a column name or value past its limit with the uncompress error
 * code.
 */
#include "engine/support/expression_token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"

namespace molvex {
namespace expression_token_test {

// Scans the whole capacity, not just ValueSize, so leftover bytes from earlier use are caught too.
bool AllZero(const TExpToken& n) {
  for (int i = 0; i < n.ValueCapacity; ++i)
    if (n.Value[i] != 0) return false;
  return true;
}

// A new node holds a zeroed 256-byte buffer and -1 in both estimates; Reset gives back the same
// buffer state, as a later test shows.
TEST(ExpToken, NewNodeIsInTheResetState) {
  TExpToken n;
  EXPECT_EQ(n.ValueCapacity, 256);
  EXPECT_TRUE(AllZero(n));
  EXPECT_EQ(n.EstimatedCount, -1);
  EXPECT_EQ(n.EstimatedCost, -1);
  EXPECT_EQ(n.Kind, 0);
  EXPECT_EQ(n.ValueSize, 0);
  EXPECT_EQ(n.ArgumentCount(), 0);
}

// SetArgument past the end pads the list with null slots, so setting slot 5 makes the count 6 with
// slots 2 to 4 null. GetArgument answers null for any index outside the list, negative ones
// included.
TEST(ExpToken, ArgumentsGrowWithNilEntries) {
  TExpToken n, a, b, c;
  n.SetArgument(0, &a);
  n.SetArgument(1, &b);
  EXPECT_EQ(n.GetArgument(2), nullptr);
  EXPECT_EQ(n.GetArgument(-1), nullptr);
  n.SetArgument(5, &c);
  ASSERT_EQ(n.ArgumentCount(), 6);
  EXPECT_EQ(n.GetArgument(1), &b);
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(n.GetArgument(i), nullptr) << i;
  EXPECT_EQ(n.GetArgument(5), &c);
  EXPECT_EQ(n.GetArgument(6), nullptr);
}

// Capacity grows in 256-byte steps: 300 rounds up to 512 and 513 to 768. Lowering ValueSize keeps
// both the capacity and the bytes.
TEST(ExpToken, ValueBufferGrowsInGranulesAndResetGivesItBack) {
  TExpToken n;
  n.SetValueSize(300);
  EXPECT_EQ(n.ValueCapacity, 512);
  EXPECT_EQ(n.ValueSize, 300);
  n.Value[299] = 0xAB;
  n.SetValueSize(10);
  EXPECT_EQ(n.ValueCapacity, 512);
  EXPECT_EQ(n.Value[299], 0xAB);  // content kept
  n.SetValueCapacity(512);
  EXPECT_EQ(n.ValueCapacity, 512);
  n.SetValueCapacity(513);
  EXPECT_EQ(n.ValueCapacity, 768);
  // Bytes gained by growing come in as zero.
  EXPECT_EQ(n.Value[767], 0);
  n.Reset();
  EXPECT_EQ(n.ValueCapacity, 256);
  EXPECT_EQ(n.ValueSize, 0);
  EXPECT_TRUE(AllZero(n));

  // A capacity of 0 drops the buffer altogether, and Reset brings back a zeroed 256-byte one.
  n.SetValueCapacity(0);
  EXPECT_EQ(n.Value, nullptr);
  EXPECT_EQ(n.ValueCapacity, 0);
  n.SetValueSize(0);  // an empty value needs no buffer and frees nothing
  n.Reset();
  EXPECT_EQ(n.ValueCapacity, 256);
  EXPECT_TRUE(AllZero(n));
}

// Assign copies the full buffer, bytes past ValueSize included. It copies the Left, Right and
// argument pointers rather than the subtrees behind them. Third stays null and LeftOffset 0 in the
// copy.
TEST(ExpToken, AssignCopiesTheWholeBufferAndSharesLinks) {
  TExpToken source, left, right, arg, third;
  source.Text = "SUBSTRING";
  source.Kind = nkFunction;
  source.Code = fcSubstring;
  source.ColumnName = "Title";
  source.TableName = "refs";
  source.SetValueSize(300);
  // ValueSize is lowered by hand after growing, so the capacity stays 512 while the size says 4.
  source.ValueSize = 4;
  source.Value[0] = 1;
  source.Value[511] = 0x5A;  // beyond ValueSize: still copied
  source.IsNull = true;
  source.Left = &left;
  source.Right = &right;
  source.Third = &third;
  source.SetArgument(0, &arg);
  source.LeftOffset = 77;
  source.EstimatedCount = 12;

  TExpToken copy;
  copy.Assign(source);
  EXPECT_EQ(copy.ValueCapacity, 512);
  EXPECT_EQ(std::memcmp(copy.Value, source.Value, 512), 0);
  EXPECT_EQ(copy.Value[511], 0x5A);
  EXPECT_EQ(copy.ValueSize, 4);
  EXPECT_EQ(copy.Text, "SUBSTRING");
  EXPECT_EQ(copy.TableName, "refs");
  EXPECT_EQ(copy.EstimatedCount, 12);
  EXPECT_TRUE(copy.IsNull);
  EXPECT_EQ(copy.Left, &left);
  EXPECT_EQ(copy.Right, &right);
  EXPECT_EQ(copy.GetArgument(0), &arg);
  EXPECT_EQ(copy.Third, nullptr);  // the linked form's link is not copied
  EXPECT_EQ(copy.LeftOffset, 0);
  // The copy is the same node by SameNode's own rules.
  EXPECT_TRUE(copy.SameNode(source));
}

// SameNode ignores case in column and table names and does not compare Text. It compares constants
// by null flag, size and every value byte.
TEST(ExpToken, SameNodeComparesNamesWithoutCaseAndConstantsByValue) {
  auto column = [](const char* name) {
    auto n = std::make_unique<TExpToken>();
    n->Kind = nkColumn;
    n->ColumnName = name;
    return n;
  };
  EXPECT_TRUE(column("abc")->SameNode(*column("ABC")));
  EXPECT_FALSE(column("abc")->SameNode(*column("abd")));

  auto constant = [](std::int32_t size, bool isNull) {
    auto n = std::make_unique<TExpToken>();
    n->Kind = nkConstant;
    n->IsNull = isNull;
    n->SetValueSize(size);
    return n;
  };
  auto a = constant(8, true);
  auto b = constant(8, true);
  EXPECT_TRUE(a->SameNode(*b));
  b->Value[7] = 1;
  EXPECT_FALSE(a->SameNode(*b));  // NULL constants still compare their bytes
  EXPECT_FALSE(constant(8, true)->SameNode(*constant(8, false)));
  EXPECT_FALSE(constant(8, true)->SameNode(*constant(9, true)));

  // The whole value counts, also past 65,535 bytes.
  auto big1 = constant(65537, false);
  auto big2 = constant(65537, false);
  big2->Value[100] = 1;
  EXPECT_FALSE(big1->SameNode(*big2));

  // Texts are not compared; table names are, without case.
  auto c1 = column("x");
  auto c2 = column("x");
  c1->Text = "refs.x";
  c1->TableName = "Refs";
  c2->TableName = "REFS";
  EXPECT_TRUE(c1->SameNode(*c2));
  c2->TableName = "other";
  EXPECT_FALSE(c1->SameNode(*c2));
}

TEST(ExpToken, EmptyNodeRecordSizes) {
  TExpToken n;
  std::vector<std::uint8_t> out;
  EXPECT_EQ(n.RecordSize(), 106);
  EXPECT_EQ(n.LinkedRecordSize(), 98);
  EXPECT_EQ(n.WriteRecord(out, 0), 106);
  EXPECT_EQ(out.size(), 106u);
  out.clear();
  EXPECT_EQ(n.WriteLinkedRecord(out, 0), 98);
  EXPECT_EQ(out.size(), 98u);

  n.Text = "ab\xC3\xA9";
  n.ColumnName = "col";
  n.SetValueSize(5);
  EXPECT_EQ(n.RecordSize(), 106 + 4 + 3 + 5);
  // The 10 bytes of 0xEE sit before the write position.
  out.assign(10, 0xEE);
  // WriteRecord appends at the given start and returns the end position, 10 + 118 = 128, leaving
  // the earlier bytes untouched.
  EXPECT_EQ(n.WriteRecord(out, 10), 10 + 118);
  EXPECT_EQ(out.size(), 128u);
  EXPECT_EQ(out[0], 0xEE);  // bytes before the start stay
}

// Writes one record, reads it into a fresh node and compares each field the record carries. The
// read node also reports ReadPosition at the record's end.
TEST(ExpToken, RecordRoundTripRestoresEveryRecordedField) {
  TExpToken n;
  n.Text = "Title = 'K\xC3\xA4se'";
  n.Kind = nkBinary;
  n.Code = ocEqual;
  n.OptimizeLevel = olFullIndex;
  n.ColumnName = "Title";
  n.FieldNumber = 0xBEEF;
  n.SetValueSize(300);
  for (int i = 0; i < 300; ++i) n.Value[i] = static_cast<std::uint8_t>(i * 7);
  n.IsNull = true;
  n.PartialLength = 3;
  n.NoCase = true;
  n.DataType = 8;
  n.SubType = 21;
  n.Decimals = 4;
  n.SetArgument(1, nullptr);  // two slots
  // The offsets must point behind the record and into the buffer, and the
  // argument count needs room for that many records: pad accordingly.
  const std::int32_t end = n.RecordSize();
  n.LeftOffset = end;
  n.RightOffset = end + 200;
  n.ArgumentsOffset = end + 300;
  std::vector<std::uint8_t> out;
  ASSERT_EQ(n.WriteRecord(out, 0), end);
  // Padding goes on after WriteRecord, so the returned length covers the record alone while the
  // offsets, up to end + 300, still land inside the buffer.
  out.resize(static_cast<std::size_t>(end) + 400);

  TExpToken r;
  ASSERT_EQ(r.ReadRecord(out, 0), end);
  EXPECT_EQ(r.Text, n.Text);
  EXPECT_EQ(r.Kind, n.Kind);
  EXPECT_EQ(r.Code, n.Code);
  EXPECT_EQ(r.OptimizeLevel, n.OptimizeLevel);
  EXPECT_EQ(r.ColumnName, n.ColumnName);
  EXPECT_EQ(r.FieldNumber, n.FieldNumber);
  EXPECT_EQ(r.ValueSize, 300);
  // 300 bytes read back into a 512-byte buffer, the same granule rounding that SetValueSize
  // applies.
  EXPECT_EQ(r.ValueCapacity, 512);
  EXPECT_EQ(std::memcmp(r.Value, n.Value, 300), 0);
  EXPECT_EQ(r.IsNull, n.IsNull);
  EXPECT_EQ(r.PartialLength, n.PartialLength);
  EXPECT_EQ(r.NoCase, n.NoCase);
  EXPECT_EQ(r.DataType, n.DataType);
  EXPECT_EQ(r.SubType, n.SubType);
  EXPECT_EQ(r.Decimals, n.Decimals);
  EXPECT_EQ(r.LeftOffset, n.LeftOffset);
  EXPECT_EQ(r.RightOffset, n.RightOffset);
  // Only the count and the offset come back; the slots themselves stay null.
  EXPECT_EQ(r.ArgumentCount(), 2);
  EXPECT_EQ(r.GetArgument(0), nullptr);
  EXPECT_EQ(r.ArgumentsOffset, n.ArgumentsOffset);
  EXPECT_EQ(r.ReadPosition, end);

  // Linked records carry the third offset in place of the argument fields.
  n.ThirdOffset = 1234;
  out.clear();
  ASSERT_EQ(n.WriteLinkedRecord(out, 0), end - 8);
  std::int32_t third = 0;
  std::memcpy(&third, out.data() + end - 8 - 4, 4);
  EXPECT_EQ(third, 1234);
}

// Returns the engine error's code, or 0 when ReadRecord accepts the bytes.
std::uint16_t ReadRecordError(const std::vector<std::uint8_t>& bytes) {
  TExpToken r;
  try {
    r.ReadRecord(bytes, 0);
  } catch (const EMolvexEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// A 255-byte column name and a value of kMaxSerializedValueSize bytes are read. One byte more in
// either is refused with the uncompress code.
TEST(ExpToken, ReadRecordLimitsAtTheBoundAndOnePast) {
  struct Case {
    const char* name;
    std::size_t columnBytes;
    std::int32_t valueSize;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {"column name of 255 bytes", 255, 0, 0},
      {"column name of 256 bytes", 256, 0, MOLVEX_UNCOMPRESS},
      {"value of 64 KiB", 0, kMaxSerializedValueSize, 0},
      {"value of 64 KiB + 1", 0, kMaxSerializedValueSize + 1, MOLVEX_UNCOMPRESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TExpToken n;
    n.ColumnName.assign(c.columnBytes, 'c');
    n.SetValueSize(c.valueSize);
    std::vector<std::uint8_t> out;
    n.WriteRecord(out, 0);
    EXPECT_EQ(ReadRecordError(out), c.expected);
  }
}

}  // namespace expression_token_test
}  // namespace molvex
