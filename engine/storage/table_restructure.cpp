/*
 * Holds the parts of a restructure that need no cursor. Errors from a failed append or index build
 * become data-loss questions. TDataLossQuestions passes each question to the caller's callback and
 * keeps its continue and stop-asking answers. TRestructureProgress throttles percent reports.
 * TRestructureFieldMap pairs old and new fields by field number and copies one record's values at
 * a time, asking its questions through the same TDataLossQuestions. The text-index helpers choose
 * the stop words and character sets that the rebuilt table keeps.
 */
#include "engine/storage/table_restructure.h"

#include <cstring>

#include "engine/storage/data_header.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/value_conversion.h"
#include "engine/support/word_split.h"

namespace molvex {

// ---------------------------------------------------------------------------
// Data-loss questions

TDataLossQuestion AppendFailureQuestion(const EMolvexEngineError& error) {
  // The cause comes only from the exception's own code, and the index or field name comes from the
  // same exception.
  switch (error.ErrorCode()) {
    case MOLVEX_KEYVIOL:
      return {dlKeyViolation, error.IndexName()};
    case MOLVEX_MINVALERR:
    case MOLVEX_MAXVALERR:
    case MOLVEX_REQDERR:
      return {dlValidityCheck, error.FieldName()};
    default:
      return {dlAppendFailed, {}};
  }
}

TDataLossQuestion IndexBuildFailureQuestion(const EMolvexEngineError& error) {
  // Unlike an append, a failed minimum, maximum or required check here falls to cause 0.
  if (error.ErrorCode() == MOLVEX_KEYVIOL) return {dlKeyViolation, error.IndexName()};
  return {dlAppendFailed, {}};
}

TDataLossQuestions::TDataLossQuestions(TDataLossCallback callback, TDataCursor* cursor)
    : callback_(std::move(callback)), cursor_(cursor) {}

bool TDataLossQuestions::Ask(TDataLossCause cause, std::string_view context) {
  // A cleared continue is final: every later question returns false without reaching the callback.
  if (!continue_) return false;
  if (!callback_ || stopAsking_) return true;
  // The callback may change both flags, and the answer is continue as it stands afterwards.
  callback_(cursor_, cause, stopAsking_, continue_, context);
  return continue_;
}

// ---------------------------------------------------------------------------
// Progress

TRestructureProgress::TRestructureProgress(TRestructureProgressCallback callback, TDataCursor* cursor,
                                           int interval)
    : callback_(std::move(callback)), cursor_(cursor), interval_(interval) {}

void TRestructureProgress::Step(std::int64_t done, std::int64_t total) {
  // With no records, nothing is reported here and there is no division by zero; Finish still
  // reports 100.
  if (total <= 0) return;
  int percent = static_cast<int>(done * 100 / total);
  // The percent is truncated and measured from the last percent reported. With interval 10 after a
  // report of 10, done 37 of 200 gives 3700 / 200 = 18, which is below 20, so nothing is reported.
  if (percent >= lastReported_ + interval_) Report(percent);
}

void TRestructureProgress::Finish() {
  if (lastReported_ != 100) Report(100);
}

void TRestructureProgress::Report(int percent) {
  lastReported_ = percent;
  if (callback_) callback_(cursor_, percent);
}

// ---------------------------------------------------------------------------
// Field map

bool IsTextToMemo(const TFieldTransfer& transfer) {
  // A text field that becomes a memo keeps its text: the conversion of
  // fixed values has no BLOB target, and losing every value of such a field
  // (an upgrade widening a list field to a memo) is never wanted.
  return transfer.Kind == TFieldTransferKind::Convert && transfer.OldField.DataType() == dtString &&
         transfer.NewField.DataType() == dtBlob &&
         (transfer.NewField.SubType() == stMemo || transfer.NewField.SubType() == stFormattedMemo);
}

TRestructureFieldMap::TRestructureFieldMap(const std::vector<TFieldDesc>& oldFields,
                                           const std::vector<TFieldDesc>& newFields) {
  for (const TFieldDesc& old : oldFields) {
    TFieldTransfer transfer;
    transfer.OldField = old;
    // Fields are paired by field number only: the first new field carrying the number wins, and
    // its index plus one becomes NewPosition.
    for (std::size_t i = 0; i < newFields.size(); ++i) {
      if (newFields[i].FieldNumber() != old.FieldNumber()) continue;
      transfer.NewField = newFields[i];
      transfer.NewPosition = static_cast<std::uint16_t>(i + 1);
      break;
    }
    if (transfer.NewPosition == 0) {
      transfer.Kind = TFieldTransferKind::Dropped;
    } else if (old.DataType() == dtBlob) {
      transfer.Kind = transfer.NewField.DataType() == dtBlob ? TFieldTransferKind::BlobCopy
                                                             : TFieldTransferKind::BlobLost;
    } else {
      // Every non-BLOB old field is converted, even into a BLOB field; IsTextToMemo picks out that
      // case.
      transfer.Kind = TFieldTransferKind::Convert;
    }
    transfers_.push_back(transfer);
  }
}

bool TRestructureFieldMap::CopyFieldValues(const std::uint8_t* oldRecord, std::uint8_t* newRecord,
                                           TDataLossQuestions& questions, TFieldValueAccess& access) const {
  bool idFromField = false;
  // One buffer is reused for every field, and ReadFieldValue zero-fills it first.
  std::uint8_t value[kValueBufferSize];
  for (const TFieldTransfer& t : transfers_) {
    switch (t.Kind) {
      case TFieldTransferKind::Dropped:
        // This is asked once per copied record, whether or not the value is null, until
        // stop-asking is set.
        if (!questions.Ask(dlFieldDropped, t.OldField.FieldName())) return false;
        break;
      case TFieldTransferKind::BlobCopy:
        break;
      case TFieldTransferKind::BlobLost:
        // Only a non-null BLOB with nowhere to go counts as a lost value.
        if (access.ReadFieldValue(t.OldField, oldRecord, value) &&
            !questions.Ask(dlValueLost, t.OldField.FieldName())) {
          return false;
        }
        break;
      case TFieldTransferKind::Convert: {
        // A text becoming a memo is written whole by the caller.
        if (IsTextToMemo(t)) break;
        // A null value is not written, so the new field keeps its default.
        if (!access.ReadFieldValue(t.OldField, oldRecord, value)) break;
        bool converted = ConvertFieldValue(t.OldField.DataType(), t.OldField.PhysicalSize(),
                                           t.OldField.PhysicalDecimals(), t.NewField.DataType(),
                                           t.NewField.PhysicalSize(), t.NewField.PhysicalDecimals(), value);
        if (!converted && !questions.Ask(dlValueLost, t.OldField.FieldName())) return false;
        // What the conversion left (the target's zero value when it failed)
        // is stored, as the caller allowed.
        access.WriteFieldValue(t.NewField, newRecord, value);
        // A value that did not convert gives no id: the zero it left would
        // make every such record's id 0.
        if (t.NewField.IsAutoInc() && converted) idFromField = true;
        break;
      }
    }
  }
  // Otherwise the id bytes are copied unchanged from the old record.
  if (!idFromField) std::memcpy(newRecord + kRecordUniqueIdAt, oldRecord + kRecordUniqueIdAt, 4);
  return true;
}

// ---------------------------------------------------------------------------
// Kept values

void ResolveTextIndexParams(const TTextIndexParams& table, const TLanguageStringList* givenStopWords,
                            const TCharSet& givenSpaceChars, const TCharSet& givenIncludeChars,
                            std::uint16_t languageId, std::uint16_t sortId, TTextIndexParams& resolved) {
  // A null pointer means the list was left out; a given empty list replaces the table's words with
  // none.
  const TLanguageStringList& words = givenStopWords != nullptr ? *givenStopWords : table.StopWords;
  TLanguageStringList sorted;
  sorted.LanguageId = languageId;
  sorted.SortId = sortId;
  // Ignoring duplicates on a sorted list drops words that compare equal in the new language and
  // sort.
  sorted.SetDuplicates(TDuplicates::Ignore);
  sorted.SetSorted(true);
  for (std::size_t i = 0; i < words.Count(); ++i) sorted.Add(words.Strings(i));
  resolved.StopWords = std::move(sorted);
  const TCharSet empty{};
  // A set equal to a default-constructed one counts as left out, so a restructure cannot empty the
  // table's characters.
  resolved.SpaceChars = givenSpaceChars == empty ? table.SpaceChars : givenSpaceChars;
  resolved.IncludeChars = givenIncludeChars == empty ? table.IncludeChars : givenIncludeChars;
}

bool TextIndexParamsDiffer(const TTextIndexParams& table, const TTextIndexParams& resolved,
                           std::uint16_t languageId, std::uint16_t sortId) {
  // Any one difference, in the stop words or in either character set, makes the parameters differ.
  return !SameStringLists(languageId, sortId, &table.StopWords, &resolved.StopWords) ||
         !(table.SpaceChars == resolved.SpaceChars) || !(table.IncludeChars == resolved.IncludeChars);
}

}  // namespace molvex
