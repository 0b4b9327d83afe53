/*
 * Implements the fake owner's out-of-line members: each one counts or logs the call and answers
 * from the public fields that tests set.
 */
#include "engine/storage/tests/table_owner_helpers.h"

#include <algorithm>

namespace lumora::testing {

TFakeTableOwner::TFakeTableOwner() {
  // Sleep records the requested length instead of waiting, so lock loops that call it finish at
  // once and tests can count their sleeps.
  SessionSettings.Sleep = [this](std::uint32_t ms) { Sleeps.push_back(ms); };
}

void TFakeTableOwner::MarkWritten() {
  Written = true;
  ++WrittenMarks;
}

bool TFakeTableOwner::CursorChangedBeforeRead(molvex::TDataCursor*) {
  ++ChangeChecks;
  return OnChangeCheck ? OnChangeCheck() : ChangedAnswer;
}

std::int32_t TFakeTableOwner::CursorReadAheadCount(molvex::TDataCursor*, std::int32_t recordNumber,
                                                   std::int32_t limit, bool backward) {
  ++ReadAheadQueries;
  // For example, answer 0, limit 10, going backward from record 4 gives min(10, 4) = 4. The result
  // is at least 1, even at record 0.
  std::int32_t n = ReadAheadAnswer > 0 ? std::min(ReadAheadAnswer, limit) : limit;
  if (backward) n = std::min(n, recordNumber);
  return std::max(n, 1);
}

bool TFakeTableOwner::TableFieldDesc(std::uint16_t number, molvex::TFieldDesc& out) const {
  if (number < 1 || number > Fields.size()) return false;
  out = Fields[number - 1];
  return true;
}

void TFakeTableOwner::VerifyLog(molvex::TDataCursor*, std::string_view message) {
  LogLines.emplace_back(message);
}

}  // namespace lumora::testing
