// The transfer's messages, written out here from the components' table with
// their own spelling, and the redraw step of the progress window.

#include "app/importexport/dbcvt.h"

#include <gtest/gtest.h>

namespace lumora::importexport {
namespace {

// Codes 0 to 28 each have their own text, compared exactly as written. The codes -1, 29 and 1000
// all fall back to the unknown text.
TEST(DBcvtErrorText, EveryCodeAndUnknownOnes) {
  const std::vector<std::pair<int, std::string>> messages = {
      {0, "No errors detected."},
      {1, "Can not get exclusive access to table."},
      {2, "Ascii file does not exist."},
      {3, "No fields in list"},
      {4, "Data type mismatch during conversion."},
      {5, "Listed field not found in table."},
      {6, "Field contains too many characters."},
      {7, "Could not open ascii file."},
      {8, "More fields in list than table."},
      {9, "Table is not indexed."},
      {10, "Table index field is not in list."},
      {11, "Zero, invalid or missing field width."},
      {12, "Error during database edit or append process."},
      {13, "Error during database post process"},
      {14, "Aborted by user."},
      {15, "Table not specified or missing table name"},
      {16, "Missing database name in table."},
      {17, "Ascii file not specified"},
      {18, "Error opening error file."},
      {19, "Error writting to error file."},
      {20, "No records found in ascii file"},
      {21, "Wrong number of fields found in ascii record."},
      {22, "Error converting data."},
      {23, "Table index key violation error."},
      {24, "Record to long for a memofield."},
      {25, "General record error."},
      {26, "Other database error."},
      {27, "Can open table."},
      {28, "Error writting to export file."},
      {-1, "Unknown error."},
      {29, "Unknown error."},
      {1000, "Unknown error."},
  };
  for (const auto& [code, text] : messages) EXPECT_EQ(DBcvtErrorText(code), text) << code;
}

// Worked examples of the step: totals 0, 5, 9 and 10 step by 1, 25 by 2 and 99 by 9. But 100 drops
// back to 1 and 250 gives 2, so the step does not grow steadily with the total.
TEST(TransferProgress, RedrawStepAndPercent) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> steps = {
      {0, 1}, {5, 1}, {9, 1}, {10, 1}, {25, 2}, {99, 9}, {100, 1}, {250, 2}, {123456, 1234}};
  for (const auto& [total, step] : steps) EXPECT_EQ(RedrawStep(total), step) << total;
  // A zero total gives 0 rather than dividing by zero, 1 of 3 truncates to 33, and 5 of 3 gives
  // 100 rather than more.
  EXPECT_EQ(ProgressPercent(0, 0), 0);
  EXPECT_EQ(ProgressPercent(1, 3), 33);
  EXPECT_EQ(ProgressPercent(5, 3), 100);
}

}  // namespace
}  // namespace lumora::importexport
