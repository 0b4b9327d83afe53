/*
 * Supplies the shared helpers of both transfer components. It copies a column's text into the
 * bytes of its memory stream for memo loading, and maps error codes to their fixed messages. It
 * also holds the arithmetic that TransferProgress callers use to space redraws and compute
 * percentages.
 */
#include "app/importexport/dbcvt.h"

#include <array>

namespace lumora::importexport {

void TFieldStream::LoadBytesFromText() {
  SetSize(0);
  // Empty text writes nothing and leaves an empty stream. The rewind lets the memo read from the
  // first byte.
  if (!Text.empty()) WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  SetPosition(0);
}

namespace {

// Every message of both components, by code. The spelling is the
// components' own and is shown to users as it stands.
constexpr std::array<const char*, 29> kMessages = {
    "No errors detected.",                              // 0
    "Can not get exclusive access to table.",           // 1
    "Ascii file does not exist.",                       // 2
    "No fields in list",                                // 3
    "Data type mismatch during conversion.",            // 4
    "Listed field not found in table.",                 // 5
    "Field contains too many characters.",              // 6
    "Could not open ascii file.",                       // 7
    "More fields in list than table.",                  // 8
    "Table is not indexed.",                            // 9
    "Table index field is not in list.",                // 10
    "Zero, invalid or missing field width.",            // 11
    "Error during database edit or append process.",    // 12
    "Error during database post process",               // 13
    "Aborted by user.",                                 // 14
    "Table not specified or missing table name",        // 15
    "Missing database name in table.",                  // 16
    "Ascii file not specified",                         // 17
    "Error opening error file.",                        // 18
    "Error writting to error file.",                    // 19
    "No records found in ascii file",                   // 20
    "Wrong number of fields found in ascii record.",    // 21
    "Error converting data.",                           // 22
    "Table index key violation error.",                 // 23
    "Record to long for a memofield.",                  // 24
    "General record error.",                            // 25
    "Other database error.",                            // 26
    "Can open table.",                                  // 27
    "Error writting to export file.",                   // 28
};

}  // namespace

std::string DBcvtErrorText(int code) {
  // Negative codes and codes from 29 upward get the generic message.
  if (code < 0 || code >= static_cast<int>(kMessages.size())) return "Unknown error.";
  return kMessages[static_cast<std::size_t>(code)];
}

TransferProgress::~TransferProgress() = default;

std::int64_t RedrawStep(std::int64_t total) {
  // For a total of 250 the step is 2; for 50 it is 5; for 7 it is 1, and a zero or negative total
  // also gives 1.
  if (total / 100 > 0) return total / 100;
  if (total / 10 > 0) return total / 10;
  return 1;
}

int ProgressPercent(std::int64_t done, std::int64_t total) {
  // Integer division truncates: 1 of 3 gives 33. A done count that reaches or passes total is
  // capped at 100.
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return 100;
  return static_cast<int>(done * 100 / total);
}

}  // namespace lumora::importexport
