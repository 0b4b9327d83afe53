/*
 * Each override appends its arguments or bumps its counter, then returns the preset answer, so a
 * test sets answers first and checks the calls after.
 */
#include "testing/fake_expression_cursor.h"

namespace lumora::testing {

bool FakeExpressionCursor::TextSearch(std::uint16_t fieldNumber, std::string_view searchText,
                                      std::string_view fieldText) {
  // The views are copied into strings, since what they point at may not outlive the call.
  textSearchCalls.push_back({fieldNumber, std::string(searchText), std::string(fieldText)});
  return textSearchResult;
}

std::int32_t FakeExpressionCursor::TextOccurs(std::uint16_t fieldNumber, std::string_view searchText,
                                              std::string_view fieldText) {
  textOccursCalls.push_back({fieldNumber, std::string(searchText), std::string(fieldText)});
  return textOccursResult;
}

std::int32_t FakeExpressionCursor::GetRecordCount() {
  ++recordCountCalls;
  return recordCount;
}

std::int32_t FakeExpressionCursor::GetLastAutoIncValue() {
  ++lastAutoIncCalls;
  return lastAutoIncValue;
}

}  // namespace lumora::testing
