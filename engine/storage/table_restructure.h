#pragma once
// Table restructure: the pieces of RestructureTable that stand apart from
// the cursor that drives it.
//
//  - The data-loss questions. Problems with single records are put to the
//    caller's data-loss callback with a cause and a context text. Continue
//    starts true and stop-asking false for the whole call; the callback may
//    clear continue to abort the restructure (which then ends without
//    raising) or set stop-asking, after which every later problem is passed
//    over silently. Without a callback every problem is passed over
//    silently. Causes:
//
//    | cause | meaning                                           | context text    |
//    |-------|---------------------------------------------------|-----------------|
//    | 0     | appending a record failed for another reason      | empty           |
//    | 1     | key violation (9729)                              | the index name  |
//    | 2     | a minimum, maximum or required check failed       | the field name  |
//    |       | (9730, 9731, 9732)                                |                 |
//    | 3     | an old field has no field in the new definition   | its name        |
//    | 4     | a value does not convert to its new type, or a    | the old field's |
//    |       | BLOB value has no BLOB field to go to             | name            |
//
//    Causes come from the caught exception's own code and context, never
//    from the process-wide last error, which another thread may have set.
//
//  - The progress of the record walk: percent = trunc(done / total x 100),
//    reported whenever it has grown by the session's progress interval
//    since the last report, and 100 at the end unless that was the last.
//
//  - The field map of a full rebuild: each old field goes to the new field
//    that carries its number (moved, renamed or retyped), or is dropped.
//    Values are converted with ConvertFieldValue from the old type and
//    physical sizes to the new ones; a null value is not copied (the new
//    field keeps its default). The new record keeps the old record's id,
//    unless an old value converted into the new auto-increment field, whose
//    value is the id.
//
//  - The kept values: text-index parameters and the last auto-increment
//    value that the definition leaves to the table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/table_definition_check.h"
#include "engine/storage/text_index_params.h"
#include "engine/support/engine_callbacks.h"
#include "engine/support/field_desc.h"

namespace molvex {

class EMolvexEngineError;

// What RestructureTable changes a table to: the definition as for
// CreateTable (fields carrying the numbers of the old fields they keep;
// stop words, space and include characters left out keep the table's),
// and the restructure's own options.
struct TRestructureDefinition : TTableDefinition {
  // -1 keeps the table's value.
  std::int32_t LastAutoIncValue = -1;
  // Delete the old files instead of keeping them as ".DBK", ".IBK" and
  // ".BBK" (an in-memory table never keeps them).
  bool NoBackup = false;
};

enum TDataLossCause : int {
  dlAppendFailed = 0,
  dlKeyViolation = 1,
  dlValidityCheck = 2,
  dlFieldDropped = 3,
  dlValueLost = 4,
};

struct TDataLossQuestion {
  TDataLossCause Cause = dlAppendFailed;
  std::string Context;
};

// The question an exception of appending a copied record puts: 9729 with
// the index name, 9730-9732 with the field name, anything else cause 0.
TDataLossQuestion AppendFailureQuestion(const EMolvexEngineError& error);
// The question an exception of an index rebuild puts: 9729 with the index
// name, anything else cause 0.
TDataLossQuestion IndexBuildFailureQuestion(const EMolvexEngineError& error);

// The data-loss questions of one restructure call.
class TDataLossQuestions {
 public:
  TDataLossQuestions(TDataLossCallback callback, TDataCursor* cursor);

  // Asks the callback unless there is none or it said to stop asking.
  // Returns whether the restructure goes on.
  bool Ask(TDataLossCause cause, std::string_view context);
  bool Ask(const TDataLossQuestion& question) { return Ask(question.Cause, question.Context); }

  bool Continue() const { return continue_; }
  bool StopAsking() const { return stopAsking_; }

 private:
  TDataLossCallback callback_;
  TDataCursor* cursor_;
  bool stopAsking_ = false;
  bool continue_ = true;
};

// The progress of one walk over the records.
class TRestructureProgress {
 public:
  // interval: the session's progress interval (percent between reports).
  TRestructureProgress(TRestructureProgressCallback callback, TDataCursor* cursor, int interval);

  void Step(std::int64_t done, std::int64_t total);
  // 100, unless that was the last value reported.
  void Finish();
  int LastReported() const { return lastReported_; }

 private:
  void Report(int percent);

  TRestructureProgressCallback callback_;
  TDataCursor* cursor_;
  int interval_;
  int lastReported_ = 0;
};

// Field values inside record buffers as a cursor reads and writes them
// (its ReadFieldValue and WriteFieldValue): the copy goes through them so
// that a new record gets what an append would store (blanks trimmed,
// character case applied, booleans normalised).
class TFieldValueAccess {
 public:
  virtual ~TFieldValueAccess() = default;
  // The value of field in record into value (kValueBufferSize bytes,
  // zero-filled first); false when the field is null.
  virtual bool ReadFieldValue(const TFieldDesc& field, const std::uint8_t* record, std::uint8_t* value) = 0;
  // Stores value (kValueBufferSize bytes) into field of record.
  virtual void WriteFieldValue(const TFieldDesc& field, std::uint8_t* record, const std::uint8_t* value) = 0;
};

enum class TFieldTransferKind : std::uint8_t {
  Dropped,   // no new field carries its number: cause 3
  Convert,   // a value converted into the new field
  BlobCopy,  // a BLOB into a new BLOB field, copied whole by the caller
  BlobLost,  // a BLOB with no BLOB field to go to: cause 4 when not null
};

struct TFieldTransfer {
  TFieldDesc OldField;
  TFieldDesc NewField;            // cleared when dropped
  std::uint16_t NewPosition = 0;  // 1-based; 0 when dropped
  TFieldTransferKind Kind = TFieldTransferKind::Dropped;
};

// A string field redefined as a memo: a Convert transfer whose text the
// caller writes whole into the new memo, since fixed-value conversion has
// no BLOB target.
bool IsTextToMemo(const TFieldTransfer& transfer);

class TRestructureFieldMap {
 public:
  // oldFields: the table's stored descriptors in position order; newFields:
  // the new definition in its order, carrying the old numbers of kept
  // fields.
  TRestructureFieldMap(const std::vector<TFieldDesc>& oldFields, const std::vector<TFieldDesc>& newFields);

  // One per old field, in position order.
  const std::vector<TFieldTransfer>& Transfers() const { return transfers_; }

  // Copies the old record's values into the new record (filled with the
  // new fields' defaults), in old field position order, asking about
  // dropped fields and values that do not convert, and gives the new
  // record its id. BLOB copies are left to the caller, which holds the
  // BLOB files. False as soon as an answer cleared continue: the walk
  // stops there and the restructure aborts.
  bool CopyFieldValues(const std::uint8_t* oldRecord, std::uint8_t* newRecord, TDataLossQuestions& questions,
                       TFieldValueAccess& access) const;

 private:
  std::vector<TFieldTransfer> transfers_;
};

// The text-index parameters a restructure gives the table: the stop words,
// space and include characters of the definition, or the table's own where
// the definition leaves them out (no stop-word list, an empty set). The stop
// words are sorted in the new language and sort, without duplicates.
void ResolveTextIndexParams(const TTextIndexParams& table, const TLanguageStringList* givenStopWords,
                            const TCharSet& givenSpaceChars, const TCharSet& givenIncludeChars,
                            std::uint16_t languageId, std::uint16_t sortId, TTextIndexParams& resolved);

// Whether the resolved parameters differ from the table's (the word index
// is then rebuilt), stop words compared in the new language and sort.
bool TextIndexParamsDiffer(const TTextIndexParams& table, const TTextIndexParams& resolved,
                           std::uint16_t languageId, std::uint16_t sortId);

// The last auto-increment value a restructure keeps: the given one, or the
// table's for -1.
inline std::int32_t ResolveLastAutoIncValue(std::int32_t given, std::int32_t table) {
  return given == -1 ? table : given;
}

}  // namespace molvex
