#pragma once
// The record sort: a result table of the SQL engine ordered, de-duplicated
// or grouped in place.
//
// The records of the data file are ordered by a key built from chosen
// fields, passed through the optional group, compute and filter callbacks,
// renumbered 1, 2, 3 ... in the new order and written back over the same
// data file, which may shrink. Such a table has no secondary index and the
// internal record-number index as its primary index, so its natural order
// afterwards is the sorted order. A table whose records are all in the
// record cache is sorted there; a larger one is cut into runs, each sorted
// in memory and spilled to a ".TMP" file (sort_run_file.h), and the runs
// are merged.
//
// Sort key of a record (TSortKeyLayout::KeyLength bytes):
//
// | part                    | bytes          | content                            |
// |-------------------------|----------------|------------------------------------|
// | per key field, in order | 1              | 1 when the field has a value, 0 for |
// |                         |                | null (inverted as below)           |
// |                         | FieldKeySize   | the value by FieldToKey, with the  |
// |                         |                | table's language and sort, the     |
// |                         |                | field's descending byte and the    |
// |                         |                | case-insensitive flag; zeros       |
// |                         |                | encoded for a null field           |
// | the tail                | 4              | the record's unique id             |
// |                         |                | (IntegerToKey)                     |
//
// The tail makes every key unique, so the order is total and records with
// equal key fields keep the order of their ids. In language 0 FieldToKey
// inverts a descending field's bytes, so one bytewise compare serves every
// field; other languages compare string fields with their collation and
// reverse descending fields while comparing.
//
// Output pass, one input record at a time in key order:
//  - distinct: a record is output only when its key fields differ from the
//    previous input record's;
//  - grouped: the first record of a run of equal key fields becomes the
//    output row. Group(start, A = B = record) for the very first record;
//    Group(not start, A = record, B = output row) for each further record
//    of the run; when a new run starts Group(start, A = previous output
//    row, B = the new record), then the previous row is finished, then the
//    new record is output;
//  - otherwise every record is output.
// Finishing a row calls Compute, then Filter, which may take the row back.
// A row counts against the limit once it is finished and kept: a grouped
// sort stops only after the limit's last group has been accumulated, and a
// limit of 0 gives no rows. Deleted records are not rows: they are left
// out (their "Sys Deleted" keys are the caller's business).

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/support/field_desc.h"

namespace molvex {

class TDataFile;
class TIndexFile;
class TRecord;
class TTableOwner;

// The callbacks see record buffers in file form, never enciphered. The
// SQL engine's query is captured by the function (the context).
using TSortGroupCallback = std::function<void(bool start, std::uint8_t* recordA, std::uint8_t* recordB)>;
using TSortComputeCallback = std::function<void(std::uint8_t* record)>;
using TSortFilterCallback = std::function<bool(std::uint8_t* record)>;

struct TSortParams {
  // The fields to order by, as the table's descriptors (offset, type and
  // sizes), with the descending byte set for descending fields.
  std::vector<TFieldDesc> KeyFields;
  // Strings are upper-cased in the table's language for the key.
  bool CaseInsensitive = false;
  bool Distinct = false;
  bool Grouped = false;
  TSortGroupCallback GroupCallback;
  bool Computed = false;
  TSortComputeCallback ComputeCallback;
  bool Filtered = false;
  TSortFilterCallback FilterCallback;
  // The largest number of output rows; negative for no limit.
  std::int32_t Limit = -1;
};

// Where the output pass of a sort puts its rows.
class TSortOutputSink {
 public:
  virtual ~TSortOutputSink() = default;
  virtual void Append(const std::uint8_t* record) = 0;
  // The row appended last, while there is one.
  virtual bool HasLast() const = 0;
  virtual std::uint8_t* Last() = 0;
  // Takes back the row appended last.
  virtual void DropLast() = 0;
};

// The output pass of a sort, shared by the sort of a table's records and
// the sort of rows held in memory. Rows arrive in key order. Grouped, a
// group's rows fold into its first through the group callback; a finished
// row is computed, then filtered (a refused row is taken back), and a kept
// one counts against the limit, which ends the pass. DISTINCT drops a row
// whose key fields repeat the previous row's.
class TSortOutputPass {
 public:
  TSortOutputPass(const TSortParams& params, TSortOutputSink& sink);
  // One row; sameKey: its key fields equal the previous row's.
  void Input(std::uint8_t* record, bool sameKey);
  // After the last row: finishes the last group.
  void End();
  bool Stopped() const { return stop_; }
  // No row has come in yet.
  bool First() const { return first_; }

 private:
  void FinishLast();
  bool LimitReached() const { return params_.Limit >= 0 && completed_ >= params_.Limit; }

  const TSortParams& params_;
  TSortOutputSink& sink_;
  std::int32_t completed_ = 0;
  bool stop_;
  bool first_ = true;
};

// The key of one sort: where each key field lies in a record and in the
// key, built once per sort from the key fields and checked against the
// record size.
class TSortKeyLayout {
 public:
  // Raises 10000 (with the field's name and the given names) for a key
  // field whose sizes disagree with its type or that does not lie inside
  // a record of recordSize bytes.
  TSortKeyLayout(const std::vector<TFieldDesc>& keyFields, std::uint16_t recordSize, std::uint16_t languageId,
                 std::uint16_t sortId, bool caseInsensitive, std::string_view databaseName,
                 std::string_view tableName);

  std::uint32_t KeyLength() const { return keyLength_; }
  // The key of a record (RecordSize bytes, plain) into key (KeyLength
  // bytes).
  void BuildKey(const std::uint8_t* record, std::uint8_t* key) const;
  // Negative, 0 or positive. Without tail only the key fields take part
  // (a change of key); with tail the unique ids decide between equal key
  // fields.
  int CompareSortKeys(const std::uint8_t* a, const std::uint8_t* b, bool withTail) const;

 private:
  struct TKeyPart {
    TFieldDesc Field;
    std::uint16_t RecordOffset = 0;  // of the null byte; of the value for auto-increment
    std::uint32_t KeyOffset = 0;     // of the null byte in the key
    std::uint32_t KeySize = 0;       // value bytes in the key
    bool AutoInc = false;
    bool Descending = false;
    bool Collated = false;  // a string compared with the collation
  };
  std::vector<TKeyPart> parts_;
  std::uint32_t keyLength_ = 0;
  std::uint32_t fieldsLength_ = 0;
  std::uint16_t languageId_ = 0;
  std::uint16_t sortId_ = 0;
  bool caseInsensitive_ = false;
};

// Two record buffers by the sort keys in their key buffers, with tail.
int CompareSortRecords(const TSortKeyLayout& layout, const TRecord& a, const TRecord& b);

// The cursor's side of the sort over the table and its two files (the
// cursor's SortRecords calls it): 10253 unless the table is held
// exclusively; a table with a secondary index or its own primary index is
// left alone. Otherwise sorts the data file and gives the index file the
// new count of active records. Returns whether the table was sorted.
bool SortTableRecords(TTableOwner& table, TDataFile& dataFile, TIndexFile& indexFile,
                      const TSortParams& params);

}  // namespace molvex
