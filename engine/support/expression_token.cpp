// TExpToken: the node, its value buffer and its serialised record.
//
// Node record. A record is a run of chunks; each chunk is a 4-byte
// little-endian length n followed by n bytes. All numbers are little-endian.
//
//   chunk  n                 content
//   1      len(Text)         Text, no terminator
//   2      1                 Kind
//   3      1                 Code
//   4      1                 OptimizeLevel
//   5      len(ColumnName)   ColumnName, 0..255 bytes
//   6      2                 FieldNumber
//   7      4                 ValueSize (signed)
//   8      ValueSize         the first ValueSize bytes of the value buffer
//   9      1                 IsNull
//   10     4                 PartialLength (signed)
//   11     1                 NoCase
//   12     1                 DataType
//   13     1                 SubType
//   14     1                 Decimals
//   15     4                 LeftOffset
//   16     4                 RightOffset
//   17     4                 linked form: ThirdOffset; argument-list form: argument count
//   18     4                 argument-list form only: ArgumentsOffset
//
// So a record takes 106 bytes (98 in the linked form) plus the lengths of
// Text, ColumnName and the value. Offsets count from the start of the tree's
// buffer; 0 means absent, since only the root's record starts there.
//
// Records arrive from database servers (the expressions of computed result
// columns), so the reader checks every length before it copies or allocates:
// a chunk must fit in what is left of the input and match its field's width,
// the column name keeps to 255 bytes, the value to the ValueSize read before
// it (itself 0..64 KiB), offsets point inside the input behind the record,
// and the argument count leaves room for that many records. Anything else is
// 15002, the code the protocol uses for reply data that runs past its end.

#include "engine/support/expression_token.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

void StoreLittleEndian(std::uint8_t* p, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t LoadLittleEndian(const std::uint8_t* p, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// Appends chunks at a running position, growing the buffer to exactly the
// end of each chunk when it is shorter.
class TChunkWriter {
 public:
  TChunkWriter(std::vector<std::uint8_t>& out, std::int32_t& position)
      : out_(out), position_(position) {}

  // A chunk of n bytes; copies the first `available` of them from data and
  // leaves the rest zero.
  void Bytes(const void* data, std::size_t n, std::size_t available) {
    std::uint8_t* p = Reserve(n);
    if (available > 0) std::memcpy(p, data, std::min(n, available));
  }
  void Number(std::uint64_t v, int width) {
    std::uint8_t* p = Reserve(static_cast<std::size_t>(width));
    StoreLittleEndian(p, v, width);
  }

 private:
  std::uint8_t* Reserve(std::size_t n) {
    const std::int64_t end = static_cast<std::int64_t>(position_) + 4 + static_cast<std::int64_t>(n);
    if (end > kMaxPosition) RaiseEngineError(MOLVEX_OSENOMEM);
    if (out_.size() < static_cast<std::size_t>(end)) out_.resize(static_cast<std::size_t>(end));
    std::uint8_t* p = out_.data() + position_;
    StoreLittleEndian(p, n, 4);
    std::memset(p + 4, 0, n);
    position_ = static_cast<std::int32_t>(end);
    return p + 4;
  }

  std::vector<std::uint8_t>& out_;
  std::int32_t& position_;
};

// Reads chunks from untrusted input; every failure is 15002.
class TChunkReader {
 public:
  TChunkReader(std::span<const std::uint8_t> input, std::int32_t start, std::int32_t& position)
      : input_(input), start_(start), position_(position) {
    if (start < 0 || static_cast<std::size_t>(start) > input.size())
      Fail("starts outside the buffer");
  }

  // The next chunk's bytes; its length must be at most maxLength.
  std::span<const std::uint8_t> Chunk(std::size_t maxLength, const char* what) {
    const std::size_t at = static_cast<std::size_t>(position_);
    if (input_.size() - at < 4) Fail(std::string(what) + " runs past the end");
    const std::uint64_t n = LoadLittleEndian(input_.data() + at, 4);
    if (n > input_.size() - at - 4) Fail(std::string(what) + " runs past the end");
    if (n > maxLength) Fail(std::string(what) + " is too long");
    if (at + 4 + n > static_cast<std::uint64_t>(kMaxPosition)) Fail("record too large");
    position_ = static_cast<std::int32_t>(at + 4 + n);
    return input_.subspan(at + 4, static_cast<std::size_t>(n));
  }

  // A fixed-width chunk holding a number.
  std::uint64_t Number(int width, const char* what) {
    auto bytes = Chunk(static_cast<std::size_t>(width), what);
    if (bytes.size() != static_cast<std::size_t>(width)) Fail(std::string(what) + " has the wrong width");
    return LoadLittleEndian(bytes.data(), width);
  }
  std::uint8_t Byte(const char* what) { return static_cast<std::uint8_t>(Number(1, what)); }
  std::int32_t Int32(const char* what) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Number(4, what)));
  }

  [[noreturn]] void Fail(const std::string& what) const {
    RaiseEngineError(MOLVEX_UNCOMPRESS, {}, {}, {}, {}, {}, {},
                     "expression record at offset " + std::to_string(start_) + ": " + what);
  }

 private:
  std::span<const std::uint8_t> input_;
  std::int32_t start_;
  std::int32_t& position_;
};

}  // namespace

TExpToken::TExpToken() {
  Value = new std::uint8_t[kValueGranularity]();
  ValueCapacity = kValueGranularity;
}

TExpToken::~TExpToken() { delete[] Value; }

void TExpToken::Reset() {
  if (Value == nullptr || ValueCapacity != kValueGranularity) {
    // Allocate first: when that fails the node keeps its old buffer.
    auto* fresh = new std::uint8_t[kValueGranularity]();
    delete[] Value;
    Value = fresh;
    ValueCapacity = kValueGranularity;
  } else {
    std::memset(Value, 0, kValueGranularity);
  }
  Text.clear();
  Kind = 0;
  Code = 0;
  OptimizeLevel = 0;
  TooCostly = false;
  EstimatedCount = -1;
  EstimatedCost = -1;
  Depth = 0;
  ColumnName.clear();
  FieldNumber = 0;
  TableName.clear();
  Cursor = nullptr;
  Query = nullptr;
  IsNull = false;
  IsParameter = false;
  PartialLength = 0;
  NoCase = false;
  DataType = 0;
  SubType = 0;
  ValueSize = 0;
  Decimals = 0;
  BoundValue = false;
  SavedDataType = 0;
  SavedSubType = 0;
  SavedValueSize = 0;
  SavedDecimals = 0;
  Parent = nullptr;
  Left = nullptr;
  Right = nullptr;
  Third = nullptr;
  Arguments.clear();
  LeftOffset = 0;
  RightOffset = 0;
  ThirdOffset = 0;
  ArgumentsOffset = 0;
  WritePosition = 0;
  ReadPosition = 0;
}

void TExpToken::Assign(const TExpToken& source) {
  if (&source == this) return;
  if (source.ValueCapacity > 0) {
    SetValueCapacity(source.ValueCapacity);
    std::memcpy(Value, source.Value, static_cast<std::size_t>(source.ValueCapacity));
  }
  // The argument list is copied before any scalar field, so a failing
  // allocation leaves the node as it was apart from its value buffer.
  std::vector<TExpToken*> arguments;
  arguments.reserve(source.Arguments.capacity());
  arguments.assign(source.Arguments.begin(), source.Arguments.end());
  Text = source.Text;
  ColumnName = source.ColumnName;
  TableName = source.TableName;
  Arguments.swap(arguments);
  Kind = source.Kind;
  Code = source.Code;
  OptimizeLevel = source.OptimizeLevel;
  TooCostly = source.TooCostly;
  EstimatedCount = source.EstimatedCount;
  EstimatedCost = source.EstimatedCost;
  Depth = source.Depth;
  FieldNumber = source.FieldNumber;
  Cursor = source.Cursor;
  Query = source.Query;
  IsNull = source.IsNull;
  IsParameter = source.IsParameter;
  PartialLength = source.PartialLength;
  NoCase = source.NoCase;
  DataType = source.DataType;
  SubType = source.SubType;
  ValueSize = source.ValueSize;
  Decimals = source.Decimals;
  BoundValue = source.BoundValue;
  SavedDataType = source.SavedDataType;
  SavedSubType = source.SavedSubType;
  SavedValueSize = source.SavedValueSize;
  SavedDecimals = source.SavedDecimals;
  Parent = source.Parent;
  Left = source.Left;
  Right = source.Right;
}

void TExpToken::SetValueCapacity(std::int32_t size) {
  if (size < 0) return;
  if (size == 0) {
    delete[] Value;
    Value = nullptr;
    ValueCapacity = 0;
    return;
  }
  if (size <= ValueCapacity) return;
  const std::int64_t rounded =
      (static_cast<std::int64_t>(size) + kValueGranularity - 1) / kValueGranularity * kValueGranularity;
  if (rounded > kMaxPosition) throw std::bad_alloc();
  auto* fresh = new std::uint8_t[static_cast<std::size_t>(rounded)]();
  if (ValueCapacity > 0) std::memcpy(fresh, Value, static_cast<std::size_t>(ValueCapacity));
  delete[] Value;
  Value = fresh;
  ValueCapacity = static_cast<std::int32_t>(rounded);
}

void TExpToken::SetValueSize(std::int32_t size) {
  size = std::max<std::int32_t>(size, 0);
  // The type check writes ValueSize directly (a declared size), so an equal
  // size says nothing about the buffer: the capacity is checked every time.
  // SetValueCapacity(0) would free the buffer; an empty value keeps it.
  if (size > 0) SetValueCapacity(size);
  ValueSize = size;
}

TExpToken* TExpToken::GetArgument(int index) const {
  return index >= 0 && index < ArgumentCount() ? Arguments[static_cast<std::size_t>(index)] : nullptr;
}

void TExpToken::SetArgument(int index, TExpToken* node) {
  if (index < 0) return;
  if (index >= ArgumentCount()) Arguments.resize(static_cast<std::size_t>(index) + 1, nullptr);
  Arguments[static_cast<std::size_t>(index)] = node;
}

bool TExpToken::SameNode(const TExpToken& other) const {
  if (Kind != other.Kind || Code != other.Code || IsParameter != other.IsParameter ||
      PartialLength != other.PartialLength || NoCase != other.NoCase ||
      DataType != other.DataType || SubType != other.SubType || ValueSize != other.ValueSize ||
      Decimals != other.Decimals)
    return false;
  if (!SameNameText(ColumnName, other.ColumnName) || !SameNameText(TableName, other.TableName))
    return false;
  if (Kind != nkConstant) return true;
  if (IsNull != other.IsNull) return false;
  // The whole value counts, however long; a ValueSize that claims more than
  // a buffer holds is only compared as far as both buffers go.
  const std::int32_t n = std::min({ValueSize, ValueCapacity, other.ValueCapacity});
  if (ValueSize > n) return false;
  return n <= 0 || std::memcmp(Value, other.Value, static_cast<std::size_t>(n)) == 0;
}

std::int32_t TExpToken::RecordSize() const {
  return kRecordOverhead + static_cast<std::int32_t>(Text.size() + ColumnName.size()) +
         std::max<std::int32_t>(ValueSize, 0);
}

std::int32_t TExpToken::LinkedRecordSize() const {
  return RecordSize() - (kRecordOverhead - kLinkedRecordOverhead);
}

std::int32_t TExpToken::WriteRecord(std::vector<std::uint8_t>& output, std::int32_t position) {
  return WriteChunks(output, position, false);
}

std::int32_t TExpToken::WriteLinkedRecord(std::vector<std::uint8_t>& output, std::int32_t position) {
  return WriteChunks(output, position, true);
}

std::int32_t TExpToken::WriteChunks(std::vector<std::uint8_t>& output, std::int32_t position,
                                    bool linked) {
  WritePosition = std::max<std::int32_t>(position, 0);
  TChunkWriter w(output, WritePosition);
  const std::size_t valueBytes = static_cast<std::size_t>(std::max<std::int32_t>(ValueSize, 0));
  w.Bytes(Text.data(), Text.size(), Text.size());
  w.Number(Kind, 1);
  w.Number(Code, 1);
  w.Number(OptimizeLevel, 1);
  w.Bytes(ColumnName.data(), ColumnName.size(), ColumnName.size());
  w.Number(FieldNumber, 2);
  w.Number(static_cast<std::uint32_t>(ValueSize), 4);
  w.Bytes(Value, valueBytes, static_cast<std::size_t>(std::max<std::int32_t>(ValueCapacity, 0)));
  w.Number(IsNull ? 1 : 0, 1);
  w.Number(static_cast<std::uint32_t>(PartialLength), 4);
  w.Number(NoCase ? 1 : 0, 1);
  w.Number(DataType, 1);
  w.Number(SubType, 1);
  w.Number(Decimals, 1);
  w.Number(static_cast<std::uint32_t>(LeftOffset), 4);
  w.Number(static_cast<std::uint32_t>(RightOffset), 4);
  if (linked) {
    w.Number(static_cast<std::uint32_t>(ThirdOffset), 4);
  } else {
    w.Number(static_cast<std::uint32_t>(Arguments.size()), 4);
    w.Number(static_cast<std::uint32_t>(ArgumentsOffset), 4);
  }
  return WritePosition;
}

std::int32_t TExpToken::ReadRecord(std::span<const std::uint8_t> input, std::int32_t position) {
  return ReadChunks(input, position, false);
}

std::int32_t TExpToken::ReadLinkedRecord(std::span<const std::uint8_t> input, std::int32_t position) {
  return ReadChunks(input, position, true);
}

std::int32_t TExpToken::ReadChunks(std::span<const std::uint8_t> input, std::int32_t position, bool linked) {
  ReadPosition = position;
  TChunkReader r(input, position, ReadPosition);

  auto text = r.Chunk(input.size(), "text");
  Text.assign(reinterpret_cast<const char*>(text.data()), text.size());
  Kind = r.Byte("kind");
  Code = r.Byte("code");
  OptimizeLevel = r.Byte("optimise level");
  auto column = r.Chunk(kMaxColumnNameBytes, "column name");
  ColumnName.assign(reinterpret_cast<const char*>(column.data()), column.size());
  FieldNumber = static_cast<std::uint16_t>(r.Number(2, "field number"));
  const std::int32_t valueSize = r.Int32("value size");
  if (valueSize < 0 || valueSize > kMaxSerializedValueSize) r.Fail("value size out of range");
  auto value = r.Chunk(static_cast<std::size_t>(valueSize), "value");
  if (value.size() != static_cast<std::size_t>(valueSize)) r.Fail("value shorter than its size");
  // An empty value keeps the buffer: SetValueCapacity(0) would free it and
  // leave a constant that later code reads through a nil pointer.
  if (valueSize > 0) {
    SetValueCapacity(valueSize);
    std::memcpy(Value, value.data(), value.size());
  }
  ValueSize = valueSize;
  IsNull = r.Byte("null flag") != 0;
  PartialLength = r.Int32("partial length");
  NoCase = r.Byte("no-case flag") != 0;
  DataType = r.Byte("data type");
  SubType = r.Byte("subtype");
  Decimals = r.Byte("decimals");
  const std::int32_t leftOffset = r.Int32("left offset");
  const std::int32_t rightOffset = r.Int32("right offset");
  const std::int32_t thirdOffset = linked ? r.Int32("third offset") : 0;
  const std::int32_t argumentCount = linked ? 0 : r.Int32("argument count");
  const std::int32_t argumentsOffset = linked ? 0 : r.Int32("arguments offset");
  const std::int32_t end = ReadPosition;

  // Parts of the tree lie behind the record that names them.
  const auto validOffset = [&](std::int32_t offset) {
    return offset == 0 || (offset >= end && static_cast<std::size_t>(offset) < input.size());
  };
  if (!validOffset(leftOffset) || !validOffset(rightOffset) || !validOffset(thirdOffset) ||
      !validOffset(argumentsOffset))
    r.Fail("offset outside the buffer");
  // Every argument needs a record of its own in the bytes that are left.
  const std::size_t left = input.size() - static_cast<std::size_t>(end);
  if (argumentCount < 0 || static_cast<std::size_t>(argumentCount) > left / kRecordOverhead)
    r.Fail("argument count exceeds the data");
  LeftOffset = leftOffset;
  RightOffset = rightOffset;
  ThirdOffset = thirdOffset;
  ArgumentsOffset = argumentsOffset;
  Arguments.assign(static_cast<std::size_t>(argumentCount), nullptr);
  return end;
}

}  // namespace molvex
