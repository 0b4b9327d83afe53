#pragma once
// TExpToken: one node of an expression tree.
//
// Every expression the engine handles (a cursor filter, a computed field, a
// SQL condition, a select column, an assignment) is a tree of these nodes.
// One record type serves operators, functions, predicates, column
// references, constants and sub-selects alike; Kind and Code tell them apart
// (expression_codes.h). Nodes come from and go back to the process-wide pool
// (expression_pool.h); trees are copied, compared, released and serialised
// by expression_tree.h.
//
// Ownership: a node owns its value buffer, its argument list and the nodes
// in Left, Right and the argument list. Parent, Cursor and Query are
// references. Third is set only while a tree is in the linked form.
// Assign copies links as references, so after it two nodes may name the
// same children: only one of them may then be released as a tree.
//
// A node and its tree belong to one thread at a time; nothing here locks.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace molvex {

class TDataQuery;

// The value buffer grows in steps of this many bytes; a node in the reset
// state holds exactly one step.
inline constexpr std::int32_t kValueGranularity = 256;

// Fixed part of a serialised node record: 18 chunk lengths of 4 bytes plus
// the fixed-width chunks. Text, ColumnName and the value come on top.
inline constexpr std::int32_t kRecordOverhead = 106;        // argument-list form
inline constexpr std::int32_t kLinkedRecordOverhead = 98;   // linked form

// Limits a record read from a peer must keep.
inline constexpr std::int32_t kMaxSerializedValueSize = 64 * 1024;
inline constexpr std::size_t kMaxColumnNameBytes = 255;

class TExpToken final {
 public:
  // A node in the reset state with a zero-filled 256-byte value buffer.
  TExpToken();
  // Frees the value buffer and the argument list, not the nodes in it.
  ~TExpToken();
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  // ---- fields, in the order of the node record ----

  // Allocated size of Value in bytes, a multiple of 256. Read it; change it
  // only through SetValueCapacity / SetValueSize.
  std::int32_t ValueCapacity = 0;
  // The node's text as written: operator tokens joined by single blanks, a
  // function name, a column name ("table.column" when qualified), a
  // constant's text without quotes, "?" for a parameter.
  std::string Text;
  std::uint8_t Kind = 0;  // nk... (expression_codes.h)
  std::uint8_t Code = 0;  // oc.../fc.../pc...; 0 for columns, constants, sub-selects
  std::uint8_t OptimizeLevel = 0;  // ol... (filter optimiser)
  bool TooCostly = false;          // an index could serve it but the estimate refused
  std::int32_t EstimatedCount = -1;  // matching records; -1 unknown
  std::int32_t EstimatedCost = -1;   // cost of using indexes; -1 unknown
  std::int32_t Depth = 0;            // depth in a condition tree
  // Unqualified column name of a column reference; at most 255 bytes.
  std::string ColumnName;
  std::uint16_t FieldNumber = 0;  // of the bound column
  // Correlation name of a qualified column reference (no directory, no
  // ".DAT"); at most 255 bytes. Not part of the node record.
  std::string TableName;
  // The TDataCursor a bound column is read through, or the TSourceTable of a
  // LASTAUTOINC / IDENT_CURRENT node. Not owned.
  void* Cursor = nullptr;
  // The SQL engine's query of a sub-select node. Not owned.
  TDataQuery* Query = nullptr;
  // The value buffer (ValueCapacity bytes), owned by the node.
  std::uint8_t* Value = nullptr;
  bool IsNull = false;       // the value is NULL; the buffer then means nothing
  bool IsParameter = false;  // a "?" parameter constant
  std::int32_t PartialLength = 0;  // characters a partial comparison compares; 0 all
  bool NoCase = false;             // the comparison ignores case
  std::uint8_t DataType = 0;       // engine data type; 0 unknown
  std::uint8_t SubType = 0;
  // Size of the value in bytes (strings: maximum length + 1 for the NUL).
  std::int32_t ValueSize = 0;
  std::uint8_t Decimals = 0;
  // A string constant that the type check bound to the column of that name;
  // the value buffer still holds the constant.
  bool BoundValue = false;
  // What the node was as a constant before it became a column reference.
  std::uint8_t SavedDataType = 0;
  std::uint8_t SavedSubType = 0;
  std::int32_t SavedValueSize = 0;
  std::uint8_t SavedDecimals = 0;
  TExpToken* Parent = nullptr;  // not owned; nil at a root
  TExpToken* Left = nullptr;    // owned
  TExpToken* Right = nullptr;   // owned
  TExpToken* Third = nullptr;   // linked form only
  std::vector<TExpToken*> Arguments;  // owned; entries may be nil
  // Where each part of the node stands in a serialised tree.
  std::int32_t LeftOffset = 0;
  std::int32_t RightOffset = 0;
  std::int32_t ThirdOffset = 0;
  std::int32_t ArgumentsOffset = 0;
  std::int32_t WritePosition = 0;
  std::int32_t ReadPosition = 0;

  // ---- operations ----

  // Back to the empty state: every field cleared, estimates -1, the value
  // buffer a zero-filled 256 bytes again (a larger one is given up), the
  // argument list emptied without touching the nodes in it.
  void Reset();

  // Copies source into this node: every field but Third, the offsets and
  // the positions. The whole value buffer is copied (all of the source's
  // ValueCapacity bytes); links and argument entries are shared, not copied.
  void Assign(const TExpToken& source);

  // size >= 1: grows the buffer to hold at least size bytes, in steps of
  // 256, new bytes zero, never shrinking. size 0 frees it (capacity 0).
  // A negative size changes nothing. On failure the old buffer stays.
  void SetValueCapacity(std::int32_t size);
  // Makes room for size bytes and sets ValueSize, keeping the content. A
  // negative size counts as 0.
  void SetValueSize(std::int32_t size);

  int ArgumentCount() const { return static_cast<int>(Arguments.size()); }
  // The argument at index, nil when index is not below the count.
  TExpToken* GetArgument(int index) const;
  // Stores node at index, growing the list with nil entries as needed. A
  // negative index changes nothing.
  void SetArgument(int index, TExpToken* node);

  // Whether two single nodes are the same: kind, code, names (ignoring
  // case), parameter flag, partial length, no-case flag, type, subtype,
  // size, decimals; for constants also the null flag and the value bytes
  // over the whole ValueSize. Links, arguments and optimiser fields are not
  // compared (SameExpression compares trees).
  bool SameNode(const TExpToken& other) const;

  // Size of the node's record in the argument-list / linked form.
  std::int32_t RecordSize() const;
  std::int32_t LinkedRecordSize() const;

  // Writes the node's record at position, growing output (zero-filled,
  // never shrinking) as needed; returns the position after the record. The
  // offsets written are those stored in the node beforehand.
  std::int32_t WriteRecord(std::vector<std::uint8_t>& output, std::int32_t position);
  std::int32_t WriteLinkedRecord(std::vector<std::uint8_t>& output, std::int32_t position);

  // Fills the node from an argument-list-form record at position and
  // returns the position after it. The argument list gets ArgumentCount nil
  // entries for the tree reader to fill. Every length, offset and count is
  // checked against the input; a record that breaks any of them raises
  // 15002 (MOLVEX_UNCOMPRESS) and allocates nothing sized by the bad value.
  std::int32_t ReadRecord(std::span<const std::uint8_t> input, std::int32_t position);
  // The same for a linked-form record: ThirdOffset in place of the argument
  // count and offset; the argument list stays empty.
  std::int32_t ReadLinkedRecord(std::span<const std::uint8_t> input, std::int32_t position);

 private:
  std::int32_t WriteChunks(std::vector<std::uint8_t>& output, std::int32_t position, bool linked);
  std::int32_t ReadChunks(std::span<const std::uint8_t> input, std::int32_t position, bool linked);
};

}  // namespace molvex
