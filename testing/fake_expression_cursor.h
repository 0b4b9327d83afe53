#pragma once
// A recording fake of the cursor services that expressions call
// (TEXTSEARCH, TEXTOCCURS, the record count of a sub-select, LASTAUTOINC).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/support/expression_cursor.h"

namespace lumora::testing {

class FakeExpressionCursor : public molvex::TExpressionCursor {
 public:
  struct TextCall {
    std::uint16_t fieldNumber = 0;
    std::string searchText;
    std::string fieldText;
  };

  bool TextSearch(std::uint16_t fieldNumber, std::string_view searchText,
                  std::string_view fieldText) override;
  std::int32_t TextOccurs(std::uint16_t fieldNumber, std::string_view searchText,
                          std::string_view fieldText) override;
  std::int32_t GetRecordCount() override;
  std::int32_t GetLastAutoIncValue() override;

  // Answers.
  bool textSearchResult = false;
  std::int32_t textOccursResult = 0;
  std::int32_t recordCount = 0;
  std::int32_t lastAutoIncValue = 0;

  // Calls, in order.
  std::vector<TextCall> textSearchCalls;
  std::vector<TextCall> textOccursCalls;
  int recordCountCalls = 0;
  int lastAutoIncCalls = 0;
};

}  // namespace lumora::testing
